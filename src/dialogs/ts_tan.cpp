#include "ts_tan.h"

#include "tl_ctrls.h"
#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_errors.h"
#include "ts_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <string>

namespace {

constexpr QSize ClientArea(416, 290);
constexpr int LabelColumn = 116;
constexpr int NumberWidth = 89;
constexpr int ClipboardWidth = 117;
constexpr int ClipboardHeight = 25;
constexpr int CurrencyWidth = 53;
constexpr int DescriptionWidth = 273;

// Turns the letters a to z typed into an edit into capitals; everything else passes as typed.
class TUpperCaseFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.size() != 1 || text.at(0) < u'a' || text.at(0) > u'z')
            return false;
        QKeyEvent capital(QEvent::KeyPress, key->key(), key->modifiers(), text.toUpper(),
                          key->isAutoRepeat(), static_cast<ushort>(key->count()));
        QApplication::sendEvent(watched, &capital);
        return true;
    }
};

double Today() {
    const QDate today = QDate::currentDate();
    return DateValueOf(today.year(), today.month(), today.day());
}

} // namespace

QString DefaultCurrency(const TIniFile& userSettings) {
    const QString currency =
        userSettings.ReadString(QStringLiteral("Options"), QStringLiteral("CurrencySymbol"),
                                RegionalSettings().CurrencySymbol);
    // A regional symbol the key file cannot hold is no default: the user types one instead.
    return FirstNonCp1252(currency) < 0 ? currency : QString();
}

struct TwTanProperties::TFields {
    std::string Tan, Ben;
    bool Used = false;
    double Date = 0;
    double Amount = 0;
    std::string Currency, Description;

    TFields() = default;
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;
    TFields(TFields&&) = default;
    ~TFields() {
        ts::SecureWipe(Tan);
        ts::SecureWipe(Ben);
    }
};

