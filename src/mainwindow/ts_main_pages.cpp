// The HTML pages on page 0: the home page without a document, the keys overview and the TAN
// overview, with their links to program commands.
#include "ts_main_pages.h"
#include "ts_images.h"
#include "ts_main_session.h"
#include "ts_main_widgets.h"

#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_class.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

namespace {

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// A path of more than 25 characters shows its first 10 and its last 16 around " ... ".
QString ShortPath(const QString& path) {
    if (path.size() <= 25)
        return path;
    return path.left(10) + QStringLiteral(" ... ") + path.right(16);
}

struct TPageTexts {
    const char* Title;
    const char* Intro;
    const char* Hint;
    const char* RecentFiles;
    const char* ClearList;
    const char* KeysIn;
    const char* TansIn;
    const char* CurrentFile;
    const char* Actions;
    const char* Control;
    const char* NewKey;
    const char* NewTanList;
    const char* NewCategory;
    const char* ChangePassword;
    const char* Import;
    const char* Export;
    const char* NextTan;
    const char* Categories;
    const char* TanLists;
};

constexpr TPageTexts German = {
    "tolvarSecrets Startseite",
    "Mit tolvar<b>Secrets</b> verwalten Sie Ihre Passw&ouml;rter, PINs und sonstige "
    "Zugangsdaten. Au&szlig;erdem k&ouml;nnen Sie mit tolvar<b>Secrets</b> auch Ihre TAN-Listen "
    "verwalten.",
    "Klicken Sie auf das Schlo&szlig; um eine Schl&uuml;sseldatei zu &ouml;ffnen oder w&auml;hlen "
    "Sie eine der zuletzt ge&ouml;ffneten Dateien aus der Liste rechts.",
    "Zuletzt benutzt",
    "Liste l&ouml;schen",
    "Schl&uuml;ssel aus ",
    "TAN-Listen aus ",
    "Aktuelle Datei: ",
    "Aktionen",
    "Verwaltung",
    "Einen neuen Schl&uuml;ssel anlegen",
    "Eine neue TAN-Liste anlegen",
    "Eine neue Kategorie anlegen",
    "Das Masterpasswort &auml;ndern",
    "Eine andere Liste importieren",
    "Diese Liste exportieren",
    "Die n&auml;chste unverbrauchte TAN ermitteln",
    "Kategorien",
    "TAN-Listen",
};

constexpr TPageTexts English = {
    "tolvarSecrets homepage",
    "tolvar<b>Secrets</b> stores your passwords, PINs and all other security related data.",
    "Click on the lock to open an existing file or choose one of the recently used files on the "
    "right side.",
    "Recently used",
    "Clear list",
    "Keys in ",
    "TAN lists in ",
    "Current file: ",
    "Actions",
    "Control",
    "Create a new key",
    "Create a new TAN list",
    "Create a new category",
    "Change the master password",
    "Import from another list",
    "Export this list",
    "Get the next unused TAN",
    "Categories",
    "TAN lists",
};

QString T(const char* text) {
    return QString::fromLatin1(text);
}

QString Link(const QString& command, const QString& text) {
    return QStringLiteral("<a href=\"action://%1\">%2</a>").arg(command, text);
}

QString Box(const QString& title, const QString& content) {
    return QStringLiteral("<table border=\"0\" cellpadding=\"0\" cellspacing=\"1\" "
                          "bgcolor=\"#CCCCFF\" width=\"200\"><tr><td>"
                          "<table border=\"0\" cellpadding=\"2\" cellspacing=\"1\" width=\"100%\">"
                          "<tr><td bgcolor=\"#CCCCFF\"><b>%1</b></td></tr>"
                          "<tr><td bgcolor=\"#EEEEFF\">%2</td></tr></table></td></tr></table>")
        .arg(title, content);
}

QString Frame(const QString& title, const QString& main, const QString& side) {
    return QStringLiteral(
               "<html><head><title>%1</title><style>"
               "body { font-family: Arial, Helvetica, sans-serif; font-size: 12px; }"
               "h1 { font-size: 20px; color: #000080; font-weight: normal; }"
               "h2 { font-size: 14px; color: #000080; }"
               "a { text-decoration: none; color: #000080; }"
               "p { margin-left: 30px; }"
               "</style></head><body><table border=\"0\" cellspacing=\"0\" cellpadding=\"5\" "
               "width=\"100%\"><tr><td valign=\"top\">%2</td><td width=\"1\" "
               "bgcolor=\"#CCCCFF\"></td><td width=\"200\" valign=\"top\">%3</td></tr></table>"
               "</body></html>")
        .arg(title, main, side);
}

} // namespace

