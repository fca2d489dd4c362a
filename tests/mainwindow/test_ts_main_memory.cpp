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
#include "tl_utils_core.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <random>
#include <thread>

using namespace fx;

class TestTsMainMemory : public QObject {
    Q_OBJECT
private slots:
    void masterPasswordLeavesNoCopy_data();
    void masterPasswordLeavesNoCopy();
    void deleteCopyWipeCloseLeavesNoSecret();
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

TS_MAIN_TEST_MAIN(TestTsMainMemory)
#include "test_ts_main_memory.moc"
