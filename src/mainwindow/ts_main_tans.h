// The TAN list view: the TANs of the chosen TAN list, a check box for the used ones.
#pragma once

#include <QObject>

class QStandardItemModel;
class QTreeView;
class QWidget;
class TKeyFileSession;

class TTanListPane : public QObject {
    Q_OBJECT
public:
    // Creates the list stTanList as a child of parent.
    TTanListPane(QWidget* parent, TKeyFileSession& session);

    QTreeView* View() const { return stTanList; }

    void FillTanList(int index);
    void ClearTanList();
    int SelectedTanIndex() const;

signals:
    void CurrentTanChanged();
    void CaptionChanged(const QString& caption);

private:
    TKeyFileSession& FSession;
    QTreeView* stTanList = nullptr;
    QStandardItemModel* FTanModel = nullptr;
};
