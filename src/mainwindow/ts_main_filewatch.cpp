#include "ts_main_filewatch.h"
#include "ts_main_session.h"
#include "ts_main_tanmodel.h"

#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_envelope.h"
#include "ts_file.h"
#include "ts_merge.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <optional>
#include <string_view>

#include <sys/stat.h>

namespace {

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The file's bytes; false when it is not there (a sync tool may be replacing it right now).
bool ReadDisk(const QString& path, std::string& bytes) {
    try {
        bytes = ts::ReadWholeFile(LocalPath(path));
        return true;
    } catch (const ts::EFileError&) {
        return false;
    }
}

// The mark a conflict copy's name gets, in the current language: " (Konflikt 2026-12-16)".
std::string ConflictMarkText(const QString& word) {
    std::string bytes;
    if (!EncodeCp1252(word, bytes))
        bytes = "conflict";
    const QDate today = QDate::currentDate();
    return ts::ConflictMark(bytes, ts::EncodeDate(today.year(), today.month(), today.day()));
}

quint64 InodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

// Tried at most every sixth look: the digest reads the whole file.
constexpr int DigestEveryNthPoll = 6;
constexpr int DefaultPollMs = 5000;
// After an open, the digest of the bytes read and the look for conflict copies wait this long:
// until the window shows the file.
constexpr int AfterOpenDelayMs = 250;

} // namespace

TFileWatch::TFileWatch(TKeyFileSession& session, TSessionPrompts& prompts,
                       std::function<QString(const QString&)> texts, QObject* parent)
    : QObject(parent), FSession(session), FPrompts(prompts), FTexts(std::move(texts)),
      FWatcher(new QFileSystemWatcher(this)), FSettle(new QTimer(this)), FPoll(new QTimer(this)),
      FDiskDigest(KeyFileDigestOnDisk) {
    FSettle->setSingleShot(true);
    FSettle->setInterval(FSettleDelay);
    FPoll->setInterval(DefaultPollMs);
    connect(FWatcher, &QFileSystemWatcher::fileChanged, this, &TFileWatch::Noticed);
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, &TFileWatch::Noticed);
    connect(FSettle, &QTimer::timeout, this, &TFileWatch::CheckNow);
    connect(FPoll, &QTimer::timeout, this, &TFileWatch::Poll);
    connect(&FSession, &TKeyFileSession::FileNameChanged, this, &TFileWatch::FileNameChanged);
    connect(&FSession, &TKeyFileSession::Loaded, this, &TFileWatch::Loaded);
    connect(&FSession, &TKeyFileSession::Saved, this, [this] {
        // "Save to keep them" is done now; the note would still ask for it.
        if (FNotedUnsavedMerge)
            Note(nullptr);
        TakeBase(FSession.WrittenDigest());
    });
    connect(&FSession, &TKeyFileSession::Closed, this, &TFileWatch::Forget);
    FSession.SetBeforeSave([this](const QString& path) { return MergeBeforeSave(path); });
}

TFileWatch::~TFileWatch() {
    FSession.SetBeforeSave(nullptr);
    if (FDigestThread) {
        FDigestThread->wait();
        delete FDigestThread;
    }
}

void TFileWatch::SetDiskDigest(TDiskDigest digest) {
    FDiskDigest = std::move(digest);
}

QString TFileWatch::Text(const char* key) const {
    return FTexts(QString::fromLatin1(key));
}

void TFileWatch::Note(const char* key) {
    FNotedUnsavedMerge = key != nullptr && std::string_view(key) == "StatusFileMerged";
    emit StatusMessage(key != nullptr ? Text(key) : QString());
}

void TFileWatch::SetPollInterval(int milliseconds) {
    if (milliseconds <= 0) {
        FPoll->stop();
        return;
    }
    FPoll->setInterval(milliseconds);
    if (Watching())
        FPoll->start();
}

void TFileWatch::SetSettleDelay(int milliseconds) {
    FSettleDelay = milliseconds;
    FSettle->setInterval(milliseconds);
}

void TFileWatch::FileNameChanged(const QString& path) {
    if (path == FPath)
        return;
    // Saved under another name, or closed: what was known of the old file no longer counts.
    Forget();
    FPath = path;
}

