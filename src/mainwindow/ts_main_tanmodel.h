// The view model of the TAN list view: one row per TAN of the shown TAN list. Rows hold only
// the TAN's and the list's indices; every cell text, font and comparison is fetched from the
// document when the view asks, so no TAN stays in memory between operations. Once filled, the
// rows follow the document.
#pragma once

#include "ts_main_models.h"

#include <QAbstractTableModel>

#include <functional>
#include <vector>

// One row of the TAN list view.
struct TTanNodeData {
    qint32 TanIndex = -1;
    qint32 ListIndex = -1;
};

// The amount cell: a positive amount with its two decimals, then the currency; a used TAN
// without an amount "-,-- " and the currency; otherwise nothing.
QString TanAmountText(double amount, bool used, const QString& currency, QChar decimal);

class TTanListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 5;

    explicit TTanListModel(TDocumentSource document, QObject* parent = nullptr);

    // Whether the check boxes may be switched now (not in read-only mode).
    void SetCheckable(std::function<bool()> checkable) { FCheckable = std::move(checkable); }

    int Count() const { return static_cast<int>(FRows.size()); }
    TTanNodeData Row(int row) const;
    // The row of a TAN of the shown list; -1 when none shows it.
    int RowOfTan(int tanIndex) const;
    // The list the rows show; -1 while none.
    int ShownList() const { return FFilled ? FShown : -1; }

    // One row per TAN of list in list order, then sorted. From then on the rows follow the
    // document: new TANs get rows sorted into place, a removed TAN loses its row (the rows
    // after it are renumbered), an edited one is repainted where it stands.
    void Fill(int list);
    void Clear();
    // The document tells only that a TAN of the list changed: this names the TAN the next
    // removal takes out, so that its row goes and the others keep their order.
    void ExpectRemoval(int tanIndex) { FExpectedRemoval = tanIndex; }

    int SortColumn() const { return FSortColumn; }
    // Clamps to -1..4; a new column re-sorts, the same one changes nothing. True when changed.
    bool SetSortColumn(int column);
    // Stable ascending sort by the sort column.
    void Sort();

    QString CellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The user ticked or unticked the box of a TAN; the receiver writes it into the document.
    void UsedToggled(int tanIndex, bool used);
    // The document named the shown list anew.
    void ShownListRenamed();

private:
    ts::TDocumentObserver Observer();
    void TanChanged(int list);
    void TanListRemoved(int list);
    const ts::TTan* TanOf(const TTanNodeData& node) const;
    // Reorders the rows (order[i] = old position of the new row i), keeping the view's current
    // and selected rows on their TANs.
    void ApplyOrder(const std::vector<int>& order);
    const ts::TSecretList* Doc() const { return FFollower.Document(); }

    std::vector<TTanNodeData> FRows;
    int FShown = -1;
    bool FFilled = false;
    int FSortColumn = -1;
    int FExpectedRemoval = -1;
    std::function<bool()> FCheckable;
    TDocumentFollower FFollower;
};
