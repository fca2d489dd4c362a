#include "dialog_controls.h"
#include "modal_script.h"
#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_filetype.h"
#include "ts_opt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

class TFakeHost : public TOptionsHost {
public:
    QStringList ThemeNames() const override { return {"Default", "Stripes", "OfficeXP"}; }
    QString Theme() const override { return CurrentTheme; }
    void SetTheme(const QString& name) override { CurrentTheme = name; }
    int RecentFilesLimit() const override { return Limit; }
    void SetRecentFilesLimit(int limit) override { Limit = limit; }
    ts::TShortcutMechanism ShortcutMechanism() const override { return Mechanism; }
    void ReregisterShortcuts() override { ++Reregistered; }

    QString CurrentTheme = "Default";
    int Limit = 4;
    ts::TShortcutMechanism Mechanism = ts::TShortcutMechanism::X11Grab;
    int Reregistered = 0;
};

// The two settings files in a temporary folder, a host and the dialog over them.
struct TFixture {
    QTemporaryDir Dir;
    TIniFile User{Dir.filePath("user.ini")};
    TIniFile Program{Dir.filePath("program.ini")};
    TFakeHost Host;

    QByteArray Files() const {
        QByteArray content;
        for (const QString& name : {User.FileName(), Program.FileName()}) {
            QFile file(name);
            if (file.open(QIODevice::ReadOnly))
                content += file.readAll();
            content += '\0';
        }
        return content;
    }
};

// Runs ExecuteOptions; act sees the shown dialog and then presses button (none: act closes it).
bool RunDialog(TwOptions& dialog, std::function<void(QWidget*)> act, const char* button) {
    ModalScript script;
    script.Then([act, button](QWidget* w) {
        act(w);
        if (button)
            ClickLater(w, button);
    });
    script.Start();
    const bool confirmed = dialog.ExecuteOptions();
    if (script.TimedOut())
        qWarning("the settings dialog did not close");
    return confirmed;
}

} // namespace

class TestOptionsDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { TranslatorList.SwitchLanguage(LanguageGerman); }

    void eachSettingReadsAndWritesBack();
    void emptyFilesShowTheDefaults();
    void everyChangeIsWrittenAndApplied();
    void cancelWritesNothing();
    void checkBoxesEnableTheirDependants();
    void currencyIsUpperCaseAndShort();
    void shortcutCapture_data();
    void shortcutCapture();
    void shortcutFieldsTakeNoTypedText();
    void escapeInAShortcutFieldCancels();
    void shortcutMechanismIsExplained_data();
    void shortcutMechanismIsExplained();
    void registrationButtonsActAtOnce();
    void textsInBothLanguages();
    void pasteByTypingIsStored();
    void screenshots();

private:
    QTemporaryDir FDesktop;
};

