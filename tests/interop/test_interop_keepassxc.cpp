// Against the real peer: databases built and exported by KeePassXC's command-line tool come in
// whole, and what we export KeePassXC imports and gives back equal.
#include "ts_interop.h"
#include "ts_interop_fit.h"

#include "ts_class.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace interop;

namespace {

const QString kPassword = QStringLiteral("peer-secret");

class KeePassXc : public ::testing::Test {
protected:
    void SetUp() override {
        cli_ = QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli"));
        if (cli_.isEmpty())
            GTEST_SKIP() << "keepassxc-cli is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(dir_.isValid());
    }

    QString Path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    // Runs keepassxc-cli with Input on standard input; its standard output.
    QByteArray Run(const QStringList& arguments, const QString& input) {
        QProcess process;
        // Its settings and cache go with the test's folder, not into the home of the user.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString home = Path("home");
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        process.setProcessEnvironment(environment);
        process.start(cli_, arguments);
        EXPECT_TRUE(process.waitForStarted());
        process.write(input.toUtf8());
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << arguments.join(u' ').toStdString() << ": "
                                         << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }

    QString Line(const QString& text) const { return text + u'\n'; }
    QString Unlock() const { return Line(kPassword); }

    void Add(const QString& db, const QString& path, const QString& user, const QString& password,
             const QString& notes = {}) {
        QStringList arguments = {QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-u"),
                                 user, QStringLiteral("-p")};
        if (!notes.isEmpty())
            arguments << QStringLiteral("--notes") << notes;
        Run(arguments << db << path, Unlock() + Line(password));
    }

    QByteArray Export(const QString& db, const char* format) {
        return Run({QStringLiteral("export"), QStringLiteral("-q"), QStringLiteral("-f"),
                    QLatin1String(format), db},
                   Unlock());
    }

    void Import(const QString& xml, const QString& db) {
        Run({QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("-p"), xml, db},
            Line(kPassword) + Line(kPassword));
    }

    QString cli_;
    QTemporaryDir dir_;
};

const QString kNotes = QString::fromUtf8("Erste Zeile\nZweite mit Umlauten äöü ß und €");
const QString kLongPassword =
    QString::fromUtf8("0123456789abcdefghijABCDEFGHIJ0123456789abcdefghij€€€€€€€€€€");

// The 2.7 command line sets neither custom attributes nor expiry dates: those come from an XML
// import merged into the database the tool built.
const char kExtraXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<KeePassFile><Meta><Generator>test</Generator></Meta><Root><Group>
<UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID><Name>Root</Name>
<Group><UUID>AAAAAAAAAAAAAAAAAAAAAg==</UUID><Name>Mail</Name>
<Entry><UUID>AAAAAAAAAAAAAAAAAAAAAw==</UUID>
<Times><CreationTime>2024-06-15T10:00:00Z</CreationTime><ExpiryTime>2030-01-31T10:00:00Z</ExpiryTime><Expires>True</Expires></Times>
<String><Key>Title</Key><Value>Webmail</Value></String>
<String><Key>UserName</Key><Value>anna</Value></String>
<String><Key>Password</Key><Value>mailpw</Value></String>
<String><Key>PIN</Key><Value>2468</Value></String>
</Entry></Group></Group></Root></KeePassFile>
)";

