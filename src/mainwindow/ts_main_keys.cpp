// The key list: the keys of the chosen category, one row per key, and the preview of the
// focused key under it.
#include "ts_main.h"

#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_class.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

constexpr int KeyIndexRole = Qt::UserRole + 1;
constexpr int KeyColumns = 6;

} // namespace

void TwMain::CreateKeyModel() {
    FKeyModel = new QStandardItemModel(0, KeyColumns, this);
    stKeys->setModel(FKeyModel);
    connect(stKeys->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Guarded([this] { KeyRowChanged(); }); });
    connect(stKeys->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { SetSortColumn(column); });
}

void TwMain::SetKeyColumnTitles(const QStringList& titles) {
    FKeyModel->setHorizontalHeaderLabels(titles);
}

void TwMain::FillKeyList(int number) {
    FShownCategory = number;
    FKeyModel->removeRows(0, FKeyModel->rowCount());
    for (int i = 0; i < Document->Count(); ++i) {
        const ts::TSecret& key = Document->Secrets(i);
        if (number != -1 && key.Category() != number)
            continue;
        QList<QStandardItem*> row;
        for (const ts::Bytes& text : {key.Description(), key.Login(), key.Password(), key.URL()})
            row.append(new QStandardItem(DecodeCp1252(text)));
        row.append(
            new QStandardItem(key.CreationDate() > 0 ? DateToText(key.CreationDate()) : QString()));
        row.append(new QStandardItem(key.ExpirationDate() > 0 ? DateToText(key.ExpirationDate())
                                                              : QString()));
        row.first()->setData(i, KeyIndexRole);
        for (QStandardItem* item : row)
            item->setEditable(false);
        FKeyModel->appendRow(row);
    }
    if (FSortColumn >= 0)
        FKeyModel->sort(FSortColumn);
    stKeys->setCurrentIndex(QModelIndex());
    QString caption;
    if (number == -1)
        caption = Translator->GetString(QStringLiteral("CatAll"));
    else if (number == 0)
        caption = Translator->GetString(QStringLiteral("CatUnfiled"));
    else if (number <= static_cast<int>(Document->Categories().size()))
        caption = DecodeCp1252(Document->Categories()[static_cast<size_t>(number - 1)]);
    SetViewCaption(caption);
}

void TwMain::ClearKeyList() {
    FKeyModel->removeRows(0, FKeyModel->rowCount());
    FShownCategory = -1;
    KeyRowChanged();
}

int TwMain::SelectedKeyIndex() const {
    const QModelIndex current = stKeys->currentIndex();
    if (!current.isValid())
        return -1;
    return FKeyModel->index(current.row(), 0).data(KeyIndexRole).toInt();
}

void TwMain::SetSortColumn(int column) {
    column = std::clamp(column, -1, KeyColumns - 1);
    if (column != FSortColumn) {
        FSortColumn = column;
        stKeys->header()->setSortIndicator(column, Qt::AscendingOrder);
        if (column >= 0)
            FKeyModel->sort(column);
    }
    const QList<QAction*> sorts = {acSortDescription, acSortLogin,    acSortPassword,
                                   acSortURL,         acSortCreation, acSortExpiration};
    for (int i = 0; i < sorts.size(); ++i)
        sorts.at(i)->setChecked(i == FSortColumn);
}

void TwMain::KeyRowChanged() {
    const int index = SelectedKeyIndex();
    if (index >= 0 && index < Document->Count()) {
        const ts::TSecret& key = Document->Secrets(index);
        edInfo->setPlainText(DecodeCp1252(key.Remarks()));
        edPreviewLogin->setText(DecodeCp1252(key.Login()));
        edPreviewPassword->setText(DecodeCp1252(key.Password()));
        edPreviewURL->setText(DecodeCp1252(key.URL()));
    } else {
        edInfo->clear();
        edPreviewLogin->clear();
        edPreviewPassword->clear();
        edPreviewURL->clear();
    }
    UpdateActions();
    RestartInactivity();
}
