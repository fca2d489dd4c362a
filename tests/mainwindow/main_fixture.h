// What the main window's tests share: settings in temporary folders, key files written for a
// test, and steps that answer the real dialogs.
#pragma once

#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "ts_class.h"
#include "ts_main.h"
#include "ts_main_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fx {

// Answers the modal dialogs of a test: each step acts on the next modal widget that comes up,
// so the real exec() loops run. A dialog that comes up when no step is left is noted as
// unexpected and cancelled; after the time limit every open dialog is cancelled, so that a
// test never hangs.
class TDialogScript {
public:
    using Step = std::function<void(QWidget*)>;

    TDialogScript& Then(Step step) {
        FSteps.push_back(std::move(step));
        return *this;
    }

    void Start(int timeoutMs = 8000) {
        FTimeoutMs = timeoutMs;
        FClock.start();
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }

    // No more dialogs are answered (or noted) by this script.
    void Stop() { FTimer.stop(); }

    bool Done() const { return FSteps.empty(); }
    bool TimedOut() const { return FTimedOut; }
    const QStringList& Unexpected() const { return FUnexpected; }

private:
    static QString Describe(QWidget* w) {
        QString text = QString::fromLatin1(w->metaObject()->className());
        if (auto* m = qobject_cast<TwTvMessage*>(w))
            text += QStringLiteral(" \"%1\"").arg(m->txHeadline->text());
        else
            text += QStringLiteral(" \"%1\"").arg(w->windowTitle());
        return text;
    }

    void Poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!FSteps.empty() && FClock.elapsed() > FTimeoutMs) {
            FTimedOut = true;
            FSteps.clear();
            while ((w = QApplication::activeModalWidget())) {
                QMetaObject::invokeMethod(w, "reject");
                if (QApplication::activeModalWidget() == w) {
                    w->hide();
                    break;
                }
            }
            return;
        }
        if (!w || !w->isVisible() || w == FLast)
            return;
        FLast = w;
        if (qEnvironmentVariableIsSet("TS_DEBUG_SCRIPT"))
            qDebug() << "modal:" << Describe(w) << FSteps.size();
        if (FSteps.empty()) {
            FUnexpected.append(Describe(w));
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
            return;
        }
        Step step = std::move(FSteps.front());
        FSteps.pop_front();
        step(w);
    }

    std::deque<Step> FSteps;
    QTimer FTimer;
    QElapsedTimer FClock;
    QPointer<QWidget> FLast;
    int FTimeoutMs = 8000;
    bool FTimedOut = false;
    QStringList FUnexpected;
};

using ModalScript = TDialogScript;

// Runs fn from the event loop, after the current step has returned.
inline void Later(QWidget* context, std::function<void()> fn) {
    QTimer::singleShot(0, context, std::move(fn));
}

inline void ClickLater(QWidget* dialog, const QString& buttonName) {
    auto* button = dialog->findChild<QAbstractButton*>(buttonName);
    if (!button)
        qWarning("no button %s", qPrintable(buttonName));
    else
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

// Settings of the user in a temporary XDG_CONFIG_HOME, the program "installed" in a temporary
// folder with its own settings file, and a folder for the key files of a test.
class TEnvironment {
public:
    explicit TEnvironment(bool languageChosen = true) {
        qputenv("XDG_CONFIG_HOME", FConfig.path().toLocal8Bit());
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

// A key file written by the key store itself.
inline void WriteKeyFile(const QString& path, const std::string& password,
                         const std::vector<TKey>& keys,
                         const std::vector<std::string>& categories = {}) {
    ts::TSecretList document;
    document.SetMasterPassword(password);
    for (const std::string& name : categories)
        document.AddCategory(name);
    for (const TKey& key : keys)
        AddKey(document, key);
    document.SaveToFile(Local(path));
}

// The descriptions of the keys in a file, in file order.
inline QStringList DescriptionsIn(const QString& path) {
    ts::TSecretList document;
    document.LoadFromFile(Local(path));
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
inline ModalScript::Step Press(const QString& button, QList<TSeen>* seen = nullptr) {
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
inline ModalScript::Step EnterPassword(const QString& password, QList<TSeen>* seen = nullptr) {
    return [password, seen](QWidget* w) {
        if (TwTvMessage* m = AsMessage(w); m && seen)
            seen->append({m->txHeadline->text(), m->txPasswordMessage->text(), m->Kind()});
        TypeInto(w, "edPassword", password);
        ClickLater(w, QStringLiteral("btOk"));
    };
}

inline ModalScript::Step EnterNewPassword(const QString& password) {
    return [password](QWidget* w) {
        TypeInto(w, "edPassword", password);
        TypeInto(w, "edPassword2", password);
        ClickLater(w, QStringLiteral("btOk"));
    };
}

inline ModalScript::Step ChangePassword(const QString& old, const QString& password) {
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
inline ModalScript::Step ChooseFile(const QString& name, int filterIndex = -1,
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

// A new main window on the test's settings; the first-start prompt must not come up.
inline std::unique_ptr<TwMain> NewWindow() {
    return std::make_unique<TwMain>();
}

// The main loop of the window's tests: the application object with the program's error report.
#define TS_MAIN_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char* argv[]) {                                                             \
        TSecretsApplication app(argc, argv);                                                       \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

} // namespace fx
