#include "tl_msgbx.h"

#include "tl_lang.h"
#include "tl_utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

static void InitMessageResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(msgbx);
        return true;
    }();
    (void)done;
}

namespace {

// Sizes of the dialog's parts; a larger font makes the rows taller, never the texts shorter.
constexpr int HeadlineBandHeight = 41;
constexpr int ContentWidth = 373;
constexpr int ContentHeight = 137;
constexpr int TextWidth = 353;
constexpr int MessageTextHeight = 109;
constexpr int PromptTextHeight = 45;
constexpr int LabelColumnWidth = 100;
constexpr int PasswordFieldWidth = 121;
constexpr int ValueFieldWidth = 241;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;
constexpr int ButtonSpacing = 8;
constexpr int PasswordMaxLength = 40;
constexpr int IconSize = 32;

QString& CaptionStore() {
    static QString caption;
    return caption;
}

const char* const ButtonKeys[MessageButtonCount] = {
    "BtnYes",    "BtnNo",  "BtnOk",      "BtnCancel",   "BtnAbort", "BtnRetry",
    "BtnIgnore", "BtnAll", "BtnNoToAll", "BtnYesToAll", "BtnHelp",
};

const char* const ButtonNames[MessageButtonCount] = {
    "btYes",    "btNo",  "btOk",      "btCancel",   "btAbort", "btRetry",
    "btIgnore", "btAll", "btNoToAll", "btYesToAll", "btHelp",
};

bool IsPasswordMode(TMessageMode mode) {
    return mode == mmPassword || mode == mmNewPassword || mode == mmChangePassword;
}

QString TrimTrailingBlanksOf(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == u' ')
        --n;
    return text.left(n);
}

QLabel* NewLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A word-wrapped text that keeps the size it is given: a longer text is cut off rather than
// growing the dialog.
QLabel* NewTextLabel(const char* name, QWidget* parent, int height) {
    QLabel* label = NewLabel(name, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    label->setMinimumSize(TextWidth, height);
    return label;
}

QLineEdit* NewPasswordField(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(PasswordMaxLength);
    edit->setMinimumWidth(PasswordFieldWidth);
    edit->setMaximumWidth(PasswordFieldWidth);
    // The master password is stored in the key file's single-byte code page.
    InstallCp1252Guard(edit);
    return edit;
}

QMainWindow* ApplicationMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w); main && main->isVisible())
            return main;
    return nullptr;
}

// The window a new message belongs to: the innermost open dialog, else the main window.
QWidget* TransientOwner() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return ApplicationMainWindow();
}

} // namespace

QString MessageCaption() {
    const QString& caption = CaptionStore();
    return caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
}

void SetMessageCaption(const QString& caption) {
    CaptionStore() = caption;
}

QString DefaultHeadline(TMessageKind kind, int language) {
    static const char* const German[] = {"Warnung", "Fehler", "Information", "Bestätigung",
                                         "Nachricht"};
    static const char* const English[] = {"Warning", "Error", "Information", "Confirmation",
                                          "Message"};
    const int k = kind <= mkMessage ? kind : mkMessage;
    return QString::fromUtf8(language == LanguageEnglish ? English[k] : German[k]);
}

int ButtonResult(TMessageButton button) {
    static const int Results[MessageButtonCount] = {mrYes,     mrNo,       mrOk,     mrCancel,
                                                    mrAbort,   mrRetry,    mrIgnore, mrAll,
                                                    mrNoToAll, mrYesToAll, mrNone};
    return button < MessageButtonCount ? Results[button] : mrNone;
}

bool IsDefaultButton(TMessageButton button) {
    return button == mbYes || button == mbOK;
}

bool IsEscapeButton(TMessageButton button, TMessageButtons set) {
    switch (button) {
    case mbNo:
        return !set.Contains(mbCancel);
    case mbOK:
        return !set.Contains(mbCancel) && !set.Contains(mbAbort) && !set.Contains(mbIgnore) &&
               !set.Contains(mbNoToAll);
    case mbCancel:
    case mbAbort:
        return true;
    default:
        return false;
    }
}

