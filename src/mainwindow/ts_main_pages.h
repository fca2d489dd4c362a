// The HTML pages: the home page without a document, the keys overview and the TAN overview,
// with their links to program commands.
#pragma once

#include "ts_main_models.h"

#include <QObject>

class QTextBrowser;
class QUrl;
class QWidget;
class TKeyFileSession;

class TInfoPages : public QObject {
    Q_OBJECT
public:
    // Creates the viewer hvKeys as a child of parent.
    TInfoPages(QWidget* parent, const TKeyFileSession& session, TTextLookup texts);

    QTextBrowser* View() const { return hvKeys; }

    // The home page without a document; else the TAN overview when tanRoot, the keys overview
    // otherwise.
    void ShowStartPage(bool tanRoot);
    void LoadPage(const QString& name);

signals:
    // An action:// link was clicked: the command upper-cased, without a trailing slash, and
    // the number after "MRU", "CAT" or "TANLIST" (-1 when there is none).
    void Command(const QString& command, int number);

private:
    void LinkClicked(const QUrl& url);

    const TKeyFileSession& FSession;
    TTextLookup FTexts;
    QTextBrowser* hvKeys = nullptr;
};