TEST_F(KeePassXc, DatabaseBuiltByTheToolComesInWhole) {
    const QString db = Path("peer.kdbx");
    Run({QStringLiteral("db-create"), QStringLiteral("-q"), QStringLiteral("-p"), db},
        Line(kPassword) + Line(kPassword));
    Run({QStringLiteral("mkdir"), QStringLiteral("-q"), db, QStringLiteral("Bank")}, Unlock());
    Run({QStringLiteral("mkdir"), QStringLiteral("-q"), db, QStringLiteral("Bank/Online")},
        Unlock());
    Add(db, QStringLiteral("Bank/Online/Girokonto"), QStringLiteral("müller"), kLongPassword,
        kNotes);
    Add(db, QStringLiteral("Bank/Sparbuch"), QStringLiteral("m"), QStringLiteral("spar"));
    Add(db, QStringLiteral("Forum"), QStringLiteral("nick"), QStringLiteral("f"));
    Add(db, QStringLiteral("Gone"), QStringLiteral("old"), QStringLiteral("x"));
    Run({QStringLiteral("rm"), QStringLiteral("-q"), db, QStringLiteral("Gone")}, Unlock());
    // A folder deleted goes into the recycle bin whole, its own folder with it.
    Run({QStringLiteral("mkdir"), QStringLiteral("-q"), db, QStringLiteral("Alt")}, Unlock());
    Run({QStringLiteral("mkdir"), QStringLiteral("-q"), db, QStringLiteral("Alt/Älter")}, Unlock());
    Add(db, QStringLiteral("Alt/Old"), QStringLiteral("o"), QStringLiteral("x"));
    Add(db, QStringLiteral("Alt/Älter/Older"), QStringLiteral("o"), QStringLiteral("x"));
    Run({QStringLiteral("rmdir"), QStringLiteral("-q"), db, QStringLiteral("Alt")}, Unlock());
    QFile extra(Path("extra.xml"));
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.write(kExtraXml);
    extra.close();
    Import(Path("extra.xml"), Path("extra.kdbx"));
    Run({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("-s"), db,
         Path("extra.kdbx")},
        Unlock());

    for (const char* format : {"xml", "csv"}) {
        SCOPED_TRACE(format);
        const QByteArray exported = Export(db, format);
        const auto detected = DetectFormat(exported);
        ASSERT_TRUE(detected.has_value());
        const TForeignFile file = ReadForeign(*detected, exported);
        ASSERT_EQ(file.Entries.size(), 4u);
        std::map<QString, QString> leftOut;
        for (const TLeftOut& item : file.LeftOut)
            leftOut[item.Title] = item.Group;
        EXPECT_EQ(leftOut, (std::map<QString, QString>{{"Gone", "Recycle Bin"},
                                                       {"Old", "Recycle Bin/Alt"},
                                                       {"Older", "Recycle Bin/Alt/Älter"}}));
        std::map<QString, TForeignEntry> byTitle;
        for (const TForeignEntry& entry : file.Entries)
            byTitle[entry.Title] = entry;
        const TForeignEntry& giro = byTitle[QStringLiteral("Girokonto")];
        EXPECT_EQ(giro.Group, "Bank/Online");
        EXPECT_EQ(giro.UserName, QString::fromUtf8("müller"));
        EXPECT_EQ(giro.Password, kLongPassword);
        EXPECT_EQ(giro.Notes, kNotes);
        EXPECT_EQ(byTitle[QStringLiteral("Sparbuch")].Group, "Bank");
        EXPECT_EQ(byTitle[QStringLiteral("Forum")].Group, "");
        const TForeignEntry& mail = byTitle[QStringLiteral("Webmail")];
        EXPECT_EQ(mail.Group, "Mail");
        EXPECT_EQ(mail.Created, QDate(2024, 6, 15));
        if (*detected == TFormat::KeePassXml) {
            EXPECT_EQ(mail.Extra, QStringList{"PIN: 2468"});
            EXPECT_EQ(mail.Expires, QDate(2030, 1, 31));
        }

        // The 60-character password is the one entry that does not fit.
        ts::TSecretList target;
        const TFitReport report = CheckFit(file, target);
        ASSERT_EQ(report.Misfits.size(), 1u);
        EXPECT_EQ(file.Entries[static_cast<std::size_t>(report.Misfits[0].Entry)].Title,
                  "Girokonto");
        ASSERT_EQ(report.Misfits[0].Misfits.size(), 1u);
        EXPECT_EQ(report.Misfits[0].Misfits[0].Field, "password");
        EXPECT_EQ(report.Misfits[0].Misfits[0].Reason, TMisfitReason::TooLong);
    }
}

TEST_F(KeePassXc, OurExportComesBackEqual) {
    ts::TSecretList document;
    document.AddCategory("Bank/Online");
    document.AddCategory("Mail");
    const struct {
        const char* description;
        int category;
        const char* remarks;
        double created;
        double expires;
    } keys[] = {
        {"Konto", 1, "two\r\nlines \xE4\xF6\xFC \x80", ts::EncodeDate(2024, 6, 15),
         ts::EncodeDate(2030, 1, 31)},
        {"Loose", 0, "", ts::EncodeDate(2001, 2, 3), 0},
        {"Post & <more>", 2, "\"quoted\", comma", ts::EncodeDate(1999, 12, 31), 0},
    };
    for (const auto& k : keys) {
        auto key = std::make_unique<ts::TSecret>(document);
        key->SetDescription(k.description);
        key->SetLogin("l\xFCgin");
        key->SetPassword("p\x80ss \"q\"");
        key->SetURL("https://example.com/?a=1&b=2");
        key->SetRemarks(k.remarks);
        key->SetCreationDate(k.created);
        key->SetExpirationDate(k.expires);
        key->SetCategory(k.category);
        document.AddSecret(std::move(key));
    }
    QFile xml(Path("ours.xml"));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    xml.write(WriteKeePassXml(document));
    xml.close();
    Import(Path("ours.xml"), Path("ours.kdbx"));
    const TForeignFile back = ReadKeePassXml(Export(Path("ours.kdbx"), "xml"));

    ts::TSecretList target;
    ASSERT_TRUE(CheckFit(back, target).Fits());
    ts::TSecretList again;
    BuildImport(back, target, {}, again);
    std::vector<TForeignEntry> expected = EntriesOf(document);
    std::vector<TForeignEntry> got = EntriesOf(again);
    auto byTitle = [](const TForeignEntry& a, const TForeignEntry& b) { return a.Title < b.Title; };
    std::sort(expected.begin(), expected.end(), byTitle);
    std::sort(got.begin(), got.end(), byTitle);
    EXPECT_EQ(got, expected);
}

} // namespace
