// The clipboard and the paste into another program on a native Wayland desktop. run_in_sway
// starts a headless sway for this test; the other programs are played by paste_target on the
// wayland platform and by wl-paste.
#include "ts_main_quick.h"
#include "ts_secretpaste.h"
#include "ts_wayland.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

// Umlauts, the euro sign, both quotes, a backslash and blanks: what a keymap of the wrong
// layout or a text/plain without charset would change.
const QString Secret = QStringLiteral("Gr\u00fc\u00dfe \u20ac'\"\\ x\u00c4");

// Runs a tool to its end while our event loop keeps serving the clipboard it asks us for.
QByteArray Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return "<hung>";
    }
    return process.readAllStandardOutput();
}

// The other program: a native Wayland window whose line edit takes the focus.
class TTarget {
public:
    TTarget() {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral(TS_PASTE_TARGET), {});
    }
    ~TTarget() {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    // Waits until the target wrote Line (or a line starting with it when Prefix).
    bool WaitFor(const QString& line, bool prefix = false) {
        for (int i = 0; i < 500; ++i) {
            while (FProcess.canReadLine()) {
                const QString got = QString::fromUtf8(FProcess.readLine()).chopped(1);
                FLast = got;
                if (got == line || (prefix && got.startsWith(line)))
                    return true;
            }
            QTest::qWait(10);
        }
        return false;
    }
    // The text of the target's line edit once it stopped changing for a moment.
    QString SettledText() {
        QString text;
        for (int quiet = 0; quiet < 20; ++quiet) {
            QTest::qWait(10);
            while (FProcess.canReadLine()) {
                const QString got = QString::fromUtf8(FProcess.readLine()).chopped(1);
                if (got.startsWith(QStringLiteral("TEXT:"))) {
                    text = got.mid(5);
                    quiet = 0;
                }
            }
        }
        return text;
    }

private:
    QProcess FProcess;
    QString FLast;
};

