// The settings dialog: every option of the program on four tabs, written to the two settings
// files, and the buttons that register key files with the desktop or remove the registration.
#pragma once

#include "ts_globalshortcuts.h"

#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TIniFile;
class TtvTranslator;

// What the settings dialog reads from the main window and changes there at once on OK.
class TOptionsHost {
public:
    virtual ~TOptionsHost() = default;
    virtual QStringList ThemeNames() const = 0;
    virtual QString Theme() const = 0;
    virtual void SetTheme(const QString& name) = 0;
    virtual int RecentFilesLimit() const = 0;
    virtual void SetRecentFilesLimit(int limit) = 0;
    // How the system-wide shortcuts reach the program: it decides what the keyboard tab says
    // about where the user changes them.
    virtual ts::TShortcutMechanism ShortcutMechanism() const = 0;
    // Unregisters the system-wide shortcuts and registers them from the settings again.
    virtual void ReregisterShortcuts() = 0;
};

// A field that shows a key combination as it is pressed instead of taking typed text.
class TShortcutEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TShortcutEdit(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};

class TwOptions : public QDialog {
    Q_OBJECT
public:
    // UserSettings: the per-user file; ProgramSettings: the one beside the program.
    TwOptions(TIniFile& userSettings, TIniFile& programSettings, TOptionsHost& host,
              QWidget* owner = nullptr);
    ~TwOptions() override;

    // LoadOptions, the dialog, and StoreOptions on OK; true when the user confirmed.
    bool ExecuteOptions();
    // Fills every control from the settings and applies the enabling.
    void LoadOptions();
    // Writes every control back, applies theme and recent-files limit and re-registers the
    // shortcuts.
    void StoreOptions();

private:
    void CreateControls();
    void UpdateEnabling();
    void RegisterClicked();
    void UnregisterClicked();
    void CurrencyEdited(const QString& text);

    TIniFile& FUserSettings;
    TIniFile& FProgramSettings;
    TOptionsHost& FHost;

    TtvTranslator* Translator = nullptr;
    QLabel* txHeadline = nullptr;
    QTabWidget* pgOptionen = nullptr;
    QLabel* txDoppelklick = nullptr;
    QComboBox* cbDoppelklick = nullptr;
    QLabel* txCurrency = nullptr;
    QLineEdit* edCurrency = nullptr;
    QLabel* txTbxTheme = nullptr;
    QComboBox* cbTbxTheme = nullptr;
    QLabel* txMRUItems = nullptr;
    QSpinBox* edMRUItems = nullptr;
    QCheckBox* cbNetworkLock = nullptr;
    QCheckBox* cbTimerAktiv = nullptr;
    QLabel* txTimerMinuten = nullptr;
    QSpinBox* edTimerMinuten = nullptr;
    QLabel* txTimerEinheit = nullptr;
    QLabel* txTimerGeaendert = nullptr;
    QRadioButton* rbTimerNichtSpeichern = nullptr;
    QRadioButton* rbTimerSpeichern = nullptr;
    QLabel* txClipboardClear = nullptr;
    QSpinBox* edClipboardSeconds = nullptr;
    QLabel* txClipboardUnit = nullptr;
    QCheckBox* cbBackupFiles = nullptr;
    QCheckBox* cbProtectNewFiles = nullptr;
    QCheckBox* cbRegisterFiles = nullptr;
    QLabel* txRegister = nullptr;
    QPushButton* btRegister = nullptr;
    QPushButton* btUnregister = nullptr;
    QCheckBox* cbSystemShortcuts = nullptr;
    QLabel* txLoginShortcut = nullptr;
    TShortcutEdit* edLoginShortcut = nullptr;
    QLabel* txPasswordShortcut = nullptr;
    TShortcutEdit* edPasswordShortcut = nullptr;
    QCheckBox* cbPasteByTyping = nullptr;
    QLabel* txShortcutMechanism = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};
