#include "ts_secretpaste.h"

#include "tl_utils.h"
#include "ts_wayland.h"
#include "ts_x11.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWindow>

namespace ts {
namespace {

const QString HintFormat = QStringLiteral("x-kde-passwordManagerHint");
// Wayland names the UTF-8 text type explicitly; Xwayland offers X11 programs UTF8_STRING only
// when a Wayland source lists it, and wl-paste asks for it first.
const QString Utf8TextFormat = QStringLiteral("text/plain;charset=utf-8");
const QString TextFormat = QStringLiteral("text/plain");

class TNoForeignPaste final : public TForeignPaste {
public:
    bool Available() const override { return false; }
    void Paste() override {
        QMetaObject::invokeMethod(
            this, [this] { emit Finished(TPasteResult::Unavailable); }, Qt::QueuedConnection);
    }
};

int RunningPastes = 0;

} // namespace

bool Arrived(TPasteResult result) {
    // SentForeign: the Ctrl+V went out over another program's content; whatever it pasted is
    // what the user had there, and no more can be learnt of it.
    return result == TPasteResult::Fetched || result == TPasteResult::SentForeign ||
           result == TPasteResult::Typed;
}

TForeignPaste::~TForeignPaste() {
    SetRunning(false);
}

bool TForeignPaste::AnyRunning() {
    return RunningPastes > 0;
}

void TForeignPaste::Type(const QString&) {
    QMetaObject::invokeMethod(
        this, [this] { emit Finished(TPasteResult::Unavailable); }, Qt::QueuedConnection);
}

bool TForeignPaste::OwnWindowFocused() {
    if (const std::optional<bool> x11 = X11FocusIsOurs())
        return *x11;
    // A minimised window keeps Qt's focus on some platforms, but no keys reach it.
    const QWindow* focus = QGuiApplication::focusWindow();
    return focus && focus->isVisible() && !(focus->windowStates() & Qt::WindowMinimized);
}

bool TForeignPaste::BeginRun() {
    if (FRunning || !Available()) {
        const TPasteResult result = FRunning ? TPasteResult::Busy : TPasteResult::Unavailable;
        QMetaObject::invokeMethod(
            this, [this, result] { emit Finished(result); }, Qt::QueuedConnection);
        return false;
    }
    SetRunning(true);
    return true;
}

void TForeignPaste::EndRun(TPasteResult result) {
    SetRunning(false);
    QMetaObject::invokeMethod(
        this, [this, result] { emit Finished(result); }, Qt::QueuedConnection);
}

void TForeignPaste::SetRunning(bool running) {
    if (running != FRunning)
        RunningPastes += running ? 1 : -1;
    FRunning = running;
}

// Our own buffer, never shared with the caller's text or with the copies handed out, so that
// the wipe reaches it.
TSecretMimeData::TSecretMimeData(const QString& text) : FText(text.constData(), text.size()) {}

TSecretMimeData::~TSecretMimeData() {
    SecureWipe(FText);
}

QStringList TSecretMimeData::formats() const {
    return {Utf8TextFormat, TextFormat, HintFormat};
}

QVariant TSecretMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType == HintFormat)
        return QByteArrayLiteral("secret");
    if (mimeType != TextFormat && mimeType != Utf8TextFormat)
        return {};
    emit Fetched();
    if (type.id() == QMetaType::QByteArray)
        return FText.toUtf8();
    return QString(FText.constData(), FText.size());
}

TFetchWatch::TFetchWatch() {
    FTimeout.setSingleShot(true);
    FTimeout.setInterval(1500);
    connect(&FTimeout, &QTimer::timeout, this, [this] {
        Stop();
        emit Done(TPasteResult::NotFetched);
    });
    FGrace.setSingleShot(true);
    FGrace.setInterval(150);
    connect(&FGrace, &QTimer::timeout, this, [this] {
        Stop();
        emit Done(TPasteResult::Fetched);
    });
}

void TFetchWatch::Arm() {
    Stop();
    FWatched = TSecretMimeData::OnClipboard();
    if (FWatched)
        FFetchConnection = connect(FWatched, &TSecretMimeData::Fetched, this, [this] {
            FTimeout.stop();
            FGrace.start();
        });
}

void TFetchWatch::Sent() {
    if (FWatched) {
        if (!FGrace.isActive())
            FTimeout.start();
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { emit Done(TPasteResult::SentForeign); }, Qt::QueuedConnection);
}

void TFetchWatch::Stop() {
    FTimeout.stop();
    FGrace.stop();
    disconnect(FFetchConnection);
    FWatched = nullptr;
}

namespace {

// Made at the first copy and kept for the application's life (it is the application's child).
TSelectionOwner* SelectionOwner() {
    static bool chosen = false;
    static QPointer<TSelectionOwner> owner;
    if (!chosen && QCoreApplication::instance()) {
        chosen = true;
        if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
            if (std::unique_ptr<TSelectionOwner> made = CreateDataControlOwner()) {
                owner = made.release();
                owner->setParent(QCoreApplication::instance());
            }
        }
    }
    return owner;
}

} // namespace

TSecretMimeData* TSecretMimeData::PutOnClipboard(const QString& text) {
    auto* data = new TSecretMimeData(text);
    if (TSelectionOwner* owner = SelectionOwner())
        owner->Offer(data);
    else
        QGuiApplication::clipboard()->setMimeData(data);
    return data;
}

const TSecretMimeData* TSecretMimeData::OnClipboard() {
    if (TSelectionOwner* owner = SelectionOwner())
        return qobject_cast<const TSecretMimeData*>(owner->Current());
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard->ownsClipboard() ? qobject_cast<const TSecretMimeData*>(clipboard->mimeData())
                                      : nullptr;
}

bool TSecretMimeData::ReplaceOutsideQt(const QString& text) {
    TSelectionOwner* owner = SelectionOwner();
    if (!owner)
        return false;
    if (qobject_cast<const TSecretMimeData*>(owner->Current())) {
        auto* replacement = new QMimeData;
        const QByteArray bytes = text.toUtf8();
        replacement->setData(Utf8TextFormat, bytes);
        replacement->setData(TextFormat, bytes);
        owner->Offer(replacement);
    }
    return true;
}

std::unique_ptr<TForeignPaste> CreateForeignPaste() {
    if (auto x11 = CreateX11Paste())
        return x11;
    if (auto wayland = CreateWaylandPaste())
        return wayland;
    return std::make_unique<TNoForeignPaste>();
}

} // namespace ts
