// What the shortcut and paste services do without an X server (this test runs on the
// offscreen platform): the text form of shortcuts, the secret on the clipboard, and the
// fallbacks that report themselves unavailable.
#include "ts_globalshortcuts.h"
#include "ts_secretpaste.h"
#include "ts_shortcut.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using ts::TKeyNames;
using ts::TShortcut;

Q_DECLARE_METATYPE(ts::TShortcut)

class TestOffscreen : public QObject {
    Q_OBJECT
private slots:
    void ReadsText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const int ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
        QTest::newRow("German default") << "Strg+Alt+U" << int(Qt::Key_U) << (ctrl | alt);
        QTest::newRow("English default") << "Ctrl+Alt+U" << int(Qt::Key_U) << (ctrl | alt);
        QTest::newRow("function key") << "Ctrl+Shift+F12" << int(Qt::Key_F12) << (ctrl | shift);
        QTest::newRow("German shift") << "Umsch+Strg+P" << int(Qt::Key_P) << (ctrl | shift);
        QTest::newRow("any case") << "strg+ALT+u" << int(Qt::Key_U) << (ctrl | alt);
        QTest::newRow("German key name") << "Alt+Entf" << int(Qt::Key_Delete) << alt;
        QTest::newRow("two-word key name") << "Strg+Bild auf" << int(Qt::Key_PageUp) << ctrl;
        QTest::newRow("English key name") << "Ctrl+PgDn" << int(Qt::Key_PageDown) << ctrl;
        QTest::newRow("digit") << "Alt+7" << int(Qt::Key_7) << alt;
        QTest::newRow("function key alone") << "F9" << int(Qt::Key_F9) << 0;
        QTest::newRow("F24") << "Umsch+F24" << int(Qt::Key_F24) << shift;
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("modifier only") << "Strg+Alt+" << 0 << 0;
        QTest::newRow("modifier as key") << "Strg+Alt" << 0 << 0;
        QTest::newRow("unknown modifier") << "Hyper+U" << 0 << 0;
        QTest::newRow("unknown key") << "Strg+Alt+Foo" << 0 << 0;
        QTest::newRow("two keys") << "Strg+U+P" << 0 << 0;
        QTest::newRow("modifier twice") << "Strg+Ctrl+U" << 0 << 0;
        QTest::newRow("F0") << "Ctrl+F0" << 0 << 0;
        QTest::newRow("F25") << "Ctrl+F25" << 0 << 0;
        QTest::newRow("F with sign") << "Ctrl+F+1" << 0 << 0;
        QTest::newRow("letter alone") << "U" << 0 << 0;
        QTest::newRow("letter with Shift only") << "Umsch+U" << 0 << 0;
        QTest::newRow("sequence") << "Ctrl+A, Ctrl+B" << 0 << 0;
    }
    void ReadsText() {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const TShortcut shortcut = ts::TextToShortcut(text);
        QCOMPARE(shortcut.Key, key);
        if (key != 0)
            QCOMPARE(int(shortcut.Modifiers), modifiers);
    }

    void WritesText_data() {
        QTest::addColumn<TShortcut>("shortcut");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        QTest::newRow("default") << TShortcut{Qt::Key_U, Qt::AltModifier | Qt::ControlModifier}
                                 << "Strg+Alt+U"
                                 << "Ctrl+Alt+U";
        QTest::newRow("all modifiers in order")
            << TShortcut{Qt::Key_F12, Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier}
            << "Umsch+Strg+Alt+F12"
            << "Shift+Ctrl+Alt+F12";
        QTest::newRow("named key")
            << TShortcut{Qt::Key_PageUp, Qt::ControlModifier} << "Strg+Bild auf"
            << "Ctrl+PgUp";
        QTest::newRow("no key") << TShortcut{} << ""
                                << "";
        QTest::newRow("key without a name") << TShortcut{Qt::Key_Launch0, Qt::ControlModifier} << ""
                                            << "";
    }
    // Each text form is read back as the same shortcut.
    void WritesText() {
        QFETCH(TShortcut, shortcut);
        QFETCH(QString, german);
        QFETCH(QString, english);
        QCOMPARE(ts::ShortcutToText(shortcut, TKeyNames::German), german);
        QCOMPARE(ts::ShortcutToText(shortcut, TKeyNames::English), english);
        if (!german.isEmpty()) {
            QCOMPARE(ts::TextToShortcut(german), shortcut);
            QCOMPARE(ts::TextToShortcut(english), shortcut);
        }
    }

    void SecretOnClipboardIsMarkedAndWatched() {
        const QString secret = QStringLiteral("pässwörd");
        QPointer<ts::TSecretMimeData> data = ts::TSecretMimeData::PutOnClipboard(secret);
        QSignalSpy fetched(data.get(), &ts::TSecretMimeData::Fetched);
        const QMimeData* onClipboard = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(onClipboard, data.get());
        QCOMPARE(onClipboard->data(QStringLiteral("x-kde-passwordManagerHint")),
                 QByteArrayLiteral("secret"));
        QVERIFY(fetched.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), secret);
        QCOMPARE(fetched.size(), 1);
        QCOMPARE(onClipboard->data(QStringLiteral("text/plain")), secret.toUtf8());
        QCOMPARE(fetched.size(), 2);

        QGuiApplication::clipboard()->setText(QStringLiteral("other"));
        QVERIFY(data.isNull());
    }

    void UnavailableWithoutX11() {
        const auto shortcuts = ts::CreateGlobalShortcuts();
        QVERIFY(!shortcuts->Available());
        QCOMPARE(shortcuts->Register(1, QStringLiteral("Strg+Alt+U")),
                 ts::TShortcutResult::Unavailable);
        QCOMPARE(shortcuts->Register(2, QStringLiteral("Strg+Alt+")), ts::TShortcutResult::Invalid);

        const auto paste = ts::CreateForeignPaste();
        QVERIFY(!paste->Available());
        QSignalSpy finished(paste.get(), &ts::TForeignPaste::Finished);
        paste->Paste();
        QVERIFY(finished.wait(1000));
        QCOMPARE(finished.first().first().value<ts::TPasteResult>(), ts::TPasteResult::Unavailable);
    }
};

QTEST_MAIN(TestOffscreen)
#include "test_offscreen.moc"
