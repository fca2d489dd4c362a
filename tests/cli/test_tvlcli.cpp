#include "tl_headerkey.h"
#include "tl_ini.h"
#include "ts_class.h"
#include "ts_cp1252.h"

#include "child_process.h"
#include "temp_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TVLCLI_PATH));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

class TvlCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/tvlcli-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs tvlcli (or a copy of it) in a session of its own, without a controlling terminal.
    RunResult Run(const std::vector<std::string>& args, const std::string& input = {},
                  const std::string& headerKey = {}, const std::string& program = TVLCLI_PATH) {
        const std::string in = Path(".stdin");
        const std::string out = Path(".stdout");
        const std::string err = Path(".stderr");
        WriteFile(in, input);
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            const int fdIn = open(in.c_str(), O_RDONLY);
            const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fdIn, 0);
            dup2(fdOut, 1);
            dup2(fdErr, 2);
            if (headerKey.empty()) {
                unsetenv("TOLVAR_HEADER_KEY");
            } else {
                setenv("TOLVAR_HEADER_KEY", headerKey.c_str(), 1);
            }
            auto argv = Argv(args);
            ExecOrReport(program.c_str(), argv.data());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        RunResult result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        return result;
    }

    std::string dir_;
};

// Every kind of field: umlauts, the euro sign, remarks with line breaks and quotes, a key
// without category and dates, TAN lists with and without BEN, used TANs with dates, amounts.
const char* const kFullDocument = R"({
  "categories": ["Bank", "E-Mail & Post", "Läden"],
  "keys": [
    {"description": "Girokonto Müller €", "login": "müller", "password": "Ä#ß!€x",
     "url": "https://bank.example/login?a=1&b=\"2\"",
     "remarks": "Zeile 1\r\nZeile 2\nTab\there, Backslash \\ end", "category": 1, "icon": 7,
     "created": "2024-06-15", "expires": "2029-02-28"},
    {"description": "Ohne alles", "login": "", "password": "", "url": "", "remarks": "",
     "category": 0, "icon": 0, "created": null, "expires": null},
    {"description": "Vierzig Zeichen lang ...................", "login": "a",
     "password": "b", "url": "", "remarks": "", "category": 3, "icon": 255,
     "created": "0001-01-01", "expires": "5448-02-24"}
  ],
  "tanLists": [
    {"name": "iTAN Sparkasse", "tanLength": 6, "benLength": 2, "tans": [
      {"tan": "123456", "ben": "AB", "used": true, "date": "2024-06-15", "amount": 12.5,
       "currency": "EUR", "description": "Miete Juni"},
      {"tan": "654321", "ben": "CD", "used": false, "date": null, "amount": 0,
       "currency": "", "description": ""},
      {"tan": "000007", "ben": "", "used": true, "date": "2000-02-29", "amount": -21474836.48,
       "currency": "€", "description": "Überweisung"}]},
    {"name": "Ohne BEN", "tanLength": 5, "benLength": 0, "tans": [
      {"tan": "11111", "ben": "", "used": true, "date": "2023-12-31", "amount": 21474836.47,
       "currency": "CHF", "description": "größter Betrag"}]},
    {"name": "Leer", "tanLength": 8, "benLength": 0, "tans": []}
  ]
})";

