// The key list: the keys of the chosen category, one row per key.
#pragma once

#include "ts_main_models.h"

#include <QObject>
#include <QTreeView>

class QWidget;
class TKeyFileSession;

// The view of the key list pane. A row becomes current only when the user picks one: the keyboard
// focus arriving by Tab leaves the list without a current row, so Delete cannot hit a key nobody
// chose.
class TKeyRowView : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

    // What a drag of the selected rows shows: their icon and description, never the password
    // or another field of the key.
    QPixmap DragImage() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
};

class TKeyListPane : public QObject {
    Q_OBJECT
public:
    // Creates the list stKeys as a child of parent.
    TKeyListPane(QWidget* parent, TKeyFileSession& session, TTextLookup texts);

    QTreeView* View() const { return stKeys; }

    // -1 all keys, 0 unfiled, n the n-th category.
    void FillKeyList(int number);
    void ClearKeyList();
    // The list of all keys as a file opens, with its caption, but no rows yet: the overview is
    // in front then, and choosing a category fills the list. Sorting every key of a large file
    // for a list nobody sees took a good part of the open.
    void ResetKeyList();
    // The category number the list shows (-1 all).
    int ShownCategory() const { return FShownCategory; }
    int SelectedKeyIndex() const;
    // Focuses the row of a key of the shown category (nothing when it is not shown).
    void SelectKey(int keyIndex) { FocusKey(keyIndex); }
    // -1 none, 0..5 the column; values outside are clamped.
    void SetSortColumn(int column);
    int SortColumn() const { return FSortColumn; }
    void SetKeyColumnTitles(const QStringList& titles);
    // The key commands: new and edit open the key dialog; delete asks nothing. Category: the
    // category a new key starts in.
    void NewKey(int category);
    void EditKey();
    void DeleteKey();
    // Moves the selected keys into the category with this number.
    void AssignDroppedKeys(int number);

signals:
    // The focused key changed (-1: none); the preview follows.
    void CurrentKeyChanged(int keyIndex);
    void CaptionChanged(const QString& caption);
    void SortColumnChanged(int column);
    void DoubleClicked();
    // Enter, Insert or Delete without modifiers.
    void KeyCommand(int key);

private:
    ts::TDocumentObserver Observer();
    QString CaptionOf(int number) const;
    void KeyRowChanged();
    int NeighbourKey(int row, int deletedIndex) const;
    void FocusKey(int keyIndex);
    bool Writable() const;

    TKeyFileSession& FSession;
    TTextLookup FTexts;
    QTreeView* stKeys = nullptr;
    TKeyListModel* FKeyModel = nullptr;
    int FSortColumn = 0;
    int FShownCategory = -1;
    // Set while rows of the key list are taken out: the focus passes over them unseen.
    bool FKeysUpdating = false;
    // Renames of the shown category reach the header bar.
    TDocumentFollower FFollower;
};
