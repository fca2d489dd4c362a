// The TAN list view: the TANs of the chosen TAN list, a check box for the used ones, and the
// TAN workflows of the window.
#pragma once

#include "ts_main_models.h"

#include <QObject>

#include <functional>

class QTreeView;
class QWidget;
class TIniFile;
class TKeyFileSession;
class TTanListModel;

class TTanListPane : public QObject {
    Q_OBJECT
public:
    // Creates the list stTanList as a child of parent. userSettings: the per-user settings file
    // (the default currency of a new TAN); copySecret: the program's clipboard path for secrets.
    TTanListPane(QWidget* parent, TKeyFileSession& session, TTextLookup texts,
                 std::function<const TIniFile&()> userSettings,
                 std::function<void(const QString&)> copySecret);

    QTreeView* View() const { return stTanList; }
    TTanListModel* Model() const { return FTanModel; }

    void FillTanList(int index);
    void ClearTanList();
    int SelectedTanIndex() const;
    // -1 none, 0..4 the column; values outside are clamped.
    void SetSortColumn(int column);

    // The workflows on TAN list index (the one whose node is current).
    // Asks for the list and takes its next unused TAN. Preselected: index, else the first.
    void GetNextTan(int index);
    // The index of the new list, -1 when cancelled.
    int NewTanList();
    // True when the list was deleted.
    bool DeleteTanList(int index);
    void NewTan(int index);
    void EditTan(int index);
    void DeleteTan(int index);
    void AppendTans(int index);

signals:
    // The focused row or what the commands may do changed: the actions follow, and the user
    // was active.
    void CurrentTanChanged();
    void CaptionChanged(const QString& caption);
    void DoubleClicked();
    // Enter, Insert or Delete without modifiers, while the document is writable.
    void KeyCommand(int key);

private:
    bool Writable() const;
    ts::TTanList* List(int index) const;
    void ShowCaption(int index);
    void FocusTan(int tanIndex);
    void SetUsed(int tanIndex, bool used);

    TKeyFileSession& FSession;
    TTextLookup FTexts;
    std::function<const TIniFile&()> FUserSettings;
    std::function<void(const QString&)> FCopySecret;
    QTreeView* stTanList = nullptr;
    TTanListModel* FTanModel = nullptr;
};
