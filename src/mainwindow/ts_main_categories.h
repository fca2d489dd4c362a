// The category tree: a keys root with the All entry, the categories and the Unfiled entry, and
// a TAN root with the TAN lists. The current node chooses what the right side shows.
#pragma once

#include "ts_main_models.h"

#include <QObject>
#include <QString>

class QModelIndex;
class QWidget;
class TKeyFileSession;

class TCategoryPane : public QObject {
    Q_OBJECT
public:
    // Creates the tree stCategories as a child of parent.
    TCategoryPane(QWidget* parent, TKeyFileSession& session, TTextLookup texts);

    QTreeView* View() const { return stCategories; }

    void BuildCategoryTree();
    void ClearCategoryTree();
    TCategoryNodeData CurrentNode() const;
    // The kind of the current node (TNodeKind), nkNone without one.
    int CurrentNodeKind() const;
    // The number of the current node when it is a TAN list, else -1.
    int CurrentTanListIndex() const;
    void ShowCategory(int number);
    void ShowTanList(int index);
    void ViewKeysRoot();
    void ViewTanRoot();
    // The category commands: new (asks for the name), in-place rename, delete (asks).
    void NewCategory();
    void EditCategoryName();
    void DeleteCategory();
    // Repaints every text after a language switch; the caption follows.
    void Retext();

signals:
    void NodeChanged(const TCategoryNodeData& node);
    // What the header bar should name now.
    void CaptionChanged(const QString& caption);
    void CategoryAdded();
    // A category left the document; KeysWent: its keys went with it.
    void CategoryDeleted(bool keysWent);
    // Rows of the key list were dropped onto the category with this number.
    void KeysDropped(int number);
    // Insert or Delete on a node.
    void KeyCommand(int key, const TCategoryNodeData& node);

private:
    void RenameNode(TCategoryNodeData node, const QString& text);
    bool Writable() const;
    QString Text(const char* key) const;

    TKeyFileSession& FSession;
    TTextLookup FTexts;
    QTreeView* stCategories = nullptr;
    TCategoryModel* FCategoryModel = nullptr;
};
