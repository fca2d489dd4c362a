// What the main window's tests share: settings in temporary folders, key files written for a
// test, and steps that answer the real dialogs.
#pragma once

#include "modal_script.h"
#include "qt_settings.h"
#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "ts_class.h"
#include "ts_main.h"
#include "ts_main_app.h"
#include "ts_main_categories.h"
#include "ts_main_keylist.h"
#include "ts_main_pages.h"
#include "ts_main_quick.h"
#include "ts_main_tans.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fx {

// The window's scripts cancel and note every dialog that comes up after their last step, and
// give the window's workflows more time.
class TDialogScript : public ModalScript {
public:
    TDialogScript() : ModalScript(CancelUnexpected) {}
    void Start(int timeoutMs = 8000) { ModalScript::Start(timeoutMs); }
};

// Settings of the user in a temporary XDG_CONFIG_HOME (and XDG_STATE_HOME), the program "installed"
// in a temporary folder with its own settings file, and a folder for the key files of a test.
class TEnvironment {
public:
    explicit TEnvironment(bool languageChosen = true) {
        qputenv("XDG_CONFIG_HOME", FConfig.path().toLocal8Bit());
        MoveQtSettings(FConfig.path());
        // Rescue copies of saves in place; tests that give up root save there too.
        QFile::setPermissions(FState.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther |
                                                 QFileDevice::ExeOther);
        qputenv("XDG_STATE_HOME", FState.path().toLocal8Bit());
        QDir().mkpath(FProgram.filePath(QStringLiteral("bin")));
        SetProgramFilePath(FProgram.filePath(QStringLiteral("bin/tolvarsecrets")));
        if (languageChosen)
            User().WriteString(QStringLiteral("Options"), QStringLiteral("Language"),
                               QStringLiteral("Deutsch"));
    }

    // A path in the folder of the test's key files.
    QString Path(const QString& name) const { return FData.filePath(name); }
    QString DataFolder() const { return FData.path(); }
    TtvIniFile User() const { return TtvIniFile(true); }
    TtvIniFile Program() const { return TtvIniFile(ProgramSettingsFileName()); }

private:
    QTemporaryDir FConfig;
    QTemporaryDir FState;
    QTemporaryDir FProgram;
    QTemporaryDir FData;
};

struct TKey {
    std::string Description;
    std::string Login;
    std::string Password;
    int Category = 0;
};

inline void AddKey(ts::TSecretList& document, const TKey& key) {
    auto secret = std::make_unique<ts::TSecret>(document);
    secret->SetDescription(key.Description);
    secret->SetLogin(key.Login);
    secret->SetPassword(key.Password);
    secret->SetCategory(key.Category);
    document.AddSecret(std::move(secret));
}

inline std::string Local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A key file written by the key store itself; protected: an envelope of the cheapest key
// derivation.
inline void WriteKeyFile(const QString& path, const std::string& password,
                         const std::vector<TKey>& keys,
                         const std::vector<std::string>& categories = {}, bool protect = false) {
    ts::TSecretList document;
    document.SetMasterPassword(password);
    document.SetProtected(protect);
    document.SetEnvelopeParameters(ts::kMinEnvelopeParameters);
    for (const std::string& name : categories)
        document.AddCategory(name);
    for (const TKey& key : keys)
        AddKey(document, key);
    document.SaveToFile(Local(path));
}

// The descriptions of the keys in a file, in file order; an envelope needs its password.
inline QStringList DescriptionsIn(const QString& path, const std::string& password = {}) {
    ts::TSecretList document;
    if (password.empty())
        document.LoadFromFile(Local(path));
    else
        document.LoadFromFile(Local(path), password);
    QStringList names;
    for (int i = 0; i < document.Count(); ++i)
        names.append(QString::fromStdString(document.Secrets(i).Description()));
    return names;
}

inline QStringList DescriptionsOf(const ts::TSecretList& document) {
    QStringList names;
    for (int i = 0; i < document.Count(); ++i)
        names.append(QString::fromStdString(document.Secrets(i).Description()));
    return names;
}

inline QByteArray FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool IsEnvelopeFile(const QString& path) {
    return ts::IsEnvelope(FileBytes(path).toStdString());
}

// Inverts the bits of one byte of a file; a negative offset counts from the end.
inline void FlipByte(const QString& path, qsizetype offset) {
    QByteArray bytes = FileBytes(path);
    const qsizetype at = offset < 0 ? bytes.size() + offset : offset;
    bytes[at] = char(~bytes[at]);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Cuts the last bytes off a file, as an interrupted copy or a full disk leaves it.
inline void CutFile(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.resize(file.size() - bytes))
        qWarning("cannot cut %s", qPrintable(path));
}

inline TwTvMessage* AsMessage(QWidget* w) {
    auto* dialog = qobject_cast<TwTvMessage*>(w);
    if (!dialog)
        qWarning("expected a message dialog, got %s", w ? w->metaObject()->className() : "none");
    return dialog;
}

// What a message dialog showed.
struct TSeen {
    QString Headline;
    QString Text;
    TMessageKind Kind = mkMessage;
};

// Notes what the message dialog shows and presses button ("btOk", "btYes", ...).
inline TDialogScript::Step Press(const QString& button, QList<TSeen>* seen = nullptr) {
    return [button, seen](QWidget* w) {
        if (TwTvMessage* m = AsMessage(w); m && seen)
            seen->append({m->txHeadline->text(), m->txMessage->text(), m->Kind()});
        ClickLater(w, button);
    };
}

inline void TypeInto(QWidget* dialog, const char* field, const QString& text) {
    auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(field));
    if (!edit) {
        qWarning("no field %s", field);
        return;
    }
    Later(dialog, [edit, text] { edit->setText(text); });
}

