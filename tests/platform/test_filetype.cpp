// The per-user file-type registration in temporary XDG folders. The desktop's MIME database is
// read once per process and then only every few seconds, so each registration step runs in a
// fresh child process of this test, as it runs at the program's start.
#include "ts_desktop_ids.h"
#include "ts_filetype.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr char StepArgument[] = "--filetype-step";

// The child's side: one call, its result on stdout.
int RunStep(const QString& step) {
    if (step == u"register") {
        const ts::TFileTypeResult result =
            ts::RegisterFileType("/opt/tolvar secrets/tolvarsecrets");
        const char* names[] = {"Registered", "ClaimedByOther", "Failed"};
        QTextStream(stdout) << names[static_cast<int>(result)];
    } else if (step == u"unregister") {
        const char* names[] = {"Removed", "NotRegistered", "Failed"};
        QTextStream(stdout) << names[static_cast<int>(ts::UnregisterFileType())];
    } else if (step == u"types") {
        for (const QMimeType& type : QMimeDatabase().mimeTypesForFileName("x.tvl"))
            QTextStream(stdout) << type.name() << ' ';
    }
    return 0;
}

const QByteArray ForeignPackage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-tivoli-log\">\n"
    "    <comment>Log file of another program</comment>\n"
    "    <glob pattern=\"*.tvl\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

} // namespace

class TestFileType : public QObject {
    Q_OBJECT
private slots:
    void init();

    void registersWhenNoOtherTypeClaimsTheFiles();
    void anotherProgramsClaimIsLeftAlone();
    void unregisteringRemovesOnlyOurs();
    void unregisteringTwiceDoesNoHarm();
    void theUsersDefaultApplicationIsKept();

private:
    // Runs one step in a child process with the temporary folders; its output.
    QString Step(const QString& step);
    QString Data(const QString& path) const { return FDir->filePath("data/" + path); }
    QString Config(const QString& path) const { return FDir->filePath("config/" + path); }
    static QByteArray Read(const QString& path);
    void Write(const QString& path, const QByteArray& bytes);
    void AddForeignType();

    std::unique_ptr<QTemporaryDir> FDir;
};

void TestFileType::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

