// The large document the key file benchmarks read and write: 65,535 keys with remarks in 12
// categories, and 100 TAN lists of 100 TANs.
#pragma once

#include "ts_class.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace bench {

// A temporary folder for the files of one benchmark program; main removes it at the end.
inline std::string Folder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return pattern;
    }();
    return folder;
}

// Removes Folder with everything in it; false when that failed.
inline bool RemoveFolder() {
    std::error_code error;
    std::filesystem::remove_all(Folder(), error);
    return !error;
}

inline std::string Path(const char* name) {
    return Folder() + "/" + name;
}

inline std::unique_ptr<ts::TSecretList> MakeDocument(const std::string& masterPassword) {
    auto document = std::make_unique<ts::TSecretList>();
    document->SetMasterPassword(masterPassword);
    for (int c = 1; c <= 12; ++c) {
        document->AddCategory("Kategorie " + std::to_string(c));
    }
    for (int i = 0; i < ts::kMaxSecrets; ++i) {
        auto secret = std::make_unique<ts::TSecret>(*document);
        const std::string n = std::to_string(i);
        secret->SetDescription("Zugang Nummer " + n);
        secret->SetLogin("benutzer" + n + "@example.org");
        secret->SetPassword("Pw!" + n + "-x7Qz");
        secret->SetURL("https://login.example.org/konto/" + n);
        secret->SetRemarks("Angelegt f\xFCr das Konto " + n +
                           ".\r\nSicherheitsfrage: Name des ersten Haustiers.\r\nPIN: " +
                           std::to_string(1000 + i % 9000));
        secret->SetCategory(i % 13);
        secret->SetIcon(i % 32);
        secret->SetCreationDate(ts::EncodeDate(2020 + i % 5, 1 + i % 12, 1 + i % 28));
        secret->SetExpirationDate(i % 3 == 0 ? 0.0 : ts::EncodeDate(2030, 1 + i % 12, 1));
        document->AddSecret(std::move(secret));
    }
    for (int l = 0; l < 100; ++l) {
        auto list = std::make_unique<ts::TTanList>(*document);
        list->SetTanLength(6);
        list->SetBenLength(l % 2 == 0 ? 2 : 0);
        list->SetName("TAN-Liste " + std::to_string(l));
        for (int t = 0; t < 100; ++t) {
            auto tan = std::make_unique<ts::TTan>(*list);
            tan->SetTan(std::to_string(100000 + t * 7 + l));
            tan->SetBen(std::to_string(10 + t % 90));
            const bool used = t < 30;
            tan->SetUsed(used);
            if (used) {
                tan->SetDate(ts::EncodeDate(2024, 1 + t % 12, 1 + t % 28));
                tan->SetAmount(12.5 + t);
                tan->SetCurrency("EUR");
                tan->SetDescription("\xDC"
                                    "berweisung " +
                                    std::to_string(t));
            }
            list->AddTan(std::move(tan));
        }
        document->TanLists().Add(std::move(list));
    }
    return document;
}

} // namespace bench
