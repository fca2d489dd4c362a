// The open key file changed by another process: the window reloads, asks, merges before a
// save and offers the conflict copies of sync tools; two windows on one file lose nothing.
#include "main_fixture.h"

#include "ts_main_filewatch.h"
#include "ts_main_models.h"
#include "ts_main_session.h"

#include "tl_utils.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <semaphore>

#include <limits>

#include <sys/wait.h>
#include <unistd.h>

using namespace fx;

namespace {

const QString Password = QStringLiteral("geheim1");

// Runs change on a document read from path in a process of its own, which saves it back as
// another instance or a sync tool would (a new file renamed over the old one).
void RewriteInOtherProcess(const QString& path,
                           const std::function<void(ts::TSecretList&)>& change) {
    const pid_t child = fork();
    if (child == 0) {
        int code = 0;
        try {
            ts::TSecretList document;
            document.LoadFromFile(Local(path), Password.toStdString());
            change(document);
            document.SaveToFile(Local(path));
        } catch (...) {
            code = 1;
        }
        _exit(code);
    }
    int status = -1;
    waitpid(child, &status, 0);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the other process failed");
}

void UseTan(ts::TSecretList& document, int tan, double amount, const std::string& purpose) {
    ts::TTan& t = document.TanLists().Items(0).Tans(tan);
    t.Change([&] {
        t.SetUsed(true);
        t.SetDate(ts::EncodeDate(2026, 12, 16));
        t.SetAmount(amount);
        t.SetDescription(purpose);
    });
    document.SetModified(true);
}

// A key file of keys A, B (category "Bank") and C, and a TAN list of five TANs.
void WriteStartFile(const QString& path, bool protect = false) {
    ts::TSecretList document;
    document.SetMasterPassword(Password.toStdString());
    document.SetProtected(protect);
    document.SetEnvelopeParameters(ts::kMinEnvelopeParameters);
    document.AddCategory("Bank");
    AddKey(document, {"A", "a", "1"});
    AddKey(document, {"B", "b", "2", 1});
    AddKey(document, {"C", "c", "3", 1});
    auto list = std::make_unique<ts::TTanList>(document);
    list->SetName("Karte");
    list->SetTanLength(6);
    for (int i = 0; i < 5; ++i)
        list->AppendTan(std::to_string(100000 + i), "", false);
    document.TanLists().Add(std::move(list));
    document.SaveToFile(Local(path));
}

// What tvlcli dump says the file holds: the descriptions, then the TANs used ("TAN:amount").
QStringList Dump(const QString& path) {
    QProcess cli;
    cli.start(QStringLiteral(TVLCLI_PATH),
              {QStringLiteral("--password-stdin"), QStringLiteral("dump"), path});
    cli.write((Password + u'\n').toUtf8());
    cli.closeWriteChannel();
    if (!cli.waitForFinished(20000) || cli.exitCode() != 0) {
        qWarning("tvlcli dump failed: %s", cli.readAllStandardError().constData());
        return {};
    }
    const QJsonObject dump = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
    QStringList seen;
    for (const QJsonValue key : dump[u"keys"].toArray())
        seen << key[u"description"].toString();
    for (const QJsonValue list : dump[u"tanLists"].toArray()) {
        for (const QJsonValue tan : list[u"tans"].toArray()) {
            if (tan[u"used"].toBool())
                seen << tan[u"tan"].toString() + u':' + QString::number(tan[u"amount"].toDouble());
        }
    }
    return seen;
}

QStringList Descriptions(TwMain& window) {
    return DescriptionsOf(window.Session().Document());
}

QString StatusNote(TwMain& window) {
    return window.StatusMessage();
}

} // namespace

class TestTsMainSync : public TWindowTest {
    Q_OBJECT
public:
    TestTsMainSync() : TWindowTest(Password) {}

private slots:
    void init();
    void cleanup();

