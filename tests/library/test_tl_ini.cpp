#include "tl_ini.h"
#include "tl_lang.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

class TestTlIni : public QObject {
    Q_OBJECT
private slots:
    void init();
    void quoteRulesRoundTrip_data();
    void quoteRulesRoundTrip();
    void plainFileDropsOnePairOfQuotes_data();
    void plainFileDropsOnePairOfQuotes();
    void numbersAndBooleans();
    void keepsTheRestOfTheFile();
    void twoObjectsOnOneFileSeeEachOther();
    void perUserFileInConfigFolder();
    void programFileBesideProgramOrPerUser();
    void unwritableFileRaises();
    void writeReplacesWholeFileOrNothing();
    void windowsCodePageFileKeepsUmlauts();

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QString Path(const QString& name) const { return FDir->filePath(name); }
    static QString Content(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static void Put(const QString& path, const QByteArray& data) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

void TestTlIni::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    qputenv("XDG_CONFIG_HOME", FDir->filePath(QStringLiteral("config")).toUtf8());
    SetProgramFilePath(FDir->filePath(QStringLiteral("bin/tolvarsecrets")));
    TranslatorList.SwitchLanguage(LanguageGerman);
}

void TestTlIni::quoteRulesRoundTrip_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("quoted a") << QStringLiteral("\"a\"") << QStringLiteral("\"\"a\"\"");
    QTest::newRow("two quotes") << QStringLiteral("\"\"") << QStringLiteral("\"\"");
    QTest::newRow("quoted path") << QStringLiteral("\"/home/a b/x.tvl\"")
                                 << QStringLiteral("\"\"/home/a b/x.tvl\"\"");
    QTest::newRow("quote inside") << QStringLiteral("a\"b") << QStringLiteral("a\"b");
    QTest::newRow("leading quote only") << QStringLiteral("\"ab") << QStringLiteral("\"ab");
    QTest::newRow("plain") << QStringLiteral("Deutsch") << QStringLiteral("Deutsch");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("umlaut and euro") << QStringLiteral("Grüße €") << QStringLiteral("Grüße €");
}

void TestTlIni::quoteRulesRoundTrip() {
    QFETCH(QString, value);
    QFETCH(QString, stored);
    TtvIniFile ini(Path(QStringLiteral("q.ini")));
    ini.WriteString(QStringLiteral("Options"), QStringLiteral("Value"), value);
    QCOMPARE(Content(ini.FileName()), QStringLiteral("[Options]\nValue=") + stored + u'\n');
    QCOMPARE(ini.ReadString(QStringLiteral("Options"), QStringLiteral("Value"), "x"), value);
}

void TestTlIni::plainFileDropsOnePairOfQuotes_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("quoteRules");
    QTest::newRow("quoted") << QByteArray("\"abc\"") << QStringLiteral("abc")
                            << QStringLiteral("abc");
    QTest::newRow("blanks around")
        << QByteArray("  abc  ") << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("double pair") << QByteArray("\"\"a\"\"") << QStringLiteral("\"a\"")
                                 << QStringLiteral("\"a\"");
    QTest::newRow("triple pair") << QByteArray("\"\"\"ab\"\"\"") << QStringLiteral("\"\"ab\"\"")
                                 << QStringLiteral("\"ab\"");
}

void TestTlIni::plainFileDropsOnePairOfQuotes() {
    QFETCH(QByteArray, line);
    QFETCH(QString, plain);
    QFETCH(QString, quoteRules);
    const QString path = Path(QStringLiteral("p.ini"));
    Put(path, "; comment\n[options]\n  value = " + line + "\r\n");
    QCOMPARE(TIniFile(path).ReadString(QStringLiteral("Options"), QStringLiteral("Value"), "x"),
             plain);
    QCOMPARE(TtvIniFile(path).ReadString(QStringLiteral("OPTIONS"), QStringLiteral("VALUE"), "x"),
             quoteRules);
}

void TestTlIni::numbersAndBooleans() {
    const QString path = Path(QStringLiteral("n.ini"));
    Put(path, "[S]\nBad=12a\nNeg=-3\nYes=7\n");
    TIniFile ini(path);
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("On"), true);
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("Off"), false);
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("Int"), 42);
    QCOMPARE(Content(path), QStringLiteral("[S]\nBad=12a\nNeg=-3\nYes=7\nOn=1\nOff=0\nInt=42\n"));
    QCOMPARE(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("Bad"), 5), 5);
    QCOMPARE(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("Neg"), 5), -3);
    QCOMPARE(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("Missing"), 5), 5);
    QCOMPARE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("Yes"), false), true);
    QCOMPARE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("Off"), true), false);
    QCOMPARE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("Bad"), true), true);
    QCOMPARE(ini.ReadBool(QStringLiteral("Nope"), QStringLiteral("On"), false), false);
}

