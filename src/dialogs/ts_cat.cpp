#include "ts_cat.h"

#include "tl_fodlg.h"
#include "tl_guard.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_util.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int ListWidth = 217;
constexpr int ListHeight = 193;
constexpr int NameLength = 40;
// The filter entry of key files in the open dialog.
constexpr int KeyFileFilter = 1;
// Each entry keeps the number its name had in the document; 0 for a name added since.
constexpr int NumberRole = Qt::UserRole;

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Equal with the letters A to Z compared without regard to case, as the document compares
// names.
bool SameName(const QString& a, const QString& b) {
    const std::string x = EncodeCp1252Checked(a);
    const std::string y = EncodeCp1252Checked(b);
    return x.size() == y.size() && ts::TextStartsWith(x, y);
}

QStringList Decoded(const std::vector<ts::Bytes>& names) {
    QStringList list;
    for (const ts::Bytes& name : names)
        list.append(DecodeCp1252(name));
    return list;
}

} // namespace

TwCategories::TwCategories(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("wCategories"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);

    lbCategories = new QListWidget(this);
    lbCategories->setObjectName(QStringLiteral("lbCategories"));
    lbCategories->setFixedSize(ListWidth, ListHeight);
    edCategory = new QLineEdit(this);
    edCategory->setObjectName(QStringLiteral("edCategory"));
    edCategory->setMaxLength(NameLength);
    edCategory->setFixedWidth(ListWidth);
    InstallCp1252Guard(edCategory);
    grid->addWidget(lbCategories, 0, 0);
    grid->addWidget(edCategory, 1, 0);

    const auto newButton = [this](const char* name) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setMinimumSize(75, 25);
        button->setAutoDefault(false);
        return button;
    };
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    btChange = newButton("btChange");
    btAdd = newButton("btAdd");
    btDelete = newButton("btDelete");
    btImport = newButton("btImport");
    btExport = newButton("btExport");
    for (QPushButton* button : {btChange, btAdd, btDelete})
        buttons->addWidget(button);
    buttons->addSpacing(10);
    buttons->addWidget(btImport);
    buttons->addWidget(btExport);
    buttons->addStretch(1);
    bvLine = new QFrame(this);
    bvLine->setObjectName(QStringLiteral("bvLine"));
    bvLine->setFrameShape(QFrame::HLine);
    bvLine->setFrameShadow(QFrame::Sunken);
    buttons->addWidget(bvLine);
    btOk = newButton("btOk");
    btOk->setDefault(true);
    btOk->setAutoDefault(true);
    btCancel = newButton("btCancel");
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    grid->addLayout(buttons, 0, 1, 2, 1);

    connect(lbCategories, &QListWidget::currentRowChanged, this, &TwCategories::lbCategoriesClick);
    connect(lbCategories, &QListWidget::itemClicked, this, &TwCategories::lbCategoriesClick);
    connect(btAdd, &QPushButton::clicked, this, Guarded(this, &TwCategories::btAddClick));
    connect(btChange, &QPushButton::clicked, this, Guarded(this, &TwCategories::btChangeClick));
    connect(btDelete, &QPushButton::clicked, this, Guarded(this, &TwCategories::btDeleteClick));
    connect(btImport, &QPushButton::clicked, this, Guarded(this, &TwCategories::btImportClick));
    connect(btExport, &QPushButton::clicked, this, Guarded(this, &TwCategories::btExportClick));
    connect(btOk, &QPushButton::clicked, this, Guarded(this, &TwCategories::accept));
    connect(btCancel, &QPushButton::clicked, this, &TwCategories::reject);

    Translator = new TtvTranslator(this, QStringLiteral("TwCategories"));
    Translator->Loaded();

    dOpen = new TtvOpenDialog(this);
    dOpen->setObjectName(QStringLiteral("dOpen"));
    dOpen->SetDefaultExt(QStringLiteral("tvc"));
    dOpen->SetOptions(ofFileMustExist | ofHideReadOnly);
    dSave = new TtvSaveDialog(this);
    dSave->setObjectName(QStringLiteral("dSave"));
    dSave->SetDefaultExt(QStringLiteral("tvc"));
    dSave->SetOptions(ofOverwritePrompt | ofHideReadOnly);

    FixDialogSize(this);
    PlaceAtOwner(this, owner);
}

TwCategories::~TwCategories() = default;

void TwCategories::AddName(const QString& name, int number) {
    auto* item = new QListWidgetItem(name, lbCategories);
    item->setData(NumberRole, number);
}

void TwCategories::lbCategoriesClick() {
    if (QListWidgetItem* item = lbCategories->currentItem())
        edCategory->setText(item->text());
}

void TwCategories::btAddClick() {
    AddName(edCategory->text(), 0);
}

void TwCategories::btChangeClick() {
    if (QListWidgetItem* item = lbCategories->currentItem())
        item->setText(edCategory->text());
}

void TwCategories::btDeleteClick() {
    const int row = lbCategories->currentRow();
    if (row < 0)
        return;
    delete lbCategories->takeItem(row);
    lbCategories->setCurrentRow(std::min(row, lbCategories->count() - 1));
}

QStringList TwCategories::KeyFileCategories(const QString& fileName) {
    ts::TSecretList keyFile;
    keyFile.LoadFromFile(LocalPath(fileName));
    std::string bytes = keyFile.MasterPassword();
    QString expected = DecodeCp1252(bytes);
    ts::SecureWipe(bytes);
    const bool accepted =
        CheckPasswordDlg(Translator->GetString(QStringLiteral("MsgInputPassword1")),
                         Translator->GetString(QStringLiteral("MsgInputPassword2")), expected);
    SecureWipe(expected);
    return accepted ? Decoded(keyFile.Categories()) : QStringList();
}

