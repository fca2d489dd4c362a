// The HTML pages: the include directives' HTML and escaping, the resources the pages ask for,
// the page choice, every link clicked on the rendered page, and the printed key sheet.
#include "main_fixture.h"

#include "ts_main_html.h"
#include "ts_main_widgets.h"

#include <QDialogButtonBox>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeView>

#include <sys/stat.h>

using namespace fx;

namespace {

const QString Password = QStringLiteral("geheim");

// Every kind of inserted text carries the four characters HTML must not see raw.
void AddTanList(ts::TSecretList& document, const std::string& name, int tans) {
    auto list = std::make_unique<ts::TTanList>(document);
    list->SetName(name);
    list->SetTanLength(6);
    document.TanLists().Add(std::move(list));
    for (int i = 0; i < tans; ++i)
        document.TanLists()
            .Items(document.TanLists().Count() - 1)
            .AppendTan("12345" + std::to_string(i), "", false);
}

// Bank (2 keys), Auto (1) and a<b (none) in this order, one unfiled key, two TAN lists.
void FillDocument(ts::TSecretList& document) {
    document.SetMasterPassword(Password.toStdString());
    for (const char* name : {"Bank", "Auto", "a<b"})
        document.AddCategory(name);
    AddKey(document, {"Tom & \"Jerry\" <1>", "l<o>g", "p&w\"d  x", 1});
    document.Secrets(0).SetURL("http://x/?a=1&b=2");
    document.Secrets(0).SetRemarks("Zeile 1\r\nZeile <2>");
    AddKey(document, {"Giro", "", "", 1});
    AddKey(document, {"Wagen", "", "", 2});
    AddKey(document, {"Lose", "", "", 0});
    AddTanList(document, "Giro <1>", 3);
    AddTanList(document, "Spar&Co", 0);
}

struct TDirectiveFixture {
    TDirectiveFixture() {
        FillDocument(Filled);
        Fresh.SetMasterPassword("x");
    }
    TPageContext Context(const QString& kind) const {
        TPageContext context;
        context.CatAll = QStringLiteral("Alle");
        context.CatUnfiled = QStringLiteral("Nicht abgelegt");
        if (kind == u"none") {
            context.Document = &Empty;
            return context;
        }
        if (kind == u"new") {
            context.Document = &Fresh;
            context.FileOpen = true;
            return context;
        }
        context.Document = &Filled;
        context.FileOpen = true;
        context.FileName = QStringLiteral("/home/u/a\"&<>.tvl");
        context.RecentFiles = {QStringLiteral("C:\\Daten\\Passwortlisten\\privat.tvl"),
                               QStringLiteral("C:\\Daten\\Liste\\privat.tvl"),
                               QStringLiteral("/tmp/<&\">.tvl")};
        context.KeyIndex = 0;
        return context;
    }
    ts::TSecretList Empty;
    ts::TSecretList Fresh;
    ts::TSecretList Filled;
};

// Where an anchor of the rendered page sits in the viewer: its first character, brought into
// view; a point a few pixels into it.
QPoint AnchorPoint(QTextBrowser* viewer, const QString& href) {
    for (QTextBlock block = viewer->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref().compare(href, Qt::CaseInsensitive) != 0)
                continue;
            QTextCursor cursor(viewer->document());
            cursor.setPosition(fragment.position());
            viewer->setTextCursor(cursor);
            viewer->ensureCursorVisible();
            return viewer->cursorRect(cursor).center() + QPoint(3, 0);
        }
    return {-1, -1};
}

struct TWord {
    QString Text;
    double XMin, YMin, XMax, YMax;
};

struct TPdfText {
    double Width = 0, Height = 0;
    QList<TWord> Words;
    QString All() const {
        QStringList texts;
        for (const TWord& w : Words)
            texts.append(w.Text);
        return texts.join(u' ');
    }
};