void TestTlIni::keepsTheRestOfTheFile() {
    const QString path = Path(QStringLiteral("k.ini"));
    Put(path, "; kept\n[Options]\nLanguage=Deutsch\n\n[History]\nFile0=/a.tvl\n");
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("options"), QStringLiteral("language"),
                    QStringLiteral("English"));
    ini.WriteString(QStringLiteral("Options"), QStringLiteral("Theme"), QStringLiteral("Stripes"));
    ini.WriteString(QStringLiteral("Security"), QStringLiteral("Backup"), QStringLiteral("1"));
    QCOMPARE(Content(path), QStringLiteral("; kept\n[Options]\nlanguage=English\nTheme=Stripes\n\n"
                                           "[History]\nFile0=/a.tvl\n\n[Security]\nBackup=1\n"));
    QCOMPARE(ini.ReadSections(), QStringList({QStringLiteral("Options"), QStringLiteral("History"),
                                              QStringLiteral("Security")}));
    QCOMPARE(ini.ReadSection(QStringLiteral("Options")),
             QStringList({QStringLiteral("language"), QStringLiteral("Theme")}));
    ini.DeleteKey(QStringLiteral("Options"), QStringLiteral("Theme"));
    ini.EraseSection(QStringLiteral("History"));
    QVERIFY(!ini.ValueExists(QStringLiteral("Options"), QStringLiteral("Theme")));
    QVERIFY(!ini.SectionExists(QStringLiteral("History")));
    QCOMPARE(Content(path), QStringLiteral("; kept\n[Options]\nlanguage=English\n\n"
                                           "[Security]\nBackup=1\n"));
}

void TestTlIni::twoObjectsOnOneFileSeeEachOther() {
    // When there is no place beside the program, user and program settings are one file.
    const QString path = Path(QStringLiteral("shared.ini"));
    TtvIniFile user(path);
    TIniFile program(path);
    user.WriteString(QStringLiteral("Options"), QStringLiteral("Language"),
                     QStringLiteral("English"));
    program.WriteInteger(QStringLiteral("Security"), QStringLiteral("Timeout"), 5);
    QCOMPARE(user.ReadInteger(QStringLiteral("Security"), QStringLiteral("Timeout"), 0), 5);
    QCOMPARE(program.ReadString(QStringLiteral("Options"), QStringLiteral("Language"), {}),
             QStringLiteral("English"));
}

