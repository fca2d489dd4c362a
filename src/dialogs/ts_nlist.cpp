#include "ts_nlist.h"

#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_images.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QSize ClientArea(415, 307);
constexpr int IconSize = 32;
constexpr int MinLength = 1;
constexpr int MaxLength = 10;
constexpr int LengthWidth = 57;
constexpr int NameWidth = 169;
// What the field lets the user type: two digits, so that a length beyond the range stays in
// view until OK refuses it instead of turning silently into the last valid one.
constexpr int TypedMax = 99;

// A length field whose arrows stay within MinLength to MaxLength while typing is checked
// only on OK.
class TLengthEdit : public QSpinBox {
public:
    explicit TLengthEdit(QWidget* parent) : QSpinBox(parent) { setRange(0, TypedMax); }

    void stepBy(int steps) override {
        setValue(std::clamp(value() + steps, MinLength, MaxLength));
        selectAll();
    }

protected:
    StepEnabled stepEnabled() const override {
        StepEnabled enabled = StepNone;
        if (value() < MaxLength)
            enabled |= StepUpEnabled;
        if (value() > MinLength)
            enabled |= StepDownEnabled;
        return enabled;
    }
    // An emptied field is a length of 0, refused on OK like any other outside the range.
    QValidator::State validate(QString& input, int& pos) const override {
        return input.isEmpty() ? QValidator::Acceptable : QSpinBox::validate(input, pos);
    }
    int valueFromText(const QString& text) const override {
        return text.isEmpty() ? 0 : QSpinBox::valueFromText(text);
    }
};

} // namespace

TwNewTANList::TwNewTANList(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("wNewTANList"));
    const TDialogFrame frame = BuildDialogFrame(this);
    QWidget* content = frame.pnContent;

    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(8, 12, 16, 10);
    columns->setSpacing(12);

    auto* imIcon = new QLabel(content);
    imIcon->setObjectName(QStringLiteral("imIcon"));
    imIcon->setFixedSize(IconSize, IconSize);
    imIcon->setPixmap(ilImages().Icon(iiNewTanList).pixmap(IconSize, IconSize));
    columns->addWidget(imIcon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    columns->addLayout(column, 1);

    auto* txHinweis = new QLabel(content);
    txHinweis->setObjectName(QStringLiteral("txHinweis"));
    txHinweis->setWordWrap(true);
    column->addWidget(txHinweis);

    rbNurTAN = new QRadioButton(content);
    rbNurTAN->setObjectName(QStringLiteral("rbNurTAN"));
    rbNurTAN->setChecked(true);
    rbTANundBEN = new QRadioButton(content);
    rbTANundBEN->setObjectName(QStringLiteral("rbTANundBEN"));
    column->addSpacing(4);
    column->addWidget(rbNurTAN);
    column->addWidget(rbTANundBEN);
    column->addSpacing(8);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    column->addLayout(grid);
    const auto newLabel = [content](const char* name, QWidget* buddy) {
        auto* label = new QLabel(content);
        label->setObjectName(QString::fromLatin1(name));
        label->setBuddy(buddy);
        return label;
    };
    const auto newLength = [content](const char* name, int value) {
        auto* edit = new TLengthEdit(content);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setValue(value);
        edit->setFixedWidth(LengthWidth);
        return edit;
    };
    edTANLen = newLength("edTANLen", 6);
    txTANLen = newLabel("txTANLen", edTANLen);
    edBENLen = newLength("edBENLen", 3);
    txBENLen = newLabel("txBENLen", edBENLen);
    edListName = new QLineEdit(content);
    edListName->setObjectName(QStringLiteral("edListName"));
    edListName->setMaxLength(ts::kTextWidth);
    edListName->setFixedWidth(NameWidth);
    InstallCp1252Guard(edListName);
    QLabel* txListName = newLabel("txListName", edListName);
    grid->addWidget(txTANLen, 0, 0);
    grid->addWidget(edTANLen, 0, 1, Qt::AlignLeft);
    grid->addWidget(txBENLen, 1, 0);
    grid->addWidget(edBENLen, 1, 1, Qt::AlignLeft);
    grid->addWidget(txListName, 2, 0);
    grid->addWidget(edListName, 2, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    column->addStretch(1);

    setTabOrder(rbNurTAN, rbTANundBEN);
    setTabOrder(rbTANundBEN, edTANLen);
    setTabOrder(edTANLen, edBENLen);
    setTabOrder(edBENLen, edListName);
    setTabOrder(edListName, frame.btOk);
    setTabOrder(frame.btOk, frame.btCancel);

    connect(rbNurTAN, &QRadioButton::toggled, this, &TwNewTANList::UpdateEnabling);
    connect(rbTANundBEN, &QRadioButton::toggled, this, &TwNewTANList::UpdateEnabling);

    Translator = new TtvTranslator(this, QStringLiteral("TwNewTANList"));
    Translator->Loaded();
    edListName->setText(Translator->GetString(QStringLiteral("DefaultListName")));

    FixDialogSize(this);
    // The headline wraps into the width the content gives it; the content fills what the
    // dialog has beyond its own needs.
    setFixedSize(size().expandedTo(ClientArea));
    PlaceAtOwner(this, owner);
    UpdateEnabling();
}

TwNewTANList::~TwNewTANList() = default;

void TwNewTANList::UpdateEnabling() {
    const bool withBens = rbTANundBEN->isChecked();
    txBENLen->setEnabled(withBens);
    edBENLen->setEnabled(withBens);
}

bool TwNewTANList::Execute() {
    UpdateEnabling();
    (rbNurTAN->isChecked() ? rbNurTAN : rbTANundBEN)->setFocus();
    return exec() == QDialog::Accepted;
}

void TwNewTANList::accept() {
    for (auto [edit, message] :
         {std::pair{edTANLen, "MsgTanLength2"}, std::pair{edBENLen, "MsgBenLength2"}}) {
        if (!edit->isEnabled())
            continue;
        edit->interpretText();
        if (edit->value() >= MinLength && edit->value() <= MaxLength)
            continue;
        ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgLength1")),
                        FormatString(Translator->GetString(QString::fromLatin1(message)),
                                     {MinLength, MaxLength}),
                        mkWarning, {mbOK});
        edit->setFocus();
        edit->selectAll();
        return;
    }
    QDialog::accept();
}

bool TwNewTANList::WithBens() const {
    return rbTANundBEN->isChecked();
}

int TwNewTANList::TanLength() const {
    return edTANLen->value();
}

int TwNewTANList::BenLength() const {
    return WithBens() ? edBENLen->value() : 0;
}

QString TwNewTANList::ListName() const {
    return edListName->text();
}

std::unique_ptr<ts::TTanList> TwNewTANList::CreateTanList(ts::TSecretList& document) const {
    auto list = std::make_unique<ts::TTanList>(document);
    list->SetTanLength(TanLength());
    list->SetBenLength(BenLength());
    list->SetName(EncodeCp1252Checked(ListName()));
    return list;
}
