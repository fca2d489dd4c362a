// Importing other managers' exports and exporting for them, through the session with answered
// prompts, and the preview dialog on its own.
#include "main_fixture.h"

#include "ts_import.h"
#include "ts_interop.h"
#include "ts_interop_fit.h"

#include <QTableWidget>

#include <sys/stat.h>

using namespace fx;

namespace {

const QString Password = QStringLiteral("geheim1");

// Answers in the order the session asks; what was asked is noted.
class TAnswers : public TSessionPrompts {
public:
    QStringList Files;
    QStringList Passwords;
    QList<int> Buttons;
    std::optional<interop::TFormat> Format;
    // The preview: nullopt cancels, else the choice for every entry shown.
    std::optional<interop::TFitChoice> Preview;
    QStringList Asked;
    std::vector<int> PreviewedEntries;

    int ShowMessage(const QString& headline, const QString&, TMessageKind,
                    TMessageButtons) override {
        Asked.append(QStringLiteral("message ") + headline);
        return Buttons.isEmpty() ? int(mrOk) : Buttons.takeFirst();
    }
    bool CheckPassword(const QString&, const QString&, const QString&) override { return false; }
    bool TryPassword(const QString&, const QString&, const QString&,
                     const std::function<bool(const QString&)>&) override {
        return false;
    }
    bool NewPassword(const QString&, const QString&, QString& password, int) override {
        Asked.append(QStringLiteral("new password"));
        if (Passwords.isEmpty())
            return false;
        password = Passwords.takeFirst();
        return true;
    }
    bool ChangePassword(const QString&, const QString&, const QString&, QString&, int) override {
        return false;
    }
    bool ChooseFile(TFileChoice& choice) override {
        Asked.append(QStringLiteral("file ") + choice.Name);
        choice.FileName = Files.isEmpty() ? QString() : Files.takeFirst();
        return !choice.FileName.isEmpty();
    }
    bool ChooseImportFormat(interop::TFormat& format) override {
        Asked.append(QStringLiteral("format"));
        if (Format)
            format = *Format;
        return Format.has_value();
    }
    bool PreviewImport(const interop::TForeignFile&, const interop::TFitReport& report,
                       std::vector<interop::TFitChoice>& choices) override {
        Asked.append(QStringLiteral("preview"));
        for (const interop::TEntryFit& fit : report.Misfits) {
            PreviewedEntries.push_back(fit.Entry);
            if (Preview)
                choices[static_cast<std::size_t>(fit.Entry)] = *Preview;
        }
        return Preview.has_value();
    }
};

QString Key(const QString& key) {
    return key;
}

void WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Two that fit, one whose password is too long, one that clashes with the open file's "Mail".
const QByteArray ChromeExport = "name,url,username,password,note\n"
                                "Forum,https://forum.example/,nick,f1,\n"
                                "Bank,https://bank.example/,kunde,"
                                "0123456789012345678901234567890123456789XY,\n"
                                "mail,https://mail.example/,anna,m1,\n"
                                "Shop,https://shop.example/,kim,s1,\n";

} // namespace

class TestTsMainInterop : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void importMerges_data();
    void importMerges();
    void importWithoutOpenFileCreatesOne();
    void unknownContentAsksForTheFormat();
    void malformedFileIsReported();
    void exportWarnsAndWritesForOwnerOnly();
    void previewDialogTakesTheChoices();

private:
    std::unique_ptr<TEnvironment> FEnv;
    TAnswers FAnswers;
    std::unique_ptr<TKeyFileSession> FSession;

    void OpenKeys();
};

void TestTsMainInterop::init() {
    FEnv = std::make_unique<TEnvironment>();
    FAnswers = TAnswers();
    FSession = std::make_unique<TKeyFileSession>(FAnswers, Key);
}

void TestTsMainInterop::cleanup() {
    FSession.reset();
    FEnv.reset();
}

void TestTsMainInterop::OpenKeys() {
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"Mail", "ich", "1"}});
    QVERIFY(FSession->OpenFile(path, &Password));
    QVERIFY(!FSession->Document().Modified());
}

void TestTsMainInterop::importMerges_data() {
    QTest::addColumn<std::optional<interop::TFitChoice>>("choice");
    QTest::addColumn<QStringList>("descriptions");
    QTest::newRow("kept in the remarks")
        << std::optional(interop::TFitChoice::Remarks)
        << QStringList{"Mail", "Forum", "Bank", "mail (2)", "Shop"};
    QTest::newRow("skipped") << std::optional(interop::TFitChoice::Skip)
                             << QStringList{"Mail", "Forum", "Shop"};
    QTest::newRow("cancelled") << std::optional<interop::TFitChoice>() << QStringList{"Mail"};
}

void TestTsMainInterop::importMerges() {
    QFETCH(std::optional<interop::TFitChoice>, choice);
    QFETCH(QStringList, descriptions);
    OpenKeys();
    WriteText(FEnv->Path("chrome.csv"), ChromeExport);
    FAnswers.Files = {FEnv->Path("chrome.csv")};
    FAnswers.Preview = choice;
    FSession->ImportForeignFile();
    QCOMPARE(FAnswers.PreviewedEntries, (std::vector<int>{1, 2}));
    QCOMPARE(DescriptionsOf(FSession->Document()), descriptions);
    QCOMPARE(FSession->Document().Modified(), choice.has_value());
    if (choice == interop::TFitChoice::Remarks)
        QCOMPARE(QString::fromStdString(FSession->Document().Secrets(2).Remarks()),
                 QStringLiteral("Password: 0123456789012345678901234567890123456789XY"));
}

