#include "ts_opt.h"

#include "tl_guard.h"
#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_settings.h"
#include "tl_utils.h"
#include "ts_filetype.h"
#include "ts_secretpaste.h"
#include "ts_shortcut.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

constexpr int MinutesWhenOff = 15;
constexpr int MaxMinutes = 60;
constexpr int MaxRecentFiles = 10;
// As long as the longest idle close: a copy never needs to outlive that.
constexpr int MaxClipboardSeconds = 3600;
constexpr int CurrencyLength = 3;
// The stored values of the two double-click entries.
constexpr int DoubleClickEdit = 0;
constexpr int DoubleClickGoto = 2;
constexpr int Indent = 20;

bool IsModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- TShortcutEdit ------------------------------------------------------------------------------

TShortcutEdit::TShortcutEdit(QWidget* parent) : QLineEdit(parent) {
    // Nothing but a pressed combination may change the text: no typing, pasting or dropping.
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool TShortcutEdit::event(QEvent* event) {
    // Combinations that are the dialog's own accelerators (Alt+R registers) belong to the field
    // while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TShortcutEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    event->accept();
    // The Ctrl+V of the program's own paste is no combination the user pressed.
    if (ts::TForeignPaste::AnyRunning())
        return;
    if (key == Qt::Key_Escape) {
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->reject();
        return;
    }
    if (key == Qt::Key_Backspace) {
        clear();
        return;
    }
    if (IsModifierKey(key))
        return;
    // Grabbed for the whole desktop, a key without Ctrl or Alt would be taken from every
    // program's typing: only the function keys may stand alone.
    const bool functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F35;
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier)) && !functionKey)
        return;
    const QString text =
        ts::ShortcutToText({key, modifiers}, TranslatorList.CurrentLanguage() == LanguageGerman
                                                 ? ts::TKeyNames::German
                                                 : ts::TKeyNames::English);
    // A key the text form has no name for could never be registered.
    if (text.isEmpty())
        return;
    setText(text);
    end(false);
}

void TShortcutEdit::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
}

void TShortcutEdit::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
}

// ---- TwOptions ----------------------------------------------------------------------------------

TwOptions::TwOptions(TIniFile& userSettings, TIniFile& programSettings, TOptionsHost& host,
                     QWidget* owner)
    : QDialog(owner), FUserSettings(userSettings), FProgramSettings(programSettings), FHost(host) {
    setObjectName(QStringLiteral("wOptions"));
    CreateControls();
    Translator = new TtvTranslator(this, QStringLiteral("TwOptions"));
    Translator->Loaded();
    // Where the user changes the shortcuts depends on how they reach us.
    static constexpr std::array<const char*, 3> mechanismTexts{"MechanismNone", "MechanismX11",
                                                               "MechanismPortal"};
    txShortcutMechanism->setText(Translator->GetString(
        QString::fromLatin1(mechanismTexts.at(static_cast<size_t>(FHost.ShortcutMechanism())))));
    FixDialogSize(this);
    PlaceAtOwner(this, owner);
}

TwOptions::~TwOptions() = default;