QRect PullIntoWorkArea(const QRect& rect, const QRect& area, int margin) {
    QRect r = rect;
    const int maxRight = area.x() + area.width() - margin;
    const int maxBottom = area.y() + area.height() - margin;
    if (r.x() + r.width() > maxRight)
        r.moveLeft(maxRight - r.width());
    if (r.y() + r.height() > maxBottom)
        r.moveTop(maxBottom - r.height());
    if (r.x() < area.x())
        r.moveLeft(area.x());
    if (r.y() < area.y())
        r.moveTop(area.y());
    return r;
}

QRect WorkAreaOf(const QWidget* widget) {
    QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Before the window is shown its frame is unknown; the client size stands in for it.
static QSize OuterSize(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    return frame.isValid() ? frame.size().expandedTo(window->size()) : window->size();
}

void PlaceAtOwner(QWidget* dialog, const QWidget* owner) {
    if (!dialog || !owner)
        return;
    constexpr int Offset = 50;
    const QWidget* ownerWindow = owner->window();
    const QPoint corner = ownerWindow->frameGeometry().topLeft() + QPoint(Offset, Offset);
    const QRect placed =
        PullIntoWorkArea(QRect(corner, OuterSize(dialog)), WorkAreaOf(ownerWindow), Offset);
    dialog->move(placed.topLeft());
}

QFrame* NewEtchedLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QWidget* NewWhitePanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(palette);
    return panel;
}

QLabel* BeginDialogFrame(QDialog* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* root = new QVBoxLayout(dialog);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    QWidget* band = NewWhitePanel(dialog);
    band->setObjectName(QStringLiteral("pnHeadline"));
    band->setMinimumHeight(HeadlineBandHeight);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(8, 2, 7, 0);
    QLabel* headline = NewLabel("txHeadline", band);
    headline->setWordWrap(true);
    headline->setTextFormat(Qt::PlainText);
    headline->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    // The headline takes the width the content gives it and wraps, never widening the dialog.
    headline->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headline->setMinimumHeight(HeadlineBandHeight - 2);
    bandLayout->addWidget(headline);
    root->addWidget(band);
    root->addWidget(NewEtchedLine(dialog));
    return headline;
}

QWidget* AddButtonBand(QDialog* dialog, int gap) {
    dialog->layout()->addWidget(NewEtchedLine(dialog));
    auto* band = new QWidget(dialog);
    band->setObjectName(QStringLiteral("pnButtons"));
    band->setMinimumHeight(HeadlineBandHeight);
    auto* buttonLayout = new QHBoxLayout(band);
    buttonLayout->setContentsMargins(8, 8, gap, 8);
    buttonLayout->setSpacing(gap);
    buttonLayout->addStretch(1);
    dialog->layout()->addWidget(band);
    return band;
}

static QPushButton* NewBandButton(const char* name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(ButtonWidth, ButtonHeight);
    return button;
}