void TestTsMainInterop::importWithoutOpenFileCreatesOne() {
    WriteText(FEnv->Path("chrome.csv"), "name,url,username,password\nA,https://a/,u,p\n");
    FAnswers.Files = {FEnv->Path("chrome.csv")};
    FAnswers.Passwords = {Password};
    FSession->ImportForeignFile();
    QVERIFY(FSession->IsFileOpen());
    QCOMPARE(DescriptionsOf(FSession->Document()), QStringList{"A"});
    QVERIFY(FSession->Document().Modified());
    QCOMPARE(FAnswers.Asked,
             (QStringList{"file dImportForeign", "new password", "message MsgImportForeignDone1"}));
}

void TestTsMainInterop::unknownContentAsksForTheFormat() {
    OpenKeys();
    // A Chrome export without its header names nothing the detection knows.
    WriteText(FEnv->Path("odd.txt"), "just,some,thing\n");
    FAnswers.Files = {FEnv->Path("odd.txt"), FEnv->Path("odd.txt")};
    FSession->ImportForeignFile();
    QCOMPARE(FAnswers.Asked, (QStringList{"file dImportForeign", "format"}));
    FAnswers.Format = interop::TFormat::ChromeCsv;
    FAnswers.Asked.clear();
    FSession->ImportForeignFile();
    QCOMPARE(FAnswers.Asked,
             (QStringList{"file dImportForeign", "format", "message MsgImportForeignRejected1"}));
    QCOMPARE(DescriptionsOf(FSession->Document()), QStringList{"Mail"});
}

void TestTsMainInterop::malformedFileIsReported() {
    OpenKeys();
    WriteText(FEnv->Path("broken.xml"), "<KeePassFile><Root><Group><Name>x</Name>");
    FAnswers.Files = {FEnv->Path("broken.xml")};
    FSession->ImportForeignFile();
    QCOMPARE(FAnswers.Asked.last(), QStringLiteral("message MsgImportForeignRejected1"));
    QVERIFY(!FSession->Document().Modified());
}

void TestTsMainInterop::exportWarnsAndWritesForOwnerOnly() {
    OpenKeys();
    const QString out = FEnv->Path("out.csv");
    // Replacing a file others could read leaves it readable by its owner only.
    WriteText(out, "old");
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadOther | QFileDevice::ReadGroup));
    FAnswers.Buttons = {mrCancel};
    FSession->ExportForeignFile();
    QCOMPARE(FAnswers.Asked, QStringList{"message MsgExportPlain1"});
    QCOMPARE(FileBytes(out), QByteArray("old"));

    FAnswers.Buttons = {mrOk};
    FAnswers.Files = {out};
    FSession->ExportForeignFile();
    const interop::TForeignFile back = interop::ReadKeePassXcCsv(FileBytes(out));
    QCOMPARE(back.Entries.size(), std::size_t(1));
    QCOMPARE(back.Entries[0].Title, QStringLiteral("Mail"));
    struct stat st {};
    QCOMPARE(stat(Local(out).c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);

    FAnswers.Buttons = {mrOk};
    FAnswers.Files = {FEnv->Path("out.xml")};
    FSession->ExportForeignFile();
    QCOMPARE(interop::DetectFormat(FileBytes(FEnv->Path("out.xml"))),
             std::optional(interop::TFormat::KeePassXml));
}

void TestTsMainInterop::previewDialogTakesTheChoices() {
    interop::TForeignFile file;
    file.Entries.resize(3);
    file.Entries[0].Title = QStringLiteral("fits");
    file.Entries[1].Title = QString(41, u'a');
    file.Entries[2].Title = QStringLiteral("pw");
    file.Entries[2].Password = QString::fromUtf8("\xE2\x98\x95 secret");
    ts::TSecretList target;
    const interop::TFitReport report = interop::CheckFit(file, target);
    QCOMPARE(report.Misfits.size(), std::size_t(2));
    TwImportPreview preview(file, report);
    auto* table = preview.findChild<QTableWidget*>(QStringLiteral("stMisfits"));
    QVERIFY(table != nullptr);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), file.Entries[1].Title);
    // The refused character of a password is not shown.
    QVERIFY(!table->item(1, 2)->text().contains(QString::fromUtf8("\xE2\x98\x95")));
    QVERIFY(table->item(1, 2)->text().contains(u'?'));
    auto* second = preview.findChild<QComboBox*>(QStringLiteral("cbChoice1"));
    QVERIFY(second != nullptr);
    second->setCurrentIndex(1);
    QTimer::singleShot(0, &preview, &QDialog::accept);
    std::vector<interop::TFitChoice> choices;
    QVERIFY(preview.Execute(choices));
    QCOMPARE(choices, (std::vector<interop::TFitChoice>{interop::TFitChoice::Remarks,
                                                        interop::TFitChoice::Remarks,
                                                        interop::TFitChoice::Skip}));
}

QTEST_MAIN(TestTsMainInterop)
#include "test_ts_main_interop.moc"