// The master password prompt: types password and presses Ok.
inline TDialogScript::Step EnterPassword(const QString& password, QList<TSeen>* seen = nullptr) {
    return [password, seen](QWidget* w) {
        if (TwTvMessage* m = AsMessage(w); m && seen)
            seen->append({m->txHeadline->text(), m->txPasswordMessage->text(), m->Kind()});
        TypeInto(w, "edPassword", password);
        ClickLater(w, QStringLiteral("btOk"));
    };
}

inline TDialogScript::Step EnterNewPassword(const QString& password) {
    return [password](QWidget* w) {
        TypeInto(w, "edPassword", password);
        TypeInto(w, "edPassword2", password);
        ClickLater(w, QStringLiteral("btOk"));
    };
}

inline TDialogScript::Step ChangePassword(const QString& old, const QString& password) {
    return [old, password](QWidget* w) {
        TypeInto(w, "edOldPassword", old);
        TypeInto(w, "edPassword", password);
        TypeInto(w, "edPassword2", password);
        ClickLater(w, QStringLiteral("btOk"));
    };
}

// What a file dialog looked like when it came up.
struct TFileDialogSeen {
    QString Title;
    QString Directory;
    QString SelectedName;
    QStringList Filters;
    bool HasReadOnlyBox = false;
    bool ReadOnlyBoxChecked = false;
};

// Answers the open or save dialog: chooses filter entry filterIndex (-1: leave it), sets the
// read-only box (when readOnly is given), types name and accepts; an empty name cancels.
inline TDialogScript::Step ChooseFile(const QString& name, int filterIndex = -1,
                                      std::optional<bool> readOnly = std::nullopt,
                                      TFileDialogSeen* seen = nullptr) {
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            qWarning("expected a file dialog, got %s", w->metaObject()->className());
            return;
        }
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("cbReadOnly"));
        auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (seen) {
            seen->Title = dialog->windowTitle();
            seen->Directory = dialog->directory().absolutePath();
            seen->SelectedName = nameEdit ? nameEdit->text() : QString();
            seen->Filters = dialog->nameFilters();
            seen->HasReadOnlyBox = box != nullptr;
            seen->ReadOnlyBoxChecked = box && box->isChecked();
        }
        Later(dialog, [=] {
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            if (filterIndex >= 0) {
                // As the user picks it: arrow keys on the closed list.
                auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                while (combo->currentIndex() < filterIndex)
                    QTest::keyClick(combo, Qt::Key_Down);
            }
            if (box && readOnly)
                box->setChecked(*readOnly);
            nameEdit->setText(name);
            static_cast<QDialog*>(dialog)->accept();
        });
    };
}

// Runs the steps while operation runs; fails the test when a step was left over.
#define RUN_WITH_DIALOGS(script, operation)                                                        \
    do {                                                                                           \
        (script).Start();                                                                          \
        operation;                                                                                 \
        (script).Stop();                                                                           \
        QVERIFY2((script).Done(), "a dialog the test expected did not come up");                   \
        QVERIFY2(!(script).TimedOut(), "a dialog was left open");                                  \
        QVERIFY2((script).Unexpected().isEmpty(),                                                  \
                 qPrintable("unexpected: " + (script).Unexpected().join(", ")));                   \
    } while (false)

// Receives the web addresses the program hands to the desktop (QDesktopServices::setUrlHandler).
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void Open(const QUrl& url) { Opened.append(url); }
};

// Opens path in the window, answering the password prompt.
inline void OpenWithPassword(TwMain& window, const QString& path, const QString& password) {
    TDialogScript script;
    script.Then(EnterPassword(password));
    bool opened = false;
    RUN_WITH_DIALOGS(script, opened = window.Session().OpenFile(path));
    QVERIFY(opened);
}

// A control or action of the window by its objectName; warns when there is none.
template <class T> T* Find(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

// A new main window on the test's settings; the first-start prompt must not come up.
inline std::unique_ptr<TwMain> NewWindow() {
    return std::make_unique<TwMain>();
}

// What every test object of the window starts from: settings of its own for each test and a
// window on them. The test class calls Start() from its init() and Finish() from its cleanup().
// It declares no slots: QtTest would run inherited private slots as tests of every class.
class TWindowTest : public QObject {
    Q_OBJECT
public:
    // password: the master password of the test's key files, for OpenWithPassword(path).
    explicit TWindowTest(QString password = {}) : FPassword(std::move(password)) {}

protected:
    // Each test starts in German, the language the expected texts are written in.
    void Start() {
        TranslatorList.SwitchLanguage(LanguageGerman);
        FEnv = std::make_unique<TEnvironment>();
    }

    // The window writes its settings when it closes, so it goes before the folders it writes
    // to; a test that switched the language leaves German to the next one.
    void Finish() {
        FWindow.reset();
        FEnv.reset();
        TranslatorList.SwitchLanguage(LanguageGerman);
    }

    // The window of the test, made when the test first asks for it.
    TwMain& Window() {
        if (!FWindow) {
            FWindow = NewWindow();
            WindowMade(*FWindow);
        }
        return *FWindow;
    }

    // For what a test class watches on every window it makes.
    virtual void WindowMade(TwMain&) {}

    void OpenWithPassword(const QString& path) { OpenWithPassword(path, FPassword); }
    void OpenWithPassword(const QString& path, const QString& password) {
        fx::OpenWithPassword(Window(), path, password);
    }

    std::unique_ptr<TEnvironment> FEnv;
    std::unique_ptr<TwMain> FWindow;

private:
    QString FPassword;
};

// The main loop of the window's tests: the application object with the program's error report.
#define TS_MAIN_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char* argv[]) {                                                             \
        TSecretsApplication app(argc, argv);                                                       \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

} // namespace fx
