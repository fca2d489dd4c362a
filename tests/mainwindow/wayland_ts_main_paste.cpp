// The paste shortcuts of the real window on a native Wayland desktop (a headless sway that
// run_in_sway starts): over another program's focused line edit (paste_target on the wayland
// platform) they paste the selected key's secret with Ctrl+V and wipe the clipboard after the
// fetch, or, with typing on, type it without touching the clipboard.
#include "main_fixture.h"
#include "ts_main_quick.h"
#include "ts_wayland.h"

#include <QEventLoop>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>

using namespace fx;

Q_DECLARE_METATYPE(ts::TPasteResult)

namespace {

// Windows-1252 bytes of the key file: umlauts, the euro sign (0x80), quotes and blanks.
const std::string SecretBytes = "Gr\xfc\xdf"
                                "e \x80'\" x";
const QString Secret = QStringLiteral("Gr\u00fc\u00dfe \u20ac'\" x");

// Runs a tool to its end while our event loop keeps serving the clipboard it may ask us for.
QByteArray Run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    loop.exec();
    return process.readAllStandardOutput();
}

} // namespace

class TestWaylandMainPaste : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("wayland"))
            QSKIP("needs the wayland platform (tests/support/run_in_sway)");
        // The headless compositor has a keyboard only once a virtual one joined the seat.
        FSeatKeyboard = ts::CreateVirtualKeyboardPaste();
        QVERIFY(FSeatKeyboard);
    }

    void shortcutPastesOrTypes_data() {
        QTest::addColumn<bool>("typing");
        QTest::addColumn<std::string>("password");
        QTest::addColumn<QString>("received");
        QTest::addColumn<ts::TPasteResult>("result");
        QTest::addColumn<QByteArray>("clipboardAfter");
        QTest::addColumn<bool>("copiedElsewhere");
        QTest::newRow("Ctrl+V, then wiped")
            << false << SecretBytes << Secret << ts::TPasteResult::Fetched
            << QByteArray("---GEHEIM---") << false;
        // wlroots refuses a clipboard set through Qt when another program copied after our
        // last input: the target would get that program's text.
        QTest::newRow("Ctrl+V after a copy in another program")
            << false << SecretBytes << Secret << ts::TPasteResult::Fetched
            << QByteArray("---GEHEIM---") << true;
        // Typed, the secret never reaches the clipboard: what was there stays.
        QTest::newRow("typed, clipboard untouched")
            << true << SecretBytes << Secret << ts::TPasteResult::Typed << QByteArray("vorher")
            << true;
        QTest::newRow("untypable, nothing typed")
            << true << std::string("ab\tc") << QString() << ts::TPasteResult::Untypable
            << QByteArray("vorher") << true;
    }

    void shortcutPastesOrTypes() {
        QFETCH(bool, typing);
        QFETCH(std::string, password);
        QFETCH(QString, received);
        QFETCH(ts::TPasteResult, result);
        QFETCH(QByteArray, clipboardAfter);
        QFETCH(bool, copiedElsewhere);
        TranslatorList.SwitchLanguage(LanguageGerman);
        TEnvironment env;
        env.User().WriteBool("Options", "PasteByTyping", typing);
        const QString path = env.Path("a.tvl");
        WriteKeyFile(path, "geheim1", {{"Bank", "ich@bank", password}});
        auto w = NewWindow();
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), 5000);
        OpenWithPassword(*w, path, "geheim1");
        w->Categories().ShowCategory(-1);
        auto* keys = Find<QTreeView>(*w, "stKeys");
        keys->setCurrentIndex(keys->model()->index(0, 0));
        // The user worked in the window before (Wayland wants a recent input of ours before we
        // may set the clipboard), and maybe copied something elsewhere since.
        if (copiedElsewhere)
            Run(QStringLiteral("wl-copy"), {}, "vorher");
        FSeatKeyboard->Type(QStringLiteral("a"));
        QTest::qWait(100);
        if (copiedElsewhere)
            Run(QStringLiteral("wl-copy"), {}, "vorher");

        QProcess target;
        target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        target.start(QStringLiteral(TS_PASTE_TARGET), {});
        QString lines;
        QTRY_VERIFY_WITH_TIMEOUT(
            (lines += QString::fromUtf8(target.readAll()), lines.contains(QStringLiteral("FOCUS"))),
            5000);
        // Our side learns of the lost focus by an event of its own; until then a paste would go
        // into our window and is refused.
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::focusWindow(), 5000);

        QSignalSpy finished(&w->Clipboard(), &TSecretClipboard::PasteFinished);
        emit w->findChild<TPasteShortcuts*>()->Pressed(true);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(finished.at(0).at(0).value<ts::TPasteResult>(), result);
        QTest::qWait(200);
        lines += QString::fromUtf8(target.readAll());
        const QStringList texts = lines.split(u'\n').filter(QRegularExpression("^TEXT:"));
        QCOMPARE(texts.isEmpty() ? QString() : texts.last().mid(5), received);
        QCOMPARE(Run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}), clipboardAfter);
        if (result == ts::TPasteResult::Untypable)
            QVERIFY2(w->StatusMessage().startsWith("Nichts eingetippt"),
                     qPrintable(w->StatusMessage()));
        target.kill();
        target.waitForFinished();
    }

private:
    std::unique_ptr<ts::TForeignPaste> FSeatKeyboard;
};

TS_MAIN_TEST_MAIN(TestWaylandMainPaste)
#include "wayland_ts_main_paste.moc"