// The first page's words and their boxes in points, as pdftotext -bbox reads them.
TPdfText ReadPdf(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-l"),
                                                QStringLiteral("1"), path, QStringLiteral("-")});
    if (!process.waitForFinished(10000))
        process.kill();
    QTextDocument html;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    TPdfText pdf;
    static const QRegularExpression page(
        QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""));
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    if (const auto m = page.match(out); m.hasMatch()) {
        pdf.Width = m.captured(1).toDouble();
        pdf.Height = m.captured(2).toDouble();
    }
    for (auto it = word.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        html.setHtml(m.captured(5));
        pdf.Words.append({html.toPlainText(), m.captured(1).toDouble(), m.captured(2).toDouble(),
                          m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return pdf;
}

const TWord* FindWord(const TPdfText& pdf, const QString& text) {
    for (const TWord& w : pdf.Words)
        if (w.Text == text)
            return &w;
    return nullptr;
}

// Effects of a link that the tests check.
enum TEffect { efNone, efAllKeys, efBankKeys, efTanList, efListCleared };

} // namespace

class TestTsMainPages : public TWindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void includeDirectives_data();
    void includeDirectives();
    void directivesInTemplates();
    void resources();
    void templatesFollowTheirFrame();

    void pageChoiceAndLanguage();
    void renderedWithStylesheetAndPictures();
    void pageFollowsTheDocument();
    void nothingOfAFileShowsBeforeItIsUnlocked();
    void linksByClick_data();
    void linksByClick();
    void linksThatCannotAct();
    void pageLaidOutAtTheWidthItShows();

    void keySheetOnPaper_data();
    void keySheetOnPaper();
    void keySheetFileIsPrivate_data();
    void keySheetFileIsPrivate();
    void printKeyAsksForAPrinter();

private:
    // Writes the filled document to a key file and opens it.
    void OpenFilled() {
        const QString path = FEnv->Path(QStringLiteral("keys.tvl"));
        {
            ts::TSecretList document;
            FillDocument(document);
            document.SaveToFile(Local(path));
        }
        OpenWithPassword(path, Password);
    }
    // Focuses the row of the first key of the document, the one with every kind of text.
    void FocusFirstKey(TwMain& w) {
        auto* keys = Find<QTreeView>(w, "stKeys");
        for (int row = 0; row < keys->model()->rowCount(); ++row)
            if (keys->model()->index(row, 0).data().toString().startsWith("Tom"))
                keys->setCurrentIndex(keys->model()->index(row, 0));
        QCOMPARE(w.KeyList().SelectedKeyIndex(), 0);
    }
    QString PageText() { return Find<QTextBrowser>(Window(), "hvKeys")->toPlainText(); }
};

void TestTsMainPages::init() {
    Start();
}

void TestTsMainPages::cleanup() {
    Finish();
}

void TestTsMainPages::includeDirectives_data() {
    QTest::addColumn<QString>("directive");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("html");
    QTest::newRow("no recent files") << "mrulist"
                                     << "none"
                                     << "(leere Liste)";
    // 34 characters shortened around " ... ", 25 kept whole, every path escaped.
    QTest::newRow("recent files")
        << "mrulist"
        << "open"
        << "<a href=\"action://MRU0\">C:\\Daten\\P ... isten\\privat.tvl</a><br>"
           "<a href=\"action://MRU1\">C:\\Daten\\Liste\\privat.tvl</a><br>"
           "<a href=\"action://MRU2\">/tmp/&lt;&amp;&quot;&gt;.tvl</a>";
    // Document order, not sorted; the counts; a<b as text.
    QTest::newRow("categories") << "catlist"
                                << "open"
                                << "<a href=\"action://CAT-1\">Alle (4)</a><br>"
                                   "<a href=\"action://CAT1\">Bank (2)</a><br>"
                                   "<a href=\"action://CAT2\">Auto (1)</a><br>"
                                   "<a href=\"action://CAT3\">a&lt;b (0)</a><br>"
                                   "<a href=\"action://CAT0\">Nicht abgelegt (1)</a><br>";
    QTest::newRow("categories, no document") << "catlist"
                                             << "none"
                                             << "";
    QTest::newRow("TAN lists") << "tanlistlist"
                               << "open"
                               << "<a href=\"action://TANLIST0\">Giro &lt;1&gt; (3)</a><br>"
                                  "<a href=\"action://TANLIST1\">Spar&amp;Co (0)</a><br>";
    QTest::newRow("no TAN lists") << "tanlistlist"
                                  << "new"
                                  << "Keine Listen definiert<br>";
    QTest::newRow("TAN lists, no document") << "tanlistlist"
                                            << "none"
                                            << "";
    QTest::newRow("TAN list links") << "tanlistactionlist"
                                    << "open"
                                    << "<p><a href=\"action://TANLIST0\">Giro &lt;1&gt;</a><br>"
                                       "<a href=\"action://TANLIST1\">Spar&amp;Co</a><br></p>";
    QTest::newRow("no TAN list links") << "tanlistactionlist"
                                       << "new"
                                       << "<p>Keine Listen definiert</p>";
    QTest::newRow("TAN list links, no document") << "tanlistactionlist"
                                                 << "none"
                                                 << "";
    QTest::newRow("file name") << "filename"
                               << "open"
                               << "/home/u/a&quot;&amp;&lt;&gt;.tvl";
    QTest::newRow("file name only") << "filenameonly"
                                    << "open"
                                    << "a&quot;&amp;&lt;&gt;.tvl";
    QTest::newRow("new file") << "filename"
                              << "new"
                              << "neue Datei";
    QTest::newRow("new file, name only") << "filenameonly"
                                         << "new"
                                         << "neue Datei";
    QTest::newRow("no file") << "filename"
                             << "none"
                             << "keine";
    QTest::newRow("key description") << "key_name"
                                     << "open"
                                     << "Tom &amp; &quot;Jerry&quot; &lt;1&gt;";
    QTest::newRow("key login") << "key_login"
                               << "open"
                               << "l&lt;o&gt;g";
    QTest::newRow("key password") << "key_password"
                                  << "open"
                                  << "p&amp;w&quot;d  x";
    QTest::newRow("key location") << "key_url"
                                  << "open"
                                  << "http://x/?a=1&amp;b=2";
    QTest::newRow("key remarks") << "key_remarks"
                                 << "open"
                                 << "Zeile 1<br>Zeile &lt;2&gt;";
    QTest::newRow("no focused key") << "key_name"
                                    << "new"
                                    << "";
    QTest::newRow("name in any case") << "CatList"
                                      << "open"
                                      << "<a href=\"action://CAT-1\">Alle (4)</a><br>"
                                         "<a href=\"action://CAT1\">Bank (2)</a><br>"
                                         "<a href=\"action://CAT2\">Auto (1)</a><br>"
                                         "<a href=\"action://CAT3\">a&lt;b (0)</a><br>"
                                         "<a href=\"action://CAT0\">Nicht abgelegt (1)</a><br>";
    QTest::newRow("unknown") << "keylist"
                             << "open"
                             << "";
}

