#include "ts_secretpaste.h"

#include "tl_utils.h"
#include "ts_x11.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ts {
namespace {

const QString HintFormat = QStringLiteral("x-kde-passwordManagerHint");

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

TForeignPaste::~TForeignPaste() {
    SetRunning(false);
}

bool TForeignPaste::AnyRunning() {
    return RunningPastes > 0;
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
    return {QStringLiteral("text/plain"), HintFormat};
}

QVariant TSecretMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType == HintFormat)
        return QByteArrayLiteral("secret");
    if (mimeType != QLatin1String("text/plain"))
        return {};
    emit Fetched();
    if (type.id() == QMetaType::QByteArray)
        return FText.toUtf8();
    return QString(FText.constData(), FText.size());
}

TSecretMimeData* TSecretMimeData::PutOnClipboard(const QString& text) {
    auto* data = new TSecretMimeData(text);
    QGuiApplication::clipboard()->setMimeData(data);
    return data;
}

std::unique_ptr<TForeignPaste> CreateForeignPaste() {
    if (auto x11 = CreateX11Paste())
        return x11;
    return std::make_unique<TNoForeignPaste>();
}

} // namespace ts