class TestWayland : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("wayland"))
            QSKIP("needs the wayland platform (tests/support/run_in_sway)");
        // The headless compositor has no keyboard until a virtual one joins the seat; without
        // one no window gets the keyboard focus, and with it the input serial that Wayland
        // wants for setting the clipboard.
        FSeatKeyboard = ts::CreateVirtualKeyboardPaste();
        QVERIFY(FSeatKeyboard);
        // Our window must have had the focus once, as the main window has before a copy.
        FOwn.setObjectName(QStringLiteral("edOwn"));
        FOwn.show();
        QTRY_VERIFY_WITH_TIMEOUT(FOwn.isActiveWindow(), 5000);
        // Qt copies with the serial of the last key or click it saw: the user typed here.
        FSeatKeyboard->Type(QStringLiteral("a"));
        QTRY_COMPARE_WITH_TIMEOUT(FOwn.text(), QStringLiteral("a"), 5000);
    }

    void CopyOffersEveryTextType_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("utf-8 text") << "text/plain;charset=utf-8" << Secret.toUtf8();
        QTest::newRow("plain text") << "text/plain" << Secret.toUtf8();
        QTest::newRow("password manager hint")
            << "x-kde-passwordManagerHint" << QByteArray("secret");
    }
    void CopyOffersEveryTextType() {
        QFETCH(QString, type);
        QFETCH(QByteArray, expected);
        FOwn.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(FOwn.isActiveWindow(), 5000);
        ts::TSecretMimeData::PutOnClipboard(Secret);
        const QList<QByteArray> types =
            Run(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")}).split('\n');
        QVERIFY2(types.contains(type.toUtf8()), types.join(' ').constData());
        QCOMPARE(Run(QStringLiteral("wl-paste"),
                     {QStringLiteral("--no-newline"), QStringLiteral("--type"), type}),
                 expected);
    }

    // The clearing time usually runs out while the user works in another program.
    void WipeWhileAnotherWindowHasFocus() {
        FOwn.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(FOwn.isActiveWindow(), 5000);
        TSecretClipboard clipboard;
        clipboard.Copy(Secret);
        TTarget target;
        QVERIFY(target.WaitFor(QStringLiteral("FOCUS")));
        QTRY_VERIFY_WITH_TIMEOUT(!FOwn.isActiveWindow(), 5000);
        clipboard.WipeClipboard();
        QCOMPARE(Run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}),
                 QByteArray("---GEHEIM---"));
    }

    // Another program's later copy is the user's: the wipe leaves it, and our secret is gone
    // from memory as soon as the clipboard let go of it.
    void WipeLeavesALaterCopyOfAnotherProgram() {
        FOwn.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(FOwn.isActiveWindow(), 5000);
        TSecretClipboard clipboard;
        clipboard.Copy(Secret);
        QPointer<const ts::TSecretMimeData> ours = ts::TSecretMimeData::OnClipboard();
        QVERIFY(ours);
        Run(QStringLiteral("wl-copy"), {QStringLiteral("fremd")});
        QTRY_VERIFY_WITH_TIMEOUT(!ours, 5000);
        clipboard.WipeClipboard();
        QCOMPARE(Run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}),
                 QByteArray("fremd"));
    }

    void KeysymsOfText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<uint32_t>>("keysyms");
        QTest::addColumn<int>("untypable");
        QTest::newRow("latin letters and signs")
            << QStringLiteral("aZ \"'\\")
            << std::vector<uint32_t>{XKB_KEY_a,        XKB_KEY_Z,          XKB_KEY_space,
                                     XKB_KEY_quotedbl, XKB_KEY_apostrophe, XKB_KEY_backslash}
            << -1;
        QTest::newRow("umlauts and euro")
            << QStringLiteral("\u00fc\u00df\u20ac")
            << std::vector<uint32_t>{XKB_KEY_udiaeresis, XKB_KEY_ssharp, XKB_KEY_EuroSign} << -1;
        QTest::newRow("outside the basic plane")
            << QString::fromUcs4(U"a\U0001F600") << std::vector<uint32_t>{XKB_KEY_a, 0x101F600}
            << -1;
        // A tab would move the focus to the next field, a line feed send the form.
        QTest::newRow("tab") << QStringLiteral("ab\tc") << std::vector<uint32_t>{} << 2;
        QTest::newRow("line feed") << QStringLiteral("\nab") << std::vector<uint32_t>{} << 0;
        QTest::newRow("C1 control") << QStringLiteral("a\u0085") << std::vector<uint32_t>{} << 1;
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << std::vector<uint32_t>{} << 0;
    }
    void KeysymsOfText() {
        QFETCH(QString, text);
        QFETCH(std::vector<uint32_t>, keysyms);
        QFETCH(int, untypable);
        int at = -2;
        QCOMPARE(ts::KeysymsOfText(text, &at), keysyms);
        QCOMPARE(at, untypable);
    }

    void TypesExactTextIntoNativeField() {
        auto paste = ts::CreateForeignPaste();
        QVERIFY(paste->CanType());
        TTarget target;
        QVERIFY(target.WaitFor(QStringLiteral("FOCUS")));
        QSignalSpy finished(paste.get(), &ts::TForeignPaste::Finished);
        paste->Type(Secret);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(finished.at(0).at(0).value<ts::TPasteResult>(), ts::TPasteResult::Typed);
        QCOMPARE(target.SettledText(), Secret);
    }

    void UntypableTypesNothing() {
        auto paste = ts::CreateForeignPaste();
        TTarget target;
        QVERIFY(target.WaitFor(QStringLiteral("FOCUS")));
        QSignalSpy finished(paste.get(), &ts::TForeignPaste::Finished);
        paste->Type(QStringLiteral("abc\tdef"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(finished.at(0).at(0).value<ts::TPasteResult>(), ts::TPasteResult::Untypable);
        QCOMPARE(target.SettledText(), QString());
    }

    void CtrlVPastesOurCopy() {
        FOwn.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(FOwn.isActiveWindow(), 5000);
        ts::TSecretMimeData::PutOnClipboard(Secret);
        auto paste = ts::CreateForeignPaste();
        TTarget target;
        QVERIFY(target.WaitFor(QStringLiteral("FOCUS")));
        QSignalSpy finished(paste.get(), &ts::TForeignPaste::Finished);
        paste->Paste();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(finished.at(0).at(0).value<ts::TPasteResult>(), ts::TPasteResult::Fetched);
        QCOMPARE(target.SettledText(), Secret);
    }

private:
    std::unique_ptr<ts::TForeignPaste> FSeatKeyboard;
    QLineEdit FOwn;
};

} // namespace

QTEST_MAIN(TestWayland)
#include "test_wayland.moc"
