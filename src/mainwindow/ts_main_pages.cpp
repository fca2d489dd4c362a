// The HTML pages on page 0: the home page without a document, the keys overview and the TAN
// overview, with their links to program commands, and the printed key sheet.
#include "ts_main_pages.h"
#include "ts_main_html.h"
#include "ts_main_session.h"
#include "ts_main_widgets.h"

#include "tl_utils.h"
#include "ts_class.h"
#include "ts_file.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

namespace {

constexpr qreal PrintMarginMm = 20;

// The viewer answers the pages' res:// requests from the program's resources.
//
// Laying out a page costs far more than building its text: the boxes on the right are
// tables in a table, and the overview of a large file holds hundreds of lines. QTextEdit
// lays a page out when it is set, again for every edit after that, again when the
// scroll bar comes or goes and again on every show. The viewer lays each page out once,
// at the width it is shown at.
class THtmlViewer : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override {
        if (std::optional<QVariant> answer = PageResource(type, name))
            return *answer;
        return QTextBrowser::loadResource(type, name);
    }

    void SetPage(const QString& html) {
        // A document without a page size lays nothing out: the page is set and its headings
        // get their sizes first.
        document()->setPageSize(QSizeF(0, 0));
        setHtml(html);
        KeepStylesheetFontSizes(*document());
        // A viewer out of sight lays its page out when it shows.
        if (!isVisible())
            return;
        // A page longer than the viewer is laid out with the scroll bar it is going to need,
        // not once without it and again with it. A guess too many only costs a second layout
        // of a short page.
        QScrollBar* bar = verticalScrollBar();
        if (!bar->isVisible() && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
            ExpectedHeight(html) > viewport()->height()) {
            // The narrower viewport lays the page out.
            setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            return;
        }
        Relayout();
    }

protected:
    void showEvent(QShowEvent* event) override {
        // A first show lays the page out through its resize; a page set while the viewer
        // was hidden behind another one waits for this.
        if (document()->pageSize().isNull())
            Relayout();
        QTextBrowser::showEvent(event);
    }

private:
    // Lays the page out at the viewport's width, with the scroll bars it needs.
    void Relayout() { setLineWrapColumnOrWidth(lineWrapColumnOrWidth()); }

    // At least one line for every line break.
    int ExpectedHeight(const QString& html) const {
        return int(html.count(QStringLiteral("<br"), Qt::CaseInsensitive)) *
               QFontMetrics(document()->defaultFont()).lineSpacing();
    }
};

// A page that is printed and never shown.
class TPrintDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (std::optional<QVariant> answer = PageResource(type, name))
            return *answer;
        return QTextDocument::loadResource(type, name);
    }
};

} // namespace

TInfoPages::TInfoPages(QWidget* parent, const TKeyFileSession& session, TTextLookup texts)
    : QObject(parent), FSession(session), FTexts(std::move(texts)) {
    hvKeys = new THtmlViewer(parent);
    hvKeys->setObjectName(QStringLiteral("hvKeys"));
    hvKeys->setOpenLinks(false);
    hvKeys->setOpenExternalLinks(false);
    hvKeys->setFrameShape(QFrame::NoFrame);
    hvKeys->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QPalette palette = hvKeys->palette();
    palette.setColor(QPalette::Base, Qt::white);
    hvKeys->setPalette(palette);
    hvKeys->document()->setDefaultFont(QFont(QStringLiteral("Arial")));
    connect(hvKeys, &QTextBrowser::anchorClicked, this, &TInfoPages::LinkClicked);
}

void TInfoPages::SetFocusedKey(std::function<int()> focusedKey) {
    FFocusedKey = std::move(focusedKey);
}

TPageContext TInfoPages::Context() const {
    TPageContext context;
    context.Document = &FSession.Document();
    context.FileOpen = FSession.IsFileOpen();
    context.FileName = FSession.FileName();
    context.RecentFiles = FSession.RecentFiles().Items();
    context.KeyIndex = FFocusedKey ? FFocusedKey() : -1;
    context.CatAll = FTexts(QStringLiteral("CatAll"));
    context.CatUnfiled = FTexts(QStringLiteral("CatUnfiled"));
    return context;
}

void TInfoPages::ShowStartPage(bool tanRoot) {
    QString key = QStringLiteral("HT_KEYS");
    if (!FSession.IsFileOpen())
        key = QStringLiteral("HT_HOME");
    else if (tanRoot)
        key = QStringLiteral("HT_TANS");
    LoadPage(FTexts(key));
}