void TestTsMainPages::includeDirectives() {
    QFETCH(QString, directive);
    QFETCH(QString, context);
    QFETCH(QString, html);
    const TDirectiveFixture fixture;
    QCOMPARE(IncludeText(directive, fixture.Context(context)), html);
}

void TestTsMainPages::directivesInTemplates() {
    const TDirectiveFixture fixture;
    // Replaced in place, the text around kept byte for byte, an unknown one dropped.
    QCOMPARE(BuildPage("<h1>A\r\n<!--#FILENAMEONLY --></h1><!--#nothing -->\r\n<p>"
                       "<!--#key_login --></p><!-- a comment -->",
                       fixture.Context("open")),
             QString("<h1>A\r\na&quot;&amp;&lt;&gt;.tvl</h1>\r\n<p>l&lt;o&gt;g</p>"
                     "<!-- a comment -->"));
    QCOMPARE(BuildPage("no directive <!--# unclosed", fixture.Context("open")),
             QString("no directive <!--# unclosed"));
}

void TestTsMainPages::resources() {
    // Templates and the stylesheet are data, the pictures bitmaps; names in any case.
    QVERIFY(PageData("HT_HOME_DE"));
    QVERIFY(PageData("ht_keys_en"));
    QVERIFY(PageData("Css_Styles"));
    QVERIFY(!PageData("BMP_LOGO"));
    QVERIFY(!PageData("HT_NONE"));
    QVERIFY(!PageData(""));
    const struct {
        const char* Name;
        QSize Size;
    } pictures[] = {{"BMP_LOGO", {250, 35}},
                    {"bmp_lock", {128, 128}},
                    {"BMP_BACKDOT", {1600, 4}},
                    {"BMP_DOT", {1, 1}}};
    for (const auto& picture : pictures)
        QCOMPARE(PageBitmap(picture.Name).size(), picture.Size);
    QVERIFY(PageBitmap("HT_HOME_DE").isNull());

    // What the viewer is handed: QUrl has lower-cased the names.
    const QVariant css = *PageResource(QTextDocument::StyleSheetResource, QUrl("res://CSS_STYLES"));
    QVERIFY(css.toString().startsWith("BODY {"));
    QVERIFY(!css.toString().contains(QChar(0)));
    QCOMPARE(
        PageResource(QTextDocument::ImageResource, QUrl("res://BMP_LOCK"))->value<QImage>().size(),
        QSize(128, 128));
    QVERIFY(!PageResource(QTextDocument::StyleSheetResource, QUrl("res://BMP_LOCK"))->isValid());
    QVERIFY(!PageResource(QTextDocument::StyleSheetResource, QUrl("http://x/a.css"))->isValid());
    QVERIFY(!PageResource(QTextDocument::ImageResource, QUrl("res://BMP_NONE"))->isValid());
    QVERIFY(!PageResource(QTextDocument::ImageResource, QUrl("http://x/a.png")));
}

void TestTsMainPages::templatesFollowTheirFrame() {
    for (const char* page : {"HOME", "KEYS", "TANS", "KEY"})
        for (const char* language : {"DE", "EN"}) {
            const QString name = QStringLiteral("HT_%1_%2").arg(page, language);
            const QByteArray text = *PageData(name);
            for (char c : text)
                QVERIFY2(c > 0 && c < 127, qPrintable(name));
            QCOMPARE(text.count("\r\n"), text.count('\n'));
            QVERIFY2(text.contains("<link rel=\"Stylesheet\" type=\"text/css\" "
                                   "href=\"res://CSS_STYLES\">"),
                     qPrintable(name));
            QVERIFY(text.contains("<meta http-equiv=\"Content-Style-Type\" content=\"text/css\">"));
            if (QByteArray(page) != "KEY") {
                QVERIFY(text.contains("<td width=\"*\"><a name=\"top\"></a>"));
                QVERIFY(text.contains("<td width=\"1\" background=\"res://BMP_BACKDOT\">"
                                      "<img src=\"res://BMP_DOT\"></td>"));
                QVERIFY(text.contains("<td width=\"200\">"));
            }
        }
}