TDialogFrame BuildDialogFrame(QDialog* dialog) {
    TDialogFrame frame;
    frame.txHeadline = BeginDialogFrame(dialog);

    frame.pnContent = new QWidget(dialog);
    frame.pnContent->setObjectName(QStringLiteral("pnContent"));
    static_cast<QVBoxLayout*>(dialog->layout())->addWidget(frame.pnContent, 1);

    // Ok and Cancel stand closer together than the buttons of a message.
    constexpr int FrameButtonGap = 5;
    QWidget* buttons = AddButtonBand(dialog, FrameButtonGap);
    frame.btOk = NewBandButton("btOk", buttons);
    frame.btOk->setDefault(true);
    frame.btOk->setAutoDefault(true);
    frame.btCancel = NewBandButton("btCancel", buttons);
    frame.btCancel->setAutoDefault(false);
    buttons->layout()->addWidget(frame.btOk);
    buttons->layout()->addWidget(frame.btCancel);

    QObject::connect(frame.btOk, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(frame.btCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return frame;
}

void FixDialogSize(QDialog* dialog) {
    dialog->layout()->activate();
    dialog->setFixedSize(
        dialog->layout()->totalSizeHint().expandedTo(dialog->layout()->totalMinimumSize()));
}

TwTvMessage::TwTvMessage(QWidget* parent) : QDialog(parent) {
    InitMessageResources();
    setObjectName(QStringLiteral("wTvMessage"));
    setWindowTitle(MessageCaption());

    txHeadline = BeginDialogFrame(this);
    // A message keeps its size however long its headline is.
    txHeadline->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* root = static_cast<QVBoxLayout*>(layout());

    // Icon and notebook.
    auto* content = new QHBoxLayout;
    content->setContentsMargins(8, 4, 4, 3);
    content->setSpacing(4);
    pbIcon = NewLabel("pbIcon", this);
    pbIcon->setFixedSize(IconSize, IconSize);
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 8, 0, 0);
    iconColumn->addWidget(pbIcon);
    iconColumn->addStretch();
    content->addLayout(iconColumn);
    nbContent = new QStackedWidget(this);
    nbContent->setObjectName(QStringLiteral("nbContent"));
    nbContent->setMinimumSize(ContentWidth, ContentHeight);
    content->addWidget(nbContent, 1);
    root->addLayout(content, 1);

    // Page 0: message.
    auto* messagePage = new QWidget(nbContent);
    messagePage->setObjectName(QStringLiteral("tsMessage"));
    auto* messageLayout = new QVBoxLayout(messagePage);
    messageLayout->setContentsMargins(8, 12, 12, 8);
    txMessage = NewTextLabel("txMessage", messagePage, MessageTextHeight);
    messageLayout->addWidget(txMessage);
    nbContent->addWidget(messagePage);

    // Page 1: password.
    auto* passwordPage = new QWidget(nbContent);
    passwordPage->setObjectName(QStringLiteral("tsPassword"));
    auto* passwordLayout = new QGridLayout(passwordPage);
    passwordLayout->setContentsMargins(8, 12, 12, 4);
    passwordLayout->setHorizontalSpacing(8);
    passwordLayout->setVerticalSpacing(3);
    passwordLayout->setColumnMinimumWidth(0, LabelColumnWidth);
    txPasswordMessage = NewTextLabel("txPasswordMessage", passwordPage, PromptTextHeight);
    passwordLayout->addWidget(txPasswordMessage, 0, 0, 1, 3);
    txOldPassword = NewLabel("txOldPassword", passwordPage);
    edOldPassword = NewPasswordField("edOldPassword", passwordPage);
    txPassword = NewLabel("txPassword", passwordPage);
    edPassword = NewPasswordField("edPassword", passwordPage);
    txPassword2 = NewLabel("txPassword2", passwordPage);
    edPassword2 = NewPasswordField("edPassword2", passwordPage);
    const std::pair<QLabel*, QLineEdit*> rows[] = {
        {txOldPassword, edOldPassword}, {txPassword, edPassword}, {txPassword2, edPassword2}};
    int row = 1;
    for (const auto& [label, field] : rows) {
        label->setBuddy(field);
        // Hidden rows keep their place, so the password row stays where it is in every mode.
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(field)}) {
            QSizePolicy policy = w->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            w->setSizePolicy(policy);
        }
        passwordLayout->addWidget(label, row, 0);
        passwordLayout->addWidget(field, row, 1);
        ++row;
    }
    passwordLayout->setColumnStretch(2, 1);
    passwordLayout->setRowStretch(0, 1);
    nbContent->addWidget(passwordPage);

    // Page 2: one value.
    auto* valuePage = new QWidget(nbContent);
    valuePage->setObjectName(QStringLiteral("tsValue"));
    auto* valueLayout = new QGridLayout(valuePage);
    valueLayout->setContentsMargins(8, 12, 12, 4);
    valueLayout->setHorizontalSpacing(8);
    valueLayout->setVerticalSpacing(3);
    valueLayout->setColumnMinimumWidth(0, LabelColumnWidth);
    txParameterMessage = NewTextLabel("txParameterMessage", valuePage, PromptTextHeight);
    valueLayout->addWidget(txParameterMessage, 0, 0, 1, 3);
    txParameter = NewLabel("txParameter", valuePage);
    edParameter = new QLineEdit(valuePage);
    edParameter->setObjectName(QStringLiteral("edParameter"));
    edParameter->setMinimumWidth(ValueFieldWidth);
    InstallCp1252Guard(edParameter);
    cbParameterList = new QComboBox(valuePage);
    cbParameterList->setObjectName(QStringLiteral("cbParameterList"));
    cbParameterList->setEditable(false);
    cbParameterList->setMinimumWidth(ValueFieldWidth);
    cbParameterList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbParameter = new QCheckBox(valuePage);
    cbParameter->setObjectName(QStringLiteral("cbParameter"));
    txParameter->setBuddy(edParameter);
    valueLayout->addWidget(txParameter, 1, 0);
    valueLayout->addWidget(edParameter, 1, 1);
    valueLayout->addWidget(cbParameterList, 1, 1);
    valueLayout->addWidget(cbParameter, 1, 0, 1, 3);
    // An empty row under the value keeps it level with the password row of the other page.
    valueLayout->setRowMinimumHeight(2, edParameter->sizeHint().height());
    valueLayout->setColumnStretch(2, 1);
    valueLayout->setRowStretch(0, 1);
    nbContent->addWidget(valuePage);

    pnButtons = AddButtonBand(this, ButtonSpacing);

    Translator = new TtvTranslator(this, QStringLiteral("TwTvMessage"));
    Translator->Loaded();

    SetHeadline(DefaultHeadline(mkInformation, TranslatorList.CurrentLanguage()));
    SetMode(mmMessage);
    UpdateIcon();
}