void TFileWatch::Forget() {
    FSettle->stop();
    FPoll->stop();
    if (!FWatcher->files().isEmpty())
        FWatcher->removePaths(FWatcher->files());
    if (!FWatcher->directories().isEmpty())
        FWatcher->removePaths(FWatcher->directories());
    FBase.reset();
    FLoadedBytes.reset();
    FDigest.clear();
    FBaseProtected = false;
    FPassedDigest.clear();
    FOfferedCopies.clear();
    FSize = -1;
    FPath = FSession.FileName();
}

void TFileWatch::Arm() {
    if (FPath.isEmpty())
        return;
    // A file replaced by rename is a new file: the watch of the old one has ended.
    if (!FWatcher->files().contains(FPath) && QFileInfo::exists(FPath))
        FWatcher->addPath(FPath);
    const QString folder = QFileInfo(FPath).absolutePath();
    if (!FWatcher->directories().contains(folder))
        FWatcher->addPath(folder);
    if (FPoll->interval() > 0 && !FPoll->isActive())
        FPoll->start();
}

void TFileWatch::RememberDiskState(const QByteArray& digest) {
    FDigest = digest;
    const QFileInfo info(FPath);
    FSize = info.size();
    FModifiedAt = info.lastModified();
    FInode = InodeOf(FPath);
}

void TFileWatch::Loaded() {
    FPath = FSession.FileName();
    FBase.reset();
    FLoadedBytes.reset();
    if (FPath.isEmpty())
        return;
    // A key file is digested from the bytes just read, not from another read of the file, so
    // that a change made on disk a moment after the open is still noticed. Those bytes stay as
    // they were loaded whatever the user changes meanwhile, and they are held once, shared
    // with the document: the digest waits a moment, until the window shows the file, and the
    // base, which costs about as much as the open, until a change on disk is to be merged.
    // Whatever needs them sooner takes them then. An envelope's bytes were decrypted: its
    // digest comes from the disk at once. A document that kept no bytes, or whose file ended
    // early (its keys are what the user accepted, not what the bytes give), is copied now,
    // while it is still the file as loaded.
    const ts::TSecretList& document = FSession.Document();
    FBaseProtected = document.Protected();
    ts::TSharedBytes bytes = document.Truncated() ? nullptr : document.SharedFileBytes();
    QByteArray digest;
    if (document.Protected() || !bytes) {
        const std::optional<QByteArray> onDisk = KeyFileDigestOnDisk(FPath);
        if (!onDisk)
            return;
        digest = *onDisk;
    }
    RememberDiskState(digest);
    FPassedDigest.clear();
    Arm();
    if (bytes) {
        FLoadedBytes = std::move(bytes);
    } else {
        FBase = std::make_unique<ts::TSecretList>();
        ts::CopyDocument(document, *FBase);
    }
    // The conflict copies are offered into a document on screen.
    QTimer::singleShot(AfterOpenDelayMs, this, [this] {
        TakeLoadedDigest();
        OfferConflictCopies();
    });
}

void TFileWatch::TakeLoadedDigest() {
    if (FDigest.isEmpty() && FLoadedBytes)
        FDigest = KeyFileDigest(*FLoadedBytes);
}

ts::TSecretList* TFileWatch::Base() {
    if (!FBase && FLoadedBytes) {
        TakeLoadedDigest();
        auto base = std::make_unique<ts::TSecretList>();
        try {
            base->LoadSharedFile(std::move(FLoadedBytes));
            FBase = std::move(base);
        } catch (const ts::EKeyStoreError&) {
            // Bytes that were read once do not fail a second time. Should they, a merge takes
            // nothing as deleted rather than start from a base that is not the file as loaded.
        }
        FLoadedBytes.reset();
    }
    return FBase.get();
}