void TwCategories::btImportClick() {
    dOpen->SetTitle(Translator->GetString(QStringLiteral("OpenTitle")));
    dOpen->SetFilter(Translator->GetString(QStringLiteral("OpenFilter")));
    if (!dOpen->Execute())
        return;
    const QString fileName = dOpen->FileName();
    const bool keyFile =
        dOpen->FilterIndex() == KeyFileFilter ||
        QFileInfo(fileName).suffix().compare(QStringLiteral("tvl"), Qt::CaseInsensitive) == 0;
    QStringList candidates =
        keyFile ? KeyFileCategories(fileName) : Decoded(ts::LoadCategoryList(LocalPath(fileName)));
    // The document keeps a name in NameLength characters; cut here, the user sees the name as
    // it will be kept, and duplicates are found among the names that will be kept.
    int cut = 0;
    for (QString& candidate : candidates) {
        if (candidate.size() <= NameLength)
            continue;
        candidate =
            DecodeCp1252(ts::TrimTrailingBlanks(EncodeCp1252Checked(candidate.left(NameLength))));
        ++cut;
    }

    QStringList working;
    for (int row = 0; row < lbCategories->count(); ++row)
        working.append(lbCategories->item(row)->text());
    for (const QString& candidate : candidates) {
        const bool known = std::any_of(working.cbegin(), working.cend(), [&](const QString& name) {
            return SameName(name, candidate);
        });
        if (known)
            continue;
        working.append(candidate);
        AddName(candidate, 0);
    }
    if (cut > 0)
        ShowMsgHeadline(
            Translator->GetString(QStringLiteral("MsgNamesCut1")),
            FormatString(Translator->GetString(QStringLiteral("MsgNamesCut2")), {NameLength, cut}),
            mkInformation, {mbOK});
}

void TwCategories::btExportClick() {
    dSave->SetTitle(Translator->GetString(QStringLiteral("SaveTitle")));
    dSave->SetFilter(Translator->GetString(QStringLiteral("SaveFilter")));
    if (!dSave->Execute())
        return;
    std::vector<ts::Bytes> names;
    for (int row = 0; row < lbCategories->count(); ++row)
        names.push_back(EncodeCp1252Checked(lbCategories->item(row)->text()));
    ts::SaveCategoryList(LocalPath(dSave->FileName()), names);
}

void TwCategories::accept() {
    // A key keeps its category as one byte: a longer list could be neither filed nor saved.
    if (lbCategories->count() > ts::kMaxCategories) {
        ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgTooManyCategories1")),
                        FormatString(Translator->GetString(QStringLiteral("MsgTooManyCategories2")),
                                     {ts::kMaxCategories}),
                        mkWarning, {mbOK});
        return;
    }
    QDialog::accept();
}

void TwCategories::TakeList(ts::TSecretList& document) const {
    const std::vector<ts::Bytes>& oldNames = document.Categories();
    const int oldCount = static_cast<int>(oldNames.size());
    std::vector<ts::Bytes> names;
    // The number each old category has in the new list; 0 once it is gone.
    std::vector<int> newNumber(static_cast<size_t>(oldCount) + 1, 0);
    for (int row = 0; row < lbCategories->count(); ++row) {
        const QListWidgetItem* item = lbCategories->item(row);
        names.push_back(EncodeCp1252Checked(item->text()));
        const int old = item->data(NumberRole).toInt();
        if (old >= 1 && old <= oldCount)
            newNumber[static_cast<size_t>(old)] = row + 1;
    }
    // A name deleted and added again (the way to move it) takes its keys along to the new
    // place.
    for (int old = 1; old <= oldCount; ++old) {
        if (newNumber[static_cast<size_t>(old)] != 0)
            continue;
        const QString oldName = DecodeCp1252(oldNames[static_cast<size_t>(old) - 1]);
        for (int row = 0; row < lbCategories->count(); ++row) {
            const QListWidgetItem* item = lbCategories->item(row);
            if (item->data(NumberRole).toInt() == 0 && SameName(item->text(), oldName)) {
                newNumber[static_cast<size_t>(old)] = row + 1;
                break;
            }
        }
    }
    // The names first: whoever hears of a key's new number finds the name it stands for.
    std::vector<int> keyNumbers;
    for (int i = 0; i < document.Count(); ++i) {
        const int old = document.Secrets(i).Category();
        // A number that named no category stays unfiled rather than coming to name a new one.
        keyNumbers.push_back(old >= 1 && old <= oldCount ? newNumber[static_cast<size_t>(old)] : 0);
    }
    document.Categories() = std::move(names);
    for (int i = 0; i < document.Count(); ++i) {
        ts::TSecret& key = document.Secrets(i);
        if (key.Category() != keyNumbers[static_cast<size_t>(i)])
            key.SetCategory(keyNumbers[static_cast<size_t>(i)]);
    }
    document.SetModified(true);
}

bool TwCategories::Execute(ts::TSecretList& document) {
    lbCategories->clear();
    int number = 0;
    for (const ts::Bytes& name : document.Categories())
        AddName(DecodeCp1252(name), ++number);
    edCategory->clear();
    // The list would make its first name current on taking the focus, and Change would then
    // replace a name the user never chose.
    edCategory->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    TakeList(document);
    return true;
}