void TInfoPages::LoadPage(const QString& name) {
    const std::optional<QByteArray> source = PageData(name);
    if (!source)
        return;
    QString html = BuildPage(*source, Context());
    // The overview follows every change notice, and one command may send several: the page
    // shown already is not laid out again, which costs far more than building its text.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(html.constData()),
                       html.size() * static_cast<qsizetype>(sizeof(QChar))),
        QCryptographicHash::Sha256);
    if (digest != FShownDigest) {
        static_cast<THtmlViewer*>(hvKeys)->SetPage(html);
        hvKeys->clearHistory();
        FShownDigest = digest;
    }
    SecureWipe(html);
}

void TInfoPages::PrintKey() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageMargins(QMarginsF(PrintMarginMm, PrintMarginMm, PrintMarginMm, PrintMarginMm),
                           QPageLayout::Millimeter);
    QPrintDialog dialog(&printer, hvKeys->window());
    dialog.setObjectName(QStringLiteral("dPrint"));
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintKeySheet(printer);
}

void TInfoPages::PrintKeySheet(QPrinter& printer) {
    const std::optional<QByteArray> source = PageData(FTexts(QStringLiteral("HT_KEY")));
    if (!source)
        return;
    QString html = BuildPage(*source, Context());
    TPrintDocument sheet;
    sheet.setDefaultFont(hvKeys->document()->defaultFont());
    sheet.setHtml(html);
    KeepStylesheetFontSizes(sheet);
    SecureWipe(html);

    printer.setPageMargins(QMarginsF(PrintMarginMm, PrintMarginMm, PrintMarginMm, PrintMarginMm),
                           QPageLayout::Millimeter);
    const QString fileName = printer.outputFileName();
    if (fileName.isEmpty()) {
        PrintOn(sheet, printer);
        return;
    }
    // The sheet holds the password in the clear. Qt's PDF writer would leave the file readable
    // for everyone the umask allows, and half-written should the disk fill up: the sheet is
    // made in memory with the printer's page and goes to the file as every secret export does.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(printer.resolution());
        writer.setPageLayout(printer.pageLayout());
        writer.setCreator(printer.creator());
        writer.setTitle(printer.docName());
        PrintOn(sheet, writer);
    }
    try {
        ts::WritePrivateFile(QFile::encodeName(fileName).toStdString(),
                             std::string_view(pdf.constData(), std::size_t(pdf.size())));
    } catch (...) {
        pdf.fill('\0');
        throw;
    }
    pdf.fill('\0');
}

void TInfoPages::PrintOn(QTextDocument& sheet, QPagedPaintDevice& device) const {
    // QTextDocument::print adds a frame of its own to a document without a page size. The
    // sheet gets the paper's printable area, measured in the screen's pixels the stylesheet's
    // sizes are given in, and no frame of its own.
    QTextFrameFormat frame = sheet.rootFrame()->frameFormat();
    frame.setMargin(0);
    sheet.rootFrame()->setFrameFormat(frame);
    const QRectF area = device.pageLayout().paintRect(QPageLayout::Inch);
    sheet.setPageSize(
        QSizeF(area.width() * hvKeys->logicalDpiX(), area.height() * hvKeys->logicalDpiY()));
    sheet.print(&device);
}

void TInfoPages::LinkClicked(const QUrl& url) {
    const QString text = url.toString();
    if (const std::optional<QString> name = UrlCommand(text, QStringLiteral("res://"))) {
        LoadPage(*name);
        return;
    }
    std::optional<QString> action = UrlCommand(text, QStringLiteral("action://"));
    if (!action)
        return;
    QString command = *action;
    if (command.endsWith(u'/'))
        command.chop(1);
    auto numberAfter = [&command](int prefix) {
        bool ok = false;
        const int n = command.mid(prefix).trimmed().toInt(&ok);
        return ok ? n : -1;
    };
    int number = -1;
    if (command.startsWith(QStringLiteral("MRU"))) {
        // One digit: the list holds at most ten files.
        const QChar digit = command.size() > 3 ? command.at(3) : QChar();
        number = digit >= u'0' && digit <= u'9' ? digit.digitValue() : 0;
        command = QStringLiteral("MRU");
    } else if (command.startsWith(QStringLiteral("CAT"))) {
        number = numberAfter(3);
        command = QStringLiteral("CAT");
    } else if (command.startsWith(QStringLiteral("TANLIST"))) {
        number = numberAfter(7);
        command = QStringLiteral("TANLIST");
    }
    emit Command(command, number);
}