void TFileWatch::TakeBase(const QByteArray& digest) {
    FLoadedBytes.reset();
    FPath = FSession.FileName();
    if (FPath.isEmpty() || digest.isEmpty()) {
        FBase.reset();
        return;
    }
    if (!FBase)
        FBase = std::make_unique<ts::TSecretList>();
    ts::CopyDocument(FSession.Document(), *FBase);
    FBaseProtected = FSession.Document().Protected();
    RememberDiskState(digest);
    FPassedDigest.clear();
    Arm();
}

void TFileWatch::Noticed() {
    if (!Watching())
        return;
    FSettle->start();
}

void TFileWatch::Poll() {
    if (!Watching() || FBusy)
        return;
    const QFileInfo info(FPath);
    const bool looksChanged =
        info.size() != FSize || info.lastModified() != FModifiedAt || InodeOf(FPath) != FInode;
    if (looksChanged)
        CheckNow();
    // Some shares keep size and time when content changes, or send no notification at all.
    else if (++FPollCount % DigestEveryNthPoll == 0)
        DigestInBackground();
}

void TFileWatch::DigestInBackground() {
    if (FDigestThread)
        return;
    TakeLoadedDigest();
    auto seen = std::make_shared<std::optional<QByteArray>>();
    const QString path = FPath;
    FDigestThread = QThread::create([seen, path, digest = FDiskDigest] { *seen = digest(path); });
    connect(FDigestThread, &QThread::finished, this, [this, seen, path] {
        FDigestThread->deleteLater();
        FDigestThread = nullptr;
        if (path == FPath && Watching() && *seen && *seen != FDigest && *seen != FPassedDigest)
            CheckNow();
        emit Digested();
    });
    FDigestThread->start();
}

// Holds notifications back while a question is open; one that came meanwhile is looked at
// once the question is answered.
class TFileWatch::TBusy {
public:
    explicit TBusy(TFileWatch& watch) : FWatch(watch), FWas(watch.FBusy) { FWatch.FBusy = true; }
    ~TBusy() {
        FWatch.FBusy = FWas;
        if (!FWas && FWatch.FPending) {
            FWatch.FPending = false;
            FWatch.FSettle->start();
        }
    }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    TFileWatch& FWatch;
    bool FWas;
};

void TFileWatch::CheckNow() {
    if (FBusy) {
        FPending = true;
        return;
    }
    // An open or save is deriving its key: a change merged now would be marked saved without
    // being in the file. It is looked at again once the session is done.
    if (FSession.Busy()) {
        FSettle->start();
        return;
    }
    if (!Watching() || FPath.isEmpty()) {
        emit Checked();
        return;
    }
    TakeLoadedDigest();
    Arm();
    // The whole file is read only when it changed: a look holds a piece of it at a time.
    const std::optional<QByteArray> seen = KeyFileDigestOnDisk(FPath);
    std::string bytes;
    if (seen == FDigest) {
        RememberDiskState(FDigest);
    } else if (seen && seen != FPassedDigest && ReadDisk(FPath, bytes)) {
        const QByteArray digest = KeyFileDigest(bytes);
        if (digest != FDigest && digest != FPassedDigest)
            HandleOutsideChange(bytes, digest);
        else if (digest == FDigest)
            RememberDiskState(digest);
        ts::SecureWipe(bytes);
    }
    OfferConflictCopies();
    emit Checked();
}