    void cleanDocumentReloadsKeepingTheView();
    void localChangesAskAndMergeKeepsBothSides();
    void ownChangesBeforeTheFirstLookAreNotTakenForOutsideOnes();
    void everyRecordChangedStillMergesFromTheFileAsLoaded();
    void reloadDiscardsMineOnlyAfterConfirmation();
    void aFileCutShortIsNotedNotAsked();
    void keepMineAsksNoMoreAndTheSaveMerges();
    void saveAfterAnOutsideChangeMerges();
    void aTanUsedOnBothSidesShowsTheUseNotKept();
    void aWriteRightAfterTheSaveIsNotTakenForIt();
    void encryptedFileMergesAndStaysEncrypted();
    void protectionSwitchedElsewhereIsFollowed_data();
    void protectionSwitchedElsewhereIsFollowed();
    void ownSwitchMeetingAnOutsideChangeHolds_data();
    void ownSwitchMeetingAnOutsideChangeHolds();
    void aLookAtTheDiskDigestsAsTheBytesDo_data();
    void aLookAtTheDiskDigestsAsTheBytesDo();
    void aChangeKeepingSizeAndTimeIsDigestedOffTheWindowsThread();
    void conflictCopiesAreRecognised_data();
    void conflictCopiesAreRecognised();
    void conflictCopyIsOfferedMergedAndDeletedAfterYes();
    void aCopyGoneBeforeTheYesIsPassedOverQuietly();
    void twoWindowsAlternateFiftyTimes();

private:
    QString FPath;
    TwMain& OpenStartFile(bool protect = false);
};

void TestTsMainSync::init() {
    Start();
    FPath = FEnv->Path("keys.tvl");
}

void TestTsMainSync::cleanup() {
    Finish();
}

TwMain& TestTsMainSync::OpenStartFile(bool protect) {
    WriteStartFile(FPath, protect);
    TwMain& window = Window();
    // Tests look at the file themselves or wait for the notification, not for a timer.
    window.FileWatch().SetPollInterval(0);
    window.FileWatch().SetSettleDelay(0);
    OpenWithPassword(FPath);
    return window;
}

void TestTsMainSync::cleanDocumentReloadsKeepingTheView() {
    TwMain& window = OpenStartFile();
    window.Categories().ShowCategory(1);
    window.KeyList().SelectKey(2);
    QCOMPARE(window.KeyList().SelectedKeyIndex(), 2);

    // The other side inserts nothing before C but changes B and adds D: C moves nowhere, but
    // the view must find it again by its description.
    RewriteInOtherProcess(FPath, [](ts::TSecretList& d) {
        d.Secrets(1).SetPassword("neu");
        d.DeleteSecret(0);
        AddKey(d, {"D", "d", "4", 1});
    });
    // The change notification alone brings it in.
    QTRY_COMPARE(Descriptions(window), (QStringList{"B", "C", "D"}));
    QVERIFY(!window.Session().Document().Modified());
    QCOMPARE(window.Categories().CurrentNodeKind(), int(nkCategory));
    QCOMPARE(window.KeyList().ShownCategory(), 1);
    QCOMPARE(window.KeyList().SelectedKeyIndex(), 1);
    QCOMPARE(StatusNote(window),
             QStringLiteral("Die Datei wurde außerhalb geändert und neu geladen."));
}

void TestTsMainSync::ownChangesBeforeTheFirstLookAreNotTakenForOutsideOnes() {
    // The base and the digest of the file as loaded are taken a moment after the open: edits
    // made before then must not count as the file's content.
    TwMain& window = OpenStartFile();
    ts::TSecretList& mine = window.Session().Document();
    mine.Secrets(0).SetPassword("mein");
    AddKey(mine, {"Meins", "", ""});
    TDialogScript none;
    RUN_WITH_DIALOGS(none, window.FileWatch().CheckNow());
    QCOMPARE(StatusNote(window), QString());
    QVERIFY(window.Session().SaveFile());
    QCOMPARE(Descriptions(window), (QStringList{"A", "B", "C", "Meins"}));
    QCOMPARE(mine.Secrets(0).Password(), "mein");
}

