#include "ts_key.h"

#include "tl_ctrls.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_images.h"
#include "ts_pwgen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <string>
#include <tuple>

namespace {

constexpr int LabelColumn = 72;
constexpr int FieldWidth = 309;
constexpr int PasswordWidth = 229;
constexpr int RemarksHeight = 89;
constexpr int DateWidth = 101;
constexpr int CategoryWidth = 209;
constexpr int IconListWidth = 45;

// The number of bytes the key keeps for remarks shown as text: each line end becomes CR LF.
qsizetype StoredRemarksLength(const QString& text) {
    return text.size() + text.count(QLatin1Char('\n'));
}

// Draws each symbol of the icon list as the bare picture at the entry's top-left corner.
class TSymbolItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {ImageSize + 4, ImageSize};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect,
                          option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        const QIcon icon = ilSymbols().Icon(index.row());
        icon.paint(painter,
                   QRect(option.rect.topLeft() + QPoint(2, 0), QSize(ImageSize, ImageSize)),
                   Qt::AlignLeft | Qt::AlignTop, selected ? QIcon::Selected : QIcon::Normal);
    }
};

// Refuses an insertion into the remarks that would make them longer than a key can keep.
// Text the program put in is taken as it is; only growth beyond the limit is refused.
TtvTextCheck RemarksLengthCheck(QString message) {
    return [message = std::move(message)](const QString& text, const QString& accepted) {
        const bool fits =
            StoredRemarksLength(text) <= static_cast<qsizetype>(ts::kMaxRemarksLength);
        return fits || text.size() <= accepted.size() ? QString() : message;
    };
}

} // namespace

