// What the clipboard and the key store free leaves no secret behind: a password put on the
// clipboard and wiped from it, and keys deleted from their document, are nowhere in the
// process's memory afterwards, neither in a live mapping nor in a block given back to the
// allocator (Qt frees its strings with free, the key store its records with delete), nor in a
// stack frame long returned.
//
// The secrets are made from fixed tables, so that a run finds what every run finds.
#include "main_fixture.h"
#include "memory_watch.h"
#include "plain_cipher.h"
#include "test_clock.h"
#include "tl_utils_core.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTreeView>

#include <algorithm>
#include <random>
#include <thread>

using namespace fx;

class TestTsMainMemory : public TWindowTest {
    Q_OBJECT
private slots:
    void init() { Start(); }
    void cleanup() { Finish(); }

    void masterPasswordLeavesNoCopy_data();
    void masterPasswordLeavesNoCopy();
    void deleteCopyWipeCloseLeavesNoSecret();
    void editCopyIdleCloseLeavesNoSecret();
};

namespace {

// A QString holds text as UTF-16.
std::string_view Utf16(const memwatch::TPrivatePage& page, std::size_t offset,
                       std::string_view ascii) {
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        *page.At(offset + 2 * i) = ascii[i];
        *page.At(offset + 2 * i + 1) = '\0';
    }
    return {page.At(offset), 2 * ascii.size()};
}

QStringList CopiesOf(const memwatch::TPrivatePage& page, std::string_view secret,
                     const char* what) {
    QStringList copies;
    for (const std::string& copy : memwatch::FindCopies(page, secret))
        copies.append(QStringLiteral("a copy of the %1 (%2)")
                          .arg(QLatin1String(what), QString::fromStdString(copy)));
    return copies;
}

enum class TShape { Printable, Letters1252, BlanksAtEnd };

// A secret of length bytes of the shape at where, the same on every run.
std::string_view PlantShape(char* where, TShape shape, std::size_t length) {
    std::mt19937 random(static_cast<unsigned>(length));
    switch (shape) {
    case TShape::Printable:
        return memwatch::PlantSecret(where, length, random);
    case TShape::Letters1252: {
        // The accented capitals and small letters, which the key store keeps as single bytes.
        std::uniform_int_distribution<int> letter(0xC0, 0xFF);
        for (std::size_t i = 0; i < length; ++i)
            where[i] = static_cast<char>(letter(random));
        return {where, length};
    }
    case TShape::BlanksAtEnd:
        // The blanks at the end are no part of the password the document keeps.
        memwatch::PlantSecret(where, length - length / 4, random);
        std::fill(where + length - length / 4, where + length, ' ');
        return {where, length};
    }
    return {};
}

// What is looked for in memory: the secret without blanks at its end, and a secret too short
// to be told from chance by itself in the form the key store holds it, filled up with blanks.
std::string_view SearchedForm(const memwatch::TPrivatePage& page, std::size_t offset,
                              std::string_view secret) {
    const std::string_view trimmed = secret.substr(0, secret.find_last_not_of(' ') + 1);
    if (trimmed.size() >= memwatch::kShortestSecret)
        return trimmed;
    std::string padded = ts::PadText(trimmed, 16);
    const std::string_view kept = page.Keep(offset, padded);
    ts::SecureWipe(padded);
    return kept;
}

// A file's life in the key store: the master password set, keys made and read as the window
// reads them, one deleted, the document closed.
void UseDocument(std::string_view master, std::string_view password) {
    ts::TSecretList document;
    document.SetMasterPassword(master);
    for (const char* description : {"Bank", "Mail"}) {
        auto key = std::make_unique<ts::TSecret>(document);
        key->SetDescription(description);
        key->SetLogin("ich");
        key->SetPassword(password);
        document.AddSecret(std::move(key));
    }
    for (int i = 0; i < document.Count(); ++i) {
        const ts::TSecretBytes read(document.Secrets(i).Password());
        const ts::TSecretBytes login(document.Secrets(i).Login());
    }
    document.DeleteSecret(1);
}

// Ends the watch however the test ends, before the page of its secrets goes.
struct TWatchScope {
    explicit TWatchScope(std::vector<std::string_view> secrets) {
        memwatch::WatchFrees(std::move(secrets));
    }
    ~TWatchScope() { memwatch::StopWatching(); }
    TWatchScope(const TWatchScope&) = delete;
    TWatchScope& operator=(const TWatchScope&) = delete;
};

// Puts secret into the dialog's field in place of what it held, as a paste does.
void TypeSecret(QWidget* dialog, const char* field, std::string_view secret) {
    auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(field));
    if (!edit) {
        qWarning("no field %s", field);
        return;
    }
    edit->setText(QString::fromLatin1(secret.data(), static_cast<qsizetype>(secret.size())));
}

} // namespace

Q_DECLARE_METATYPE(TShape)

void TestTsMainMemory::masterPasswordLeavesNoCopy_data() {
    QTest::addColumn<TShape>("shape");
    QTest::addColumn<int>("length");
    // A 40-byte password left 32 of its bytes in a stack frame where the registers of a copy
    // had been saved; it runs first, before the functions it calls have all been bound.
    QTest::newRow("printable, full field") << TShape::Printable << ts::kTextWidth;
    for (int length = 1; length < ts::kTextWidth; ++length)
        QTest::addRow("printable, %d", length) << TShape::Printable << length;
    QTest::newRow("letters, full field") << TShape::Letters1252 << ts::kTextWidth;
    QTest::newRow("letters, 12") << TShape::Letters1252 << 12;
    QTest::newRow("blanks at the end") << TShape::BlanksAtEnd << ts::kTextWidth;
}