void TestOptionsDialog::initTestCase() {
    TtvRegionalSettings german;
    german.CurrencySymbol = QStringLiteral("\u20ac");
    SetRegionalSettings(german);
    // The registration buttons write into these folders only.
    QVERIFY(FDesktop.isValid());
    qputenv("XDG_DATA_HOME", FDesktop.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", FDesktop.filePath("config").toUtf8());
    qputenv("XDG_DATA_DIRS", FDesktop.filePath("system").toUtf8());
}

// Each setting as stored shows in its control, and OK without touching anything writes the
// value the control stands for.
void TestOptionsDialog::eachSettingReadsAndWritesBack() {
    struct TCase {
        const char* Name;
        bool InProgramFile;
        const char* Section;
        const char* Key;
        QString Stored;
        std::function<bool(QWidget*)> Shows;
        QString Written;
    };
    const auto checked = [](const char* name, bool on) {
        return
            [name, on](QWidget* w) { return Child<QAbstractButton>(w, name)->isChecked() == on; };
    };
    const QList<TCase> cases{
        {"double click 1 shows the first entry", false, "Options", "DoubleClickAction", "1",
         [](QWidget* w) { return Child<QComboBox>(w, "cbDoppelklick")->currentIndex() == 0; }, "0"},
        {"double click 2 is going to the address", false, "Options", "DoubleClickAction", "2",
         [](QWidget* w) { return Child<QComboBox>(w, "cbDoppelklick")->currentIndex() == 1; }, "2"},
        {"timer 0 is off with 15 minutes", true, "Security", "CloseInactiveFiles", "0",
         [](QWidget* w) {
             return !Child<QCheckBox>(w, "cbTimerAktiv")->isChecked() &&
                    Child<QSpinBox>(w, "edTimerMinuten")->value() == 15;
         },
         "0"},
        {"timer 25 is on", true, "Security", "CloseInactiveFiles", "25",
         [](QWidget* w) {
             return Child<QCheckBox>(w, "cbTimerAktiv")->isChecked() &&
                    Child<QSpinBox>(w, "edTimerMinuten")->value() == 25;
         },
         "25"},
        {"saving inactive files", true, "Security", "SaveInactiveFiles", "1",
         checked("rbTimerSpeichern", true), "1"},
        {"discarding inactive files", true, "Security", "SaveInactiveFiles", "0",
         checked("rbTimerNichtSpeichern", true), "0"},
        {"clipboard cleared after 45 seconds", true, "Security", "ClearClipboard", "45",
         [](QWidget* w) { return Child<QSpinBox>(w, "edClipboardSeconds")->value() == 45; }, "45"},
        {"clipboard cleared only on close", true, "Security", "ClearClipboard", "0",
         [](QWidget* w) { return Child<QSpinBox>(w, "edClipboardSeconds")->value() == 0; }, "0"},
        {"backups", true, "Options", "BackupFiles", "1", checked("cbBackupFiles", true), "1"},
        {"network lock", true, "Options", "NetworkLock", "1", checked("cbNetworkLock", true), "1"},
        {"new files protected", true, "Options", "ProtectNewFiles", "1",
         checked("cbProtectNewFiles", true), "1"},
        {"new files classic", true, "Options", "ProtectNewFiles", "0",
         checked("cbProtectNewFiles", false), "0"},
        {"registration at start", false, "Options", "RegisterFiles", "1",
         checked("cbRegisterFiles", true), "1"},
        {"shortcuts on", false, "Options", "Shortcuts", "1", checked("cbSystemShortcuts", true),
         "1"},
        {"currency", false, "Options", "CurrencySymbol", "USD",
         [](QWidget* w) { return Child<QLineEdit>(w, "edCurrency")->text() == "USD"; }, "USD"},
        {"login shortcut", false, "Options", "LoginShortcut", "Umsch+Strg+F5",
         [](QWidget* w) {
             return Child<QLineEdit>(w, "edLoginShortcut")->text() == "Umsch+Strg+F5";
         },
         "Umsch+Strg+F5"},
        {"emptied password shortcut", false, "Options", "PasswordShortcut", "",
         [](QWidget* w) { return Child<QLineEdit>(w, "edPasswordShortcut")->text().isEmpty(); },
         ""},
    };
    for (const TCase& c : cases) {
        TFixture f;
        TIniFile& file = c.InProgramFile ? f.Program : f.User;
        file.WriteString(c.Section, c.Key, c.Stored);
        TwOptions dialog(f.User, f.Program, f.Host);
        bool shown = false;
        QVERIFY2(RunDialog(
                     dialog, [&](QWidget* w) { shown = c.Shows(w); }, "btOk"),
                 c.Name);
        QVERIFY2(shown, c.Name);
        QCOMPARE(file.ReadString(c.Section, c.Key, "missing"), c.Written);
    }
}

void TestOptionsDialog::emptyFilesShowTheDefaults() {
    TFixture f;
    f.Host.CurrentTheme = "OfficeXP";
    f.Host.Limit = 7;
    TwOptions dialog(f.User, f.Program, f.Host);
    RunDialog(
        dialog,
        [](QWidget* w) {
            QCOMPARE(Child<QComboBox>(w, "cbDoppelklick")->currentIndex(), 0);
            QCOMPARE(Child<QLineEdit>(w, "edCurrency")->text(), QStringLiteral("\u20ac"));
            QCOMPARE(Child<QComboBox>(w, "cbTbxTheme")->currentText(), QStringLiteral("OfficeXP"));
            QCOMPARE(Child<QComboBox>(w, "cbTbxTheme")->count(), 3);
            QCOMPARE(Child<QSpinBox>(w, "edMRUItems")->value(), 7);
            QCOMPARE(Child<QSpinBox>(w, "edMRUItems")->maximum(), 10);
            QCOMPARE(Child<QSpinBox>(w, "edTimerMinuten")->minimum(), 1);
            QCOMPARE(Child<QSpinBox>(w, "edTimerMinuten")->maximum(), 60);
            QCOMPARE(Child<QSpinBox>(w, "edClipboardSeconds")->value(), 30);
            QCOMPARE(Child<QSpinBox>(w, "edClipboardSeconds")->minimum(), 0);
            QVERIFY(!Child<QCheckBox>(w, "cbSystemShortcuts")->isChecked());
            QCOMPARE(Child<QLineEdit>(w, "edLoginShortcut")->text(), QStringLiteral("Strg+Alt+U"));
            QCOMPARE(Child<QLineEdit>(w, "edPasswordShortcut")->text(),
                     QStringLiteral("Strg+Alt+P"));
            QCOMPARE(Child<QTabWidget>(w, "pgOptionen")->currentIndex(), 0);
        },
        "btCancel");
}

// From empty settings files every control is changed away from its default and confirmed:
// each setting must be written, with the new value, to its own file.
void TestOptionsDialog::everyChangeIsWrittenAndApplied() {
    struct TCase {
        const char* Control;
        std::function<void(QWidget*)> Change;
        bool InProgramFile;
        const char* Section;
        const char* Key;
        QString Written;
    };
    const auto click = [](const char* name) {
        return [name](QWidget* w) { Child<QAbstractButton>(w, name)->click(); };
    };
    const auto spin = [](const char* name, int value) {
        return [name, value](QWidget* w) { Child<QSpinBox>(w, name)->setValue(value); };
    };
    const QList<TCase> cases{
        {"cbDoppelklick",
         [](QWidget* w) { Child<QComboBox>(w, "cbDoppelklick")->setCurrentIndex(1); }, false,
         "Options", "DoubleClickAction", "2"},
        {"edCurrency",
         [](QWidget* w) {
             auto* currency = Child<QLineEdit>(w, "edCurrency");
             currency->selectAll();
             QTest::keyClicks(currency, "chf");
         },
         false, "Options", "CurrencySymbol", "CHF"},
        {"cbTbxTheme", [](QWidget* w) { Child<QComboBox>(w, "cbTbxTheme")->setCurrentIndex(1); },
         false, "Options", "Theme", "Stripes"},
        {"edMRUItems", spin("edMRUItems", 9), false, "Options", "MRUItems", "9"},
        {"cbNetworkLock", click("cbNetworkLock"), true, "Options", "NetworkLock", "1"},
        {"cbTimerAktiv", click("cbTimerAktiv"), true, "Security", "CloseInactiveFiles", "5"},
        {"edTimerMinuten", spin("edTimerMinuten", 5), true, "Security", "CloseInactiveFiles", "5"},
        {"rbTimerSpeichern", click("rbTimerSpeichern"), true, "Security", "SaveInactiveFiles", "1"},
        {"edClipboardSeconds", spin("edClipboardSeconds", 12), true, "Security", "ClearClipboard",
         "12"},
        {"cbBackupFiles", click("cbBackupFiles"), true, "Options", "BackupFiles", "1"},
        {"cbProtectNewFiles", click("cbProtectNewFiles"), true, "Options", "ProtectNewFiles", "1"},
        {"cbRegisterFiles", click("cbRegisterFiles"), false, "Options", "RegisterFiles", "1"},
        {"cbSystemShortcuts", click("cbSystemShortcuts"), false, "Options", "Shortcuts", "1"},
        {"edLoginShortcut",
         [](QWidget* w) {
             QTest::keyClick(Child<QLineEdit>(w, "edLoginShortcut"), Qt::Key_Backspace);
         },
         false, "Options", "LoginShortcut", ""},
        {"edPasswordShortcut",
         [](QWidget* w) {
             QTest::keyClick(Child<QLineEdit>(w, "edPasswordShortcut"), Qt::Key_K,
                             Qt::ControlModifier | Qt::AltModifier);
         },
         false, "Options", "PasswordShortcut", "Strg+Alt+K"},
    };
    TFixture f;
    TwOptions dialog(f.User, f.Program, f.Host);
    const bool confirmed = RunDialog(
        dialog,
        [&cases](QWidget* w) {
            for (const TCase& c : cases)
                c.Change(w);
        },
        "btOk");
    QVERIFY(confirmed);
    for (const TCase& c : cases) {
        TIniFile& file = c.InProgramFile ? f.Program : f.User;
        TIniFile& other = c.InProgramFile ? f.User : f.Program;
        QVERIFY2(file.ValueExists(c.Section, c.Key), c.Control);
        QCOMPARE(file.ReadString(c.Section, c.Key, "missing"), c.Written);
        QVERIFY2(!other.ValueExists(c.Section, c.Key), c.Control);
    }
    // Applied at once: the theme, the list's limit, the shortcuts registered anew.
    QCOMPARE(f.Host.CurrentTheme, QStringLiteral("Stripes"));
    QCOMPARE(f.Host.Limit, 9);
    QCOMPARE(f.Host.Reregistered, 1);
}

void TestOptionsDialog::cancelWritesNothing() {
    TFixture f;
    f.User.WriteString("Options", "DoubleClickAction", "1");
    f.Program.WriteString("Security", "CloseInactiveFiles", "30");
    const QByteArray before = f.Files();
    TwOptions dialog(f.User, f.Program, f.Host);
    const bool confirmed = RunDialog(
        dialog,
        [](QWidget* w) {
            Child<QComboBox>(w, "cbTbxTheme")->setCurrentIndex(2);
            Child<QSpinBox>(w, "edMRUItems")->setValue(0);
            Child<QCheckBox>(w, "cbTimerAktiv")->click();
            Child<QCheckBox>(w, "cbRegisterFiles")->click();
        },
        "btCancel");
    QVERIFY(!confirmed);
    QCOMPARE(f.Files(), before);
    QCOMPARE(f.Host.CurrentTheme, QStringLiteral("Default"));
    QCOMPARE(f.Host.Limit, 4);
    QCOMPARE(f.Host.Reregistered, 0);
}

void TestOptionsDialog::checkBoxesEnableTheirDependants() {
    TFixture f;
    f.User.WriteBool("Options", "Shortcuts", true);
    TwOptions dialog(f.User, f.Program, f.Host);
    dialog.LoadOptions();
    const QStringList timerParts{"txTimerMinuten",   "edTimerMinuten",        "txTimerEinheit",
                                 "txTimerGeaendert", "rbTimerNichtSpeichern", "rbTimerSpeichern"};
    const QStringList shortcutParts{"txLoginShortcut", "edLoginShortcut", "txPasswordShortcut",
                                    "edPasswordShortcut"};
    const auto enabled = [&dialog](const QStringList& names) {
        QList<bool> states;
        for (const QString& name : names)
            states.append(dialog.findChild<QWidget*>(name)->isEnabled());
        return states;
    };
    QCOMPARE(enabled(timerParts), QList<bool>(timerParts.size(), false));
    QCOMPARE(enabled(shortcutParts), QList<bool>(shortcutParts.size(), true));
    Child<QCheckBox>(&dialog, "cbTimerAktiv")->click();
    Child<QCheckBox>(&dialog, "cbSystemShortcuts")->click();
    QCOMPARE(enabled(timerParts), QList<bool>(timerParts.size(), true));
    QCOMPARE(enabled(shortcutParts), QList<bool>(shortcutParts.size(), false));
}

void TestOptionsDialog::currencyIsUpperCaseAndShort() {
    TFixture f;
    TwOptions dialog(f.User, f.Program, f.Host);
    dialog.LoadOptions();
    dialog.show();
    auto* currency = Child<QLineEdit>(&dialog, "edCurrency");
    currency->clear();
    QTest::keyClicks(currency, "chfx");
    QCOMPARE(currency->text(), QStringLiteral("CHF"));
}

void TestOptionsDialog::shortcutCapture_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const int ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    const QString unchanged = "Strg+Alt+U";
    QTest::newRow("Shift+A leaves it") << 0 << int(Qt::Key_A) << shift << unchanged;
    QTest::newRow("a digit alone leaves it") << 0 << int(Qt::Key_7) << none << unchanged;
    QTest::newRow("a modifier alone leaves it")
        << 0 << int(Qt::Key_Control) << ctrlAlt << unchanged;
    QTest::newRow("Return alone leaves it") << 0 << int(Qt::Key_Return) << none << unchanged;
    QTest::newRow("Space alone leaves it") << 0 << int(Qt::Key_Space) << shift << unchanged;
    QTest::newRow("Ctrl+Alt+K") << 0 << int(Qt::Key_K) << ctrlAlt << "Strg+Alt+K";
    QTest::newRow("Ctrl+Alt+K in English") << 1 << int(Qt::Key_K) << ctrlAlt << "Ctrl+Alt+K";
    QTest::newRow("Shift+Ctrl+F5")
        << 0 << int(Qt::Key_F5) << int(Qt::ShiftModifier | Qt::ControlModifier) << "Umsch+Strg+F5";
    QTest::newRow("a function key alone") << 0 << int(Qt::Key_F9) << none << "F9";
    QTest::newRow("Alt+Delete") << 0 << int(Qt::Key_Delete) << int(Qt::AltModifier) << "Alt+Entf";
    // Alt+R would show the registration tab anywhere else in the dialog.
    QTest::newRow("an accelerator of the dialog")
        << 0 << int(Qt::Key_R) << int(Qt::AltModifier) << "Alt+R";
    QTest::newRow("Backspace empties it") << 0 << int(Qt::Key_Backspace) << none << QString();
}