QString RemarksToText(const QString& stored) {
    QString text = stored;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString TextToRemarks(const QString& text) {
    QString stored = text;
    stored.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return stored;
}

struct TwKeyProperties::TFields {
    std::string Description, Login, Password, URL, Remarks;
    int Category = 0;
    int Icon = 0;
    double CreationDate = 0;
    double ExpirationDate = 0;

    ~TFields() {
        ts::SecureWipe(Description);
        ts::SecureWipe(Login);
        ts::SecureWipe(Password);
        ts::SecureWipe(URL);
        ts::SecureWipe(Remarks);
    }
};

struct TwKeyProperties::TShown {
    // What each field showed when the dialog opened, and the key's bytes behind it.
    struct TText {
        QString Shown;
        std::string Stored;
        ~TText() { ts::SecureWipe(Stored); }
    };
    TText Description, Login, Password, URL, Remarks;
    QString CreationText, ExpirationText;
    double CreationDate = 0;
    double ExpirationDate = 0;
    int Icon = 0;
};

TwKeyProperties::TwKeyProperties(QWidget* owner)
    : QDialog(owner), FShown(std::make_unique<TShown>()) {
    setObjectName(QStringLiteral("wKeyProperties"));
    const TDialogFrame frame = BuildDialogFrame(this);
    txHeadline = frame.txHeadline;
    btOk = frame.btOk;
    btCancel = frame.btCancel;
    QWidget* content = frame.pnContent;

    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(8, 10, 19, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, LabelColumn);
    grid->setColumnMinimumWidth(1, FieldWidth);

    const auto newLabel = [content](const char* name) {
        auto* label = new QLabel(content);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    const auto newEdit = [content](const char* name, int maxLength, int width,
                                   QLineEdit* edit = nullptr) {
        if (!edit)
            edit = new QLineEdit(content);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(maxLength);
        edit->setFixedWidth(width);
        InstallCp1252Guard(edit);
        return edit;
    };
    const auto addRow = [grid](int row, QLabel* label, QWidget* field) {
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1, Qt::AlignLeft);
    };

    txDescription = newLabel("txDescription");
    edDescription = newEdit("edDescription", ts::kTextWidth, FieldWidth);
    addRow(0, txDescription, edDescription);

    txLogin = newLabel("txLogin");
    edLogin = newEdit("edLogin", ts::kTextWidth, FieldWidth);
    addRow(1, txLogin, edLogin);

    txPassword = newLabel("txPassword");
    edPassword = newEdit("edPassword", ts::kTextWidth, PasswordWidth, new TtvSecretEdit(content));
    btGenerate = new QPushButton(content);
    btGenerate->setObjectName(QStringLiteral("btGenerate"));
    btGenerate->setMinimumSize(75, 25);
    btGenerate->setAutoDefault(false);
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(edPassword);
        row->addStretch(1);
        row->addWidget(btGenerate);
        txPassword->setBuddy(edPassword);
        grid->addWidget(txPassword, 2, 0);
        grid->addLayout(row, 2, 1);
    }

    txURL = newLabel("txURL");
    edURL = newEdit("edURL", ts::kURLWidth, FieldWidth);
    addRow(3, txURL, edURL);

    txRemarks = newLabel("txRemarks");
    edRemarks = new QPlainTextEdit(content);
    edRemarks->setObjectName(QStringLiteral("edRemarks"));
    edRemarks->setFixedSize(FieldWidth, RemarksHeight);
    edRemarks->setLineWrapMode(QPlainTextEdit::NoWrap);
    edRemarks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edRemarks->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edRemarks->setTabChangesFocus(true);
    InstallCp1252Guard(edRemarks);
    txRemarks->setBuddy(edRemarks);
    grid->addWidget(txRemarks, 4, 0, Qt::AlignTop);
    grid->addWidget(edRemarks, 4, 1, Qt::AlignLeft);
    // Keeps the label level with the first line of the remarks.
    txRemarks->setContentsMargins(0, 3, 0, 0);

    txCreationDate = newLabel("txCreationDate");
    edCreationDate = new TtvEdit(content);
    edCreationDate->setObjectName(QStringLiteral("edCreationDate"));
    edCreationDate->SetEditStyle(tedDate);
    edCreationDate->setFixedWidth(DateWidth);
    txExpirationDate = newLabel("txExpirationDate");
    edExpirationDate = new TtvEdit(content);
    edExpirationDate->setObjectName(QStringLiteral("edExpirationDate"));
    edExpirationDate->SetEditStyle(tedDate);
    edExpirationDate->setFixedWidth(DateWidth);
    txCreationDate->setBuddy(edCreationDate);
    txExpirationDate->setBuddy(edExpirationDate);
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(edCreationDate);
        row->addStretch(1);
        row->addWidget(txExpirationDate);
        row->addWidget(edExpirationDate);
        grid->addWidget(txCreationDate, 5, 0);
        grid->addLayout(row, 5, 1);
    }

    txCategory = newLabel("txCategory");
    cbCategory = new QComboBox(content);
    cbCategory->setObjectName(QStringLiteral("cbCategory"));
    cbCategory->setEditable(false);
    cbCategory->setFixedWidth(CategoryWidth);
    cbCategory->setMaxVisibleItems(16);
    txIcon = newLabel("txIcon");
    cbIcon = new QComboBox(content);
    cbIcon->setObjectName(QStringLiteral("cbIcon"));
    cbIcon->setEditable(false);
    cbIcon->setIconSize(QSize(ImageSize, ImageSize));
    cbIcon->setFixedWidth(IconListWidth);
    cbIcon->setItemDelegate(new TSymbolItemDelegate(cbIcon));
    // A scrolling list of 16 entries rather than a menu as tall as all the symbols together.
    cbIcon->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    cbIcon->setMaxVisibleItems(16);
    if (auto* list = qobject_cast<QListView*>(cbIcon->view()))
        list->setUniformItemSizes(true);
    for (int i = 0; i < ilSymbols().Count(); ++i)
        cbIcon->addItem(ilSymbols().Icon(i), QString());
    cbIcon->setCurrentIndex(0);
    txCategory->setBuddy(cbCategory);
    txIcon->setBuddy(cbIcon);
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(cbCategory);
        row->addStretch(1);
        row->addWidget(txIcon);
        row->addWidget(cbIcon);
        grid->addWidget(txCategory, 6, 0);
        grid->addLayout(row, 6, 1);
    }
    grid->setRowStretch(7, 1);

    setTabOrder(edDescription, edLogin);
    setTabOrder(edLogin, edPassword);
    setTabOrder(edPassword, btGenerate);
    setTabOrder(btGenerate, edURL);
    setTabOrder(edURL, edRemarks);
    setTabOrder(edRemarks, edCreationDate);
    setTabOrder(edCreationDate, edExpirationDate);
    setTabOrder(edExpirationDate, cbCategory);
    setTabOrder(cbCategory, cbIcon);
    setTabOrder(cbIcon, btOk);
    setTabOrder(btOk, btCancel);

    connect(btGenerate, &QPushButton::clicked, this, &TwKeyProperties::GenerateClicked);

    Translator = new TtvTranslator(this, QStringLiteral("TwKeyProperties"));
    Translator->Loaded();
    InstallTextGuard(
        edRemarks, RemarksLengthCheck(Translator->GetString(QStringLiteral("MsgRemarksTooLong"))));

    FixDialogSize(this);
    PlaceAtOwner(this, owner);
}