TwTvMessage::~TwTvMessage() = default;

void TwTvMessage::SetKind(TMessageKind kind) {
    FKind = kind;
    UpdateIcon();
}

void TwTvMessage::SetHelpContext(int context) {
    FHelpContext = context;
}

void TwTvMessage::SetHeadline(const QString& headline) {
    txHeadline->setText(headline);
}

void TwTvMessage::SetMessage(const QString& message) {
    switch (FMode) {
    case mmMessage:
        txMessage->setText(message);
        break;
    case mmPassword:
    case mmNewPassword:
    case mmChangePassword:
        txPasswordMessage->setText(message);
        break;
    default:
        txParameterMessage->setText(message);
        break;
    }
}

QPushButton* TwTvMessage::Button(TMessageButton button) const {
    return button < MessageButtonCount ? FButtonOf[button] : nullptr;
}

void TwTvMessage::FitButton(QPushButton* button) {
    // Wide enough for its caption in either language, never narrower than the standard.
    const QSize hint = button->sizeHint();
    button->setFixedSize(std::max(ButtonWidth, hint.width()),
                         std::max(ButtonHeight, hint.height()));
}

void TwTvMessage::SetButtonCaption(TMessageButton button, const QString& caption) {
    QPushButton* target = Button(button);
    if (!target)
        return;
    target->setText(caption);
    FitButton(target);
    FixSize();
}

QPushButton* TwTvMessage::EscapeButton() const {
    for (int b = 0; b < MessageButtonCount; ++b) {
        const auto member = static_cast<TMessageButton>(b);
        if (FButtonOf[b] && IsEscapeButton(member, FButtons))
            return FButtonOf[b];
    }
    return nullptr;
}

void TwTvMessage::SetButtons(TMessageButtons buttons) {
    qDeleteAll(FButtonList);
    FButtonList.clear();
    std::fill(std::begin(FButtonOf), std::end(FButtonOf), nullptr);
    FButtons = buttons;

    auto* layout = static_cast<QHBoxLayout*>(pnButtons->layout());
    bool haveDefault = false;
    for (int b = 0; b < MessageButtonCount; ++b) {
        const auto member = static_cast<TMessageButton>(b);
        if (!buttons.Contains(member))
            continue;
        auto* button =
            new QPushButton(Translator->GetString(QString::fromLatin1(ButtonKeys[b])), pnButtons);
        button->setObjectName(QString::fromLatin1(ButtonNames[b]));
        FitButton(button);
        button->setAutoDefault(true);
        if (IsDefaultButton(member) && !haveDefault) {
            button->setDefault(true);
            haveDefault = true;
        }
        connect(button, &QPushButton::clicked, this, [this, member] { ButtonClicked(member); });
        layout->addWidget(button);
        FButtonList.append(button);
        FButtonOf[b] = button;
    }
    if (FMode == mmMessage)
        FocusDefaultButton();
    FixSize();
}

