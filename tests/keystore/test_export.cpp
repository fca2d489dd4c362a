#include "ts_class.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using ts::Bytes;
using ts::TSecretList;

namespace {

const Bytes kHeaderLine = "\"Bezeichnung\",\"Loginwort\",\"Passwort\",\"Ort\",\"Anmerkungen\"\r\n";

void AddKey(TSecretList& doc, const Bytes& description, const Bytes& login, const Bytes& password,
            const Bytes& url, const Bytes& remarks) {
    auto key = std::make_unique<ts::TSecret>(doc);
    key->SetDescription(description);
    key->SetLogin(login);
    key->SetPassword(password);
    key->SetURL(url);
    key->SetRemarks(remarks);
    key->SetCategory(1);
    doc.AddSecret(std::move(key));
}

} // namespace

TEST(TextExport, LinesFollowTheKeys) {
    struct Case {
        const char* what;
        Bytes description, login, password, url, remarks;
        Bytes line;
    };
    const Case cases[] = {
        {"empty fields", "", "", "", "", "", "\"\",\"\",\"\",\"\",\"\"\r\n"},
        {"all fields", "Bank", "me", "pw", "https://x.example", "note",
         "\"Bank\",\"me\",\"pw\",\"https://x.example\",\"note\"\r\n"},
        {"two-line remark", "a", "", "", "", "one\r\ntwo", "\"a\",\"\",\"\",\"\",\"one two\"\r\n"},
        {"remark ending in a line break", "a", "", "", "", "one\r\n",
         "\"a\",\"\",\"\",\"\",\"one \"\r\n"},
        {"tabs and lone breaks", "a", "", "", "", "x\ty\nz\rw",
         "\"a\",\"\",\"\",\"\",\"x yz w\"\r\n"},
        {"quotes stay as they are", "say \"hi\"", "a,b", "", "", "",
         "\"say \"hi\"\",\"a,b\",\"\",\"\",\"\"\r\n"},
        {"code page bytes", "\xc4rzte \x80", "", "", "", "",
         "\"\xc4rzte \x80\",\"\",\"\",\"\",\"\"\r\n"},
    };
    for (const auto& c : cases) {
        TSecretList doc;
        doc.SetMasterPassword("geheim");
        AddKey(doc, c.description, c.login, c.password, c.url, c.remarks);
        EXPECT_EQ(doc.ExportToTextBytes(), kHeaderLine + c.line) << c.what;
    }
}

TEST(TextExport, EmptyDocumentHasOnlyTheHeaderAndModifiedIsUntouched) {
    TSecretList doc;
    EXPECT_EQ(doc.ExportToTextBytes(), kHeaderLine);
    AddKey(doc, "one", "", "", "", "");
    AddKey(doc, "two", "", "", "", "");
    for (bool modified : {true, false}) {
        doc.SetModified(modified);
        const Bytes text = doc.ExportToTextBytes();
        EXPECT_EQ(text,
                  kHeaderLine + "\"one\",\"\",\"\",\"\",\"\"\r\n\"two\",\"\",\"\",\"\",\"\"\r\n");
        EXPECT_EQ(doc.Modified(), modified);
    }
}

TEST(CategoryList, ParsingAcceptsEveryLineEnding) {
    using Names = std::vector<Bytes>;
    struct Case {
        const char* what;
        Bytes text;
        Names names;
    };
    const Case cases[] = {
        {"CR LF", "A\r\nB\r\nC\r\n", {"A", "B", "C"}},
        {"lone LF", "A\nB\nC", {"A", "B", "C"}},
        {"lone CR", "A\rB\r", {"A", "B"}},
        {"mixed", "A\n\rB\r\n\nC", {"A", "", "B", "", "C"}},
        {"empty lines", "\r\n\r\nX", {"", "", "X"}},
        {"last line without ending", "A\r\nlast", {"A", "last"}},
        {"zero byte ends the text", Bytes("A\r\nB\0C\r\nD", 10), {"A", "B"}},
        {"empty text", "", {}},
        {"blanks kept", " x \r\n", {" x "}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ts::ParseCategoryList(c.text), c.names) << c.what;
    }
}

TEST(CategoryList, WrittenWithCrLfAfterEveryName) {
    const std::vector<Bytes> names = {"A", "B", "C"};
    const Bytes text = ts::CategoryListToBytes(names);
    EXPECT_EQ(text, "A\r\nB\r\nC\r\n");
    EXPECT_EQ(ts::ParseCategoryList(text), names);
    EXPECT_EQ(ts::CategoryListToBytes({}), "");
    for (const Bytes& bad : {Bytes("a\nb"), Bytes("a\rb"), Bytes("a\0b", 3)}) {
        EXPECT_THROW(ts::CategoryListToBytes({"fine", bad}), ts::EKeyStoreError);
    }
}