TwKeyProperties::~TwKeyProperties() {
    // What the fields held is in the key now, or was given up; Qt would free it unwiped.
    for (QLineEdit* field : {edDescription, edLogin, edPassword, edURL})
        if (field)
            WipeLineEdit(field);
}

void TwKeyProperties::FillControls(const ts::TSecretList& document, int category) {
    cbCategory->clear();
    cbCategory->addItem(QString::fromLatin1(NotFiledEntry));
    for (const ts::Bytes& name : document.Categories())
        cbCategory->addItem(DecodeCp1252(name));
    // A number without an entry (a category removed since) shows as not filed.
    cbCategory->setCurrentIndex(category >= 0 && category < cbCategory->count() ? category : 0);
}

void TwKeyProperties::ShowKey(const ts::TSecret& key) {
    const auto show = [](QLineEdit* edit, TShown::TText& shown, ts::Bytes stored) {
        shown.Stored = std::move(stored);
        shown.Shown = DecodeCp1252(shown.Stored);
        edit->setText(shown.Shown);
        edit->setCursorPosition(0);
    };
    show(edDescription, FShown->Description, key.Description());
    show(edLogin, FShown->Login, key.Login());
    show(edPassword, FShown->Password, key.Password());
    show(edURL, FShown->URL, key.URL());
    FShown->Remarks.Stored = key.Remarks();
    FShown->Remarks.Shown = RemarksToText(DecodeCp1252(FShown->Remarks.Stored));
    edRemarks->setPlainText(FShown->Remarks.Shown);

    FShown->CreationDate = key.CreationDate();
    FShown->ExpirationDate = key.ExpirationDate();
    edCreationDate->SetDateValue(FShown->CreationDate);
    edExpirationDate->SetDateValue(FShown->ExpirationDate);
    FShown->CreationText = edCreationDate->text();
    FShown->ExpirationText = edExpirationDate->text();

    // A symbol number beyond the list shows no entry; the key keeps it unless another is
    // picked.
    FShown->Icon = key.Icon();
    cbIcon->setCurrentIndex(key.Icon() < cbIcon->count() ? key.Icon() : -1);
}

TwKeyProperties::TFields TwKeyProperties::ReadFields() const {
    TFields fields;
    const auto take = [](const QString& text, const TShown::TText& shown) {
        return text == shown.Shown ? shown.Stored : EncodeCp1252Checked(text);
    };
    fields.Description = take(edDescription->text(), FShown->Description);
    fields.Login = take(edLogin->text(), FShown->Login);
    fields.Password = take(edPassword->text(), FShown->Password);
    fields.URL = take(edURL->text(), FShown->URL);
    const QString remarks = edRemarks->toPlainText();
    fields.Remarks = remarks == FShown->Remarks.Shown ? FShown->Remarks.Stored
                                                      : EncodeCp1252Checked(TextToRemarks(remarks));
    fields.Category = cbCategory->currentIndex() < 0 ? 0 : cbCategory->currentIndex();
    fields.Icon = cbIcon->currentIndex() < 0 ? FShown->Icon : cbIcon->currentIndex();
    // A date shown as it was keeps the key's value, time of day included.
    fields.CreationDate = edCreationDate->text() == FShown->CreationText
                              ? FShown->CreationDate
                              : edCreationDate->DateValue();
    fields.ExpirationDate = edExpirationDate->text() == FShown->ExpirationText
                                ? FShown->ExpirationDate
                                : edExpirationDate->DateValue();
    return fields;
}

