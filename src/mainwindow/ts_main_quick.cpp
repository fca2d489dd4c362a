// Quick access and safety: the status bar, the inactivity countdown, the clipboard, web
// addresses and the system-wide shortcuts.
#include "ts_main.h"

#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_utils.h"
#include "ts_class.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

namespace {

const QString ClipboardPlaceholder = QStringLiteral("---GEHEIM---");
constexpr int ClipboardReadLimit = 511;

} // namespace

void TwMain::RestartInactivity() {
    if (LastActivity)
        LastActivity->restart();
}

QString TwMain::StatusText(int panel) const {
    if (panel < 0 || panel >= FStatusPanels.size())
        return {};
    return FStatusPanels.at(panel)->text();
}

void TwMain::SetStatusText(int panel, const QString& text) {
    if (panel >= 0 && panel < FStatusPanels.size())
        FStatusPanels.at(panel)->setText(text);
}

void TwMain::UpdateStatusBar() {
    if (!Document)
        return;
    QString mode;
    if (ReadOnlyMode)
        mode = Translator->GetString(QStringLiteral("StatusReadOnly"));
    else if (Document->Modified())
        mode = Translator->GetString(QStringLiteral("StatusChanged"));
    SetStatusText(1, mode);
    SetStatusText(
        0, QStringLiteral("%1 %2").arg(QString::number(Document->Count()),
                                       Translator->GetString(QStringLiteral("StatusEntries"))));
}

void TwMain::CopyToClipboard(bool password) {
    const int index = SelectedKeyIndex();
    if (index < 0)
        return;
    const ts::TSecret& key = Document->Secrets(index);
    LastCopied = DecodeCp1252(password ? key.Password() : key.Login());
    auto* data = new QMimeData;
    data->setText(LastCopied);
    // Clipboard managers keep no history of texts marked this way.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data);
}

void TwMain::WipeClipboard() {
    if (LastCopied.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->text().left(ClipboardReadLimit) == LastCopied)
        clipboard->setText(ClipboardPlaceholder);
}

void TwMain::TimerTick() {
    if (!Document || CloseInactiveFiles == 0 || Document->Count() == 0)
        return;
    const qint64 limit = qint64(CloseInactiveFiles) * 60;
    const qint64 elapsed = LastActivity->elapsed() / 1000;
    SetStatusText(2, FormatString(Translator->GetString(QStringLiteral("StatusTimeout")),
                                  {QVariant::fromValue(limit - elapsed)}));
    if (elapsed <= limit)
        return;
    // Every open prompt closes as if cancelled, innermost first.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        QMetaObject::invokeMethod(modal, "reject");
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
    if (Document->Modified() && SaveInactiveFiles && !FileName.isEmpty())
        Guarded([this] { SaveFile(); });
    CloseFile();
    SetStatusText(2, QString());
    WipeClipboard();
}

void TwMain::GotoURL() {
    const int index = SelectedKeyIndex();
    if (index < 0)
        return;
    QString url = DecodeCp1252(Document->Secrets(index).URL());
    if (url.isEmpty())
        return;
    if (!url.left(8).toLower().startsWith(QStringLiteral("https://")) &&
        !url.left(7).toLower().startsWith(QStringLiteral("http://")))
        url.prepend(QStringLiteral("http://"));
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

// The system-wide shortcuts need the X11 connection of the quick-access features; until they
// are registered the ids stay 0.
void TwMain::RegisterShortcuts() {
    LoginHotKeyId = 0;
    PasswordHotKeyId = 0;
}

void TwMain::UnregisterShortcuts() {
    LoginHotKeyId = 0;
    PasswordHotKeyId = 0;
}

// The desktop's file-type store is written by the registration of the settings dialog.
void TwMain::RegisterFileType(int iconIndex) {
    Q_UNUSED(iconIndex);
}
