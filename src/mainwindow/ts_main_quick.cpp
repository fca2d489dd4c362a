// Quick access and safety: the clipboard, the system-wide shortcuts and the inactivity
// countdown.
#include "ts_main_quick.h"

#include "tl_utils_core.h"
#include "ts_globalshortcuts.h"
#include "ts_util.h"

#include <QApplication>
#include <QClipboard>
#include <QRandomGenerator>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <sodium.h>

namespace {

const QString ClipboardPlaceholder = QStringLiteral("---GEHEIM---");
constexpr int ClipboardReadLimit = 511;

} // namespace

// ---- TSecretClipboard -----------------------------------------------------------------------

TSecretClipboard::TSecretClipboard(QObject* parent) : QObject(parent) {
    FDigestKey.resize(32);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(FDigestKey.data()),
                                         reinterpret_cast<quint32*>(FDigestKey.data() + 32));
    // At exit Qt hands what the program owns on the clipboard to a clipboard manager, which
    // would keep our secret after we are gone.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TSecretClipboard::WipeClipboard);
    FClearTimer = new QTimer(this);
    FClearTimer->setSingleShot(true);
    connect(FClearTimer, &QTimer::timeout, this, &TSecretClipboard::ClearTimeout);
}

TSecretClipboard::~TSecretClipboard() = default;

QByteArray TSecretClipboard::Digest(const QString& text) const {
    QByteArray bytes = text.toUtf8();
    // libsodium rather than QMessageAuthenticationCode, which keeps the text's last block in a
    // buffer of its own and frees it unwiped.
    QByteArray digest(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()),
                       static_cast<std::size_t>(digest.size()),
                       reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()),
                       reinterpret_cast<const unsigned char*>(FDigestKey.constData()),
                       static_cast<std::size_t>(FDigestKey.size()));
    ts::SecureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
    return digest;
}

void TSecretClipboard::Copy(const QString& secret) {
    FLastCopied = Digest(secret);
    ts::TSecretMimeData::PutOnClipboard(secret);
    if (FClearSeconds > 0)
        FClearTimer->start(FClearSeconds * 1000);
}

void TSecretClipboard::SetClearSeconds(int seconds) {
    FClearSeconds = std::max(seconds, 0);
    if (FClearSeconds == 0)
        FClearTimer->stop();
}

void TSecretClipboard::ClearTimeout() {
    if (FPasting)
        FWipeAfterPaste = true;
    else
        WipeClipboard();
}

void TSecretClipboard::WipeClipboard() {
    FClearTimer->stop();
    FWipeAfterPaste = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto holdsLastCopy = [&](QClipboard::Mode mode) {
        if (FLastCopied.isEmpty())
            return false;
        QString text = clipboard->text(mode);
        text.truncate(ClipboardReadLimit);
        const bool ours = Digest(text) == FLastCopied;
        SecureWipe(text);
        return ours;
    };
    // Where our copies bypass Qt's clipboard, asking Qt for the text would wait on ourselves.
    if (!ts::TSecretMimeData::ReplaceOutsideQt(ClipboardPlaceholder) &&
        holdsLastCopy(QClipboard::Clipboard))
        clipboard->setText(ClipboardPlaceholder);
    // Whatever this program selected came from the key file: it must not outlive the file on
    // a middle click. A clipboard manager may also have mirrored our copy into the selection.
    if (!clipboard->supportsSelection())
        return;
    if (clipboard->ownsSelection())
        clipboard->clear(QClipboard::Selection);
    else if (holdsLastCopy(QClipboard::Selection))
        clipboard->setText(ClipboardPlaceholder, QClipboard::Selection);
}

ts::TForeignPaste& TSecretClipboard::Paste() {
    if (!FPaste)
        SetForeignPaste(ts::CreateForeignPaste());
    return *FPaste;
}

void TSecretClipboard::SetForeignPaste(std::unique_ptr<ts::TForeignPaste> paste) {
    FPaste = std::move(paste);
    FPasting = false;
    connect(FPaste.get(), &ts::TForeignPaste::Finished, this, [this](ts::TPasteResult result) {
        if (result == ts::TPasteResult::Busy) {
            emit PasteFinished(result);
            return;
        }
        FPasting = false;
        if (result == ts::TPasteResult::Fetched || FWipeAfterPaste)
            WipeClipboard();
        emit PasteFinished(result);
    });
    connect(FPaste.get(), &ts::TForeignPaste::RestoreTokenChanged, this,
            &TSecretClipboard::RestoreTokenChanged);
    FPaste->SetRestoreToken(FRestoreToken);
}

QString TSecretClipboard::PasteNoteKey(ts::TPasteResult result) {
    if (ts::Arrived(result))
        return {};
    // Nothing was typed, and the user should learn why rather than try again.
    if (result == ts::TPasteResult::Untypable)
        return QStringLiteral("StatusUntypable");
    if (result == ts::TPasteResult::OwnWindow)
        return QStringLiteral("MsgVerbOwnWindow");
    if (result == ts::TPasteResult::Busy)
        return QStringLiteral("MsgVerbPasting");
    return QStringLiteral("StatusPasteNotDone");
}