void TwTvMessage::SetMode(TMessageMode mode) {
    FMode = mode;
    const bool password = IsPasswordMode(mode);
    nbContent->setCurrentIndex(mode == mmMessage ? 0 : password ? 1 : 2);

    txOldPassword->setVisible(mode == mmChangePassword);
    edOldPassword->setVisible(mode == mmChangePassword);
    txPassword2->setVisible(mode == mmNewPassword || mode == mmChangePassword);
    edPassword2->setVisible(mode == mmNewPassword || mode == mmChangePassword);
    txPassword->setText(Translator->GetString(mode == mmChangePassword
                                                  ? QStringLiteral("LblNewPassword")
                                                  : QStringLiteral("LblPassword")));

    const bool textValue = mode == mmValue || mode == mmNumber;
    txParameter->setVisible(textValue || mode == mmChoice);
    edParameter->setVisible(textValue);
    cbParameter->setVisible(mode == mmCheck);
    cbParameterList->setVisible(mode == mmChoice);
    txParameter->setBuddy(mode == mmChoice ? static_cast<QWidget*>(cbParameterList)
                                           : static_cast<QWidget*>(edParameter));
    if (mode == mmNumber)
        edParameter->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]*")), edParameter));
    else if (!qobject_cast<const TtvCp1252Validator*>(edParameter->validator()))
        InstallCp1252Guard(edParameter);

    if (mode == mmMessage)
        FocusDefaultButton();
    else if (mode == mmChangePassword)
        edOldPassword->setFocus();
    else if (password)
        edPassword->setFocus();
    else if (textValue)
        edParameter->setFocus();
    else if (mode == mmCheck)
        cbParameter->setFocus();
    else if (mode == mmChoice)
        cbParameterList->setFocus();
    UpdateIcon();
    FixSize();
}

// A message starts with the focus on its default button, so Enter answers with it.
void TwTvMessage::FocusDefaultButton() {
    for (QPushButton* button : std::as_const(FButtonList))
        if (button->isDefault()) {
            button->setFocus();
            return;
        }
}

void TwTvMessage::UpdateIcon() {
    static const QStyle::StandardPixmap Standard[] = {
        QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
        QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
    QIcon icon;
    if (FKind < mkMessage)
        icon = style()->standardIcon(Standard[FKind], nullptr, this);
    else if (IsPasswordMode(FMode))
        icon = QIcon(QStringLiteral(":/msgbx/keys_padlock.svg"));
    else if (FMode != mmMessage)
        icon = style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this);
    pbIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(IconSize, IconSize));
}

void TwTvMessage::FixSize() {
    // Before the first show no layout request has run yet: the nested layouts must hand their
    // new sizes up by hand, or buttons added just now would not count.
    QList<QWidget*> parts = {pnButtons, nbContent};
    for (int i = 0; i < nbContent->count(); ++i)
        parts.append(nbContent->widget(i));
    for (QWidget* part : std::as_const(parts)) {
        if (part->layout())
            part->layout()->invalidate();
        part->updateGeometry();
    }
    layout()->invalidate();
    layout()->activate();
    setFixedSize(layout()->totalSizeHint().expandedTo(layout()->totalMinimumSize()));
}

void TwTvMessage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (QPushButton* button = EscapeButton())
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TwTvMessage::reject() {
    done(mrCancel);
}

void TwTvMessage::ButtonClicked(TMessageButton button) {
    const int result = ButtonResult(button);
    if (button == mbHelp) {
        emit HelpRequested(FHelpContext);
        return;
    }
    if (result == mrOk && !PasswordsAcceptable())
        return;
    done(result);
}