std::unique_ptr<ts::TSecretList> TFileWatch::ReadOther(const std::string& bytes,
                                                       const QString& path) {
    auto other = std::make_unique<ts::TSecretList>();
    const ts::TSecretList& document = FSession.Document();
    const ts::TSecretBytes own = document.SecretMasterPassword();
    const ts::TSecretList* base = Base();
    const ts::TSecretBytes known = base ? base->SecretMasterPassword() : ts::TSecretBytes();
    try {
        if (ts::IsEnvelope(bytes)) {
            bool opened = false;
            for (const ts::TSecretBytes* password : {&own, &known}) {
                try {
                    other->LoadFromBytes(bytes, password->Get());
                    opened = true;
                    break;
                } catch (const ts::EWrongPassword&) {
                }
            }
            if (!opened) {
                auto attempt = [&](const QString& typed) {
                    std::string key;
                    bool done = false;
                    if (EncodeCp1252(typed, key)) {
                        try {
                            other->LoadFromBytes(bytes, key);
                            done = true;
                        } catch (const ts::EWrongPassword&) {
                        }
                    }
                    ts::SecureWipe(key);
                    return done;
                };
                opened = FPrompts.TryPassword(
                    Text("MsgInputPassword1"), FormatString(Text("MsgOutsidePassword2"), {path}),
                    FormatString(Text("MsgEnvelopeRefused"), {path}), attempt);
            }
            if (!opened)
                return nullptr;
        } else {
            other->LoadFromBytes(bytes);
            const ts::TSecretBytes theirs = other->SecretMasterPassword();
            if (theirs.Get() != own.Get() && theirs.Get() != known.Get()) {
                // Saved elsewhere under a new master password: only who knows it takes it in.
                QString expected = DecodeCp1252(theirs.Get());
                const bool proven = FPrompts.CheckPassword(
                    Text("MsgInputPassword1"), FormatString(Text("MsgOutsidePassword2"), {path}),
                    expected);
                SecureWipe(expected);
                if (!proven)
                    return nullptr;
            }
        }
    } catch (const ts::EKeyStoreError&) {
        // Not a key file (any more), a damaged envelope: nothing of it can be merged.
        return nullptr;
    }
    // Keys with empty fields would mix with the good ones: a file cut short is not taken in.
    if (other->Truncated())
        return nullptr;
    return other;
}

ts::TMergeResult TFileWatch::Apply(std::unique_ptr<ts::TSecretList> theirs,
                                   const QByteArray& digest, TApply how) {
    ts::TSecretList& document = FSession.Document();
    ts::TMergeOptions options;
    options.ConflictMark = ConflictMarkText(Text("ConflictMarkWord"));
    emit AboutToReload();
    ts::TMergeResult result;
    if (how == TApply::Reload) {
        // Theirs on every side: the result is theirs alone.
        result = ts::MergeDocuments(*theirs, *theirs, *theirs, document, options);
        document.SetEnvelopeParameters(theirs->EnvelopeParameters());
        document.SetProtected(theirs->Protected());
        document.SetModified(false);
    } else {
        // Should the file as loaded not be read again, nothing is taken as deleted.
        const ts::TSecretList none;
        const ts::TSecretList* base = Base();
        result = ts::MergeDocuments(base ? *base : none, document, *theirs, document, options);
        // Strong encryption switched on or off elsewhere is theirs to keep, as any change of
        // theirs, unless the user switched it here since: the save now merging is that switch.
        if (theirs->Protected() != FBaseProtected && document.Protected() == FBaseProtected) {
            const bool modified = document.Modified();
            document.SetEnvelopeParameters(theirs->EnvelopeParameters());
            document.SetProtected(theirs->Protected());
            document.SetModified(modified);
        }
    }
    // What is on disk now is what the next merge starts from.
    FBaseProtected = theirs->Protected();
    FBase = std::move(theirs);
    RememberDiskState(digest);
    FPassedDigest.clear();
    emit Reloaded();
    return result;
}

QString TFileWatch::TanUseText(const ts::TMergeConflict::TTanUse& use) const {
    QStringList parts;
    if (use.Date != 0)
        parts << DateToText(use.Date);
    const QString amount = TanAmountText(use.Amount, true, DecodeCp1252(use.Currency),
                                         RegionalSettings().DecimalSeparator)
                               .trimmed();
    if (!amount.isEmpty())
        parts << amount;
    if (!use.Purpose.empty())
        parts << u'"' + DecodeCp1252(use.Purpose) + u'"';
    return parts.isEmpty() ? Text("MergeTanNoDetails") : parts.join(QStringLiteral(", "));
}

