// After a document was opened, read, edited, exported and closed, no copy of its master
// password or of a key's password is left in the process's writable memory: heap, stack,
// static data. Freed memory counts too: whatever held a secret is wiped before it is freed,
// a key's record with its scrambled fields included. While the file is open, the master
// password is nowhere in memory in the clear.
#include "memory_watch.h"
#include "plain_cipher.h"
#include "ts_class.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

void ExpectNoCopy(const memwatch::TPrivatePage& page, std::string_view secret, const char* what,
                  const char* when) {
    for (const std::string& copy : memwatch::FindCopies(page, secret)) {
        ADD_FAILURE() << when << ": a copy of the " << what << " (" << copy << ")";
    }
}

} // namespace

TEST(SecretsInMemory, NoCopyOfAPasswordOutlivesItsDocument) {
    if (!memwatch::Available()) {
        GTEST_SKIP() << "the sanitizer's shadow memory is too large to scan";
    }
    memwatch::TPrivatePage page;
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    const std::string_view master = memwatch::PlantSecret(page.At(0), ts::kTextWidth, random);
    // Shorter than its field, so that it is filled up with blanks on the way in.
    const std::string_view password =
        memwatch::PlantSecret(page.At(64), ts::kTextWidth - 9, random);
    const std::string_view scrambled = memwatch::KeepScrambledField(page, 128, password, master);
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string keyFile = folder + "/ts_memory_" + std::to_string(::getpid()) + ".tvl";
    const std::string exportFile = folder + "/ts_memory_" + std::to_string(::getpid()) + ".txt";
    memwatch::WatchFrees({master, password, scrambled});

    {
        ts::TSecretList doc;
        doc.SetMasterPassword(master);
        auto key = std::make_unique<ts::TSecret>(doc);
        key->SetDescription("Bank");
        key->SetLogin("customer");
        key->SetPassword(password);
        doc.AddSecret(std::move(key));
        doc.SaveToFile(keyFile);
    }
    {
        ts::TSecretList doc;
        doc.LoadFromFile(keyFile);
        {
            const ts::TSecretBytes expected = doc.SecretMasterPassword();
            ASSERT_TRUE(std::string_view(expected) == master);
        }
        {
            ts::Bytes read = doc.Secrets(0).Password();
            const bool same = read == password;
            ts::SecureWipe(read);
            ASSERT_TRUE(same);
        }
        // While the document is open it keeps its fields scrambled and its master password
        // scrambled with the header key; nothing holds either password in the clear.
        ExpectNoCopy(page, password, "key password", "after reading");
        ExpectNoCopy(page, master, "master password", "while the file is open");
        doc.Secrets(0).SetDescription("Bank, new account");
        doc.Secrets(0).SetRemarks("changed");
        auto added = std::make_unique<ts::TSecret>(doc);
        added->Assign(&doc.Secrets(0));
        doc.AddSecret(std::move(added));
        {
            ts::Bytes text = doc.ExportToTextBytes();
            const bool exported = text.find(password) != ts::Bytes::npos;
            ts::SecureWipe(text);
            ASSERT_TRUE(exported);
        }
        ExpectNoCopy(page, password, "key password", "after exporting");
        ExpectNoCopy(page, master, "master password", "after exporting");
        doc.ExportToText(exportFile);
        doc.SaveToFile(keyFile);
        // A key of its own record (the copy) and one read from the file, both freed here.
        doc.DeleteSecret(1);
        doc.DeleteSecret(0);
        doc.SaveToFile(keyFile);
    }
    EXPECT_EQ(memwatch::StopWatching(), 0) << "blocks freed with a secret in them";
    std::remove(keyFile.c_str());
    std::remove(exportFile.c_str());

    ExpectNoCopy(page, master, "master password", "after closing");
    ExpectNoCopy(page, password, "key password", "after closing");
    ExpectNoCopy(page, scrambled, "scrambled password field", "after closing");
}