void TwOptions::CreateControls() {
    const TDialogFrame frame = BuildDialogFrame(this);
    txHeadline = frame.txHeadline;
    btOk = frame.btOk;
    btCancel = frame.btCancel;
    QWidget* content = frame.pnContent;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);

    pgOptionen = new QTabWidget(content);
    pgOptionen->setObjectName(QStringLiteral("pgOptionen"));
    pgOptionen->setMinimumSize(403, 230);
    column->addWidget(pgOptionen);

    const auto named = [](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    // One tab: a page holding one group box, whose layout the caller fills.
    const auto newTab = [this, &named](const char* page, const char* group) {
        auto* sheet = named(new QWidget(pgOptionen), page);
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(8, 8, 8, 8);
        auto* box = named(new QGroupBox(sheet), group);
        sheetLayout->addWidget(box);
        pgOptionen->addTab(sheet, QString());
        return box;
    };

    // Options.
    {
        QGroupBox* box = newTab("tsOptionen", "gbOptionen");
        auto* grid = new QGridLayout(box);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
        txDoppelklick = named(new QLabel(box), "txDoppelklick");
        cbDoppelklick = named(new QComboBox(box), "cbDoppelklick");
        cbDoppelklick->addItems({QString(), QString()});
        txCurrency = named(new QLabel(box), "txCurrency");
        edCurrency = named(new QLineEdit(box), "edCurrency");
        edCurrency->setMaxLength(CurrencyLength);
        edCurrency->setFixedWidth(48);
        InstallCp1252Guard(edCurrency);
        connect(edCurrency, &QLineEdit::textEdited, this, &TwOptions::CurrencyEdited);
        txTbxTheme = named(new QLabel(box), "txTbxTheme");
        cbTbxTheme = named(new QComboBox(box), "cbTbxTheme");
        txMRUItems = named(new QLabel(box), "txMRUItems");
        edMRUItems = named(new QSpinBox(box), "edMRUItems");
        edMRUItems->setRange(0, MaxRecentFiles);
        edMRUItems->setFixedWidth(60);
        cbNetworkLock = named(new QCheckBox(box), "cbNetworkLock");
        int row = 0;
        for (auto [label, field] : {std::pair<QLabel*, QWidget*>{txDoppelklick, cbDoppelklick},
                                    {txCurrency, edCurrency},
                                    {txTbxTheme, cbTbxTheme},
                                    {txMRUItems, edMRUItems}}) {
            label->setBuddy(field);
            grid->addWidget(label, row, 0);
            grid->addWidget(field, row, 1, Qt::AlignLeft);
            ++row;
        }
        grid->addWidget(cbNetworkLock, row, 0, 1, 2);
        grid->setRowStretch(row + 1, 1);
        grid->setColumnStretch(1, 1);
    }

    // Security.
    {
        QGroupBox* box = newTab("tsSicherheit", "gbSicherheit");
        auto* layout = new QVBoxLayout(box);
        layout->setSpacing(6);
        cbTimerAktiv = named(new QCheckBox(box), "cbTimerAktiv");
        txTimerMinuten = named(new QLabel(box), "txTimerMinuten");
        edTimerMinuten = named(new QSpinBox(box), "edTimerMinuten");
        edTimerMinuten->setRange(1, MaxMinutes);
        edTimerMinuten->setFixedWidth(60);
        txTimerMinuten->setBuddy(edTimerMinuten);
        txTimerEinheit = named(new QLabel(box), "txTimerEinheit");
        txTimerGeaendert = named(new QLabel(box), "txTimerGeaendert");
        rbTimerNichtSpeichern = named(new QRadioButton(box), "rbTimerNichtSpeichern");
        rbTimerSpeichern = named(new QRadioButton(box), "rbTimerSpeichern");
        txClipboardClear = named(new QLabel(box), "txClipboardClear");
        edClipboardSeconds = named(new QSpinBox(box), "edClipboardSeconds");
        edClipboardSeconds->setRange(0, MaxClipboardSeconds);
        edClipboardSeconds->setFixedWidth(60);
        txClipboardClear->setBuddy(edClipboardSeconds);
        txClipboardUnit = named(new QLabel(box), "txClipboardUnit");
        cbBackupFiles = named(new QCheckBox(box), "cbBackupFiles");
        cbProtectNewFiles = named(new QCheckBox(box), "cbProtectNewFiles");

        layout->addWidget(cbTimerAktiv);
        auto* minutes = new QHBoxLayout;
        minutes->setContentsMargins(Indent, 0, 0, 0);
        minutes->addWidget(txTimerMinuten);
        minutes->addWidget(edTimerMinuten);
        minutes->addWidget(txTimerEinheit);
        minutes->addStretch(1);
        layout->addLayout(minutes);
        auto* changed = new QVBoxLayout;
        changed->setContentsMargins(Indent, 0, 0, 0);
        changed->addWidget(txTimerGeaendert);
        changed->addWidget(rbTimerNichtSpeichern);
        changed->addWidget(rbTimerSpeichern);
        layout->addLayout(changed);
        layout->addSpacing(8);
        auto* clipboard = new QHBoxLayout;
        clipboard->addWidget(txClipboardClear);
        clipboard->addWidget(edClipboardSeconds);
        clipboard->addWidget(txClipboardUnit);
        clipboard->addStretch(1);
        layout->addLayout(clipboard);
        layout->addWidget(cbBackupFiles);
        layout->addWidget(cbProtectNewFiles);
        layout->addStretch(1);
        connect(cbTimerAktiv, &QCheckBox::clicked, this, &TwOptions::UpdateEnabling);
    }

    // Registration.
    {
        QGroupBox* box = newTab("tsRegistrierung", "gbRegistrierung");
        auto* layout = new QVBoxLayout(box);
        cbRegisterFiles = named(new QCheckBox(box), "cbRegisterFiles");
        txRegister = named(new QLabel(box), "txRegister");
        txRegister->setWordWrap(true);
        btRegister = named(new QPushButton(box), "btRegister");
        btUnregister = named(new QPushButton(box), "btUnregister");
        for (QPushButton* button : {btRegister, btUnregister}) {
            button->setAutoDefault(false);
            button->setMinimumSize(100, 25);
        }
        layout->addWidget(cbRegisterFiles);
        layout->addSpacing(12);
        layout->addWidget(txRegister);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(btRegister);
        buttons->addWidget(btUnregister);
        buttons->addStretch(1);
        layout->addLayout(buttons);
        layout->addStretch(1);
        connect(btRegister, &QPushButton::clicked, this,
                Guarded(this, &TwOptions::RegisterClicked));
        connect(btUnregister, &QPushButton::clicked, this,
                Guarded(this, &TwOptions::UnregisterClicked));
    }

    // Keyboard.
    {
        QGroupBox* box = newTab("tsTastatur", "gbTastatur");
        auto* layout = new QVBoxLayout(box);
        cbSystemShortcuts = named(new QCheckBox(box), "cbSystemShortcuts");
        txLoginShortcut = named(new QLabel(box), "txLoginShortcut");
        edLoginShortcut = named(new TShortcutEdit(box), "edLoginShortcut");
        txPasswordShortcut = named(new QLabel(box), "txPasswordShortcut");
        edPasswordShortcut = named(new TShortcutEdit(box), "edPasswordShortcut");
        cbPasteByTyping = named(new QCheckBox(box), "cbPasteByTyping");
        txShortcutMechanism = named(new QLabel(box), "txShortcutMechanism");
        txShortcutMechanism->setWordWrap(true);
        txShortcutMechanism->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(cbSystemShortcuts);
        auto* grid = new QGridLayout;
        grid->setContentsMargins(Indent, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        for (auto [row, label, field] :
             {std::tuple<int, QLabel*, QLineEdit*>{0, txLoginShortcut, edLoginShortcut},
              {1, txPasswordShortcut, edPasswordShortcut}}) {
            label->setBuddy(field);
            field->setFixedWidth(150);
            grid->addWidget(label, row, 0);
            grid->addWidget(field, row, 1, Qt::AlignLeft);
        }
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid);
        layout->addWidget(cbPasteByTyping);
        layout->addSpacing(8);
        layout->addWidget(txShortcutMechanism);
        layout->addStretch(1);
        connect(cbSystemShortcuts, &QCheckBox::clicked, this, &TwOptions::UpdateEnabling);
    }
    pgOptionen->setCurrentIndex(0);
}