void TestOptionsDialog::shortcutCapture() {
    QFETCH(int, language);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    TranslatorList.SwitchLanguage(language);
    TFixture f;
    f.User.WriteBool("Options", "Shortcuts", true);
    TwOptions dialog(f.User, f.Program, f.Host);
    dialog.LoadOptions();
    auto* pages = Child<QTabWidget>(&dialog, "pgOptionen");
    pages->setCurrentIndex(3);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog, 2000));
    auto* field = Child<QLineEdit>(&dialog, "edLoginShortcut");
    field->setFocus();
    QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(field->text(), text);
    QCOMPARE(pages->currentIndex(), 3);
    if (!text.isEmpty() && text != QStringLiteral("Strg+Alt+U"))
        QCOMPARE(field->cursorPosition(), text.size());
    QVERIFY(dialog.isVisible());
}

void TestOptionsDialog::shortcutFieldsTakeNoTypedText() {
    TFixture f;
    f.User.WriteBool("Options", "Shortcuts", true);
    TwOptions dialog(f.User, f.Program, f.Host);
    dialog.LoadOptions();
    dialog.show();
    auto* field = Child<QLineEdit>(&dialog, "edPasswordShortcut");
    QTest::keyClicks(field, "abc 12");
    QTest::keyClick(field, Qt::Key_Delete);
    QCOMPARE(field->text(), QStringLiteral("Strg+Alt+P"));
}