void TFileWatch::ReportConflicts(const ts::TMergeResult& result) {
    if (result.Conflicts.empty())
        return;
    QStringList lines;
    for (const auto& conflict : result.Conflicts) {
        using TKind = ts::TMergeConflict::TKind;
        const QString name = DecodeCp1252(conflict.Name);
        const QString copy = DecodeCp1252(conflict.CopyName);
        switch (conflict.Kind) {
        case TKind::KeyChangedTwice:
            lines << FormatString(Text("MergeKeyTwice"), {name, copy});
            break;
        case TKind::KeyDeletedAndChanged:
            lines << FormatString(Text("MergeKeyDeleted"), {name});
            break;
        case TKind::TanUsedTwice:
            lines << FormatString(Text("MergeTanTwice"),
                                  {DecodeCp1252(conflict.Tan), name, TanUseText(conflict.MineUse),
                                   TanUseText(conflict.TheirsUse)});
            break;
        case TKind::TanListLengths:
            lines << FormatString(Text("MergeTanLengths"), {name, copy});
            break;
        case TKind::TanListDeletedAndChanged:
            lines << FormatString(Text("MergeTanListDeleted"), {name});
            break;
        }
    }
    // "Nothing was lost" only where nothing was: what the file could not keep is in this list
    // alone.
    FPrompts.ShowMessage(
        Text("MsgMergeConflicts1"),
        FormatString(Text(result.Lost() ? "MsgMergeConflictsLost2" : "MsgMergeConflicts2"),
                     {lines.join(u'\n')}),
        mkInformation, {mbOK});
}

void TFileWatch::HandleOutsideChange(const std::string& bytes, const QByteArray& digest) {
    const TBusy busy(*this);
    std::unique_ptr<ts::TSecretList> theirs = ReadOther(bytes, FPath);
    if (!theirs) {
        // A sync tool may still be writing it: a note, no question; the next change is looked
        // at again, and a save asks before it replaces what it could not read.
        FPassedDigest = digest;
        Note("StatusFileUnreadable");
        return;
    }
    if (!FSession.Document().Modified()) {
        Apply(std::move(theirs), digest, TApply::Reload);
        Note("StatusFileReloaded");
        return;
    }
    const int answer = FPrompts.ShowChoice(
        Text("MsgOutsideChange1"), FormatString(Text("MsgOutsideChange2"), {FPath}),
        {Text("BtnMerge"), Text("BtnReload"), Text("BtnKeepMine")});
    if (answer == mrYes) {
        const ts::TMergeResult result = Apply(std::move(theirs), digest, TApply::Merge);
        Note("StatusFileMerged");
        ReportConflicts(result);
        return;
    }
    if (answer == mrNo && FPrompts.ShowMessage(Text("MsgDiscardMine1"), Text("MsgDiscardMine2"),
                                               mkConfirmation, {mbYes, mbNo}) == mrYes) {
        Apply(std::move(theirs), digest, TApply::Reload);
        Note("StatusFileReloaded");
        return;
    }
    FPassedDigest = digest;
    Note("StatusFileKept");
}

bool TFileWatch::MergeBeforeSave(const QString& path) {
    if (!Watching() || path != FPath)
        return true;
    TakeLoadedDigest();
    // Gone from disk: the save puts it back. Unchanged: nothing to merge, and no need to hold
    // the whole file to know it.
    const std::optional<QByteArray> seen = KeyFileDigestOnDisk(path);
    std::string bytes;
    if (!seen || seen == FDigest || !ReadDisk(path, bytes))
        return true;
    const QByteArray digest = KeyFileDigest(bytes);
    if (digest == FDigest) {
        ts::SecureWipe(bytes);
        return true;
    }
    const TBusy busy(*this);
    std::unique_ptr<ts::TSecretList> theirs = ReadOther(bytes, path);
    ts::SecureWipe(bytes);
    if (!theirs) {
        return FPrompts.ShowMessage(Text("MsgOutsideUnreadable1"),
                                    FormatString(Text("MsgSaveOverUnreadable2"), {path}), mkWarning,
                                    {mbYes, mbNo}) == mrYes;
    }
    const ts::TMergeResult result = Apply(std::move(theirs), digest, TApply::Merge);
    Note("StatusMergedBeforeSave");
    ReportConflicts(result);
    return true;
}