void TestTsMainSync::everyRecordChangedStillMergesFromTheFileAsLoaded() {
    // Once every key and TAN changed, the document no longer holds the bytes it was read
    // from; the base of the merge must still be those bytes, not the document as it is now,
    // which would take every change of mine for one of theirs to undo.
    TwMain& window = OpenStartFile();
    ts::TSecretList& mine = window.Session().Document();
    for (int i = 0; i < mine.Count(); ++i)
        mine.Secrets(i).SetPassword("mein" + std::to_string(i));
    for (int i = 0; i < 5; ++i)
        UseTan(mine, i, i + 1, "hier");
    QVERIFY(mine.SharedFileBytes() == nullptr);
    RewriteInOtherProcess(FPath, [](ts::TSecretList& d) { AddKey(d, {"D", "d", "4"}); });
    TDialogScript script;
    script.Then(Press("btYes"));
    RUN_WITH_DIALOGS(script, window.FileWatch().CheckNow());
    QCOMPARE(Descriptions(window), (QStringList{"A", "B", "C", "D"}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(mine.Secrets(i).Password(), "mein" + std::to_string(i));
    QVERIFY(window.Session().SaveFile());
    QCOMPARE(Dump(FPath), (QStringList{"A", "B", "C", "D", "100000:1", "100001:2", "100002:3",
                                       "100003:4", "100004:5"}));
}

void TestTsMainSync::localChangesAskAndMergeKeepsBothSides() {
    TwMain& window = OpenStartFile();
    ts::TSecretList& mine = window.Session().Document();
    mine.Secrets(0).SetPassword("mein");
    UseTan(mine, 0, 10, "hier");
    RewriteInOtherProcess(FPath, [](ts::TSecretList& d) {
        d.Secrets(2).SetPassword("dort");
        UseTan(d, 1, 20, "dort");
    });
    QStringList captions;
    // Buttons narrower than their captions show them cut off.
    QStringList clipped;
    QList<TSeen> seen;
    TDialogScript script;
    script.Then([&](QWidget* w) {
        for (const char* name : {"btYes", "btNo", "btCancel"}) {
            const auto* button = w->findChild<QPushButton*>(QString::fromLatin1(name));
            captions << button->text();
            if (button->width() < button->sizeHint().width())
                clipped << button->text();
        }
        Press("btYes", &seen)(w);
    });
    RUN_WITH_DIALOGS(script, window.FileWatch().CheckNow());
    QCOMPARE(captions, (QStringList{"&Zusammenführen", "&Neu laden", "Meine &behalten"}));
    QCOMPARE(clipped, QStringList());
    QCOMPARE(seen.first().Headline, QStringLiteral("Die Schlüsseldatei wurde außerhalb geändert."));
    QVERIFY(mine.Modified());
    QCOMPARE(mine.Secrets(0).Password(), "mein");
    QCOMPARE(mine.Secrets(2).Password(), "dort");

    QCOMPARE(StatusNote(window), QStringLiteral("Die Änderungen der Datei wurden mit Ihren "
                                                "zusammengeführt; speichern Sie, um sie zu "
                                                "behalten."));
    QVERIFY(window.Session().SaveFile());
    QCOMPARE(StatusNote(window), QString());
    QCOMPARE(Dump(FPath), (QStringList{"A", "B", "C", "100000:10", "100001:20"}));
}

void TestTsMainSync::reloadDiscardsMineOnlyAfterConfirmation() {
    TwMain& window = OpenStartFile();
    window.Session().Document().Secrets(0).SetPassword("mein");
    RewriteInOtherProcess(FPath, [](ts::TSecretList& d) { d.DeleteSecret(2); });
    // Reload, then No to the confirmation: mine stays, and the same change asks no more.
    TDialogScript declined;
    declined.Then(Press("btNo")).Then(Press("btNo"));
    RUN_WITH_DIALOGS(declined, window.FileWatch().CheckNow());
    QCOMPARE(window.Session().Document().Secrets(0).Password(), "mein");
    TDialogScript none;
    RUN_WITH_DIALOGS(none, window.FileWatch().CheckNow());

    RewriteInOtherProcess(FPath, [](ts::TSecretList& d) { d.DeleteSecret(1); });
    TDialogScript confirmed;
    confirmed.Then(Press("btNo")).Then(Press("btYes"));
    RUN_WITH_DIALOGS(confirmed, window.FileWatch().CheckNow());
    QCOMPARE(Descriptions(window), QStringList{"A"});
    QCOMPARE(window.Session().Document().Secrets(0).Password(), "1");
    QVERIFY(!window.Session().Document().Modified());
}

void TestTsMainSync::aFileCutShortIsNotedNotAsked() {
    TwMain& window = OpenStartFile();
    // As a sync tool that writes in place leaves it halfway: no question, nothing taken in.
    CutFile(FPath, 30);
    TDialogScript none;
    RUN_WITH_DIALOGS(none, window.FileWatch().CheckNow());
    QCOMPARE(Descriptions(window), (QStringList{"A", "B", "C"}));
    QCOMPARE(StatusNote(window),
             QStringLiteral("Die Datei wurde außerhalb geändert, kann aber "
                            "(noch) nicht gelesen werden; Ihre Fassung bleibt."));
}

void TestTsMainSync::keepMineAsksNoMoreAndTheSaveMerges() {
    TwMain& window = OpenStartFile();
    AddKey(window.Session().Document(), {"Meins", "", ""});
    RewriteInOtherProcess(FPath, [](ts::TSecretList& d) { AddKey(d, {"Deins", "", ""}); });
    TDialogScript keep;
    keep.Then(Press("btCancel"));
    RUN_WITH_DIALOGS(keep, window.FileWatch().CheckNow());
    QCOMPARE(Descriptions(window), (QStringList{"A", "B", "C", "Meins"}));
    TDialogScript none;
    RUN_WITH_DIALOGS(none, window.FileWatch().CheckNow());

    QVERIFY(window.Session().SaveFile());
    QCOMPARE(DescriptionsIn(FPath), (QStringList{"A", "B", "C", "Meins", "Deins"}));
    QCOMPARE(StatusNote(window),
             QStringLiteral("Vor dem Speichern wurden die Änderungen der Datei zusammengeführt."));
    QVERIFY(!window.Session().Document().Modified());
}

void TestTsMainSync::saveAfterAnOutsideChangeMerges() {
    TwMain& window = OpenStartFile();
    ts::TSecretList& mine = window.Session().Document();
    mine.Secrets(1).SetLogin("mein");
    UseTan(mine, 2, 5, "Brot");
    // Saved before the window could notice: the save itself must not overwrite it.
    RewriteInOtherProcess(FPath, [](ts::TSecretList& d) {
        d.Secrets(1).SetLogin("dein");
        UseTan(d, 3, 7, "Kino");
    });
    QList<TSeen> seen;
    TDialogScript conflict;
    conflict.Then(Press("btOk", &seen));
    bool saved = false;
    RUN_WITH_DIALOGS(conflict, saved = window.Session().SaveFile());
    QVERIFY(saved);
    QCOMPARE(seen.first().Headline,
             QStringLiteral("Beide Seiten haben dieselben Einträge geändert."));
    QVERIFY(seen.first().Text.contains(u"\"B\""));
    const QStringList dumped = Dump(FPath);
    QCOMPARE(dumped.size(), 6);
    QCOMPARE(dumped.mid(0, 2), (QStringList{"A", "B"}));
    QVERIFY(dumped.at(2).startsWith(u"B (Konflikt 20"));
    QCOMPARE(dumped.mid(3), (QStringList{"C", "100002:5", "100003:7"}));
}

void TestTsMainSync::aTanUsedOnBothSidesShowsTheUseNotKept() {
    TwMain& window = OpenStartFile();
    const auto inEuro = [](ts::TSecretList& d) {
        d.TanLists().Items(0).Tans(0).SetCurrency("EUR");
    };
    UseTan(window.Session().Document(), 0, 12.5, "Miete");
    inEuro(window.Session().Document());
    RewriteInOtherProcess(FPath, [&](ts::TSecretList& d) {
        UseTan(d, 0, 20, "Strom");
        inEuro(d);
    });
    QList<TSeen> seen;
    TDialogScript script;
    script.Then(Press("btYes")).Then(Press("btOk", &seen));
    RUN_WITH_DIALOGS(script, window.FileWatch().CheckNow());
    QCOMPARE(seen.size(), 1);
    // Only one use fits the TAN: the other is in this list alone, and the list says so.
    const QString text = seen.first().Text;
    const QChar decimal = RegionalSettings().DecimalSeparator;
    QVERIFY2(!text.contains(u"Nichts ging verloren"), qPrintable(text));
    QVERIFY2(text.startsWith(u"Nicht alles ließ sich behalten"), qPrintable(text));
    QVERIFY2(text.contains(u"TAN 100000 der Liste \"Karte\""), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Behalten: Ihre Angaben (16.12.2026, 12") + decimal +
                           QStringLiteral("50 EUR, \"Miete\")")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Nicht behalten: die der anderen Seite (16.12.2026, 20") +
                           decimal + QStringLiteral("00 EUR, \"Strom\")")),
             qPrintable(text));
    QVERIFY(window.Session().SaveFile());
    QCOMPARE(Dump(FPath), (QStringList{"A", "B", "C", "100000:12.5"}));
}

void TestTsMainSync::aWriteRightAfterTheSaveIsNotTakenForIt() {
    TwMain& window = OpenStartFile();
    TKeyFileSession& session = window.Session();
    AddKey(session.Document(), {"Meins", "", ""});
    // Another program writes the file the moment this save has put it in place, before the
    // window has taken note of what it wrote.
    bool rewritten = false;
    const auto connection = QObject::connect(&session, &TKeyFileSession::Modified, [&] {
        if (rewritten || session.Document().Modified())
            return;
        rewritten = true;
        RewriteInOtherProcess(FPath, [](ts::TSecretList& d) { AddKey(d, {"Deins", "", ""}); });
    });
    const bool saved = session.SaveFile();
    QObject::disconnect(connection);
    QVERIFY(saved);
    QVERIFY(rewritten);
    TDialogScript none;
    RUN_WITH_DIALOGS(none, window.FileWatch().CheckNow());
    QCOMPARE(Descriptions(window), (QStringList{"A", "B", "C", "Meins", "Deins"}));
}

void TestTsMainSync::encryptedFileMergesAndStaysEncrypted() {
    TwMain& window = OpenStartFile(true);
    QVERIFY(window.Session().Document().Protected());
    AddKey(window.Session().Document(), {"Meins", "", ""});
    RewriteInOtherProcess(FPath, [](ts::TSecretList& d) { AddKey(d, {"Deins", "", ""}); });
    TDialogScript merge;
    merge.Then(Press("btYes"));
    RUN_WITH_DIALOGS(merge, window.FileWatch().CheckNow());
    QVERIFY(window.Session().SaveFile());
    QVERIFY(IsEnvelopeFile(FPath));
    QCOMPARE(DescriptionsIn(FPath, Password.toStdString()),
             (QStringList{"A", "B", "C", "Meins", "Deins"}));
}

void TestTsMainSync::protectionSwitchedElsewhereIsFollowed_data() {
    // What the other side switches the strong encryption to, and how this window takes the
    // change in: read again with nothing of its own, merged on the question, or merged by the
    // save itself, which found the file changed.
    QTest::addColumn<bool>("protect");
    QTest::addColumn<QString>("how");
    for (const bool protect : {true, false}) {
        for (const char* how : {"reload", "merge", "merge before save"})
            QTest::addRow("%s, %s", protect ? "on" : "off", how)
                << protect << QString::fromLatin1(how);
    }
}

void TestTsMainSync::protectionSwitchedElsewhereIsFollowed() {
    QFETCH(bool, protect);
    QFETCH(QString, how);
    TwMain& window = OpenStartFile(!protect);
    ts::TSecretList& mine = window.Session().Document();
    QStringList expected{"A", "B", "C"};
    if (how != u"reload") {
        AddKey(mine, {"Meins", "", ""});
        expected << "Meins";
    }
    expected << "Deins";
    RewriteInOtherProcess(FPath, [protect](ts::TSecretList& d) {
        d.SetProtected(protect);
        d.SetEnvelopeParameters(ts::kMinEnvelopeParameters);
        AddKey(d, {"Deins", "", ""});
    });
    if (how != u"merge before save") {
        TDialogScript script;
        if (how == u"merge")
            script.Then(Press("btYes"));
        RUN_WITH_DIALOGS(script, window.FileWatch().CheckNow());
        QCOMPARE(mine.Protected(), protect);
    }
    QVERIFY(window.Session().SaveFile());
    if (how == u"merge before save")
        QCOMPARE(StatusNote(window), QStringLiteral("Vor dem Speichern wurden die Änderungen der "
                                                    "Datei zusammengeführt."));
    QCOMPARE(IsEnvelopeFile(FPath), protect);
    QCOMPARE(DescriptionsIn(FPath, Password.toStdString()), expected);
    QCOMPARE(Find<QAction>(window, "acProtectFile")->isChecked(), protect);

    // The user's own choice after it still holds.
    mine.SetEnvelopeParameters(ts::kMinEnvelopeParameters);
    TDialogScript confirm;
    confirm.Then(Press("btYes"));
    RUN_WITH_DIALOGS(confirm, Find<QAction>(window, "acProtectFile")->trigger());
    QCOMPARE(IsEnvelopeFile(FPath), !protect);
    QCOMPARE(DescriptionsIn(FPath, Password.toStdString()), expected);
}

void TestTsMainSync::ownSwitchMeetingAnOutsideChangeHolds_data() {
    // What the user switches the strong encryption to here, while the other side changed only
    // the keys: the save that the switch makes merges them in first.
    QTest::addColumn<bool>("protect");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestTsMainSync::ownSwitchMeetingAnOutsideChangeHolds() {
    QFETCH(bool, protect);
    TwMain& window = OpenStartFile(!protect);
    window.Session().Document().SetEnvelopeParameters(ts::kMinEnvelopeParameters);
    // The notification must not bring the change in while the switch asks for confirmation.
    window.FileWatch().SetSettleDelay(std::numeric_limits<int>::max());
    RewriteInOtherProcess(FPath, [](ts::TSecretList& d) { AddKey(d, {"Deins", "", ""}); });
    TDialogScript confirm;
    confirm.Then(Press("btYes"));
    RUN_WITH_DIALOGS(confirm, Find<QAction>(window, "acProtectFile")->trigger());
    QCOMPARE(StatusNote(window),
             QStringLiteral("Vor dem Speichern wurden die Änderungen der Datei zusammengeführt."));
    QCOMPARE(window.Session().Document().Protected(), protect);
    QCOMPARE(IsEnvelopeFile(FPath), protect);
    QCOMPARE(DescriptionsIn(FPath, Password.toStdString()), (QStringList{"A", "B", "C", "Deins"}));
}

void TestTsMainSync::aLookAtTheDiskDigestsAsTheBytesDo_data() {
    // The look reads pieces of 1 MiB; a digest that cut the file differently from the bytes
    // whole would take every unchanged file for a changed one.
    constexpr qsizetype MiB = 1 << 20;
    QTest::addColumn<qsizetype>("size");
    for (const qsizetype size : {qsizetype(0), qsizetype(1), MiB - 1, MiB, MiB + 1, 3 * MiB + 5})
        QTest::addRow("%lld bytes", static_cast<long long>(size)) << size;
}

void TestTsMainSync::aLookAtTheDiskDigestsAsTheBytesDo() {
    QFETCH(qsizetype, size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919) >> 3);
    const QString path = FEnv->Path("digest.tvl");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes.data(), size), size);
    file.close();
    QCOMPARE(KeyFileDigestOnDisk(path), std::optional<QByteArray>(KeyFileDigest(bytes)));
    if (size > 0) {
        bytes.back() = static_cast<char>(bytes.back() ^ 1);
        QVERIFY(KeyFileDigestOnDisk(path) != std::optional<QByteArray>(KeyFileDigest(bytes)));
    }
    QCOMPARE(KeyFileDigestOnDisk(FEnv->Path("absent.tvl")), std::nullopt);
}

void TestTsMainSync::aChangeKeepingSizeAndTimeIsDigestedOffTheWindowsThread() {
    TwMain& window = OpenStartFile();
    // As some shares do: the content changes in place, size, time and inode stay, and no
    // notification comes (the one the test's own write sends waits for good).
    window.FileWatch().SetSettleDelay(std::numeric_limits<int>::max());
    const QDateTime modified = QFileInfo(FPath).lastModified();
    ts::TSecretList changed;
    changed.LoadFromFile(Local(FPath), Password.toStdString());
    changed.Secrets(0).SetPassword("9");
    const std::string bytes = changed.SaveToBytes();
    QFile file(FPath);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.size(), qint64(bytes.size()));
    QCOMPARE(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(QFileInfo(FPath).lastModified(), modified);

    // The digest goes on only once the window's thread has answered: read on that thread, it
    // would wait in vain, as the window would for a large file on a slow share.
    struct TShared {
        std::binary_semaphore Answered{0};
        std::atomic<bool> WindowHeld{false};
        std::atomic<int> Calls{0};
    };
    const auto shared = std::make_shared<TShared>();
    window.FileWatch().SetDiskDigest([shared](const QString& path) {
        ++shared->Calls;
        QMetaObject::invokeMethod(
            qApp, [shared] { shared->Answered.release(); }, Qt::QueuedConnection);
        if (!shared->Answered.try_acquire_for(std::chrono::seconds(5)))
            shared->WindowHeld = true;
        return KeyFileDigestOnDisk(path);
    });
    QSignalSpy reloaded(&window.FileWatch(), &TFileWatch::Reloaded);
    window.FileWatch().SetPollInterval(1);
    QVERIFY(reloaded.wait(30000));
    window.FileWatch().SetPollInterval(0);
    QVERIFY(shared->Calls > 0);
    QVERIFY(!shared->WindowHeld);
    QCOMPARE(window.Session().Document().Secrets(0).Password(), "9");
}

void TestTsMainSync::conflictCopiesAreRecognised_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("copy");
    QTest::newRow("Syncthing") << "keys.sync-conflict-20261216-101500-ABCDEFG.tvl" << true;
    QTest::newRow("Syncthing without device") << "keys.sync-conflict-20261216-101500.tvl" << true;
    QTest::newRow("Nextcloud") << "keys (conflicted copy 2026-12-16 101500).tvl" << true;
    QTest::newRow("Dropbox") << "keys (Laptop's conflicted copy 2026-12-16).tvl" << true;
    QTest::newRow("Dropbox numbered")
        << "keys (Laptop's conflicted copy 2026-12-16) (1).tvl" << true;
    QTest::newRow("Dropbox German")
        << "keys (In Konflikt stehende Kopie von Laptop 2026-12-16).tvl" << true;
    QTest::newRow("ownCloud") << "keys_conflict-20261216-101500.tvl" << true;
    QTest::newRow("in other case") << "KEYS.sync-conflict-20261216-101500.TVL" << true;
    QTest::newRow("another file's copy") << "keys2.sync-conflict-20261216-101500-ABC.tvl" << false;
    QTest::newRow("the file itself") << "keys.tvl" << false;
    QTest::newRow("a backup") << "keys.bak" << false;
    QTest::newRow("other extension") << "keys.sync-conflict-20261216-101500-ABC.txt" << false;
    QTest::newRow("a name with brackets") << "keys (alt).tvl" << false;
}