void TestOptionsDialog::escapeInAShortcutFieldCancels() {
    TFixture f;
    TwOptions dialog(f.User, f.Program, f.Host);
    const bool confirmed = RunDialog(
        dialog,
        [](QWidget* w) {
            Later(w, [w] {
                auto* field = Child<QLineEdit>(w, "edLoginShortcut");
                QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
                QTest::keyClick(field, Qt::Key_Escape);
            });
        },
        nullptr);
    QVERIFY(!confirmed);
    QVERIFY(!f.User.ValueExists("Options", "LoginShortcut"));
}

// The keyboard tab tells where the shortcuts are changed: in its fields (X11), in the
// desktop's settings (portal), or, where the desktop offers programs no shortcuts at all, by
// binding our commands in the desktop, which it names.
void TestOptionsDialog::shortcutMechanismIsExplained_data() {
    QTest::addColumn<ts::TShortcutMechanism>("mechanism");
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("expected");
    const QStringList commands{"tolvarsecrets --copy-login", "tolvarsecrets --copy-password",
                               "tolvarsecrets --paste-login", "tolvarsecrets --paste-password",
                               "tolvarsecrets --search"};
    using M = ts::TShortcutMechanism;
    QTest::newRow("X11, German") << M::X11Grab << int(LanguageGerman)
                                 << QStringList{"(X11)", "Feldern oben"};
    QTest::newRow("X11, English") << M::X11Grab << int(LanguageEnglish)
                                  << QStringList{"(X11)", "fields above"};
    QTest::newRow("portal, German") << M::Portal << int(LanguageGerman)
                                    << QStringList{"Portal", "Systemeinstellungen des Desktops"};
    QTest::newRow("portal, English")
        << M::Portal << int(LanguageEnglish) << QStringList{"portal", "desktop's system settings"};
    QTest::newRow("none, German") << M::None << int(LanguageGerman)
                                  << QStringList{"Tastenkürzel-Einstellungen des Desktops"} +
                                         commands;
    QTest::newRow("none, English") << M::None << int(LanguageEnglish)
                                   << QStringList{"desktop's own shortcut settings"} + commands;
}

