// The HTML pages: the home page without a document, the keys overview and the TAN overview,
// with their links to program commands, and the printed key sheet.
#pragma once

#include "ts_main_models.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class QPagedPaintDevice;
class QPrinter;
class QTextBrowser;
class QTextDocument;
class QUrl;
class QWidget;
class TKeyFileSession;
struct TPageContext;

class TInfoPages : public QObject {
    Q_OBJECT
public:
    // Creates the viewer hvKeys as a child of parent.
    TInfoPages(QWidget* parent, const TKeyFileSession& session, TTextLookup texts);

    QTextBrowser* View() const { return hvKeys; }
    // Where the key directives find the key of the focused row (-1: none).
    void SetFocusedKey(std::function<int()> focusedKey);

    // The home page without a document; else the TAN overview when tanRoot, the keys overview
    // otherwise.
    void ShowStartPage(bool tanRoot);
    // Loads the template of that name; without one the viewer keeps its page.
    void LoadPage(const QString& name);

    // Asks for a printer (dPrint) and prints the key sheet of the focused row on it.
    void PrintKey();
    // The key sheet of the focused row on printer, 2 cm from every edge of the paper. The
    // sheet never reaches the viewer: the key's password lives only as long as the print. A
    // printer that prints to a file writes it for its owner only (ts::WritePrivateFile).
    void PrintKeySheet(QPrinter& printer);

signals:
    // An action:// link was clicked: the command upper-cased, without a trailing slash, and
    // the number after "MRU", "CAT" or "TANLIST" (-1 when there is none).
    void Command(const QString& command, int number);

private:
    void LinkClicked(const QUrl& url);
    // The sheet laid out on the device's printable area and printed.
    void PrintOn(QTextDocument& sheet, QPagedPaintDevice& device) const;
    TPageContext Context() const;

    const TKeyFileSession& FSession;
    TTextLookup FTexts;
    std::function<int()> FFocusedKey;
    QTextBrowser* hvKeys = nullptr;
    // Of the page hvKeys shows.
    QByteArray FShownDigest;
};
