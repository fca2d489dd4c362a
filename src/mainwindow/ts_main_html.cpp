// Building the HTML pages from their templates.
#include "ts_main_html.h"

#include "tl_utils.h"
#include "ts_class.h"
#include "ts_util.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <vector>

// The resources live in a static library: nothing would pull them in otherwise.
static void InitPageResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(pages);
        return true;
    }();
    (void)done;
}

namespace {

// Resource names are ASCII; the pages and QUrl may write them in any case.
QString ResourcePath(const char* folder, const QString& name) {
    InitPageResources();
    return QStringLiteral(":/pages/%1/%2").arg(QLatin1String(folder), name.toUpper());
}

QString AsciiLower(QString text) {
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return text;
}

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// A text of the document in HTML; the clear text in between is wiped, as it may be a password.
QString EscapedBytes(ts::Bytes bytes) {
    QString text = DecodeCp1252(bytes);
    ts::SecureWipe(bytes);
    QString html = Escaped(text);
    SecureWipe(text);
    return html;
}

QString Link(const QString& command, const QString& text) {
    return QStringLiteral("<a href=\"action://%1\">%2</a>").arg(command, text);
}

QString RecentList(const QStringList& files) {
    if (files.isEmpty())
        return QStringLiteral("(leere Liste)");
    QStringList links;
    for (int i = 0; i < files.size(); ++i)
        links.append(Link(QStringLiteral("MRU%1").arg(i), Escaped(ShortRecentName(files.at(i)))));
    return links.join(QStringLiteral("<br>"));
}

// A file was "new" when the document has a master password but no name yet.
QString FileNameText(const QString& path, const TPageContext& context) {
    if (!path.isEmpty())
        return Escaped(path);
    const bool hasPassword = context.Document && !context.Document->MasterPassword().empty();
    return hasPassword ? QStringLiteral("neue Datei") : QStringLiteral("keine");
}

QString CategoryList(const ts::TSecretList& document, const TPageContext& context) {
    // One pass over the keys for all categories, not one per category.
    const std::vector<int> counts = document.CountPerCategory();
    auto entry = [&document, &counts](int number, const QString& name) {
        const auto slot = static_cast<std::size_t>(number);
        const int count = number < 0 ? document.Count() : slot < counts.size() ? counts[slot] : 0;
        return Link(QStringLiteral("CAT%1").arg(number),
                    QStringLiteral("%1 (%2)").arg(name).arg(count)) +
               QStringLiteral("<br>");
    };
    QString html = entry(-1, Escaped(context.CatAll));
    const std::vector<ts::Bytes>& names = document.Categories();
    for (size_t n = 1; n <= names.size(); ++n)
        html += entry(static_cast<int>(n), Escaped(DecodeCp1252(names[n - 1])));
    return html + entry(0, Escaped(context.CatUnfiled));
}

QString TanListList(const ts::TSecretList& document, bool withCounts) {
    const ts::TTanListList& lists = document.TanLists();
    if (lists.Count() == 0)
        return withCounts ? QStringLiteral("Keine Listen definiert<br>")
                          : QStringLiteral("<p>Keine Listen definiert</p>");
    QString html = withCounts ? QString() : QStringLiteral("<p>");
    for (int i = 0; i < lists.Count(); ++i) {
        QString text = Escaped(DecodeCp1252(lists.Items(i).Name()));
        if (withCounts)
            text += QStringLiteral(" (%1)").arg(lists.Items(i).Count());
        html += Link(QStringLiteral("TANLIST%1").arg(i), text) + QStringLiteral("<br>");
    }
    return withCounts ? html : html + QStringLiteral("</p>");
}

QString KeyField(const ts::TSecret& key, const QString& field) {
    if (field == u"key_name")
        return EscapedBytes(key.Description());
    if (field == u"key_login")
        return EscapedBytes(key.Login());
    if (field == u"key_password")
        return EscapedBytes(key.Password());
    if (field == u"key_url")
        return EscapedBytes(key.URL());
    if (field == u"key_remarks") {
        QString html = EscapedBytes(key.Remarks());
        html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        return html;
    }
    return {};
}

} // namespace