void TestOptionsDialog::shortcutMechanismIsExplained() {
    QFETCH(ts::TShortcutMechanism, mechanism);
    QFETCH(int, language);
    QFETCH(QStringList, expected);
    TranslatorList.SwitchLanguage(language);
    TFixture f;
    f.Host.Mechanism = mechanism;
    TwOptions dialog(f.User, f.Program, f.Host);
    dialog.LoadOptions();
    dialog.show();
    Child<QTabWidget>(&dialog, "pgOptionen")->setCurrentIndex(3);
    auto* label = Child<QLabel>(&dialog, "txShortcutMechanism");
    QVERIFY(label->isVisible());
    for (const QString& part : expected)
        QVERIFY2(label->text().contains(part), qPrintable(label->text()));
}

// The buttons register and unregister at once, whether the dialog is confirmed or not, and
// say what they did.
void TestOptionsDialog::registrationButtonsActAtOnce() {
    TFixture f;
    TwOptions dialog(f.User, f.Program, f.Host);
    bool registered = false;
    bool removed = false;
    QStringList headlines;
    QString failure;
    const auto note = [&](QWidget* w) {
        headlines.append(Child<QLabel>(w, "txHeadline")->text());
        failure = Child<QLabel>(w, "txMessage")->text();
        ClickLater(w, QStringLiteral("btOk"));
    };
    ModalScript script;
    script
        .Then([&](QWidget* w) {
            Later(w, [&, w] {
                Child<QPushButton>(w, "btRegister")->click();
                registered = QFile::exists(ts::MimePackageFileName()) &&
                             QFile::exists(ts::DesktopEntryFileName());
                Child<QPushButton>(w, "btUnregister")->click();
                removed = !QFile::exists(ts::MimePackageFileName()) &&
                          !QFile::exists(ts::DesktopEntryFileName());
                Child<QPushButton>(w, "btUnregister")->click();
                // A folder where the menu entry belongs: the entry cannot be written.
                QDir().mkpath(ts::DesktopEntryFileName());
                Child<QPushButton>(w, "btRegister")->click();
                QDir().rmdir(ts::DesktopEntryFileName());
                ClickLater(w, QStringLiteral("btCancel"));
            });
        })
        .Then(note)
        .Then(note)
        .Then(note)
        .Then(note);
    script.Start();
    QVERIFY(!dialog.ExecuteOptions());
    QVERIFY(!script.TimedOut());
    ts::UnregisterFileType();
    QVERIFY(registered);
    QVERIFY(removed);
    QCOMPARE(headlines, QStringList({"Dateityp registriert", "Registrierung entfernt",
                                     "Keine Registrierung", "Dateityp nicht registriert"}));
    QVERIFY2(failure.contains(ts::DesktopEntryFileName()), qPrintable(failure));
}