void TwKeyProperties::WriteFields(ts::TSecret& key, const TFields& fields) {
    // One change: the key list row and the pages refresh once, not once per field.
    key.Change([&key, &fields] {
        key.SetDescription(fields.Description);
        key.SetLogin(fields.Login);
        key.SetPassword(fields.Password);
        key.SetURL(fields.URL);
        key.SetRemarks(fields.Remarks);
        key.SetCategory(fields.Category);
        key.SetIcon(fields.Icon);
        key.SetCreationDate(fields.CreationDate);
        key.SetExpirationDate(fields.ExpirationDate);
    });
}

void TwKeyProperties::accept() {
    auto fields = std::make_unique<TFields>(ReadFields());
    if (fields->Remarks.size() > ts::kMaxRemarksLength) {
        ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgRemarksTooLong1")),
                        Translator->GetString(QStringLiteral("MsgRemarksTooLong")), mkWarning,
                        {mbOK});
        edRemarks->setFocus();
        return;
    }
    // Text that reads as no date would silently clear the date; an empty field clears it openly.
    for (const auto& [label, edit, shown] :
         {std::tuple(txCreationDate, edCreationDate, FShown->CreationText),
          std::tuple(txExpirationDate, edExpirationDate, FShown->ExpirationText)}) {
        const QString text = edit->text().trimmed();
        if (text.isEmpty() || edit->text() == shown || edit->DateValue() != 0)
            continue;
        const QString field = label->text().remove(u'&').remove(u':').trimmed();
        ShowMsgHeadline(
            Translator->GetString(QStringLiteral("MsgNoDate1")),
            FormatString(Translator->GetString(QStringLiteral("MsgNoDate2")), {field, text}),
            mkWarning, {mbOK});
        edit->setFocus();
        edit->selectAll();
        return;
    }
    FAccepted = std::move(fields);
    QDialog::accept();
}

void TwKeyProperties::GenerateClicked() {
    TwGeneratePassword generator(this);
    if (generator.Execute())
        edPassword->setText(generator.GeneratedPassword());
}

bool TwKeyProperties::EditKey(ts::TSecret& key) {
    ts::TSecretList& document = key.Document();
    txHeadline->setText(FormatString(Translator->GetString(QStringLiteral("CaptionEdit")),
                                     {DecodeCp1252(key.Description())}));
    FillControls(document, key.Category());
    ShowKey(key);
    edDescription->setFocus();
    FAccepted.reset();
    if (exec() != QDialog::Accepted || !FAccepted)
        return false;

    const TFields& fields = *FAccepted;
    const bool unchanged = fields.Description == key.Description() && fields.Login == key.Login() &&
                           fields.Password == key.Password() && fields.URL == key.URL() &&
                           fields.Remarks == key.Remarks() && fields.Category == key.Category() &&
                           fields.Icon == key.Icon() && fields.CreationDate == key.CreationDate() &&
                           fields.ExpirationDate == key.ExpirationDate();
    if (!unchanged) {
        WriteFields(key, fields);
        document.SetModified(true);
    }
    FAccepted.reset();
    return true;
}

bool TwKeyProperties::NewKey(ts::TSecretList& document, int defaultCategory) {
    if (document.Count() >= ts::kMaxSecrets) {
        ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgTooManyKeys1")),
                        FormatString(Translator->GetString(QStringLiteral("MsgTooManyKeys2")),
                                     {ts::kMaxSecrets}),
                        mkWarning, {mbOK});
        return false;
    }
    txHeadline->setText(Translator->GetString(QStringLiteral("CaptionNew")));
    FillControls(document, defaultCategory);
    *FShown = TShown();
    cbIcon->setCurrentIndex(0);
    edDescription->setFocus();
    FAccepted.reset();
    if (exec() != QDialog::Accepted || !FAccepted)
        return false;

    // The key is complete before the document takes it, so a refusal leaves nothing behind.
    auto key = std::make_unique<ts::TSecret>(document);
    WriteFields(*key, *FAccepted);
    FAccepted.reset();
    document.AddSecret(std::move(key));
    document.SetModified(true);
    return true;
}