void TestTsMainPages::pageChoiceAndLanguage() {
    TwMain& w = Window();
    QVERIFY(PageText().contains("Zuletzt benutzt"));
    QVERIFY(PageText().contains("(leere Liste)"));
    OpenFilled();
    QVERIFY(PageText().contains("Schlüssel aus keys.tvl"));
    QVERIFY(PageText().contains("Aktuelle Datei: " + FEnv->Path("keys.tvl")));
    // The category a<b shows as typed.
    QVERIFY(PageText().contains("a<b (0)"));
    w.Categories().ViewTanRoot();
    QVERIFY(PageText().contains("TAN-Listen aus keys.tvl"));
    QVERIFY(PageText().contains("Giro <1> (3)"));
    // The TAN overview is reloaded in the other language at once.
    Find<QAction>(w, "acLanguageEnglish")->trigger();
    QVERIFY(PageText().contains("TAN lists in keys.tvl"));
    QVERIFY(PageText().contains("All (4)"));
    w.Categories().ViewKeysRoot();
    QVERIFY(PageText().contains("Keys in keys.tvl"));
    Find<QAction>(w, "acLanguageGerman")->trigger();
    QVERIFY(PageText().contains("Schlüssel aus keys.tvl"));
    Find<QAction>(w, "acCloseFile")->trigger();
    QVERIFY(PageText().contains("Klicken Sie auf das Schloß"));
}