void TestTsMainSync::conflictCopiesAreRecognised() {
    QFETCH(QString, name);
    QFETCH(bool, copy);
    QCOMPARE(TFileWatch::IsConflictCopyOf(name, QStringLiteral("/some/where/keys.tvl")), copy);
}

void TestTsMainSync::conflictCopyIsOfferedMergedAndDeletedAfterYes() {
    TwMain& window = OpenStartFile();
    const QString copy = FEnv->Path("keys.sync-conflict-20261216-101500-ABCDEFG.tvl");
    const QString other = FEnv->Path("keys (Laptop's conflicted copy 2026-12-16).tvl");
    for (const QString& path : {copy, other}) {
        QVERIFY(QFile::copy(FPath, path));
        ts::TSecretList document;
        document.LoadFromFile(Local(path), Password.toStdString());
        AddKey(document, {QFileInfo(path).fileName().left(9).toStdString(), "", ""});
        UseTan(document, 4, 3, "Laptop");
        document.SaveToFile(Local(path));
    }
    // The first is merged and deleted, the second merged and kept: no is no.
    QList<TSeen> seen;
    TDialogScript script;
    script.Then(Press("btYes", &seen)).Then(Press("btYes", &seen));
    script.Then(Press("btYes", &seen)).Then(Press("btNo", &seen));
    RUN_WITH_DIALOGS(script, window.FileWatch().CheckNow());
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen.at(0).Headline, QStringLiteral("Konfliktkopie gefunden."));
    QVERIFY(seen.at(0).Text.contains(u"keys (Laptop's conflicted copy 2026-12-16).tvl"));
    QVERIFY(!QFile::exists(other));
    QVERIFY(QFile::exists(copy));
    QCOMPARE(Dump(FPath), (QStringList{"A", "B", "C", "keys (Lap", "keys.sync", "100004:3"}));
    // Offered once: a copy the user kept is not offered again while the file is open.
    TDialogScript none;
    RUN_WITH_DIALOGS(none, window.FileWatch().CheckNow());
}