void TSecretClipboard::PasteIntoForeground() {
    // Made at the first paste, the way into other programs starts as not pasting.
    ts::TForeignPaste& paste = Paste();
    FPasting = true;
    paste.Paste();
}

bool TSecretClipboard::CanType() {
    return Paste().CanType();
}

void TSecretClipboard::TypeIntoForeground(const QString& secret) {
    ts::TForeignPaste& paste = Paste();
    FPasting = true;
    paste.Type(secret);
}

// ---- TPasteShortcuts ------------------------------------------------------------------------

TPasteShortcuts::TPasteShortcuts(QObject* parent) : QObject(parent) {}

TPasteShortcuts::~TPasteShortcuts() {
    UnregisterShortcuts();
}

TPasteShortcuts::TState TPasteShortcuts::RegisterShortcuts(const QString& loginText,
                                                           const QString& passwordText,
                                                           const QString& loginDescription,
                                                           const QString& passwordDescription) {
    UnregisterShortcuts();
    if (Mechanism() == ts::TShortcutMechanism::None)
        return TState::Unavailable;
    bool taken = false;
    auto registerOne = [&](quint16 id, const QString& text, const QString& description,
                           quint16& stored) {
        FShortcuts->Describe(id, description);
        switch (FShortcuts->Register(id, text)) {
        case ts::TShortcutResult::Registered:
            stored = id;
            break;
        case ts::TShortcutResult::Taken:
            taken = true;
            break;
        default:
            break;
        }
    };
    registerOne(1, loginText, loginDescription, FLoginHotKeyId);
    registerOne(2, passwordText, passwordDescription, FPasswordHotKeyId);
    if (taken)
        return TState::Taken;
    return FLoginHotKeyId || FPasswordHotKeyId ? TState::Registered : TState::Off;
}

ts::TShortcutMechanism TPasteShortcuts::Mechanism() {
    if (!FShortcuts) {
        FShortcuts = ts::CreateGlobalShortcuts();
        connect(FShortcuts.get(), &ts::TGlobalShortcuts::Activated, this,
                &TPasteShortcuts::Activated);
        connect(FShortcuts.get(), &ts::TGlobalShortcuts::MechanismChanged, this,
                &TPasteShortcuts::MechanismChanged);
    }
    return FShortcuts->Mechanism();
}

void TPasteShortcuts::UnregisterShortcuts() {
    for (quint16* id : {&FLoginHotKeyId, &FPasswordHotKeyId}) {
        if (*id != 0 && FShortcuts)
            FShortcuts->Unregister(*id);
        *id = 0;
    }
}

void TPasteShortcuts::Activated(quint16 id) {
    if (id == 0)
        return;
    if (id == FLoginHotKeyId)
        emit Pressed(false);
    else if (id == FPasswordHotKeyId)
        emit Pressed(true);
}

// ---- TInactivityGuard -----------------------------------------------------------------------

TInactivityGuard::TInactivityGuard(QObject* parent, const ts::TClock* clock)
    : QObject(parent), FClock(clock ? clock : &FSteadyClock) {
    tiTimer = new QTimer(this);
    tiTimer->setObjectName(QStringLiteral("tiTimer"));
    tiTimer->setInterval(1000);
    connect(tiTimer, &QTimer::timeout, this, &TInactivityGuard::TimerTick);
    FLastActivity = FClock->NowMs();
}

TInactivityGuard::~TInactivityGuard() = default;

void TInactivityGuard::SetClock(const ts::TClock& clock) {
    FClock = &clock;
    FLastActivity = FClock->NowMs();
}

void TInactivityGuard::SetLimit(quint16 minutes) {
    FMinutes = minutes;
    if (minutes != 0) {
        tiTimer->start();
    } else {
        tiTimer->stop();
        FShowing = false;
        emit Stopped();
    }
}

void TInactivityGuard::RestartInactivity() {
    FLastActivity = FClock->NowMs();
}

void TInactivityGuard::TimerTick() {
    if (FMinutes == 0 || FClosing)
        return;
    if (!FArmed || !FArmed()) {
        // The last key went: no countdown may stand there that no longer runs.
        if (FShowing) {
            FShowing = false;
            emit Stopped();
        }
        return;
    }
    const qint64 limit = qint64(FMinutes) * 60;
    const qint64 elapsed = (FClock->NowMs() - FLastActivity) / 1000;
    if (elapsed <= limit) {
        FShowing = true;
        emit Countdown(limit - elapsed);
        return;
    }
    // Past the limit there is nothing left to count: no negative second may stand there while
    // the close runs or reports.
    FShowing = false;
    emit Stopped();
    CloseModalDialogs();
    // The close may show a dialog of its own (a failed save); the ticks in its event loop must
    // not start the close again over it.
    const QScopedValueRollback<bool> closing(FClosing, true);
    emit Expired();
    RestartInactivity();
}

void TInactivityGuard::CloseModalDialogs() {
    while (QWidget* modal = QApplication::activeModalWidget()) {
        QMetaObject::invokeMethod(modal, "reject");
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
}