TwTanProperties::TwTanProperties(const TIniFile& userSettings, TCopySecret copySecret,
                                 QWidget* owner)
    : QDialog(owner), FUserSettings(userSettings), FCopySecret(std::move(copySecret)) {
    setObjectName(QStringLiteral("wTanProperties"));
    const TDialogFrame frame = BuildDialogFrame(this);
    txHeadline = frame.txHeadline;
    QWidget* content = frame.pnContent;

    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(8, 12, 18, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, LabelColumn);

    const auto newLabel = [content](const char* name) {
        auto* label = new QLabel(content);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    const auto newEdit = [content](const char* name, TtvEditStyle style, int width,
                                   TtvEdit* edit = nullptr) {
        if (!edit)
            edit = new TtvEdit(content);
        edit->setObjectName(QString::fromLatin1(name));
        edit->SetEditStyle(style);
        edit->setFixedWidth(width);
        return edit;
    };
    const auto newClipboardButton = [content](const char* name) {
        auto* button = new QPushButton(content);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(ClipboardWidth, ClipboardHeight);
        button->setAutoDefault(false);
        return button;
    };
    const auto addRow = [grid](int row, QLabel* label, QWidget* field, QWidget* after) {
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        auto* line = new QHBoxLayout;
        line->setSpacing(0);
        line->addWidget(field);
        if (after) {
            line->addStretch(1);
            line->addWidget(after);
        }
        line->addStretch(after ? 0 : 1);
        grid->addLayout(line, row, 1);
    };

    txTan = newLabel("txTan");
    edTan = newEdit("edTan", tedDigits, NumberWidth, new TtvSecretEdit(content));
    btTanClipboard = newClipboardButton("btTanClipboard");
    addRow(0, txTan, edTan, btTanClipboard);

    txBen = newLabel("txBen");
    edBen = newEdit("edBen", tedDigits, NumberWidth, new TtvSecretEdit(content));
    btBenClipboard = newClipboardButton("btBenClipboard");
    addRow(1, txBen, edBen, btBenClipboard);

    cbUsed = new QCheckBox(content);
    cbUsed->setObjectName(QStringLiteral("cbUsed"));
    {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(cbUsed);
        line->addWidget(NewEtchedLine(content), 1);
        grid->addLayout(line, 2, 0, 1, 2);
        grid->setRowMinimumHeight(2, 32);
    }

    txDate = newLabel("txDate");
    edDate = newEdit("edDate", tedDate, NumberWidth);
    addRow(3, txDate, edDate, nullptr);

    txAmount = newLabel("txAmount");
    edAmount = newEdit("edAmount", tedFloat, NumberWidth);
    edAmount->SetDecimals(2);
    edAmount->SetAlignment(taRightJustify);
    cbCurrency = new QComboBox(content);
    cbCurrency->setObjectName(QStringLiteral("cbCurrency"));
    cbCurrency->setEditable(true);
    cbCurrency->setInsertPolicy(QComboBox::NoInsert);
    cbCurrency->addItems({QStringLiteral("EUR"), QStringLiteral("USD")});
    cbCurrency->setFixedWidth(CurrencyWidth + 12);
    cbCurrency->lineEdit()->setMaxLength(ts::kCurrencyWidth);
    // Typing reaches the combo box, which hands the keys to its line edit directly, past any
    // filter there; keys sent to the line edit itself are caught as well.
    auto* capitals = new TUpperCaseFilter(cbCurrency);
    cbCurrency->installEventFilter(capitals);
    cbCurrency->lineEdit()->installEventFilter(capitals);
    InstallCp1252Guard(cbCurrency->lineEdit());
    {
        txAmount->setBuddy(edAmount);
        grid->addWidget(txAmount, 4, 0);
        auto* line = new QHBoxLayout;
        line->setSpacing(7);
        line->addWidget(edAmount);
        line->addWidget(cbCurrency);
        line->addStretch(1);
        grid->addLayout(line, 4, 1);
    }

    txDescription = newLabel("txDescription");
    edDescription = new QLineEdit(content);
    edDescription->setObjectName(QStringLiteral("edDescription"));
    edDescription->setMaxLength(ts::kTextWidth);
    edDescription->setFixedWidth(DescriptionWidth);
    InstallCp1252Guard(edDescription);
    addRow(5, txDescription, edDescription, nullptr);
    grid->setRowStretch(6, 1);

    setTabOrder(edTan, btTanClipboard);
    setTabOrder(btTanClipboard, edBen);
    setTabOrder(edBen, btBenClipboard);
    setTabOrder(btBenClipboard, cbUsed);
    setTabOrder(cbUsed, edDate);
    setTabOrder(edDate, edAmount);
    setTabOrder(edAmount, cbCurrency);
    setTabOrder(cbCurrency, edDescription);
    setTabOrder(edDescription, frame.btOk);
    setTabOrder(frame.btOk, frame.btCancel);

    connect(cbUsed, &QCheckBox::clicked, this, &TwTanProperties::UsedClicked);
    connect(btTanClipboard, &QPushButton::clicked, this, [this] { CopyField(edTan); });
    connect(btBenClipboard, &QPushButton::clicked, this, [this] { CopyField(edBen); });

    Translator = new TtvTranslator(this, QStringLiteral("TwTanProperties"));
    Translator->Loaded();

    FixDialogSize(this);
    setFixedSize(size().expandedTo(ClientArea));
    PlaceAtOwner(this, owner);
}

TwTanProperties::~TwTanProperties() = default;

void TwTanProperties::Prepare(TMode mode, const ts::TTanList& list) {
    FMode = mode;
    txHeadline->setText(Translator->GetString(mode == TMode::New ? QStringLiteral("CaptionNew")
                                                                 : QStringLiteral("CaptionEdit")));
    edTan->setMaxLength(std::max(list.TanLength(), 0));
    const bool withBens = list.BenLength() > 0;
    txBen->setEnabled(withBens);
    edBen->setEnabled(withBens);
    if (withBens)
        edBen->setMaxLength(list.BenLength());
    btTanClipboard->setEnabled(bool(FCopySecret));
    btBenClipboard->setEnabled(withBens && FCopySecret);
}

void TwTanProperties::ShowTan(const ts::TTan& tan) {
    const auto show = [](QLineEdit* edit, ts::Bytes bytes) {
        QString text = DecodeCp1252(bytes);
        ts::SecureWipe(bytes);
        edit->setText(text);
        edit->setCursorPosition(0);
        SecureWipe(text);
    };
    show(edTan, tan.Tan());
    show(edBen, tan.Ben());
    FStoredUsed = tan.Used();
    cbUsed->setChecked(FStoredUsed);
    edDate->SetDateValue(tan.Date());
    edAmount->SetFloatValue(tan.Amount());
    const QString currency = DecodeCp1252(tan.Currency());
    FShownCurrency = currency.isEmpty() ? DefaultCurrency(FUserSettings) : currency;
    cbCurrency->setEditText(FShownCurrency);
    edDescription->setText(DecodeCp1252(tan.Description()));
    edDescription->setCursorPosition(0);
}

void TwTanProperties::ApplyUsedState() {
    const bool used = cbUsed->isChecked();
    edTan->setReadOnly(used);
    edBen->setReadOnly(used);
    for (QWidget* w : std::initializer_list<QWidget*>{txDate, edDate, txAmount, edAmount,
                                                      cbCurrency, txDescription, edDescription})
        w->setEnabled(used);
}

void TwTanProperties::UsedClicked(bool used) {
    ApplyUsedState();
    if (used && (FMode == TMode::New || !FStoredUsed))
        edDate->SetDateValue(Today());
}

void TwTanProperties::CopyField(const QLineEdit* field) {
    if (!FCopySecret)
        return;
    QString secret = field->text();
    FCopySecret(secret);
    SecureWipe(secret);
}

TwTanProperties::TFields TwTanProperties::ReadFields() const {
    TFields fields;
    QString tan = edTan->text();
    QString ben = edBen->text();
    fields.Tan = EncodeCp1252Checked(tan);
    fields.Ben = EncodeCp1252Checked(ben);
    SecureWipe(tan);
    SecureWipe(ben);
    fields.Used = cbUsed->isChecked();
    fields.Date = edDate->DateValue();
    fields.Amount = edAmount->FloatValue();
    fields.Currency = EncodeCp1252Checked(cbCurrency->currentText());
    fields.Description = EncodeCp1252Checked(edDescription->text());
    return fields;
}

void TwTanProperties::WriteFields(ts::TTan& tan, const TFields& fields) {
    // One edit of the dialog reaches the views once, not once per field.
    tan.Change([&] {
        tan.SetTan(fields.Tan);
        tan.SetBen(fields.Ben);
        tan.SetUsed(fields.Used);
        tan.SetDate(fields.Date);
        tan.SetAmount(fields.Amount);
        tan.SetCurrency(fields.Currency);
        tan.SetDescription(fields.Description);
    });
}

void TwTanProperties::accept() {
    auto fields = std::make_unique<TFields>(ReadFields());
    // The amount is checked by the TAN's own rule before anything is written, so an amount
    // it cannot hold is never stored as some other amount.
    try {
        ts::TTan probe(*FTanList);
        probe.SetAmount(fields->Amount);
    } catch (const ts::ELimitExceeded&) {
        ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgAmountOutOfRange1")),
                        Translator->GetString(QStringLiteral("MsgAmountOutOfRange2")), mkWarning,
                        {mbOK});
        edAmount->setFocus();
        edAmount->selectAll();
        return;
    }
    FAccepted = std::move(fields);
    QDialog::accept();
}