void TestTsMainSync::aCopyGoneBeforeTheYesIsPassedOverQuietly() {
    TwMain& window = OpenStartFile();
    const QString copy = FEnv->Path("keys.sync-conflict-20261217-120000-ABCDEFG.tvl");
    QVERIFY(QFile::copy(FPath, copy));
    // A second window on the file offered the same copy, took it in and removed it while this
    // one was still asking: no warning about a file that cannot be read.
    TDialogScript script;
    script.Then([&](QWidget* w) {
        QFile::remove(copy);
        Press("btYes")(w);
    });
    RUN_WITH_DIALOGS(script, window.FileWatch().CheckNow());
    QCOMPARE(Descriptions(window), (QStringList{"A", "B", "C"}));
    QVERIFY(!window.Session().Document().Modified());
}

void TestTsMainSync::twoWindowsAlternateFiftyTimes() {
    WriteStartFile(FPath);
    TwMain& first = Window();
    OpenWithPassword(FPath);
    auto second = NewWindow();
    fx::OpenWithPassword(*second, FPath, Password);
    TwMain* windows[] = {&first, second.get()};
    for (TwMain* window : windows) {
        window->FileWatch().SetPollInterval(0);
        window->FileWatch().SetSettleDelay(0);
    }
    for (int round = 0; round < 50; ++round) {
        TwMain& window = *windows[round % 2];
        ts::TSecretList& document = window.Session().Document();
        AddKey(document, {"Runde " + std::to_string(round), "", ""});
        document.Secrets(round % 3).SetRemarks("zuletzt Runde " + std::to_string(round));
        if (round < 5)
            UseTan(document, round, round + 1, "Runde");
        QVERIFY(window.Session().SaveFile());
        // Now and then the other window hears of it before it edits.
        if (round % 5 == 0)
            QTest::qWait(0);
    }
    ts::TSecretList result;
    result.LoadFromFile(Local(FPath), Password.toStdString());
    // Each save puts its own new keys before the other's: every key is there, in some order.
    QStringList expected{"A", "B", "C"};
    for (int round = 0; round < 50; ++round)
        expected << QStringLiteral("Runde %1").arg(round);
    QStringList found = DescriptionsOf(result);
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);
    QCOMPARE(result.Secrets(47 % 3).Remarks(), "zuletzt Runde 47");
    QCOMPARE(result.Secrets(48 % 3).Remarks(), "zuletzt Runde 48");
    QCOMPARE(result.Secrets(49 % 3).Remarks(), "zuletzt Runde 49");
    for (int tan = 0; tan < 5; ++tan)
        QVERIFY(result.TanLists().Items(0).Tans(tan).Used());
}

TS_MAIN_TEST_MAIN(TestTsMainSync)

#include "test_ts_main_sync.moc"