void TwTvMessage::RefusePassword(const QString& headlineKey, const QString& message,
                                 QLineEdit* field) {
    // Shown on top of the prompt (a modal dialog that hides itself leaves its event loop),
    // moved down and right by the owner offset so that the prompt stays in sight behind it.
    constexpr int OwnerOffset = 50;
    ShowMsgAt(Translator->GetString(headlineKey), message, mkWarning, {mbOK}, 0, x() + OwnerOffset,
              y() + OwnerOffset);
    field->selectAll();
    field->setFocus();
}

bool TwTvMessage::PasswordsAcceptable() {
    switch (FMode) {
    case mmPassword: {
        QString given = TrimTrailingBlanksOf(edPassword->text());
        const bool accepted = FPasswordCheck ? FPasswordCheck(given) : given == FExpectedPassword;
        SecureWipe(given);
        if (!accepted) {
            RefusePassword(QStringLiteral("MsgWrongPassword1"),
                           FPasswordCheck
                               ? FPasswordRefusal
                               : Translator->GetString(QStringLiteral("MsgWrongPassword2")),
                           edPassword);
            return false;
        }
        return true;
    }
    case mmNewPassword:
    case mmChangePassword:
        if (FMode == mmChangePassword &&
            TrimTrailingBlanksOf(edOldPassword->text()) != FExpectedPassword) {
            RefusePassword(QStringLiteral("MsgWrongPassword3"),
                           Translator->GetString(QStringLiteral("MsgWrongPassword2")),
                           edOldPassword);
            return false;
        }
        if (edPassword->text() != edPassword2->text()) {
            RefusePassword(QStringLiteral("MsgWrongConfirmation1"),
                           Translator->GetString(QStringLiteral("MsgWrongConfirmation2")),
                           edPassword2);
            return false;
        }
        if (FMinPasswordLength > 0 && edPassword->text().size() < FMinPasswordLength) {
            RefusePassword(QStringLiteral("MsgToShort1"),
                           FormatString(Translator->GetString(QStringLiteral("MsgToShort2")),
                                        {FMinPasswordLength}),
                           edPassword);
            return false;
        }
        return true;
    default:
        return true;
    }
}

void TwTvMessage::PlaceWindow(int left, int top) {
    QRect placed;
    QRect area;
    if (left >= 0 && top >= 0) {
        placed = QRect(QPoint(left, top), OuterSize(this));
        QScreen* screen = QGuiApplication::screenAt(QPoint(left, top));
        area = screen ? screen->availableGeometry() : WorkAreaOf(nullptr);
    } else if (QMainWindow* main = ApplicationMainWindow()) {
        area = WorkAreaOf(main);
        placed = QRect(QPoint(), OuterSize(this));
        placed.moveCenter(main->frameGeometry().center());
    } else {
        area = WorkAreaOf(nullptr);
        placed = QRect(QPoint(), OuterSize(this));
        placed.moveCenter(area.center());
    }
    move(PullIntoWorkArea(placed, area).topLeft());
}

std::unique_ptr<TwTvMessage> CreateMessageDlg(const QString& headline, const QString& message,
                                              TMessageMode mode, TMessageKind kind,
                                              TMessageButtons buttons, int helpContext, int left,
                                              int top) {
    auto dialog = std::make_unique<TwTvMessage>();
    dialog->Translator->SetLanguage(TranslatorList.CurrentLanguageName());
    dialog->SetHelpContext(helpContext);
    dialog->SetKind(kind);
    dialog->SetButtons(buttons);
    dialog->SetMode(mode);
    dialog->SetMessage(message);
    dialog->SetHeadline(headline.isEmpty() ? DefaultHeadline(kind, TranslatorList.CurrentLanguage())
                                           : headline);
    // Not a child of any window (it is destroyed by its caller), but kept above the window it
    // interrupts.
    if (QWidget* owner = TransientOwner(); owner && owner->windowHandle()) {
        dialog->winId();
        dialog->windowHandle()->setTransientParent(owner->windowHandle());
    }
    dialog->PlaceWindow(left, top);
    return dialog;
}

