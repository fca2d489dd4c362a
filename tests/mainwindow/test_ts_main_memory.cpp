// What the clipboard and the key store free leaves no secret behind: a password put on the
// clipboard and wiped from it, and keys deleted from their document, are nowhere in the
// process's memory afterwards, neither in a live mapping nor in a block given back to the
// allocator (Qt frees its strings with free, the key store its records with delete).
#include "main_fixture.h"
#include "memory_watch.h"
#include "plain_cipher.h"
#include "tl_utils_core.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <random>

#include <unistd.h>

using namespace fx;

class TestTsMainMemory : public QObject {
    Q_OBJECT
private slots:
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

} // namespace

void TestTsMainMemory::deleteCopyWipeCloseLeavesNoSecret() {
    if (!memwatch::Available())
        QSKIP("the sanitizer's shadow memory is too large to scan");
    memwatch::TPrivatePage page;
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    const std::string_view master = memwatch::PlantSecret(page.At(0), ts::kTextWidth, random);
    const std::string_view password =
        memwatch::PlantSecret(page.At(64), ts::kTextWidth - 9, random);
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