QString TestFileType::Step(const QString& step) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", FDir->filePath("data"));
    env.insert("XDG_CONFIG_HOME", FDir->filePath("config"));
    // No system-wide types: an installed copy of the program must not decide the outcome.
    env.insert("XDG_DATA_DIRS", FDir->filePath("system"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {StepArgument, step});
    if (!child.waitForFinished(20000)) {
        child.kill();
        child.waitForFinished(1000);
        qWarning("step %s did not finish", qPrintable(step));
    }
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

QByteArray TestFileType::Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestFileType::Write(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void TestFileType::AddForeignType() {
    Write(Data("mime/packages/other-program.xml"), ForeignPackage);
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start("update-mime-database", {Data("mime")});
    QVERIFY(tool.waitForFinished(20000));
}

void TestFileType::registersWhenNoOtherTypeClaimsTheFiles() {
    QCOMPARE(Step("register"), QStringLiteral("Registered"));
    QCOMPARE(Step("types"), QString::fromLatin1(ts::kKeyFileMimeType));

    const QString id = QString::fromLatin1(ts::kDesktopFileId);
    // The package is the installed one, byte for byte.
    QFile installed(":/desktop/" + id + ".xml");
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(Read(Data("mime/packages/" + id + ".xml")), installed.readAll());

    const QString entry = QString::fromUtf8(Read(Data("applications/" + id + ".desktop")));
    QVERIFY(entry.contains("\nExec=\"/opt/tolvar secrets/tolvarsecrets\" %f\n"));
    QVERIFY(entry.contains("\nTryExec=/opt/tolvar secrets/tolvarsecrets\n"));
    QVERIFY(entry.contains(QString("\nMimeType=%1;\n").arg(ts::kKeyFileMimeType)));
    QVERIFY(entry.contains("\nName=tolvarSecrets\n"));

    QVERIFY(Read(Config("mimeapps.list"))
                .contains(QString("[Default Applications]\n%1=%2.desktop\n")
                              .arg(ts::kKeyFileMimeType, id)
                              .toUtf8()));

    // File managers find the program's and the key files' picture in the user's theme.
    QFile icon(":/desktop/" + id + ".svg");
    QVERIFY(icon.open(QIODevice::ReadOnly));
    const QByteArray picture = icon.readAll();
    QVERIFY(picture.contains("<svg"));
    QCOMPARE(Read(Data("icons/hicolor/scalable/apps/" + id + ".svg")), picture);
    QCOMPARE(Read(Data("icons/hicolor/scalable/mimetypes/application-x-tolvarsecrets.svg")),
             picture);
}

void TestFileType::anotherProgramsClaimIsLeftAlone() {
    AddForeignType();
    const QByteArray mimeapps = "[Default Applications]\napplication/x-tivoli-log=viewer.desktop\n";
    Write(Config("mimeapps.list"), mimeapps);
    QCOMPARE(Step("register"), QStringLiteral("ClaimedByOther"));
    QCOMPARE(Step("types"), QStringLiteral("application/x-tivoli-log"));
    QVERIFY(!QFile::exists(Data("mime/packages/") + ts::kDesktopFileId + ".xml"));
    QVERIFY(!QFile::exists(Data("applications/") + ts::kDesktopFileId + ".desktop"));
    QCOMPARE(Read(Config("mimeapps.list")), mimeapps);
    QVERIFY(QFile::exists(Data("mime/packages/other-program.xml")));
}

void TestFileType::unregisteringRemovesOnlyOurs() {
    Write(Config("mimeapps.list"),
          "[Default Applications]\ntext/plain=editor.desktop\n\n[Added Associations]\n"
          "application/x-tolvarsecrets=hexview.desktop;org.tolvar.tolvarsecrets.desktop;\n");
    Write(Data("applications/editor.desktop"), "[Desktop Entry]\nType=Application\n");
    QCOMPARE(Step("register"), QStringLiteral("Registered"));
    // A program installed after the registration claims the files too: removing ours is still
    // possible and leaves theirs.
    AddForeignType();
    Write(Data("icons/hicolor/scalable/apps/editor.svg"), "<svg/>");
    QCOMPARE(Step("unregister"), QStringLiteral("Removed"));

    QVERIFY(!QFile::exists(Data("mime/packages/") + ts::kDesktopFileId + ".xml"));
    QVERIFY(!QFile::exists(Data("applications/") + ts::kDesktopFileId + ".desktop"));
    QVERIFY(!QFile::exists(Data("icons/hicolor/scalable/apps/") + ts::kDesktopFileId + ".svg"));
    QVERIFY(
        !QFile::exists(Data("icons/hicolor/scalable/mimetypes/application-x-tolvarsecrets.svg")));
    QVERIFY(QFile::exists(Data("icons/hicolor/scalable/apps/editor.svg")));
    QVERIFY(QFile::exists(Data("applications/editor.desktop")));
    QVERIFY(QFile::exists(Data("mime/packages/other-program.xml")));
    QCOMPARE(Read(Config("mimeapps.list")),
             QByteArray("[Default Applications]\ntext/plain=editor.desktop\n\n"
                        "[Added Associations]\napplication/x-tolvarsecrets=hexview.desktop;\n"));
    QCOMPARE(Step("types"), QStringLiteral("application/x-tivoli-log"));
}

void TestFileType::unregisteringTwiceDoesNoHarm() {
    QCOMPARE(Step("register"), QStringLiteral("Registered"));
    QCOMPARE(Step("unregister"), QStringLiteral("Removed"));
    const QByteArray mimeapps = Read(Config("mimeapps.list"));
    const QStringList left = QDir(Data("mime/packages")).entryList(QDir::Files);
    QCOMPARE(Step("unregister"), QStringLiteral("NotRegistered"));
    QCOMPARE(Read(Config("mimeapps.list")), mimeapps);
    QCOMPARE(QDir(Data("mime/packages")).entryList(QDir::Files), left);
    QCOMPARE(Step("types"), QString());
    // And registering again works.
    QCOMPARE(Step("register"), QStringLiteral("Registered"));
    QCOMPARE(Step("types"), QString::fromLatin1(ts::kKeyFileMimeType));
}

void TestFileType::theUsersDefaultApplicationIsKept() {
    const QByteArray mimeapps =
        "[Default Applications]\napplication/x-tolvarsecrets=hexview.desktop\n";
    Write(Config("mimeapps.list"), mimeapps);
    QCOMPARE(Step("register"), QStringLiteral("Registered"));
    QCOMPARE(Read(Config("mimeapps.list")), mimeapps);
    Step("unregister");
    QCOMPARE(Read(Config("mimeapps.list")), mimeapps);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String(StepArgument))
        return RunStep(arguments.at(2));
    TestFileType test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_filetype.moc"