void TwOptions::UpdateEnabling() {
    const bool timer = cbTimerAktiv->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{txTimerMinuten, edTimerMinuten, txTimerEinheit,
                                         txTimerGeaendert, rbTimerNichtSpeichern, rbTimerSpeichern})
        w->setEnabled(timer);
    const bool shortcuts = cbSystemShortcuts->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{txLoginShortcut, edLoginShortcut,
                                                      txPasswordShortcut, edPasswordShortcut})
        w->setEnabled(shortcuts);
}

void TwOptions::CurrencyEdited(const QString& text) {
    const QString upper = text.toUpper();
    if (upper == text)
        return;
    const int cursor = edCurrency->cursorPosition();
    edCurrency->setText(upper);
    edCurrency->setCursorPosition(cursor);
}

void TwOptions::RegisterClicked() {
    QString failed;
    switch (ts::RegisterFileType(ProgramFilePath(), &failed)) {
    case ts::TFileTypeResult::Registered:
        ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgRegistered1")),
                        Translator->GetString(QStringLiteral("MsgRegistered2")), mkInformation,
                        {mbOK});
        break;
    case ts::TFileTypeResult::ClaimedByOther:
        ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgNotRegistered1")),
                        FormatString(Translator->GetString(QStringLiteral("MsgClaimedByOther2")),
                                     {ts::OtherKeyFileTypes().join(QStringLiteral(", "))}),
                        mkWarning, {mbOK});
        break;
    case ts::TFileTypeResult::Failed:
        ShowMsgHeadline(
            Translator->GetString(QStringLiteral("MsgNotRegistered1")),
            FormatString(Translator->GetString(QStringLiteral("MsgRegisterFailed2")), {failed}),
            mkError, {mbOK});
        break;
    }
}