TInfoPages::TInfoPages(QWidget* parent, const TKeyFileSession& session, TTextLookup texts)
    : QObject(parent), FSession(session), FTexts(std::move(texts)) {
    hvKeys = new QTextBrowser(parent);
    hvKeys->setObjectName(QStringLiteral("hvKeys"));
    hvKeys->setOpenLinks(false);
    hvKeys->setOpenExternalLinks(false);
    hvKeys->setFrameShape(QFrame::NoFrame);
    hvKeys->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(hvKeys, &QTextBrowser::anchorClicked, this, &TInfoPages::LinkClicked);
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
    const TPageTexts& t = name.endsWith(QStringLiteral("_EN")) ? English : German;
    QString recent;
    const QStringList& files = FSession.RecentFiles().Items();
    for (int i = 0; i < files.size(); ++i) {
        if (i > 0)
            recent += QStringLiteral("<br>");
        recent += Link(QStringLiteral("MRU%1").arg(i), Escaped(ShortPath(files.at(i))));
    }
    if (files.isEmpty())
        recent = QStringLiteral("(leere Liste)");
    const QString recentBox =
        Box(T(t.RecentFiles), recent + QStringLiteral("<br><br>") +
                                  Link(QStringLiteral("CLEARMRULIST"), T(t.ClearList)));

    const ts::TSecretList& document = FSession.Document();
    QString fileName = FSession.FileName();
    QString fileNameOnly = QFileInfo(fileName).fileName();
    if (fileName.isEmpty())
        fileName = fileNameOnly = !document.MasterPassword().empty() ? QStringLiteral("neue Datei")
                                                                     : QStringLiteral("keine");
    QString categories;
    QString tanLists;
    if (FSession.IsFileOpen()) {
        auto category = [&document](int number, const QString& name) {
            return Link(QStringLiteral("CAT%1").arg(number),
                        QStringLiteral("%1 (%2)").arg(
                            Escaped(name), QString::number(document.CountInCategory(number)))) +
                   QStringLiteral("<br>");
        };
        categories += category(-1, FTexts(QStringLiteral("CatAll")));
        for (int n = 1; n <= static_cast<int>(document.Categories().size()); ++n)
            categories +=
                category(n, DecodeCp1252(document.Categories()[static_cast<size_t>(n - 1)]));
        categories += category(0, FTexts(QStringLiteral("CatUnfiled")));
        const ts::TTanListList& lists = document.TanLists();
        for (int i = 0; i < lists.Count(); ++i)
            tanLists +=
                Link(QStringLiteral("TANLIST%1").arg(i),
                     QStringLiteral("%1 (%2)").arg(Escaped(DecodeCp1252(lists.Items(i).Name())),
                                                   QString::number(lists.Items(i).Count()))) +
                QStringLiteral("<br>");
        if (lists.Count() == 0)
            tanLists = QStringLiteral("Keine Listen definiert<br>");
    }

    QString html;
    if (name.startsWith(QStringLiteral("HT_HOME"))) {
        const QString main =
            QStringLiteral("<h1>tolvar<b>Secrets</b></h1><p>%1</p><p>%2</p><p>%3</p>")
                .arg(Link(QStringLiteral("OPENFILE"),
                          QStringLiteral("<img src=\"res://BMP_LOCK\" border=\"0\">")),
                     T(t.Intro), T(t.Hint));
        html = Frame(T(t.Title), main, recentBox);
    } else if (name.startsWith(QStringLiteral("HT_KEYS"))) {
        const QString actions = Link(QStringLiteral("NEWKEY"), T(t.NewKey)) +
                                QStringLiteral("<br>") +
                                Link(QStringLiteral("NEWTANLIST"), T(t.NewTanList));
        const QString control =
            Link(QStringLiteral("NEWCATEGORY"), T(t.NewCategory)) + QStringLiteral("<br>") +
            Link(QStringLiteral("CHANGEMASTERPASSWORD"), T(t.ChangePassword)) +
            QStringLiteral("<br>") + Link(QStringLiteral("IMPORTLIST"), T(t.Import)) +
            QStringLiteral("<br>") + Link(QStringLiteral("EXPORTLIST"), T(t.Export));
        const QString main =
            QStringLiteral("<h1>%1%2</h1><p>%3%4</p><h2>%5</h2><p>%6</p><h2>%7</h2><p>%8</p>")
                .arg(T(t.KeysIn), Escaped(fileNameOnly), T(t.CurrentFile), Escaped(fileName),
                     T(t.Actions), actions, T(t.Control), control);
        html = Frame(T(t.Title), main,
                     Box(T(t.Categories), categories) + QStringLiteral("<br>") +
                         Box(T(t.TanLists), tanLists) + QStringLiteral("<br>") + recentBox);
    } else if (name.startsWith(QStringLiteral("HT_TANS"))) {
        const QString main =
            QStringLiteral("<h1>%1%2</h1><h2>%3</h2><p>%4</p><h2>%5</h2><p>%6<br>%7</p>"
                           "<h2>%8</h2><p>%9</p>")
                .arg(T(t.TansIn), Escaped(fileNameOnly), T(t.TanLists), tanLists, T(t.Actions),
                     Link(QStringLiteral("NEWTANLIST"), T(t.NewTanList)),
                     Link(QStringLiteral("GETNEXTTAN"), T(t.NextTan)), T(t.Control),
                     Link(QStringLiteral("CHANGEMASTERPASSWORD"), T(t.ChangePassword)));
        html = Frame(T(t.Title), main,
                     Box(T(t.TanLists), tanLists) + QStringLiteral("<br>") +
                         Box(T(t.Categories), categories) + QStringLiteral("<br>") + recentBox);
    } else {
        return;
    }
    hvKeys->document()->addResource(QTextDocument::ImageResource,
                                    QUrl(QStringLiteral("res://BMP_LOCK")),
                                    ilImages().Icon(iiViewKeys).pixmap(64, 64));
    hvKeys->setHtml(html);
}

void TInfoPages::LinkClicked(const QUrl& url) {
    const QString text = url.toString();
    const QString scheme = QStringLiteral("action://");
    if (!text.startsWith(scheme, Qt::CaseInsensitive))
        return;
    QString command = text.mid(scheme.size()).toUpper();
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
        number = digit.isDigit() ? digit.digitValue() : 0;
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