std::optional<QByteArray> PageData(const QString& name) {
    QFile file(ResourcePath("data", name));
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QImage PageBitmap(const QString& name) {
    if (name.isEmpty())
        return {};
    return QImage(ResourcePath("bitmaps", name));
}

std::optional<QString> UrlCommand(const QString& url, const QString& scheme) {
    if (!url.startsWith(scheme, Qt::CaseInsensitive))
        return std::nullopt;
    return url.mid(scheme.size()).toUpper();
}

QString ShortRecentName(const QString& path) {
    if (path.size() <= 25)
        return path;
    return path.left(10) + QStringLiteral(" ... ") + path.right(16);
}

QString IncludeText(const QString& directive, const TPageContext& context) {
    const QString name = AsciiLower(directive);
    if (name == u"mrulist")
        return RecentList(context.RecentFiles);
    if (name == u"filename")
        return FileNameText(context.FileName, context);
    if (name == u"filenameonly")
        return FileNameText(QFileInfo(context.FileName).fileName(), context);
    const ts::TSecretList* document = context.Document;
    if (!document)
        return {};
    if (name.startsWith(u"key_")) {
        if (context.KeyIndex < 0 || context.KeyIndex >= document->Count())
            return {};
        return KeyField(document->Secrets(context.KeyIndex), name);
    }
    if (!context.FileOpen)
        return {};
    if (name == u"catlist")
        return CategoryList(*document, context);
    if (name == u"tanlistlist")
        return TanListList(*document, true);
    if (name == u"tanlistactionlist")
        return TanListList(*document, false);
    return {};
}

QString BuildPage(const QByteArray& source, const TPageContext& context) {
    static const QString open = QStringLiteral("<!--#");
    static const QString close = QStringLiteral("-->");
    const QString page = QString::fromLatin1(source);
    // The pieces are joined into one string of the final size: a growing string would leave
    // copies of a password behind in memory it gave up.
    QList<QString> pieces;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = page.indexOf(open, from);
        const qsizetype end = start < 0 ? -1 : page.indexOf(close, start + open.size());
        if (end < 0)
            break;
        pieces.append(page.mid(from, start - from));
        pieces.append(IncludeText(
            page.mid(start + open.size(), end - start - open.size()).trimmed(), context));
        from = end + close.size();
    }
    pieces.append(page.mid(from));
    qsizetype size = 0;
    for (const QString& piece : pieces)
        size += piece.size();
    QString html;
    html.reserve(size);
    for (QString& piece : pieces) {
        html += piece;
        SecureWipe(piece);
    }
    return html;
}

std::optional<QVariant> PageResource(int type, const QUrl& url) {
    const std::optional<QString> name = UrlCommand(url.toString(), QStringLiteral("res://"));
    if (type == QTextDocument::ImageResource) {
        if (!name)
            return std::nullopt;
        const QImage image = PageBitmap(*name);
        return image.isNull() ? QVariant() : QVariant(image);
    }
    if (type == QTextDocument::StyleSheetResource && name)
        if (const std::optional<QByteArray> data = PageData(*name)) {
            const qsizetype end = data->indexOf('\0');
            return QString::fromLatin1(end < 0 ? *data : data->left(end));
        }
    return QVariant();
}

void KeepStylesheetFontSizes(QTextDocument& page) {
    struct TRange {
        int Position;
        int Length;
        QTextCharFormat Format;
    };
    // Collected first: a changed format may join fragments under a running iterator.
    std::vector<TRange> ranges;
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0)
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::FontSizeAdjustment) ||
                !(format.hasProperty(QTextFormat::FontPixelSize) ||
                  format.hasProperty(QTextFormat::FontPointSize)))
                continue;
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            ranges.push_back({fragment.position(), fragment.length(), format});
        }
    }
    if (ranges.empty())
        return;
    const bool undo = page.isUndoRedoEnabled();
    page.setUndoRedoEnabled(false);
    QTextCursor cursor(&page);
    // One edit: a shown page is laid out again once for all the changes, not once for each.
    cursor.beginEditBlock();
    for (const TRange& range : ranges) {
        cursor.setPosition(range.Position);
        cursor.setPosition(range.Position + range.Length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(range.Format);
    }
    cursor.endEditBlock();
    page.setUndoRedoEnabled(undo);
}