bool TFileWatch::IsConflictCopyOf(const QString& fileName, const QString& keyFileName) {
    const QFileInfo key(keyFileName);
    // Every copy begins with the key file's name and ends with its extension. The folder may
    // hold thousands of other files: they are passed over without compiling the patterns.
    const QString name = QFileInfo(fileName).fileName();
    const QString extension = u'.' + key.suffix();
    if (name.size() <= key.fileName().size() ||
        !name.startsWith(key.completeBaseName(), Qt::CaseInsensitive) ||
        !name.endsWith(extension, Qt::CaseInsensitive))
        return false;
    const QString stem = QRegularExpression::escape(key.completeBaseName());
    const QString suffix = QRegularExpression::escape(extension);
    // Syncthing: NAME.sync-conflict-20261216-101500-ABCDEFG.tvl; Nextcloud and Dropbox:
    // NAME (conflicted copy 2026-12-16 101500).tvl, NAME (Laptop's conflicted copy
    // 2026-12-16).tvl, NAME (In Konflikt stehende Kopie von Laptop 2026-12-16).tvl; ownCloud
    // and older Nextcloud: NAME_conflict-20261216-101500.tvl.
    static const QString patterns[] = {
        QStringLiteral("^%1\\.sync-conflict-\\d{8}-\\d{6}(-[A-Za-z0-9]+)?%2$"),
        QStringLiteral("^%1 \\([^)]*(conflicted copy|[Kk]onflikt)[^)]*\\)( \\(\\d+\\))?%2$"),
        QStringLiteral("^%1_conflict-\\d{8}-\\d{6}%2$"),
    };
    for (const QString& pattern : patterns) {
        const QRegularExpression expression(pattern.arg(stem, suffix),
                                            QRegularExpression::CaseInsensitiveOption);
        if (expression.match(name).hasMatch())
            return true;
    }
    return false;
}

QStringList TFileWatch::ConflictCopies() const {
    QStringList copies;
    if (FPath.isEmpty())
        return copies;
    const QFileInfo key(FPath);
    const QDir folder = key.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (IsConflictCopyOf(name, key.fileName()))
            copies << folder.absoluteFilePath(name);
    }
    return copies;
}

void TFileWatch::OfferConflictCopies() {
    // A copy is merged and then saved: not into a file that cannot be written.
    if (!Watching() || FBusy || FSession.ReadOnlyMode())
        return;
    const TBusy busy(*this);
    for (const QString& copy : ConflictCopies()) {
        if (FOfferedCopies.contains(copy))
            continue;
        FOfferedCopies.insert(copy);
        const QString name = QFileInfo(copy).fileName();
        if (FPrompts.ShowMessage(Text("MsgConflictCopy1"),
                                 FormatString(Text("MsgConflictCopy2"), {name}), mkConfirmation,
                                 {mbYes, mbNo}) != mrYes)
            continue;
        // Gone while the question was open: another window on the file took it in and removed
        // it, or the user did. Nothing is left to merge, and nothing went wrong.
        if (!QFileInfo::exists(copy))
            continue;
        std::string bytes;
        std::unique_ptr<ts::TSecretList> other;
        if (ReadDisk(copy, bytes))
            other = ReadOther(bytes, copy);
        ts::SecureWipe(bytes);
        if (!other) {
            FPrompts.ShowMessage(Text("MsgOutsideUnreadable1"),
                                 FormatString(Text("MsgOutsideUnreadable2"), {copy}), mkWarning,
                                 {mbOK});
            continue;
        }
        // Which version the copy grew from is unknown: with an empty base nothing is taken
        // as deleted, both sides' keys are kept, and a TAN used in either stays used.
        const ts::TSecretList none;
        ts::TMergeOptions options;
        options.ConflictMark = ConflictMarkText(Text("ConflictMarkWord"));
        emit AboutToReload();
        const ts::TMergeResult result =
            ts::MergeDocuments(none, FSession.Document(), *other, FSession.Document(), options);
        emit Reloaded();
        ReportConflicts(result);
        // The copy may go only once what it held is safe in the file.
        const bool saved = FSession.SaveFile();
        if (saved && FPrompts.ShowMessage(Text("MsgConflictCopy1"),
                                          FormatString(Text("MsgConflictCopyDelete2"), {name}),
                                          mkConfirmation, {mbYes, mbNo}) == mrYes)
            QFile::remove(copy);
    }
}