QJsonObject ParseObject(const std::string& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

TEST_F(TvlCliTest, BuildThenDumpGivesTheDocumentBackAndStoresWindows1252) {
    WriteFile(Path("doc.json"), kFullDocument);
    const RunResult built =
        Run({"--password-stdin", "build", Path("doc.json"), Path("keys.tvl")}, "Pässwort 1\n");
    ASSERT_EQ(built.exitCode, 0) << built.err;
    struct stat st {};
    ASSERT_EQ(stat(Path("keys.tvl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const RunResult dumped = Run({"dump", "--password-stdin", Path("keys.tvl")}, "Pässwort 1\n");
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    QJsonObject dump = ParseObject(dumped.out);
    EXPECT_EQ(dump.value("version").toInt(), 210);
    dump.remove("version");
    EXPECT_EQ(dump, ParseObject(kFullDocument)) << dumped.out;

    // The file itself, read by the key store: Windows-1252 bytes under the typed password.
    ts::TSecretList document;
    document.LoadFromFile(Path("keys.tvl"));
    EXPECT_EQ(document.MasterPassword(), "P\xE4sswort 1");
    EXPECT_EQ(document.Secrets(0).Description(), "Girokonto M\xFCller \x80");
    EXPECT_EQ(document.Secrets(0).Remarks(), "Zeile 1\r\nZeile 2\nTab\there, Backslash \\ end");
    EXPECT_EQ(document.Categories().at(2), "L\xE4"
                                           "den");
    EXPECT_EQ(document.TanLists().Items(0).Tans(2).Currency(), "\x80");
    EXPECT_DOUBLE_EQ(document.TanLists().Items(1).Tans(0).Amount(), 21474836.47);
}

TEST_F(TvlCliTest, InfoNeedsNoPassword) {
    WriteFile(Path("doc.json"), kFullDocument);
    ASSERT_EQ(Run({"--password-stdin", "build", Path("doc.json"), Path("k.tvl")}, "pw\n").exitCode,
              0);
    const RunResult info = Run({"info", Path("k.tvl")});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("2.10"), std::string::npos);
    EXPECT_NE(info.out.find("Keys:        3"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Categories:  3"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("TAN lists:   3"), std::string::npos) << info.out;
}

TEST_F(TvlCliTest, ProtectAndUnprotectRoundTrip) {
    WriteFile(Path("doc.json"), kFullDocument);
    ASSERT_EQ(Run({"--password-stdin", "build", Path("doc.json"), Path("k.tvl")}, "Pässwort 1\n")
                  .exitCode,
              0);
    const std::string classic = ReadFile(Path("k.tvl"));
    const RunResult classicDump = Run({"--password-stdin", "dump", Path("k.tvl")}, "Pässwort 1\n");
    ASSERT_EQ(classicDump.exitCode, 0) << classicDump.err;

    const RunResult protect = Run({"--password-stdin", "protect", Path("k.tvl")}, "Pässwort 1\n");
    ASSERT_EQ(protect.exitCode, 0) << protect.err;
    const std::string envelope = ReadFile(Path("k.tvl"));
    EXPECT_TRUE(ts::IsEnvelope(envelope));
    EXPECT_EQ(ts::ReadEnvelopeHeader(envelope).Parameters, ts::kDefaultEnvelopeParameters);
    struct stat st {};
    ASSERT_EQ(stat(Path("k.tvl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const RunResult info = Run({"info", Path("k.tvl")});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("encrypted key file"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(ts::EnvelopeParametersText(ts::kDefaultEnvelopeParameters)),
              std::string::npos)
        << info.out;

    // Typed with trailing blanks, as for a classic file.
    const RunResult dumped = Run({"--password-stdin", "dump", Path("k.tvl")}, "Pässwort 1  \n");
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_EQ(dumped.out, classicDump.out);

    const RunResult unprotect =
        Run({"--password-stdin", "unprotect", Path("k.tvl")}, "Pässwort 1\n");
    ASSERT_EQ(unprotect.exitCode, 0) << unprotect.err;
    EXPECT_EQ(ReadFile(Path("k.tvl")), classic);
}

TEST_F(TvlCliTest, ExportWritesTheTextExport) {
    WriteFile(Path("doc.json"), R"({"keys": [{"description": "Bank €", "login": "me",
        "password": "pw", "url": "u", "remarks": "a\r\nb"}]})");
    ASSERT_EQ(
        Run({"--password-stdin", "build", Path("doc.json"), Path("k.tvl")}, "Geheim\n").exitCode,
        0);
    // Every password in the clear: for the owner only, also over a file others could read.
    WriteFile(Path("k.txt"), "old");
    ASSERT_EQ(chmod(Path("k.txt").c_str(), 0644), 0);
    const RunResult exported =
        Run({"--password-stdin", "export", Path("k.tvl"), Path("k.txt")}, "Geheim   \n");
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(ReadFile(Path("k.txt")),
              "\"Bezeichnung\",\"Loginwort\",\"Passwort\",\"Ort\",\"Anmerkungen\"\r\n"
              "\"Bank \x80\",\"me\",\"pw\",\"u\",\"a b\"\r\n");
    struct stat st {};
    ASSERT_EQ(stat(Path("k.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Characters at the edges of Windows-1252, as JSON escapes and as raw UTF-8. stored: the byte a
// key file holds for it; empty: build must refuse it.
struct EncodingEdge {
    std::string name;
    std::string json; // inside a JSON string
    std::string stored;
};

std::vector<EncodingEdge> EncodingEdges() {
    std::vector<EncodingEdge> edges = {
        {"U+00FF", "\\u00ff", "\xFF"},
        {"U+00FF as UTF-8", "\xC3\xBF", "\xFF"},
        {"euro as UTF-8", "\xE2\x82\xAC", "\x80"},
        {"U+0100", "\\u0100", ""},
        {"U+0100 as UTF-8", "\xC4\x80", ""},
        {"U+0080", "\\u0080", ""},
    };
    for (int b = 0x80; b < 0xA0; ++b) {
        const char byte = static_cast<char>(b);
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x",
                      static_cast<unsigned>(ts::DecodeCp1252(std::string(1, byte)).at(0)));
        edges.push_back({"byte " + std::to_string(b), escape, std::string(1, byte)});
    }
    return edges;
}

// Every text of the JSON that reaches the key file takes what Windows-1252 holds, stored as its
// byte and given back by dump (the five undefined bytes as their C1 control characters); what it
// cannot hold is refused with its own exit code, naming the character, and nothing is written.
TEST_F(TvlCliTest, TextsAtTheEncodingEdges) {
    const std::vector<EncodingEdge> edges = EncodingEdges();
    std::string categories;
    std::string keys;
    std::string lists;
    std::vector<std::string> accepted;
    for (const EncodingEdge& e : edges) {
        if (e.stored.empty()) {
            continue;
        }
        const std::string text = "\"x" + e.json + "\"";
        const std::string n = std::to_string(accepted.size() + 1);
        categories += (accepted.empty() ? "\"c" : ", \"c") + n + e.json + "\"";
        keys += std::string(accepted.empty() ? "" : ",\n") + R"({"description": )" + text +
                R"(, "login": )" + text + R"(, "password": )" + text + R"(, "url": )" + text +
                R"(, "remarks": )" + text + R"(, "category": )" + n +
                R"(, "icon": 0, "created": null, "expires": null})";
        lists += std::string(accepted.empty() ? "" : ",\n") + R"({"name": )" + text +
                 R"(, "tanLength": 6, "benLength": 0, "tans": []})";
        accepted.push_back(e.stored);
    }
    const std::string json = "{\"categories\": [" + categories + "],\n\"keys\": [" + keys +
                             "],\n\"tanLists\": [" + lists + "]}";
    WriteFile(Path("edges.json"), json);
    const std::string password = "\xC3\xBF\xE2\x82\xAC\n"; // "ÿ€"
    const RunResult built =
        Run({"--password-stdin", "build", Path("edges.json"), Path("k.tvl")}, password);
    ASSERT_EQ(built.exitCode, 0) << built.err;

    ts::TSecretList document;
    document.LoadFromFile(Path("k.tvl"));
    EXPECT_EQ(document.MasterPassword(), "\xFF\x80");
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        const std::string x = "x" + accepted[i];
        const ts::TSecret& key = document.Secrets(static_cast<int>(i));
        for (const std::string& field :
             {key.Description(), key.Login(), key.Password(), key.URL(), key.Remarks(),
              document.TanLists().Items(static_cast<int>(i)).Name()}) {
            EXPECT_EQ(field, x) << "byte " << int(static_cast<unsigned char>(accepted[i][0]));
        }
        EXPECT_EQ(document.Categories().at(i), "c" + std::to_string(i + 1) + accepted[i]);
    }

    const RunResult dumped = Run({"--password-stdin", "dump", Path("k.tvl")}, password);
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    QJsonObject dump = ParseObject(dumped.out);
    dump.remove("version");
    EXPECT_EQ(dump, ParseObject(json)) << dumped.out;

    // Each refused character in each text on its own.
    const std::vector<std::string> places = {
        R"({"categories": ["X"]})",
        R"({"keys": [{"description": "X"}]})",
        R"({"keys": [{"login": "X"}]})",
        R"({"keys": [{"password": "X"}]})",
        R"({"keys": [{"url": "X"}]})",
        R"({"keys": [{"remarks": "X"}]})",
        R"({"tanLists": [{"name": "X", "tanLength": 6, "benLength": 0, "tans": []}]})",
    };
    for (const EncodingEdge& e : edges) {
        if (!e.stored.empty()) {
            continue;
        }
        for (std::string place : places) {
            place.replace(place.find('X'), 1, "a" + e.json);
            WriteFile(Path("refused.json"), place);
            const RunResult refused =
                Run({"--password-stdin", "build", Path("refused.json"), Path("r.tvl")}, "pw\n");
            EXPECT_EQ(refused.exitCode, 8) << e.name << " in " << place << ": " << refused.err;
            EXPECT_NE(refused.err.find(e.name.substr(0, 6)), std::string::npos)
                << e.name << " in " << place << ": " << refused.err;
            EXPECT_FALSE(Exists(Path("r.tvl"))) << e.name << " in " << place;
        }
    }
    const RunResult refusedPassword =
        Run({"--password-stdin", "build", Path("edges.json"), Path("r.tvl")}, "\xC4\x80\n");
    EXPECT_EQ(refusedPassword.exitCode, 8) << refusedPassword.err;
    EXPECT_FALSE(Exists(Path("r.tvl")));
}

struct FailureCase {
    const char* name;
    const char* json;              // written to in.json; nullptr: none
    std::string keyFile;           // bytes written to in.tvl; empty: a valid key file under "pw"
    std::vector<std::string> args; // "IN_JSON", "IN_TVL", "OUT" are replaced by paths
    const char* input;             // standard input
    int exitCode;
    const char* message; // part of the message on standard error
};

const char* const kValidJson = R"({"keys": [{"description": "x"}]})";

// An encrypted key file under "pw", sealed at the smallest cost so that the cases stay quick.
std::string SmallEnvelope() {
    ts::TSecretList document;
    document.SetMasterPassword("pw");
    document.SetProtected(true);
    document.SetEnvelopeParameters(ts::kMinEnvelopeParameters);
    return document.SaveToBytes();
}

// A classic key file without a master password.
std::string NoPasswordFile() {
    ts::TSecretList document;
    return document.SaveToBytes();
}

std::vector<FailureCase> FailureCases() {
    const std::vector<std::string> build = {"--password-stdin", "build", "IN_JSON", "OUT"};
    const std::vector<std::string> dump = {"--password-stdin", "dump", "IN_TVL"};
    const std::vector<std::string> exportText = {"--password-stdin", "export", "IN_TVL", "OUT"};
    std::string manyCategories = R"({"categories": [)";
    for (int i = 0; i < 256; ++i) {
        manyCategories += (i ? ",\"c" : "\"c") + std::to_string(i) + "\"";
    }
    static const std::string many = manyCategories + "]}";
    const std::vector<std::string> protect = {"--password-stdin", "protect", "IN_TVL"};
    const std::vector<std::string> unprotect = {"--password-stdin", "unprotect", "IN_TVL"};
    const std::string envelope = SmallEnvelope();
    std::string altered = envelope;
    altered[envelope.size() / 2] = static_cast<char>(altered[envelope.size() / 2] ^ 0x10);
    const char* const wrongOrAltered = "wrong password, or the file was altered";
    return {
        {"WrongPasswordEnvelope", nullptr, envelope, dump, "PW\n", 5, wrongOrAltered},
        {"AlteredEnvelope", nullptr, altered, dump, "pw\n", 5, wrongOrAltered},
        {"EnvelopeCutShort", nullptr, envelope.substr(0, envelope.size() - 1), dump, "pw\n", 4,
         "cut short"},
        {"EnvelopeHeaderCutShortOnInfo",
         nullptr,
         envelope.substr(0, 40),
         {"info", "IN_TVL"},
         "",
         4,
         "cut short"},
        {"ProtectWrongPassword", nullptr, {}, protect, "PW\n", 5, "wrong master password"},
        {"ProtectWithoutPassword", nullptr, NoPasswordFile(), protect, "\n", 10,
         "has no master password"},
        {"UnprotectWrongPassword", nullptr, envelope, unprotect, "PW\n", 5, wrongOrAltered},
        {"UnprotectAltered", nullptr, altered, unprotect, "pw\n", 5, wrongOrAltered},
        {"WrongPasswordDump", nullptr, {}, dump, "PW\n", 5, "wrong master password"},
        {"WrongPasswordExport", nullptr, {}, exportText, "pw2\n", 5, "wrong master password"},
        {"NotAKeyFile", {}, "SED\x02\x0a"s, dump, "pw\n", 4, "not a key file"},
        {"NewerVersion", {}, "SEC\x02\x0b\0\0"s, dump, "pw\n", 4, "2.11"},
        {"RejectedOnInfo", {}, "Hello"s, {"info", "IN_TVL"}, "", 4, "not a key file"},
        {"MissingKeyFile", nullptr, {}, {"info", "MISSING"}, "", 3, "missing"},
        {"MissingKeyFileExport", nullptr, {}, {"export", "MISSING", "OUT"}, "", 3, "missing"},
        {"MissingJson", nullptr, {}, {"build", "MISSING", "OUT"}, "pw\n", 3, "missing"},
        {"MalformedJson", R"({"keys": [{"description": "x",]})", {}, build, "pw\n", 6, "line 1"},
        {"NotUtf8", "{\"keys\": [{\"description\": \"\xFC\"}]}", {}, build, "pw\n", 6, "UTF-8"},
        {"TopLevelArray", "[]", {}, build, "pw\n", 7, "object"},
        {"WrongType",
         R"({"keys": [{"description": 5}]})",
         {},
         build,
         "pw\n",
         7,
         "keys[0].description"},
        {"UnknownMember",
         R"({"keys": [{"passwort": "x"}]})",
         {},
         build,
         "pw\n",
         7,
         "keys[0].passwort"},
        {"CategoryBeyondList",
         R"({"categories": ["A"], "keys": [{"category": 2}]})",
         {},
         build,
         "pw\n",
         7,
         "keys[0].category"},
        {"CategoryNotWhole",
         R"({"categories": ["A"], "keys": [{"category": 0.5}]})",
         {},
         build,
         "pw\n",
         7,
         "keys[0].category"},
        {"DescriptionTooLong",
         R"({"keys": [{"description": "12345678901234567890123456789012345678901"}]})",
         {},
         build,
         "pw\n",
         7,
         "at most 40"},
        {"TanLongerThanList",
         R"({"tanLists": [{"name": "L", "tanLength": 4, "tans": [{"tan": "12345"}]}]})",
         {},
         build,
         "pw\n",
         7,
         "tans[0].tan"},
        {"BenInListWithoutBen",
         R"({"tanLists": [{"name": "L", "tanLength": 4, "tans": [{"ben": "1"}]}]})",
         {},
         build,
         "pw\n",
         7,
         "no BENs"},
        {"MissingTanLength", R"({"tanLists": [{"name": "L"}]})", {}, build, "pw\n", 7, "tanLength"},
        {"TooManyCategories", many.c_str(), {}, build, "pw\n", 7, "at most 255"},
        {"NoSuchDay",
         R"({"keys": [{"created": "2023-02-29"}]})",
         {},
         build,
         "pw\n",
         7,
         "2023-02-29"},
        {"DateBadForm",
         R"({"keys": [{"expires": "15.06.2024"}]})",
         {},
         build,
         "pw\n",
         7,
         "YYYY-MM-DD"},
        {"DateMeaningNone",
         R"({"keys": [{"created": "1899-12-30"}]})",
         {},
         build,
         "pw\n",
         7,
         "no date"},
        {"DateTooLate",
         R"({"tanLists": [{"name": "L", "tanLength": 1, "tans": [{"date": "5448-02-25"}]}]})",
         {},
         build,
         "pw\n",
         7,
         "5448-02-24"},
        {"AmountThreeDecimals",
         R"({"tanLists": [{"name": "L", "tanLength": 1, "tans": [{"amount": 0.125}]}]})",
         {},
         build,
         "pw\n",
         7,
         "hundredths"},
        {"AmountTooLarge",
         R"({"tanLists": [{"name": "L", "tanLength": 1, "tans": [{"amount": 21474836.48}]}]})",
         {},
         build,
         "pw\n",
         7,
         "amount"},
        {"NotWindows1252", R"({"keys": [{"login": "Łukasz"}]})", {}, build, "pw\n", 8, "U+0141"},
        {"EmojiNotWindows1252", R"({"categories": ["ok", "😀"]})", {}, build, "pw\n", 8, "U+1F600"},
        {"PasswordNotWindows1252", kValidJson, {}, build, "Łódź\n", 8, "master password"},
        {"PasswordTooLong",
         kValidJson,
         {},
         build,
         "12345678901234567890123456789012345678901\n",
         10,
         "40"},
        {"EmptyStandardInput", kValidJson, {}, build, "", 10, "no master password"},
        {"NoTerminal", kValidJson, {}, {"build", "IN_JSON", "OUT"}, "pw\n", 10, "--password-stdin"},
        {"UnknownCommand", nullptr, {}, {"open", "IN_TVL"}, "", 2, "unknown command"},
        {"PasswordOption",
         nullptr,
         {},
         {"--password=pw", "dump", "IN_TVL"},
         "",
         2,
         "unknown option"},
        {"MissingOperand", nullptr, {}, {"export", "IN_TVL"}, "", 2, "export takes"},
        {"ExportOverItsInput",
         nullptr,
         {},
         {"--password-stdin", "export", "IN_TVL", "IN_TVL"},
         "pw\n",
         2,
         "must not be"},
        {"OutFolderMissing",
         kValidJson,
         {},
         {"--password-stdin", "build", "IN_JSON", "NOFOLDER"},
         "pw\n",
         9,
         "cannot"},
        // The key store's messages begin small after "tvlcli: " too, as tvlcli's own.
        {"MissingKeyFileMessage", nullptr, {}, {"info", "MISSING"}, "", 3, "tvlcli: cannot open"},
        {"ProtectMissingMessage",
         nullptr,
         {},
         {"--password-stdin", "protect", "MISSING"},
         "pw\n",
         3,
         "tvlcli: cannot open"},
        {"ExportAsOutFolderMissingMessage",
         nullptr,
         {},
         {"--password-stdin", "export-as", "keepass-xml", "IN_TVL", "NOFOLDER"},
         "pw\n",
         9,
         "tvlcli: cannot create"},
    };
}

class TvlCliFailureTest : public TvlCliTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TvlCliFailureTest, FailsWithItsCodeAndWritesNothing) {
    const FailureCase& c = GetParam();
    WriteFile(Path("doc.json"), kValidJson);
    ASSERT_EQ(Run({"--password-stdin", "build", Path("doc.json"), Path("in.tvl")}, "pw\n").exitCode,
              0);
    if (!c.keyFile.empty()) {
        WriteFile(Path("in.tvl"), c.keyFile);
    }
    if (c.json != nullptr) {
        WriteFile(Path("in.json"), c.json);
    }
    const std::string keyFileBefore = ReadFile(Path("in.tvl"));
    WriteFile(Path("old.out"), "previous content");
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        if (a == "IN_JSON") {
            args.push_back(Path("in.json"));
        } else if (a == "IN_TVL") {
            args.push_back(Path("in.tvl"));
        } else if (a == "OUT") {
            args.push_back(Path("old.out"));
        } else if (a == "MISSING") {
            args.push_back(Path("missing"));
        } else if (a == "NOFOLDER") {
            args.push_back(Path("no/such/folder/out.tvl"));
        } else {
            args.push_back(a);
        }
    }
    const RunResult result = Run(args, c.input);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_EQ(ReadFile(Path("old.out")), "previous content");
    EXPECT_EQ(ReadFile(Path("in.tvl")), keyFileBefore);
    // No temporary file is left behind either.
    for (const char* name : {".old.out", ".in.tvl"}) {
        const std::string listing = "ls -a '" + dir_ + "' | grep -q '^" + name + "'";
        EXPECT_NE(std::system(listing.c_str()), 0) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TvlCliFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TvlCliTest, HeaderKeyOfTheInstallationIsUsed) {
    WriteFile(Path("doc.json"), kValidJson);
    ASSERT_EQ(Run({"--password-stdin", "build", Path("doc.json"), Path("k.tvl")}, "pw\n", "Abcdefg")
                  .exitCode,
              0);
    EXPECT_EQ(Run({"--password-stdin", "dump", Path("k.tvl")}, "pw\n", "Abcdefg").exitCode, 0);
    EXPECT_EQ(Run({"--password-stdin", "dump", Path("k.tvl")}, "pw\n").exitCode, 5);
    const RunResult shortKey = Run({"info", Path("k.tvl")}, "", "Abc");
    EXPECT_EQ(shortKey.exitCode, 2);
    EXPECT_NE(shortKey.err.find("7 characters"), std::string::npos) << shortKey.err;
}

// The program and tvlcli take the same header key from the same environment, settings file
// and default, and refuse the same values: installations must agree on it. The program's
// lookup runs in this process; tvlcli runs as a copy beside the same settings file.
struct HeaderKeyCase {
    const char* name;
    std::string environment; // empty: not set
    std::string inSettings;  // UTF-8; empty: no such entry
    std::string key;         // Windows-1252; empty: refused
    const char* source;      // for a refusal: "environment" or "settings"
    int exitCode;            // tvlcli's
};

std::vector<HeaderKeyCase> HeaderKeyCases() {
    return {
        {"Default", "", "", "Tolvar7", "", 0},
        {"Environment", "Abcdefg", "", "Abcdefg", "", 0},
        {"SettingsFile", "", "Zyxwvut", "Zyxwvut", "", 0},
        {"EnvironmentFirst", "Abcdefg", "Zyxwvut", "Abcdefg", "", 0},
        {"Windows1252InSettings", "", "Schlüß€", "Schl\xfc\xdf\x80", "", 0},
        {"Windows1252InEnvironment", "Schlüß€", "", "Schl\xfc\xdf\x80", "", 0},
        {"TooShortInEnvironment", "kurz", "Zyxwvut", "", "environment", 2},
        {"TooLongInSettings", "", "viel zu lang", "", "settings", 2},
        {"NotWindows1252InSettings", "", "Schlüs✓", "", "settings", 8},
        {"NotWindows1252InEnvironment", "Schlüs✓", "", "", "environment", 8},
        {"NotUtf8InEnvironment",
         "Abc\xff\xfe"
         "efg",
         "", "", "environment", 8},
    };
}

class HeaderKeyAgreementTest : public TvlCliTest,
                               public ::testing::WithParamInterface<HeaderKeyCase> {};

TEST_P(HeaderKeyAgreementTest, ProgramAndTvlcliAgree) {
    const HeaderKeyCase& c = GetParam();
    const std::string folder = Path("bin");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string tvlcli = folder + "/tvlcli";
    std::filesystem::copy_file(TVLCLI_PATH, tvlcli);
    const std::string settingsFile = folder + "/tolvarsecrets.ini";
    if (!c.inSettings.empty()) {
        WriteFile(settingsFile, "[Security]\nHeaderKey=" + c.inSettings + "\n");
    }
    const std::string source = std::string(c.source) == "environment" ? "TOLVAR_HEADER_KEY"
                               : std::string(c.source) == "settings"  ? settingsFile
                                                                      : "";

    // The program.
    SetProgramFilePath(QString::fromStdString(folder + "/tolvarsecrets"));
    ASSERT_EQ(ProgramSettingsFileName().toStdString(), settingsFile);
    if (c.environment.empty()) {
        unsetenv("TOLVAR_HEADER_KEY");
    } else {
        setenv("TOLVAR_HEADER_KEY", c.environment.c_str(), 1);
    }
    ts::SetHeaderKey("Vorher1");
    QString from;
    EXPECT_EQ(ApplyHeaderKey(&from), !c.key.empty());
    EXPECT_EQ(ts::HeaderKey(), c.key.empty() ? "Vorher1" : c.key);
    EXPECT_EQ(from.toStdString(), source);
    unsetenv("TOLVAR_HEADER_KEY");
    ts::SetHeaderKey(ts::kDefaultHeaderKey);
    SetProgramFilePath({});

    // tvlcli, beside the same settings file.
    WriteFile(Path("doc.json"), kValidJson);
    const RunResult result = Run({"--password-stdin", "build", Path("doc.json"), Path("k.tvl")},
                                 "pw\n", c.environment, tvlcli);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    if (c.key.empty()) {
        EXPECT_NE(result.err.find(source), std::string::npos) << result.err;
        EXPECT_FALSE(Exists(Path("k.tvl")));
        return;
    }
    // The master password is scrambled with the header key: only the expected key reads it.
    ts::SetHeaderKey(c.key);
    ts::TSecretList document;
    document.LoadFromFile(Path("k.tvl"));
    EXPECT_EQ(document.MasterPassword(), "pw");
    ts::SetHeaderKey(ts::kDefaultHeaderKey);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderKeyAgreementTest, ::testing::ValuesIn(HeaderKeyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// tvlcli runs where no graphical libraries are installed (servers, containers).
TEST(TvlCliLinkage, NeedsNoWidgetOrGuiLibrary) {
    FILE* ldd = popen(("ldd '"s + TVLCLI_PATH + "'").c_str(), "r");
    ASSERT_NE(ldd, nullptr);
    std::string libraries;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, ldd)) {
        libraries.append(buffer, n);
    }
    ASSERT_EQ(pclose(ldd), 0) << libraries;
    EXPECT_NE(libraries.find("libQt6Core"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt6Widgets"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt6Gui"), std::string::npos) << libraries;
}

TEST_F(TvlCliTest, HelpListsTheExitCodes) {
    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"Exit codes", "  5   wrong master password", "--password-stdin"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
}

// ---- The terminal: a pseudo-terminal stands in for the user's. ----

class Terminal {
public:
    explicit Terminal(const std::vector<std::string>& args) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            unsetenv("TOLVAR_HEADER_KEY");
            auto argv = Argv(args);
            ExecOrReport(TVLCLI_PATH, argv.data());
        }
    }
    ~Terminal() {
        if (master_ >= 0) {
            close(master_);
        }
    }

    // Reads what the program shows until Text appears (or 10 s pass).
    bool WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (shown_.find(text, consumed_) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome()) {
                return false;
            }
        }
        consumed_ = shown_.find(text, consumed_) + text.size();
        return true;
    }

    void Type(const std::string& text) {
        ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    int Finish() {
        while (ReadSome()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& Shown() const { return shown_; }

private:
    bool ReadSome() {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            return true;
        }
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        shown_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    std::string shown_;
    std::size_t consumed_ = 0;
};

TEST_F(TvlCliTest, TerminalAsksTwiceWithoutEcho) {
    WriteFile(Path("doc.json"), kValidJson);
    Terminal terminal({"build", Path("doc.json"), Path("k.tvl")});
    ASSERT_TRUE(terminal.WaitFor("New master password: ")) << terminal.Shown();
    terminal.Type("Sesam-öffne-dich\n");
    ASSERT_TRUE(terminal.WaitFor("Repeat the master password: ")) << terminal.Shown();
    terminal.Type("Sesam-öffne-dich\n");
    EXPECT_EQ(terminal.Finish(), 0) << terminal.Shown();
    EXPECT_EQ(terminal.Shown().find("Sesam"), std::string::npos) << terminal.Shown();
    EXPECT_EQ(Run({"--password-stdin", "dump", Path("k.tvl")}, "Sesam-öffne-dich\n").exitCode, 0);
}

TEST_F(TvlCliTest, TerminalEntriesThatDifferWriteNothing) {
    WriteFile(Path("doc.json"), kValidJson);
    Terminal terminal({"build", Path("doc.json"), Path("k.tvl")});
    ASSERT_TRUE(terminal.WaitFor("New master password: ")) << terminal.Shown();
    terminal.Type("one\n");
    ASSERT_TRUE(terminal.WaitFor("Repeat the master password: ")) << terminal.Shown();
    terminal.Type("two\n");
    EXPECT_EQ(terminal.Finish(), 10);
    EXPECT_NE(terminal.Shown().find("differ"), std::string::npos) << terminal.Shown();
    EXPECT_FALSE(Exists(Path("k.tvl")));
}

TEST_F(TvlCliTest, TerminalPasswordOpensDump) {
    WriteFile(Path("doc.json"), kValidJson);
    ASSERT_EQ(
        Run({"--password-stdin", "build", Path("doc.json"), Path("k.tvl")}, "Geheim\n").exitCode,
        0);
    Terminal terminal({"dump", Path("k.tvl")});
    ASSERT_TRUE(terminal.WaitFor("Master password: ")) << terminal.Shown();
    terminal.Type("Geheim\n");
    EXPECT_EQ(terminal.Finish(), 0);
    EXPECT_EQ(terminal.Shown().find("Geheim"), std::string::npos);
    EXPECT_NE(terminal.Shown().find("\"description\": \"x\""), std::string::npos);
}

} // namespace