void TestTsMainPages::renderedWithStylesheetAndPictures() {
    TwMain& w = Window();
    w.resize(900, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* viewer = Find<QTextBrowser>(w, "hvKeys");
    QTextDocument* page = viewer->document();
    QCOMPARE(
        page->resource(QTextDocument::ImageResource, QUrl("res://BMP_LOGO")).value<QImage>().size(),
        QSize(250, 35));
    QCOMPARE(
        page->resource(QTextDocument::ImageResource, QUrl("res://BMP_LOCK")).value<QImage>().size(),
        QSize(128, 128));
    OpenFilled();
    // The stylesheet's heading and link rules reached the page.
    const QTextBlock heading = page->findBlock(page->toPlainText().indexOf("Schlüssel aus"));
    QCOMPARE(heading.begin().fragment().charFormat().foreground().color(), QColor("#000080"));
    // The headings are laid out at the stylesheet's sizes, not at the larger ones HTML gives
    // headings without a stylesheet.
    const auto rendered = [page](const char* text) {
        const QTextBlock block = page->findBlock(page->toPlainText().indexOf(text));
        return QFontInfo(block.begin().fragment().charFormat().font());
    };
    QCOMPARE(rendered("Schlüssel aus").pixelSize(), 20);
    QCOMPARE(rendered("Aktionen").pixelSize(), 14);
    QVERIFY(rendered("Aktionen").bold());
    QCOMPARE(rendered("Aktuelle Datei").pixelSize(), 12);
    const QTextBlock link = page->findBlock(page->toPlainText().indexOf("Einen neuen"));
    const QTextCharFormat format = link.begin().fragment().charFormat();
    QCOMPARE(format.anchorHref(), QString("action://NEWKEY"));
    QCOMPARE(format.foreground().color(), QColor("#000080"));
    QVERIFY(!format.fontUnderline());
}

void TestTsMainPages::pageFollowsTheDocument() {
    TwMain& w = Window();
    TDialogScript create;
    create.Then(EnterNewPassword(Password));
    RUN_WITH_DIALOGS(create, Find<QAction>(w, "acNewFile")->trigger());
    QVERIFY(PageText().contains("Schlüssel aus neue Datei"));
    QVERIFY(PageText().contains("Keine Listen definiert"));
    // A save gives the page the file's name without another page choice.
    TDialogScript save;
    save.Then(ChooseFile(FEnv->Path("saved.tvl")));
    RUN_WITH_DIALOGS(save, Find<QAction>(w, "acSaveFileAs")->trigger());
    QVERIFY(PageText().contains("Schlüssel aus saved.tvl"));
    // A new category is counted at once.
    TDialogScript category;
    category.Then([](QWidget* d) {
        TypeInto(d, "edParameter", QStringLiteral("Neu<>"));
        ClickLater(d, QStringLiteral("btOk"));
    });
    RUN_WITH_DIALOGS(category, Find<QAction>(w, "acNewCategory")->trigger());
    w.Categories().ViewKeysRoot();
    QVERIFY2(PageText().contains("Neu<> (0)"), qPrintable(PageText()));

    // From here on the page in front is chosen no more: it follows the document by itself.
    auto* viewer = Find<QTextBrowser>(w, "hvKeys");
    auto* shown = Find<QStackedWidget>(w, "nbInfoArea");
    // A key added through the page's own link.
    TDialogScript key;
    key.Then([](QWidget* d) {
        TypeInto(d, "edDescription", QStringLiteral("Konto"));
        ClickLater(d, QStringLiteral("btOk"));
    });
    RUN_WITH_DIALOGS(key, emit viewer->anchorClicked(QUrl("action://NEWKEY")));
    QCOMPARE(w.Session().Document().Count(), 1);
    QCOMPARE(shown->currentWidget(), viewer);
    QVERIFY2(PageText().contains("Alle (1)"), qPrintable(PageText()));
    QVERIFY(PageText().contains("Nicht abgelegt (1)"));
    // A category renamed in the categories dialog.
    TDialogScript rename;
    rename.Then([](QWidget* d) {
        Later(d, [d] {
            d->findChild<QListWidget*>(QStringLiteral("lbCategories"))->setCurrentRow(0);
            d->findChild<QLineEdit*>(QStringLiteral("edCategory"))->setText("Umbenannt");
            d->findChild<QPushButton*>(QStringLiteral("btChange"))->click();
            ClickLater(d, QStringLiteral("btOk"));
        });
    });
    RUN_WITH_DIALOGS(rename, Find<QAction>(w, "acEditCategories")->trigger());
    QCOMPARE(shown->currentWidget(), viewer);
    QVERIFY2(PageText().contains("Umbenannt (0)"), qPrintable(PageText()));
    QVERIFY(!PageText().contains("Neu<>"));
    // A TAN list made and a TAN used from the TAN overview. The overview counts every TAN of a
    // list, used or not: the use must leave the page in front as it stands.
    TDialogScript list;
    list.Then([](QWidget* d) {
        TypeInto(d, "edListName", QStringLiteral("Giro"));
        ClickLater(d, QStringLiteral("btOk"));
    });
    RUN_WITH_DIALOGS(list, Find<QAction>(w, "acNewTanList")->trigger());
    w.Session().Document().TanLists().Items(0).AppendTan("123456", "", false);
    w.Categories().ViewTanRoot();
    QVERIFY2(PageText().contains("Giro (1)"), qPrintable(PageText()));
    TDialogScript use;
    use.Then([](QWidget* d) { ClickLater(d, QStringLiteral("btOk")); }).Then([](QWidget* d) {
        ClickLater(d, QStringLiteral("btOk"));
    });
    RUN_WITH_DIALOGS(use, emit viewer->anchorClicked(QUrl("action://GETNEXTTAN")));
    QVERIFY(w.Session().Document().TanLists().Items(0).Tans(0).Used());
    QCOMPARE(shown->currentWidget(), viewer);
    QVERIFY2(PageText().contains("TAN-Listen aus saved.tvl"), qPrintable(PageText()));
    QVERIFY(PageText().contains("Giro (1)"));
}

// While the master password is asked, the window shows nothing the file holds: no category
// or TAN list name on the page, no count in the status bar.
void TestTsMainPages::nothingOfAFileShowsBeforeItIsUnlocked() {
    TwMain& w = Window();
    const QString path = FEnv->Path(QStringLiteral("keys.tvl"));
    {
        ts::TSecretList document;
        FillDocument(document);
        document.SaveToFile(Local(path));
    }
    QString pageWhileAsked;
    QString countWhileAsked;
    const TDialogScript::Step enter = EnterPassword(Password);
    TDialogScript script;
    script.Then([&](QWidget* dialog) {
        pageWhileAsked = PageText();
        countWhileAsked = w.StatusText(0);
        enter(dialog);
    });
    bool opened = false;
    RUN_WITH_DIALOGS(script, opened = w.Session().OpenFile(path));
    QVERIFY(opened);
    for (const char* name : {"Bank", "Giro", "Schlüssel aus"})
        QVERIFY2(!pageWhileAsked.contains(QString::fromUtf8(name)), qPrintable(pageWhileAsked));
    QCOMPARE(countWhileAsked, QString("0 Einträge"));
    QVERIFY(PageText().contains("Bank (2)"));
    QCOMPARE(w.StatusText(0), QString("4 Einträge"));
}

// A key sheet printed to a file holds the password in the clear: the file is for its owner
// only, whatever the umask, also where it replaces a file others could read.
void TestTsMainPages::keySheetFileIsPrivate_data() {
    QTest::addColumn<int>("before"); // the mode of the file replaced; 0: none there
    QTest::newRow("new file") << 0;
    QTest::newRow("over a file others could read") << 0644;
}

void TestTsMainPages::keySheetFileIsPrivate() {
    QFETCH(int, before);
    TwMain& w = Window();
    OpenFilled();
    w.Categories().ShowCategory(1);
    FocusFirstKey(w);
    const QString path = FEnv->Path("sheet.pdf");
    const std::string local = Local(path);
    if (before != 0) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QCOMPARE(::chmod(local.c_str(), mode_t(before)), 0);
    }
    const mode_t umask = ::umask(022);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    w.Pages().PrintKeySheet(printer);
    ::umask(umask);
    struct stat st {};
    QCOMPARE(::stat(local.c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    // The sheet itself, with the password as typed.
    QVERIFY2(ReadPdf(path).All().contains(QStringLiteral("p&w\"d")),
             qPrintable(ReadPdf(path).All()));
}

void TestTsMainPages::linksByClick_data() {
    QTest::addColumn<QString>("page"); // home, keys, tans
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("action"); // the action the link runs, "" for none
    QTest::addColumn<bool>("dialog");    // a dialog comes up (and is cancelled)
    QTest::addColumn<int>("effect");
    QTest::newRow("open file") << "home"
                               << "action://OPENFILE" << false << "acOpenFile" << true
                               << int(efNone);
    QTest::newRow("recent file") << "home"
                                 << "action://MRU0" << false << "" << true << int(efNone);
    QTest::newRow("clear list") << "home"
                                << "action://CLEARMRULIST" << false << "" << true
                                << int(efListCleared);
    QTest::newRow("all keys") << "keys"
                              << "action://CAT-1" << false << "" << false << int(efAllKeys);
    QTest::newRow("category") << "keys"
                              << "action://CAT1" << false << "" << false << int(efBankKeys);
    QTest::newRow("category, read-only")
        << "keys"
        << "action://CAT1" << true << "" << false << int(efBankKeys);
    QTest::newRow("TAN list") << "keys"
                              << "action://TANLIST0" << false << "" << false << int(efTanList);
    QTest::newRow("TAN list, read-only")
        << "tans"
        << "action://TANLIST0" << true << "" << false << int(efTanList);
    QTest::newRow("new key") << "keys"
                             << "action://NEWKEY" << false << "" << true << int(efNone);
    QTest::newRow("new key, read-only") << "keys"
                                        << "action://NEWKEY" << true << "" << false << int(efNone);
    QTest::newRow("new category") << "keys"
                                  << "action://NEWCATEGORY" << false << "acNewCategory" << true
                                  << int(efNone);
    QTest::newRow("new category, read-only")
        << "keys"
        << "action://NEWCATEGORY" << true << "" << false << int(efNone);
    QTest::newRow("new TAN list") << "tans"
                                  << "action://NEWTANLIST" << false << "acNewTanList" << true
                                  << int(efNone);
    QTest::newRow("new TAN list, read-only")
        << "keys"
        << "action://NEWTANLIST" << true << "" << false << int(efNone);
    QTest::newRow("next TAN") << "tans"
                              << "action://GETNEXTTAN" << false << "acGetNextTan" << true
                              << int(efNone);
    QTest::newRow("next TAN, read-only")
        << "tans"
        << "action://GETNEXTTAN" << true << "" << false << int(efNone);
    QTest::newRow("master password")
        << "tans"
        << "action://CHANGEMASTERPASSWORD" << false << "acMasterpassword" << true << int(efNone);
    QTest::newRow("master password, read-only")
        << "keys"
        << "action://CHANGEMASTERPASSWORD" << true << "" << false << int(efNone);
    QTest::newRow("import") << "keys"
                            << "action://IMPORTLIST" << false << "acImportFile" << true
                            << int(efNone);
    QTest::newRow("export") << "keys"
                            << "action://EXPORTLIST" << false << "acExportFile" << true
                            << int(efNone);
    QTest::newRow("recently used, keys overview")
        << "keys"
        << "action://CLEARMRULIST" << false << "" << true << int(efListCleared);
}

void TestTsMainPages::linksByClick() {
    QFETCH(QString, page);
    QFETCH(QString, href);
    QFETCH(bool, readOnly);
    QFETCH(QString, action);
    QFETCH(bool, dialog);
    QFETCH(int, effect);
    TwMain& w = Window();
    w.resize(1000, 800);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    OpenFilled();
    if (page == u"home") {
        TDialogScript none;
        RUN_WITH_DIALOGS(none, Find<QAction>(w, "acCloseFile")->trigger());
    } else if (page == u"tans") {
        w.Categories().ViewTanRoot();
    }
    if (readOnly)
        w.Session().SetReadOnlyMode(true);
    auto* viewer = Find<QTextBrowser>(w, "hvKeys");
    QCOMPARE(Find<QStackedWidget>(w, "nbInfoArea")->currentWidget(), viewer);
    QList<QAction*> actions = w.Actions();
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (QAction* a : actions)
        spies.append(std::make_shared<QSignalSpy>(a, &QAction::triggered));

    const QPoint point = AnchorPoint(viewer, href);
    QVERIFY2(point.x() >= 0, qPrintable("no link " + href));
    bool dialogSeen = false;
    TDialogScript script;
    if (dialog)
        script.Then([&dialogSeen, effect](QWidget* d) {
            dialogSeen = true;
            if (effect == efListCleared)
                ClickLater(d, QStringLiteral("btYes"));
            else
                QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
        });
    RUN_WITH_DIALOGS(script, QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, point));
    QCOMPARE(dialogSeen, dialog);
    QStringList ran;
    for (int i = 0; i < actions.size(); ++i)
        if (spies.at(i)->count() > 0)
            ran.append(actions.at(i)->objectName());
    QCOMPARE(ran, action.isEmpty() ? QStringList() : QStringList{action});

    auto* keys = Find<QTreeView>(w, "stKeys");
    auto* shown = Find<QStackedWidget>(w, "nbInfoArea");
    switch (effect) {
    case efAllKeys:
        QCOMPARE(shown->currentWidget()->objectName(), QString("spKeyList"));
        QCOMPARE(keys->model()->rowCount(), 4);
        QCOMPARE(w.Categories().CurrentNode().Number, -1);
        break;
    case efBankKeys:
        QCOMPARE(shown->currentWidget()->objectName(), QString("spKeyList"));
        QCOMPARE(keys->model()->rowCount(), 2);
        break;
    case efTanList:
        QCOMPARE(shown->currentWidget()->objectName(), QString("stTanList"));
        QCOMPARE(Find<QTreeView>(w, "stTanList")->model()->rowCount(), 3);
        break;
    case efListCleared:
        QCOMPARE(w.Session().RecentFiles().Count(), 0);
        QVERIFY(PageText().contains("(leere Liste)"));
        break;
    default:
        QCOMPARE(shown->currentWidget(), viewer);
        break;
    }
    QCOMPARE(w.Session().Document().Count(), page == u"home" ? 0 : 4);
    QCOMPARE(w.Session().Document().Categories().size(), size_t(page == u"home" ? 0 : 3));
}

void TestTsMainPages::linksThatCannotAct() {
    TwMain& w = Window();
    OpenFilled();
    auto* viewer = Find<QTextBrowser>(w, "hvKeys");
    auto* shown = Find<QStackedWidget>(w, "nbInfoArea");
    // No node, no recent file at that place, no such command: nothing happens, nothing asks.
    for (const char* url : {"action://CAT9", "action://TANLISTx", "action://TANLIST7",
                            "action://MRU5", "action://NOTHING", "mailto:a@b.example"}) {
        TDialogScript none;
        RUN_WITH_DIALOGS(none, emit viewer->anchorClicked(QUrl(url)));
        QVERIFY2(shown->currentWidget() == viewer, url);
        QVERIFY2(PageText().contains("Schlüssel aus keys.tvl"), url);
    }
    // A res:// link loads that template; one that names none leaves the page.
    emit viewer->anchorClicked(QUrl("RES://ht_home_en"));
    QVERIFY(PageText().contains("Click on the lock"));
    emit viewer->anchorClicked(QUrl("res://HT_NONE"));
    QVERIFY(PageText().contains("Click on the lock"));
}

void TestTsMainPages::pageLaidOutAtTheWidthItShows() {
    TwMain& w = Window();
    w.resize(900, 420);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* viewer = Find<QTextBrowser>(w, "hvKeys");
    auto* shown = Find<QStackedWidget>(w, "nbInfoArea");
    // Laid out across the whole viewport, beside the scroll bar only when it needs one.
    auto check = [this, viewer](const char* text) {
        QTextDocument* page = viewer->document();
        QVERIFY2(viewer->isVisible(), text);
        QVERIFY2(PageText().contains(QString::fromUtf8(text)), text);
        QCOMPARE(page->pageSize().width(), qreal(viewer->viewport()->width()));
        const int height = qCeil(page->size().height());
        QVERIFY2(height > 0, text);
        const bool bar = height > viewer->viewport()->height();
        QCOMPARE(viewer->verticalScrollBar()->isVisible(), bar);
        QCOMPARE(viewer->verticalScrollBar()->maximum(),
                 bar ? height - viewer->viewport()->height() : 0);
    };
    check("Klicken Sie auf das Schloß");
    OpenFilled();
    check("Schlüssel aus keys.tvl");
    // A page set while the key list is in front shows laid out when the overview comes back.
    w.Categories().ShowCategory(-1);
    QVERIFY(shown->currentWidget() != viewer);
    Find<QAction>(w, "acLanguageEnglish")->trigger();
    shown->setCurrentWidget(viewer);
    check("Keys in keys.tvl");
    TDialogScript none;
    RUN_WITH_DIALOGS(none, Find<QAction>(w, "acCloseFile")->trigger());
    check("Click on the lock");
}

void TestTsMainPages::keySheetOnPaper_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("headers");
    QTest::newRow("Deutsch") << int(LanguageGerman)
                             << QStringList{"Bezeichnung", "Login/User-ID", "Passwort", "Ort",
                                            "Anmerkungen"};
    QTest::newRow("English") << int(LanguageEnglish)
                             << QStringList{"Description", "Login/username", "Password", "URL",
                                            "Remarks"};
}