// No copy of the master password outlives the document, also not in the stack frames of the
// functions it passed through. The document lives on a thread of its own, whose stack is laid
// out the same on every run wherever the address space puts it.
void TestTsMainMemory::masterPasswordLeavesNoCopy() {
    QFETCH(TShape, shape);
    QFETCH(int, length);
    if (!memwatch::Available())
        QSKIP("the sanitizer's shadow memory is too large to scan");
    memwatch::TPrivatePage page;
    const std::string_view master = PlantShape(page.At(0), shape, static_cast<std::size_t>(length));
    const std::string_view password = PlantShape(page.At(64), TShape::Printable, 31);
    const std::string_view searched = SearchedForm(page, 128, master);
    memwatch::WatchFrees({searched, password});
    std::thread(UseDocument, master, password).join();
    QCOMPARE(memwatch::StopWatching(), 0);

    const QStringList copies =
        CopiesOf(page, searched, "master password") + CopiesOf(page, password, "key password");
    QVERIFY2(copies.isEmpty(), qPrintable(copies.join(u'\n')));
}

void TestTsMainMemory::deleteCopyWipeCloseLeavesNoSecret() {
    if (!memwatch::Available())
        QSKIP("the sanitizer's shadow memory is too large to scan");
    memwatch::TPrivatePage page;
    const std::string_view master = PlantShape(page.At(0), TShape::Printable, ts::kTextWidth);
    const std::string_view password =
        PlantShape(page.At(64), TShape::Printable, ts::kTextWidth - 9);
    const std::string_view scrambled = memwatch::KeepScrambledField(page, 128, password, master);
    const std::string_view widePassword = Utf16(page, 256, password);
    memwatch::WatchFrees({master, password, scrambled, widePassword});
    {
        ts::TSecretList document;
        document.SetMasterPassword(master);
        for (const char* description : {"Bank", "Mail"}) {
            auto key = std::make_unique<ts::TSecret>(document);
            key->SetDescription(description);
            key->SetPassword(password);
            document.AddSecret(std::move(key));
        }
        TSecretClipboard clipboard;
        {
            ts::Bytes bytes = document.Secrets(0).Password();
            QString text = DecodeCp1252(bytes);
            ts::SecureWipe(bytes);
            clipboard.Copy(text);
            SecureWipe(text);
        }
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasText());
        document.DeleteSecret(1);
        document.DeleteSecret(0);
        // The clipboard gives up its copy of the password here.
        clipboard.WipeClipboard();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("---GEHEIM---"));
    }
    QCOMPARE(memwatch::StopWatching(), 0);

    const QStringList copies = CopiesOf(page, master, "master password") +
                               CopiesOf(page, password, "key password") +
                               CopiesOf(page, scrambled, "scrambled password field") +
                               CopiesOf(page, widePassword, "key password as UTF-16");
    QVERIFY2(copies.isEmpty(), qPrintable(copies.join(u'\n')));
}

// The state after an idle close that the user ran into: a key's login and password changed in
// the key dialog, both copied, then the file closed for inactivity. Neither is anywhere in
// memory then, in the key store's bytes nor as the window's UTF-16 text.
void TestTsMainMemory::editCopyIdleCloseLeavesNoSecret() {
    if (!memwatch::Available())
        QSKIP("the sanitizer's shadow memory is too large to scan");
    memwatch::TPrivatePage page;
    const std::string_view password = PlantShape(page.At(0), TShape::Printable, 23);
    const std::string_view login = PlantShape(page.At(32), TShape::Printable, 13);
    const std::string_view widePassword = Utf16(page, 64, password);
    const std::string_view wideLogin = Utf16(page, 128, login);

    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich", "pin-4711"}, {"Mail", "du", "mail-pw"}});
    FEnv->Program().WriteInteger("Security", "CloseInactiveFiles", 1);
    TTestClock clock;
    TwMain& w = Window();
    w.Inactivity().SetClock(clock);
    OpenWithPassword(path, QStringLiteral("geheim1"));
    w.Categories().ShowCategory(-1);
    auto* keys = Find<QTreeView>(w, "stKeys");
    keys->setCurrentIndex(keys->model()->index(0, 0));

    {
        const TWatchScope watch({password, login, widePassword, wideLogin});
        TDialogScript edit;
        edit.Then([login, password](QWidget* dialog) {
            Later(dialog, [dialog, login, password] {
                TypeSecret(dialog, "edLogin", login);
                TypeSecret(dialog, "edPassword", password);
            });
            ClickLater(dialog, QStringLiteral("btOk"));
        });
        RUN_WITH_DIALOGS(edit, Find<QAction>(w, "acEditKey")->trigger());
        Find<QAction>(w, "acCopyUser")->trigger();
        Find<QAction>(w, "acCopyPassword")->trigger();
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasText());

        TDialogScript none;
        RUN_WITH_DIALOGS(none, {
            clock.Advance(61 * 1000);
            w.Inactivity().TimerTick();
        });
        QVERIFY(!w.Session().IsFileOpen());
        QCOMPARE(memwatch::StopWatching(), 0);
    }

    const QStringList copies = CopiesOf(page, password, "key password") +
                               CopiesOf(page, login, "login") +
                               CopiesOf(page, widePassword, "key password as UTF-16") +
                               CopiesOf(page, wideLogin, "login as UTF-16");
    QVERIFY2(copies.isEmpty(), qPrintable(copies.join(u'\n')));
}

TS_MAIN_TEST_MAIN(TestTsMainMemory)
#include "test_ts_main_memory.moc"