void TestOptionsDialog::pasteByTypingIsStored() {
    for (bool typing : {false, true}) {
        TFixture f;
        f.User.WriteBool("Options", "PasteByTyping", typing);
        TwOptions dialog(f.User, f.Program, f.Host);
        dialog.LoadOptions();
        auto* box = Child<QCheckBox>(&dialog, "cbPasteByTyping");
        QCOMPARE(box->isChecked(), typing);
        box->setChecked(!typing);
        dialog.StoreOptions();
        QCOMPARE(f.User.ReadBool("Options", "PasteByTyping", typing), !typing);
    }
}

void TestOptionsDialog::textsInBothLanguages() {
    TFixture f;
    for (int language : {LanguageGerman, LanguageEnglish}) {
        TranslatorList.SwitchLanguage(language);
        TwOptions dialog(f.User, f.Program, f.Host);
        auto* translator = dialog.findChild<TtvTranslator*>("Translator");
        QVERIFY(translator);
        QCOMPARE(translator->UnresolvedRows(), QStringList());
        const bool german = language == LanguageGerman;
        QCOMPARE(dialog.windowTitle(), german ? "Einstellungen" : "Settings");
        auto* pages = Child<QTabWidget>(&dialog, "pgOptionen");
        QCOMPARE(pages->tabText(3), german ? "&Tastatur" : "&Keyboard");
        QCOMPARE(Child<QComboBox>(&dialog, "cbDoppelklick")->itemText(1),
                 german ? "zur Internet-Adresse gehen" : "goto URL");
        QCOMPARE(Child<QPushButton>(&dialog, "btUnregister")->text(),
                 german ? "&Entfernen" : "Re&move");
    }
}

