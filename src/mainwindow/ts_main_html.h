// Building the HTML pages from their templates: the program's resources by name, the include
// directives answered from the document, and every text from the document or the file system
// escaped before it meets the markup.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace ts {
class TSecretList;
}

// What the include directives read at the moment a page is built.
struct TPageContext {
    const ts::TSecretList* Document = nullptr;
    bool FileOpen = false;
    QString FileName;
    QStringList RecentFiles;
    // The key of the focused row of the key list, -1 without one.
    int KeyIndex = -1;
    // The names of the fixed category entries in the current language.
    QString CatAll;
    QString CatUnfiled;
};

// A raw-data resource (a template or the stylesheet) by name, case ignored; nothing when there
// is none.
std::optional<QByteArray> PageData(const QString& name);
// A bitmap resource by name, case ignored; a null image when there is none.
QImage PageBitmap(const QString& name);

// The rest of url after scheme ("res://", "action://"), upper-cased, when url starts with it
// (case ignored); nothing otherwise.
std::optional<QString> UrlCommand(const QString& url, const QString& scheme);

// How the recent-files box names a file.
QString ShortRecentName(const QString& path);
// The HTML an include directive stands for; empty for an unknown name or an unmet condition.
QString IncludeText(const QString& directive, const TPageContext& context);
// The template with every include directive replaced by its text.
QString BuildPage(const QByteArray& source, const TPageContext& context);

class QTextDocument;
class QUrl;
class QVariant;

// HTML gives headings a larger font on top of any size a stylesheet sets for them; the pages
// want the stylesheet's sizes. Call after the page's HTML was set.
void KeepStylesheetFontSizes(QTextDocument& page);

// The answer to a resource request of a page: the stylesheet up to its first zero byte or a
// picture for a res:// address; an empty answer for a res:// address that names nothing.
// Nothing for other addresses, which the viewer resolves itself.
std::optional<QVariant> PageResource(int type, const QUrl& url);