void TwOptions::UnregisterClicked() {
    QString failed;
    switch (ts::UnregisterFileType(&failed)) {
    case ts::TUnregisterResult::Removed:
        ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgUnregistered1")),
                        Translator->GetString(QStringLiteral("MsgUnregistered2")), mkInformation,
                        {mbOK});
        break;
    case ts::TUnregisterResult::NotRegistered:
        ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgNothingRegistered1")),
                        Translator->GetString(QStringLiteral("MsgNothingRegistered2")),
                        mkInformation, {mbOK});
        break;
    case ts::TUnregisterResult::Failed:
        ShowMsgHeadline(
            Translator->GetString(QStringLiteral("MsgUnregisterFailed1")),
            FormatString(Translator->GetString(QStringLiteral("MsgUnregisterFailed2")), {failed}),
            mkError, {mbOK});
        break;
    }
}

void TwOptions::LoadOptions() {
    const TIniFile& user = FUserSettings;
    const TIniFile& program = FProgramSettings;

    cbDoppelklick->setCurrentIndex(
        ReadSetting(user, Setting::DoubleClickAction) == DoubleClickGoto ? 1 : 0);
    edCurrency->setText(
        ReadSettingOr(user, Setting::CurrencySymbol, RegionalSettings().CurrencySymbol));
    cbTbxTheme->clear();
    cbTbxTheme->addItems(FHost.ThemeNames());
    cbTbxTheme->setCurrentIndex(cbTbxTheme->findText(FHost.Theme()));
    edMRUItems->setValue(FHost.RecentFilesLimit());
    cbNetworkLock->setChecked(ReadSetting(program, Setting::NetworkLock));

    const int minutes = ReadSetting(program, Setting::CloseInactiveFiles);
    cbTimerAktiv->setChecked(minutes > 0);
    edTimerMinuten->setValue(minutes > 0 ? std::min(minutes, MaxMinutes) : MinutesWhenOff);
    const bool save = ReadSetting(program, Setting::SaveInactiveFiles);
    rbTimerSpeichern->setChecked(save);
    rbTimerNichtSpeichern->setChecked(!save);
    edClipboardSeconds->setValue(ReadSetting(program, Setting::ClearClipboard));
    cbBackupFiles->setChecked(ReadSetting(program, Setting::BackupFiles));
    cbProtectNewFiles->setChecked(ReadSetting(program, Setting::ProtectNewFiles));

    cbRegisterFiles->setChecked(ReadSetting(user, Setting::RegisterFiles));

    cbSystemShortcuts->setChecked(ReadSetting(user, Setting::Shortcuts));
    edLoginShortcut->setText(ReadSetting(user, Setting::LoginShortcut));
    edPasswordShortcut->setText(ReadSetting(user, Setting::PasswordShortcut));
    cbPasteByTyping->setChecked(ReadSetting(user, Setting::PasteByTyping));

    UpdateEnabling();
}

void TwOptions::StoreOptions() {
    TIniFile& user = FUserSettings;
    TIniFile& program = FProgramSettings;

    WriteSetting(user, Setting::DoubleClickAction,
                 cbDoppelklick->currentIndex() == 1 ? DoubleClickGoto : DoubleClickEdit);
    WriteSetting(user, Setting::CurrencySymbol, edCurrency->text());
    if (cbTbxTheme->currentIndex() >= 0) {
        FHost.SetTheme(cbTbxTheme->currentText());
        WriteSetting(user, Setting::Theme, cbTbxTheme->currentText());
    }
    FHost.SetRecentFilesLimit(edMRUItems->value());
    WriteSetting(user, Setting::MRUItems, edMRUItems->value());
    WriteSetting(program, Setting::NetworkLock, cbNetworkLock->isChecked());

    WriteSetting(program, Setting::CloseInactiveFiles,
                 cbTimerAktiv->isChecked() ? edTimerMinuten->value() : 0);
    WriteSetting(program, Setting::SaveInactiveFiles, rbTimerSpeichern->isChecked());
    WriteSetting(program, Setting::ClearClipboard, edClipboardSeconds->value());
    WriteSetting(program, Setting::BackupFiles, cbBackupFiles->isChecked());
    WriteSetting(program, Setting::ProtectNewFiles, cbProtectNewFiles->isChecked());

    WriteSetting(user, Setting::RegisterFiles, cbRegisterFiles->isChecked());

    WriteSetting(user, Setting::Shortcuts, cbSystemShortcuts->isChecked());
    WriteSetting(user, Setting::LoginShortcut, edLoginShortcut->text());
    WriteSetting(user, Setting::PasswordShortcut, edPasswordShortcut->text());
    WriteSetting(user, Setting::PasteByTyping, cbPasteByTyping->isChecked());

    FHost.ReregisterShortcuts();
}

bool TwOptions::ExecuteOptions() {
    LoadOptions();
    if (exec() != QDialog::Accepted)
        return false;
    StoreOptions();
    return true;
}