void TestTlIni::perUserFileInConfigFolder() {
    const QString folder = FDir->filePath(QStringLiteral("config/tolvar"));
    QVERIFY(!QDir(folder).exists());
    TtvIniFile ini(true);
    QCOMPARE(ini.FileName(), folder + QStringLiteral("/tolvarsecrets.ini"));
    QVERIFY(QDir(folder).exists());
    ini.WriteString(QStringLiteral("Options"), QStringLiteral("Language"),
                    QStringLiteral("English"));
    // A new settings file is for the user alone.
    const QFile::Permissions perms = QFile::permissions(ini.FileName());
    QVERIFY(perms.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(
        !(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));

    // A program file with an extension has it replaced.
    SetProgramFilePath(FDir->filePath(QStringLiteral("bin/tool.exe")));
    QCOMPARE(UserSettingsFileName(), folder + QStringLiteral("/tool.ini"));
    // Without XDG_CONFIG_HOME the folder is ~/.config.
    qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(UserSettingsFileName(), QDir::homePath() + QStringLiteral("/.config/tolvar/tool.ini"));
}

void TestTlIni::programFileBesideProgramOrPerUser() {
    QVERIFY(QDir().mkpath(FDir->filePath(QStringLiteral("bin"))));
    QCOMPARE(ProgramSettingsFileName(), FDir->filePath(QStringLiteral("bin/tolvarsecrets.ini")));
    QCOMPARE(TtvIniFile(false).FileName(), ProgramSettingsFileName());
    // A folder the user cannot write: both settings share the per-user file. (The superuser
    // can write every folder, so a missing folder stands in for it.)
    SetProgramFilePath(FDir->filePath(QStringLiteral("nowhere/tolvarsecrets")));
    QCOMPARE(ProgramSettingsFileName(), UserSettingsFileName());
    if (geteuid() != 0) {
        QFile::setPermissions(FDir->filePath(QStringLiteral("bin")),
                              QFile::ReadOwner | QFile::ExeOwner);
        SetProgramFilePath(FDir->filePath(QStringLiteral("bin/tolvarsecrets")));
        QCOMPARE(ProgramSettingsFileName(), UserSettingsFileName());
    }
}

void TestTlIni::unwritableFileRaises() {
    // A plain file where the settings folder should be: nothing can be written below it.
    Put(Path(QStringLiteral("blocker")), "x");
    TtvIniFile ini(Path(QStringLiteral("blocker/sub/x.ini")));
    QCOMPARE(ini.ReadString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")),
             QStringLiteral("d"));
    for (int language : {LanguageGerman, LanguageEnglish}) {
        TranslatorList.SwitchLanguage(language);
        try {
            ini.WriteString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
            QFAIL("no error raised");
        } catch (const EIniFileError& e) {
            QCOMPARE(e.FileName(), ini.FileName());
            QVERIFY(e.Message().contains(ini.FileName()));
            QVERIFY(e.Message().startsWith(language == LanguageGerman
                                               ? QStringLiteral("Die Einstellungsdatei")
                                               : QStringLiteral("The settings file")));
        }
    }
    // A folder where the file should be.
    QVERIFY(QDir().mkpath(Path(QStringLiteral("isdir.ini"))));
    TIniFile dirIni(Path(QStringLiteral("isdir.ini")));
    QVERIFY_THROWS_EXCEPTION(EIniFileError, dirIni.WriteBool(QStringLiteral("A"), "B", true));
    // A line break would split the value into a key of its own.
    TIniFile ok(Path(QStringLiteral("ok.ini")));
    QVERIFY_THROWS_EXCEPTION(EIniFileError,
                             ok.WriteString(QStringLiteral("A"), "B", QStringLiteral("x\ny=1")));
    QVERIFY(!QFile::exists(ok.FileName()));
}

void TestTlIni::writeReplacesWholeFileOrNothing() {
    // The write goes through a new file: a reader holding the old one keeps the old content,
    // and no temporary file is left behind.
    const QString path = Path(QStringLiteral("w.ini"));
    Put(path, "[A]\nB=old\n");
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    TIniFile(path).WriteString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("new"));
    QCOMPARE(QString::fromUtf8(old.readAll()), QStringLiteral("[A]\nB=old\n"));
    QCOMPARE(Content(path), QStringLiteral("[A]\nB=new\n"));
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files), QStringList({QStringLiteral("w.ini")}));

    // A link keeps pointing at the file it named.
    const QString real = Path(QStringLiteral("real.ini"));
    Put(real, "");
    QVERIFY(QFile::link(real, Path(QStringLiteral("link.ini"))));
    TIniFile(Path(QStringLiteral("link.ini"))).WriteInteger(QStringLiteral("A"), "B", 1);
    QVERIFY(QFileInfo(Path(QStringLiteral("link.ini"))).isSymLink());
    QCOMPARE(Content(real), QStringLiteral("[A]\nB=1\n"));
}

void TestTlIni::windowsCodePageFileKeepsUmlauts() {
    // Not UTF-8: read as Windows-1252, rewritten as UTF-8 without losing a character.
    const QString path = Path(QStringLiteral("cp.ini"));
    Put(path, "[History]\nFile0=/home/m\xfcller/Schl\xfcssel \x80.tvl\n");
    TIniFile ini(path);
    const QString name = QStringLiteral("/home/müller/Schlüssel €.tvl");
    QCOMPARE(ini.ReadString(QStringLiteral("History"), QStringLiteral("File0"), {}), name);
    ini.WriteInteger(QStringLiteral("History"), QStringLiteral("Count"), 1);
    QCOMPARE(Content(path),
             QStringLiteral("[History]\nFile0=") + name + QStringLiteral("\nCount=1\n"));
    // A file that exists but cannot be read is not overwritten.
    if (geteuid() != 0) {
        QFile::setPermissions(path, QFile::WriteOwner);
        QVERIFY_THROWS_EXCEPTION(EIniFileError, ini.WriteInteger(QStringLiteral("A"), "B", 1));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(Content(path).contains(name));
    }
}

QTEST_MAIN(TestTlIni)
#include "test_tl_ini.moc"
