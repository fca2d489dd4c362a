// The small search window for the desktop's shortcut (tolvarsecrets --search): all keys of the
// open file, found by typing the beginning of a description as in the key list, copied with
// Enter (password) or Shift+Enter (login). It stays above other programs and needs neither the
// main window in front nor the mouse.
#pragma once

#include "ts_main_models.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class TtvTranslator;

class TwQuickSearch : public QWidget {
    Q_OBJECT
public:
    // A window of its own, not a child of the main window: a minimised main window would take
    // a transient child down with it.
    explicit TwQuickSearch(TDocumentSource document);
    ~TwQuickSearch() override;

    // The key list's column titles in column order.
    void SetColumnTitles(const QStringList& titles);
    // Lists the keys afresh, empties the search field and comes to the front with the focus in
    // it.
    void Popup();
    // Takes the keys out of the list and hides the window (the file closes).
    void Withdraw();
    // The key of the current row; -1 when none.
    int SelectedKeyIndex() const;
    // A line under the list: what was copied, or why nothing was.
    void ShowNote(const QString& text);
    QString Text(const QString& key) const;

signals:
    // Enter: the password; Shift+Enter: the login.
    void KeyChosen(int keyIndex, bool password);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Search(const QString& text);
    // Returns true when the key press was one of the window's own keys.
    bool HandleKey(QKeyEvent* event);

    TtvTranslator* FTranslator = nullptr;
    QLabel* txSearch = nullptr;
    QLineEdit* edSearch = nullptr;
    TKeyListView* stSearchKeys = nullptr;
    QLabel* txNote = nullptr;
    TKeyListModel* FKeys = nullptr;
};
