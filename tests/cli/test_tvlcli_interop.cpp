// tvlcli import and export-as: the fit report and its exit code, nothing written on refusal,
// the export readable by its owner only and read back by the reader of its format.
#include "ts_class.h"
#include "ts_interop.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QByteArray kPassword = "geheim12\n";

struct TRun {
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
};

class TvlCliInterop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    TRun Run(const QStringList& arguments, const QByteArray& input = kPassword) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("TOLVAR_HEADER_KEY"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(TVLCLI_PATH), QStringList{"--password-stdin"} + arguments);
        EXPECT_TRUE(process.waitForStarted());
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

    void Write(const char* name, const QByteArray& content) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir dir_;
};

// One that fits, one whose password (of 44 characters) does not, in a group.
const QByteArray kBitwarden = R"({"encrypted": false,
  "folders": [{"id": "f", "name": "Bank"}],
  "items": [
    {"type": 1, "name": "Fits", "login": {"username": "u", "password": "p"}},
    {"type": 1, "name": "Long", "folderId": "f",
     "login": {"username": "u", "password": "SECRETSECRETSECRETSECRETSECRETSECRETSECRET!!"}}
  ]})";

TEST_F(TvlCliInterop, WithoutFitNothingIsWrittenAndTheReportNamesTheEntry) {
    Write("vault.json", kBitwarden);
    const TRun run = Run({"import", "bitwarden-json", Path("vault.json"), Path("out.tvl")});
    EXPECT_EQ(run.Exit, 12) << run.Err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("out.tvl")));
    const QJsonObject report = QJsonDocument::fromJson(run.Out).object();
    EXPECT_EQ(report["entries"].toInt(), 2);
    EXPECT_EQ(report["imported"].toInt(), 0);
    const QJsonArray misfits = report["misfits"].toArray();
    ASSERT_EQ(misfits.size(), 1);
    const QJsonObject misfit = misfits[0].toObject();
    EXPECT_EQ(misfit["title"].toString(), "Long");
    EXPECT_EQ(misfit["group"].toString(), "Bank");
    EXPECT_EQ(misfit["action"].toString(), "refused");
    const QJsonObject reason = misfit["reasons"].toArray()[0].toObject();
    EXPECT_EQ(reason["field"].toString(), "password");
    EXPECT_EQ(reason["reason"].toString(), "too long");
    // Nothing of the password, not even its length, is in the report.
    EXPECT_FALSE(reason.contains("length"));
    EXPECT_FALSE(run.Out.contains("SECRET"));
}

TEST_F(TvlCliInterop, FitChoosesWhatComesIn) {
    Write("vault.json", kBitwarden);
    const struct {
        const char* fit;
        int keys;
        const char* action;
    } cases[] = {{"--fit=remarks", 2, "remarks"}, {"--fit=skip", 1, "skipped"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fit);
        QFile::remove(Path("out.tvl"));
        const TRun run =
            Run({c.fit, "import", "bitwarden-json", Path("vault.json"), Path("out.tvl")});
        ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
        const QJsonObject report = QJsonDocument::fromJson(run.Out).object();
        EXPECT_EQ(report["imported"].toInt(), c.keys);
        EXPECT_EQ(report["misfits"].toArray()[0].toObject()["action"].toString(), c.action);
        ts::TSecretList document;
        document.LoadFromFile(QFile::encodeName(Path("out.tvl")).toStdString(), "geheim12");
        ASSERT_EQ(document.Count(), c.keys);
        if (c.keys == 2) {
            EXPECT_EQ(document.Secrets(1).Password(), "SECRETSECRETSECRETSECRETSECRETSECRETSECR");
            EXPECT_EQ(document.Secrets(1).Remarks(),
                      "Password: SECRETSECRETSECRETSECRETSECRETSECRETSECRET!!");
            EXPECT_EQ(document.Categories(), std::vector<std::string>{"Bank"});
        }
    }
}

TEST_F(TvlCliInterop, RefusesWhatItCannotUse) {
    Write("broken.xml", "<KeePassFile><Root>");
    Write("vault.json", kBitwarden);
    const struct {
        QStringList arguments;
        int exit;
    } cases[] = {
        {{"import", "lastpass-csv", Path("vault.json"), Path("out.tvl")}, 2},
        {{"--fit=all", "import", "bitwarden-json", Path("vault.json"), Path("out.tvl")}, 2},
        {{"import", "keepass-xml", Path("broken.xml"), Path("out.tvl")}, 4},
        {{"import", "bitwarden-json", Path("missing.json"), Path("out.tvl")}, 3},
        {{"export-as", "bitwarden-json", Path("keys.tvl"), Path("out.xml")}, 2},
        {{"import", "bitwarden-json", Path("vault.json")}, 2},
    };
    for (const auto& c : cases) {
        const TRun run = Run(c.arguments);
        EXPECT_EQ(run.Exit, c.exit) << c.arguments.join(u' ').toStdString();
        EXPECT_FALSE(QFile::exists(Path("out.tvl")));
    }
}

TEST_F(TvlCliInterop, ExportIsForTheOwnerOnlyAndReadsBack) {
    ts::TSecretList document;
    document.SetMasterPassword("geheim12");
    document.AddCategory("Bank/Online");
    auto key = std::make_unique<ts::TSecret>(document);
    key->SetDescription("Konto");
    key->SetPassword("p\x80");
    key->SetCategory(1);
    document.AddSecret(std::move(key));
    document.SaveToFile(QFile::encodeName(Path("keys.tvl")).toStdString());
    for (const char* format : {"keepass-xml", "keepassxc-csv"}) {
        SCOPED_TRACE(format);
        const QString out = Path("export.out");
        // A file others could read is replaced by one they cannot.
        Write("export.out", "old");
        QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        const TRun run = Run({"export-as", format, Path("keys.tvl"), out});
        ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains("not encrypted"));
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(out).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        const auto detected = interop::DetectFormat(content);
        ASSERT_TRUE(detected.has_value());
        const interop::TForeignFile back = interop::ReadForeign(*detected, content);
        ASSERT_EQ(back.Entries.size(), 1u);
        EXPECT_EQ(back.Entries[0].Group, "Bank/Online");
        EXPECT_EQ(back.Entries[0].Password, QString::fromUtf8("p€"));
    }
    // A wrong password writes nothing.
    QFile::remove(Path("export.out"));
    EXPECT_EQ(
        Run({"export-as", "keepass-xml", Path("keys.tvl"), Path("export.out")}, "wrong\n").Exit, 5);
    EXPECT_FALSE(QFile::exists(Path("export.out")));
}

} // namespace