bool TwTanProperties::Run() {
    ApplyUsedState();
    switch (FMode) {
    case TMode::Next:
        edAmount->setFocus();
        break;
    case TMode::New:
        edTan->setFocus();
        break;
    case TMode::Edit:
        cbUsed->setFocus();
        break;
    }
    FAccepted.reset();
    const bool accepted = exec() == QDialog::Accepted && FAccepted;
    // The numbers do not stay in the dialog once it is closed, nor in its undo history.
    edTan->setText(QString());
    edBen->setText(QString());
    return accepted;
}

bool TwTanProperties::NewTan(ts::TTanList& list) {
    if (list.Count() >= ts::kMaxTans) {
        ShowMsgHeadline(
            Translator->GetString(QStringLiteral("MsgTooManyTans1")),
            FormatString(Translator->GetString(QStringLiteral("MsgTooManyTans2")), {ts::kMaxTans}),
            mkWarning, {mbOK});
        return false;
    }
    FTanList = &list;
    Prepare(TMode::New, list);
    edTan->clear();
    edBen->clear();
    FStoredUsed = false;
    cbUsed->setChecked(false);
    edDate->SetDateValue(0);
    edAmount->clear();
    FShownCurrency = DefaultCurrency(FUserSettings);
    cbCurrency->setEditText(FShownCurrency);
    edDescription->clear();
    if (!Run())
        return false;

    // The TAN is complete before the list takes it, so a refusal leaves nothing behind.
    auto tan = std::make_unique<ts::TTan>(list);
    WriteFields(*tan, *FAccepted);
    FAccepted.reset();
    list.AddTan(std::move(tan));
    list.Document().SetModified(true);
    return true;
}

bool TwTanProperties::EditTan(ts::TTan& tan, bool nextTan) {
    ts::TTanList& list = tan.List();
    FTanList = &list;
    Prepare(nextTan ? TMode::Next : TMode::Edit, list);
    ShowTan(tan);
    if (nextTan) {
        cbUsed->setChecked(true);
        edDate->SetDateValue(Today());
    }
    if (!Run())
        return false;

    const TFields& f = *FAccepted;
    const auto hundredths = [](double amount) { return std::llround(amount * 100.0); };
    // A TAN without a currency shows the default one; left as shown, it is no change.
    const ts::Bytes storedCurrency = tan.Currency();
    const bool currencyKept =
        f.Currency == storedCurrency ||
        (storedCurrency.empty() && DecodeCp1252(f.Currency) == FShownCurrency);
    const auto sameSecret = [](const std::string& shown, ts::Bytes stored) {
        const bool same = shown == stored;
        ts::SecureWipe(stored);
        return same;
    };
    const bool unchanged = sameSecret(f.Tan, tan.Tan()) && sameSecret(f.Ben, tan.Ben()) &&
                           f.Used == tan.Used() && f.Date == tan.Date() &&
                           hundredths(f.Amount) == hundredths(tan.Amount()) && currencyKept &&
                           f.Description == tan.Description();
    if (nextTan || !unchanged) {
        WriteFields(tan, f);
        list.Document().SetModified(true);
    }
    FAccepted.reset();
    return true;
}