int ShowMsgAt(const QString& headline, const QString& message, TMessageKind kind,
              TMessageButtons buttons, int helpContext, int left, int top) {
    auto dialog =
        CreateMessageDlg(headline, message, mmMessage, kind, buttons, helpContext, left, top);
    return dialog->exec();
}

int ShowMsgHeadline(const QString& headline, const QString& message, TMessageKind kind,
                    TMessageButtons buttons, int helpContext) {
    return ShowMsgAt(headline, message, kind, buttons, helpContext, -1, -1);
}

int ShowMsg(const QString& message, TMessageKind kind, TMessageButtons buttons, int helpContext) {
    return ShowMsgAt(QString(), message, kind, buttons, helpContext, -1, -1);
}

namespace {
std::unique_ptr<TwTvMessage> CreatePrompt(const QString& headline, const QString& message,
                                          TMessageMode mode, int helpContext) {
    return CreateMessageDlg(headline, message, mode, mkMessage, {mbOK, mbCancel}, helpContext);
}
} // namespace

bool CheckPasswordDlg(const QString& headline, const QString& message, const QString& expected,
                      int helpContext) {
    auto dialog = CreatePrompt(headline, message, mmPassword, helpContext);
    dialog->SetExpectedPassword(expected);
    return dialog->exec() == mrOk;
}

bool CheckPasswordDlg(const QString& headline, const QString& message,
                      std::function<bool(const QString&)> check, const QString& refusal,
                      int helpContext) {
    auto dialog = CreatePrompt(headline, message, mmPassword, helpContext);
    dialog->SetPasswordCheck(std::move(check), refusal);
    return dialog->exec() == mrOk;
}

bool NewPasswordDlg(const QString& headline, const QString& message, QString& newPassword,
                    int minLength, int helpContext) {
    auto dialog = CreatePrompt(headline, message, mmNewPassword, helpContext);
    dialog->SetMinPasswordLength(minLength);
    if (dialog->exec() != mrOk)
        return false;
    newPassword = dialog->edPassword->text();
    return true;
}

bool ChangePasswordDlg(const QString& headline, const QString& message, const QString& current,
                       QString& newPassword, int minLength, int helpContext) {
    auto dialog = CreatePrompt(headline, message, mmChangePassword, helpContext);
    dialog->SetExpectedPassword(current);
    dialog->SetMinPasswordLength(minLength);
    if (dialog->exec() != mrOk)
        return false;
    newPassword = dialog->edPassword->text();
    return true;
}

bool InputValueDlg(const QString& headline, const QString& message, const QString& label,
                   QString& value, int helpContext) {
    auto dialog = CreatePrompt(headline, message, mmValue, helpContext);
    dialog->txParameter->setText(label);
    dialog->edParameter->setText(value);
    dialog->edParameter->selectAll();
    if (dialog->exec() != mrOk)
        return false;
    value = dialog->edParameter->text();
    return true;
}

bool InputCheckDlg(const QString& headline, const QString& message, const QString& checkCaption,
                   bool& state, int helpContext) {
    auto dialog = CreatePrompt(headline, message, mmCheck, helpContext);
    dialog->cbParameter->setText(checkCaption);
    dialog->cbParameter->setChecked(state);
    if (dialog->exec() != mrOk)
        return false;
    state = dialog->cbParameter->isChecked();
    return true;
}

bool InputChoiceDlg(const QString& headline, const QString& message, const QString& label,
                    const QStringList& items, int& itemIndex, int helpContext) {
    auto dialog = CreatePrompt(headline, message, mmChoice, helpContext);
    dialog->txParameter->setText(label);
    dialog->cbParameterList->addItems(items);
    dialog->cbParameterList->setCurrentIndex(itemIndex >= 0 && itemIndex < items.size() ? itemIndex
                                                                                        : -1);
    if (dialog->exec() != mrOk)
        return false;
    itemIndex = dialog->cbParameterList->currentIndex();
    return true;
}