void TestOptionsDialog::screenshots() {
    const QString dir = qEnvironmentVariable("TS_SHOTS_DIR");
    const bool wayland = QGuiApplication::platformName() == "wayland";
    if (dir.isEmpty() || (QGuiApplication::platformName() != "xcb" && !wayland))
        QSKIP("set TS_SHOTS_DIR and run under X or Wayland to take screenshots");
    for (int language : {LanguageGerman, LanguageEnglish}) {
        TranslatorList.SwitchLanguage(language);
        const QString l = language == LanguageGerman ? "de" : "en";
        TFixture f;
        f.Host.Mechanism = ts::TShortcutMechanism::None;
        f.Program.WriteInteger("Security", "CloseInactiveFiles", 10);
        QWidget owner;
        owner.setGeometry(40, 40, 600, 400);
        owner.show();
        TwOptions dialog(f.User, f.Program, f.Host, &owner);
        RunDialog(
            dialog,
            [&](QWidget* w) {
                auto* pages = Child<QTabWidget>(w, "pgOptionen");
                for (int tab = 0; tab < pages->count(); ++tab) {
                    pages->setCurrentIndex(tab);
                    QTest::qWait(400);
                    // A Wayland client may not read the screen: the dialog paints itself.
                    if (wayland) {
                        w->grab().save(QString("%1/options-%2-%3.png").arg(dir, l).arg(tab));
                        continue;
                    }
                    const QRect g = w->frameGeometry().adjusted(-4, -4, 4, 4);
                    QProcess::execute("import",
                                      {"-window", "root", "-crop",
                                       QString("%1x%2+%3+%4")
                                           .arg(g.width())
                                           .arg(g.height())
                                           .arg(g.x())
                                           .arg(g.y()),
                                       QString("%1/options-%2-%3.png").arg(dir, l).arg(tab)});
                }
            },
            "btCancel");
    }
}

QTEST_MAIN(TestOptionsDialog)
#include "test_options.moc"