void TestTsMainPages::keySheetOnPaper() {
    QFETCH(int, language);
    QFETCH(QStringList, headers);
    TwMain& w = Window();
    OpenFilled();
    TranslatorList.SwitchLanguage(language);
    w.Categories().ShowCategory(1);
    FocusFirstKey(w);
    const QString shownBefore = PageText();

    const QString path = FEnv->Path("sheet.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    w.Pages().PrintKeySheet(printer);
    QCOMPARE(PageText(), shownBefore);

    const TPdfText pdf = ReadPdf(path);
    QVERIFY2(!pdf.Words.isEmpty(), "pdftotext read nothing");
    QCOMPARE(qRound(pdf.Width), 595);
    const QString all = pdf.All();
    // A header may wrap after its slash in the narrow header column.
    for (const QString& header : headers)
        QVERIFY2(QString(all).remove(u' ').contains(header), qPrintable(all));
    // The texts as typed, the markup characters included.
    for (const char* text :
         {"Tom & \"Jerry\" <1>", "l<o>g", "p&w\"d", "http://x/?a=1&b=2", "Zeile 1 Zeile <2>"})
        QVERIFY2(all.contains(QString::fromUtf8(text)), qPrintable(all));
    // Blanks inside a password are printed as typed, not merged into one.
    const TWord* beforeBlanks = FindWord(pdf, "p&w\"d");
    const TWord* afterBlanks = FindWord(pdf, "x");
    const TWord* zeile = FindWord(pdf, "Zeile");
    const TWord* one = FindWord(pdf, "1");
    QVERIFY(beforeBlanks && afterBlanks && zeile && one);
    QVERIFY(afterBlanks->XMin - beforeBlanks->XMax > 1.5 * (one->XMin - zeile->XMax));
    // Two lines of remarks, one under the other.
    const TWord* first = FindWord(pdf, "1");
    const TWord* second = FindWord(pdf, "<2>");
    QVERIFY(first && second);
    QVERIFY(second->YMin > first->YMax - 1);
    // 2 cm = 56.7 pt from the top; the 500-pixel box (375 pt) centred between margins of 2 cm.
    const double margin = 20 / 25.4 * 72;
    double left = 1e9, right = 0, top = 1e9;
    for (const TWord& word : pdf.Words) {
        left = std::min(left, word.XMin);
        right = std::max(right, word.XMax);
        top = std::min(top, word.YMin);
    }
    QVERIFY2(top > margin && top < margin + 10, qPrintable(QString::number(top)));
    const double boxLeft = margin + (pdf.Width - 2 * margin - 375) / 2;
    QVERIFY2(left > boxLeft && left < boxLeft + 8,
             qPrintable(QStringLiteral("%1 %2").arg(left).arg(boxLeft)));
    QVERIFY(right < pdf.Width - boxLeft);
}

void TestTsMainPages::printKeyAsksForAPrinter() {
    TwMain& w = Window();
    OpenFilled();
    w.Categories().ShowCategory(-1);
    FocusFirstKey(w);
    auto* print = Find<QAction>(w, "acPrintKey");
    QVERIFY(print->isEnabled());
    const QString shownBefore = PageText();

    QString dialogName;
    TDialogScript cancel;
    cancel.Then([&dialogName](QWidget* d) {
        dialogName = d->objectName();
        QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
    });
    RUN_WITH_DIALOGS(cancel, print->trigger());
    QCOMPARE(dialogName, QString("dPrint"));

    const QString path = FEnv->Path("printed.pdf");
    TDialogScript ok;
    ok.Then([path](QWidget* d) {
        Later(d, [d, path] {
            auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers"));
            auto* file = d->findChild<QLineEdit*>(QStringLiteral("filename"));
            QVERIFY(printers && file);
            printers->setCurrentIndex(printers->count() - 1);
            file->setText(path);
            // The dialog hands its choices to the printer only on its own button.
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
    });
    RUN_WITH_DIALOGS(ok, print->trigger());
    QVERIFY(ReadPdf(path).All().contains("Tom & \"Jerry\" <1>"));
    // The viewer never showed the sheet.
    QCOMPARE(PageText(), shownBefore);

    w.Session().SetReadOnlyMode(true);
    QVERIFY(!print->isEnabled());
}

TS_MAIN_TEST_MAIN(TestTsMainPages)
#include "test_ts_main_pages.moc"
