// The life of the one open key file: open, new, save, close, import, export, the master
// password, read-only mode, the shared-file lock, backups and the recent-files list.
#include "ts_main_session.h"
#include "ts_main_widgets.h"

#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_file.h"
#include "ts_filelock.h"
#include "ts_util.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QScopedValueRollback>
#include <QStringList>

#include <exception>

#include <sys/stat.h>

namespace {

// The file system's spelling of a path.
std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A path whose name part holds no dot before its first folder separator gets ".tvl": the first
// "/" at or after the first "." (1-based positions, a missing character counting as 0).
QString WithKeyFileExtension(const QString& path) {
    const qsizetype slash = path.indexOf(u'/') + 1;
    const qsizetype dot = path.indexOf(u'.') + 1;
    return slash >= dot ? path + QStringLiteral(".tvl") : path;
}

// Path with the extension of its name part replaced by extension (with its dot); a name without
// one gets it appended.
QString ChangeExtension(const QString& path, const QString& extension) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot > slash)
        return path.left(dot) + extension;
    return path + extension;
}

bool IsExistingFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// The file a name given to OpenFile stands for.
QString KeyFilePath(const QString& path) {
    const QString p = WithKeyFileExtension(path);
    // Relative paths such as "./keys.tvl" or "../keys.tvl" start with a dot before their first
    // separator and so get the extension a second time: the file as named is meant then.
    if (p != path && !IsExistingFile(p) && IsExistingFile(path))
        return path;
    return p;
}

bool FileIsReadOnly(const QString& path) {
    return (FileAttributes(path) & faReadOnly) != 0;
}

QString VersionText(int version) {
    return QStringLiteral("%1.%2").arg(version / 100).arg(version % 100, 2, 10, QChar(u'0'));
}

} // namespace

TKeyFileSession::TKeyFileSession(TSessionPrompts& prompts,
                                 std::function<QString(const QString&)> texts, QObject* parent)
    : QObject(parent), FPrompts(prompts), FTexts(std::move(texts)),
      FDocument(std::make_unique<ts::TSecretList>()), FRecentFiles(std::make_unique<TMRUList>()),
      FLocksAreLocalOnly(
          [](const std::string& path) { return ts::TSharedFileLock::LocksAreLocalOnly(path); }) {
    FDocument->OnChange = [this](ts::TSecretList&) {
        if (FHoldingChanges)
            FChangesHeld = true;
        else
            emit Modified();
    };
    FDocument->SetKeyDerivation(BusyKeyDerivation());
}

ts::TKeyDerivation TKeyFileSession::BusyKeyDerivation() {
    return [this](std::string_view password, const ts::TEnvelopeHeader& header,
                  ts::TEnvelopeKey& key) {
        const QScopedValueRollback<bool> busy(FBusy, true);
        FPrompts.RunBusy([&] { ts::DeriveEnvelopeKey(password, header, key); });
    };
}

TKeyFileSession::~TKeyFileSession() {
    ReleaseLock();
    FDocument->OnChange = nullptr;
}

QString TKeyFileSession::Text(const char* key) const {
    return FTexts(QString::fromLatin1(key));
}

void TKeyFileSession::HoldChanges(bool hold) {
    FHoldingChanges = hold;
    if (!hold && FChangesHeld) {
        FChangesHeld = false;
        emit Modified();
    }
}

void TKeyFileSession::Warn(const char* headlineKey, const QString& text) {
    FPrompts.ShowMessage(Text(headlineKey), text, mkWarning, {mbOK});
}

bool TKeyFileSession::IsFileOpen() const {
    if (FHoldingChanges)
        return false;
    // The copy wipes itself: the countdown asks this every second.
    return !FFileName.isEmpty() || !FDocument->SecretMasterPassword().empty();
}

void TKeyFileSession::SetOptions(bool backupFiles, bool networkLock) {
    FBackupFiles = backupFiles;
    FNetworkLock = networkLock;
}

void TKeyFileSession::SetLocksAreLocalOnly(std::function<bool(const std::string&)> test) {
    FLocksAreLocalOnly = std::move(test);
}

void TKeyFileSession::SetFileName(const QString& path) {
    FFileName = path;
    emit FileNameChanged(path);
}

void TKeyFileSession::TakeLock(const QString& path) {
    ts::TSharedFileLock::Release(FLockHandle);
    FLockHandle = ts::TSharedFileLock::Acquire(LocalPath(path));
}

void TKeyFileSession::ReleaseLock() {
    ts::TSharedFileLock::Release(FLockHandle);
}

void TKeyFileSession::WarnIfLocksAreLocal(const QString& path) {
    if (FLocalLockWarned.contains(path) || !FLocksAreLocalOnly ||
        !FLocksAreLocalOnly(LocalPath(path)))
        return;
    FLocalLockWarned.insert(path);
    Warn("MsgLocalLock1", FormatString(Text("MsgLocalLock2"), {path}));
}

void TKeyFileSession::ReportRejectedFile(const std::exception& rejection, const QString& path,
                                         bool import) {
    QString text;
    const auto* rejected = dynamic_cast<const ts::EKeyFileRejected*>(&rejection);
    using TReason = ts::EKeyFileRejected::TReason;
    if (dynamic_cast<const ts::EEnvelopeRejected*>(&rejection))
        text = FormatString(Text("MsgRejectedEnvelope"), {path});
    else if (rejected && rejected->Reason() == TReason::NewerVersion)
        text = FormatString(Text("MsgRejectedNewer"), {path, VersionText(rejected->Version()),
                                                       VersionText(ts::kNewestVersion)});
    else if (rejected && rejected->Reason() == TReason::TruncatedHeader)
        text = FormatString(Text("MsgRejectedTruncated"), {path});
    else if (rejected && rejected->Reason() == TReason::InterruptedSave)
        text = FormatString(Text("MsgRejectedInterrupted"),
                            {path, rejected->RescueCopy().empty()
                                       ? Text("MsgRescueFolder")
                                       : QFile::decodeName(rejected->RescueCopy().c_str())});
    else
        text = FormatString(Text("MsgRejectedNoKeyFile"), {path});
    text += u' ' + Text(import ? "MsgRejectedImport" : "MsgRejectedOpen");
    Warn("MsgRejected1", text);
}

std::optional<bool> TKeyFileSession::OfferRestore(const std::exception& rejection,
                                                  const QString& path) {
    const auto* rejected = dynamic_cast<const ts::EKeyFileRejected*>(&rejection);
    if (!rejected || rejected->Reason() != ts::EKeyFileRejected::TReason::InterruptedSave)
        return std::nullopt;
    const std::string rescue = ts::UsableRescueCopy(LocalPath(path), rejected->RescueCopy());
    if (rescue.empty())
        return std::nullopt;
    const int answer = FPrompts.ShowMessage(
        Text("MsgRestoreRescue1"),
        FormatString(Text("MsgRestoreRescue2"), {path, QFile::decodeName(rescue.c_str())}),
        mkConfirmation, {mbYes, mbNo});
    emit Activity();
    // Declined, the file stays as it is and unopened; the user was told where the copy is.
    return answer == mrYes && !ts::RestoreInterruptedSave(LocalPath(path)).empty();
}

void TKeyFileSession::ReportDamage(const ts::TTruncationReport& damage, const QString& path,
                                   bool import) {
    QStringList missing;
    if (damage.CategoryCountMissing)
        missing.append(Text("MsgDamagedCategoryCount"));
    const auto addMissing = [&](const char* key, auto whole, auto announced) {
        if (whole < announced)
            missing.append(
                FormatString(Text(key), {qulonglong(announced - whole), qulonglong(announced)}));
    };
    addMissing("MsgDamagedCategories", damage.CategoriesRead, damage.CategoriesAnnounced);
    addMissing("MsgDamagedKeys", damage.KeysWhole, damage.KeysAnnounced);
    addMissing("MsgDamagedTanLists", damage.TanListsWhole, damage.TanListsAnnounced);
    addMissing("MsgDamagedTans", damage.TansWhole, damage.TansAnnounced);
    const QString text = FormatString(Text("MsgDamaged2"), {path, qulonglong(damage.FileSize),
                                                            missing.join(QStringLiteral(", "))});
    Warn("MsgDamaged1", text + u' ' + Text(import ? "MsgDamagedImport" : "MsgDamagedOpen"));
}

bool TKeyFileSession::EncodePassword(const QString& password, std::string& bytes) {
    qsizetype bad = -1;
    if (EncodeCp1252(password, bytes, &bad))
        return true;
    Warn("MsgPasswordRefused1", Cp1252RefusalText(CharacterAt(password, bad)));
    return false;
}

bool TKeyFileSession::AskPassword(const ts::TSecretList& document) {
    std::string expectedBytes = document.MasterPassword();
    QString expected = DecodeCp1252(expectedBytes);
    ts::SecureWipe(expectedBytes);
    const bool accepted =
        FPrompts.CheckPassword(Text("MsgInputPassword1"), Text("MsgInputPassword2"), expected);
    SecureWipe(expected);
    return accepted;
}

bool TKeyFileSession::OpenEnvelope(ts::TSecretList& document, const QString& path,
                                   const QString* password) {
    const std::string local = LocalPath(path);
    // Anything but a refused password ends the asking: trying again cannot help.
    std::exception_ptr failure;
    auto attempt = [&](const QString& typed) {
        std::string bytes;
        bool done = false;
        if (EncodeCp1252(typed, bytes)) {
            try {
                document.LoadFromFile(local, bytes);
                done = true;
            } catch (const ts::EWrongPassword&) {
            } catch (...) {
                failure = std::current_exception();
                done = true;
            }
        }
        ts::SecureWipe(bytes);
        return done;
    };
    bool opened = false;
    if (password) {
        QString given = *password;
        while (given.endsWith(u' '))
            given.chop(1);
        opened = attempt(given);
        SecureWipe(given);
    }
    if (!opened)
        opened = FPrompts.TryPassword(Text("MsgInputPassword1"), Text("MsgInputPassword2"),
                                      FormatString(Text("MsgEnvelopeRefused"), {path}), attempt);
    if (failure) {
        document.Clear();
        std::rethrow_exception(failure);
    }
    if (!opened)
        document.Clear();
    return opened;
}

namespace {

// A file is digested a piece at a time, so that a look at one on disk holds a piece in memory,
// not the file; the bytes whole give the same digest.
constexpr std::size_t DigestPiece = std::size_t(1) << 20;

// Only ever compared with another digest of this run, to tell whether the file changed since
// it was read, by a sync tool or another copy of the program, not to stand against a forger:
// Qt's hash, seeded anew in every run and twice with different seeds, runs at memory speed where a
// cryptographic digest of a large key file took a good part of the time to open it, on every open
// and save.
class TKeyFileDigester {
public:
    void Add(std::string_view piece) {
        for (std::size_t& hash : FHashes)
            hash = qHashBits(piece.data(), piece.size(), hash);
    }
    QByteArray Result() const {
        QByteArray digest;
        for (const std::size_t hash : FHashes)
            digest.append(reinterpret_cast<const char*>(&hash), sizeof hash);
        return digest;
    }

private:
    std::size_t FHashes[2] = {0x9e3779b97f4a7c15u ^ std::size_t(QHashSeed::globalSeed()),
                              0xc2b2ae3d27d4eb4fu ^ std::size_t(QHashSeed::globalSeed())};
};

} // namespace

QByteArray KeyFileDigest(std::string_view bytes) {
    TKeyFileDigester digester;
    for (std::size_t at = 0; at < bytes.size(); at += DigestPiece)
        digester.Add(bytes.substr(at, DigestPiece));
    return digester.Result();
}

std::optional<QByteArray> KeyFileDigestOnDisk(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    TKeyFileDigester digester;
    std::string piece(DigestPiece, '\0');
    bool failed = false;
    for (bool atEnd = false; !atEnd && !failed;) {
        // Whole pieces, as KeyFileDigest cuts them, whatever a single read returns.
        qint64 filled = 0;
        while (filled < qint64(DigestPiece)) {
            const qint64 got = file.read(piece.data() + filled, qint64(DigestPiece) - filled);
            if (got <= 0) {
                failed = got < 0;
                atEnd = true;
                break;
            }
            filled += got;
        }
        if (filled > 0)
            digester.Add(std::string_view(piece.data(), std::size_t(filled)));
    }
    ts::SecureWipe(piece);
    if (failed)
        return std::nullopt;
    return digester.Result();
}

void TKeyFileSession::WriteDocument(const QString& path) {
    // The digest comes from the bytes written, not from a second read of the file: that would
    // cost a pass over it and could take what another program wrote a moment later for ours.
    ts::Bytes data = FDocument->SaveToBytes();
    try {
        ts::WriteFileSafely(LocalPath(path), data);
    } catch (...) {
        ts::SecureWipe(data);
        throw;
    }
    FWrittenDigest = KeyFileDigest(data);
    ts::SecureWipe(data);
    FDocument->SetModified(false);
}

bool TKeyFileSession::OpenFile(const QString& path, const QString* password) {
    QString p = KeyFilePath(path);
    CloseFile();
    bool accepted = false;
    auto finish = [this] {
        emit StateChanged();
        emit Activity();
    };
    try {
        if (!IsExistingFile(p)) {
            SetFileName(QString());
            FDocument->Clear();
            emit StateChanged();
            Warn("MsgFileNotFound1", FormatString(Text("MsgFileNotFound2"), {p}));
            finish();
            return false;
        }
        // The recent-files list and the caption hold the full path.
        p = QFileInfo(p).absoluteFilePath();
        if (FNetworkLock) {
            WarnIfLocksAreLocal(p);
            if (!ts::TSharedFileLock::TestExclusive(LocalPath(p))) {
                Warn("MsgROLock1", Text("MsgROLock2"));
                SetReadOnlyMode(true);
            }
        }
        // Also a file whose password is refused stays in the list.
        FRecentFiles->Add(p);
        // Closed as for a refused password, so that no save can overwrite the file.
        auto refuse = [&](const std::exception& rejection) {
            SetFileName(QString());
            FDocument->Clear();
            ReleaseLock();
            HoldChanges(false);
            // What an interrupted save left is offered back from its rescue copy, and opened.
            if (const std::optional<bool> restored = OfferRestore(rejection, p)) {
                finish();
                return *restored && OpenFile(p, password);
            }
            ReportRejectedFile(rejection, p, false);
            finish();
            return false;
        };
        HoldChanges(true);
        bool envelope = false;
        try {
            try {
                FDocument->LoadFromFile(LocalPath(p));
            } catch (const ts::EPasswordRequired&) {
                envelope = true;
            }
            // A malformed envelope is refused before its password is asked.
            if (envelope)
                ts::ReadEnvelopeHeader(ts::ReadWholeFile(LocalPath(p)), LocalPath(p));
        } catch (const ts::EKeyFileRejected& rejection) {
            return refuse(rejection);
        } catch (const ts::EEnvelopeRejected& rejection) {
            return refuse(rejection);
        }
        if (FNetworkLock && !FReadOnlyMode)
            TakeLock(p);
        if (envelope) {
            try {
                accepted = OpenEnvelope(*FDocument, p, password);
            } catch (const ts::EKeyFileRejected& rejection) {
                return refuse(rejection);
            } catch (const ts::EEnvelopeRejected& rejection) {
                return refuse(rejection);
            }
        } else if (password) {
            QString given = *password;
            while (given.endsWith(u' '))
                given.chop(1);
            std::string bytes;
            accepted = EncodeCp1252(given, bytes) && bytes == FDocument->MasterPassword();
            ts::SecureWipe(bytes);
            SecureWipe(given);
        }
        if (!accepted && !envelope)
            accepted = AskPassword(*FDocument);
        if (accepted) {
            SetFileName(p);
            HoldChanges(false);
            emit Opened();
            emit Loaded(p);
            if (FDocument->Truncated()) {
                // Every readable key is there, but a save would make the loss permanent: the
                // user decides whether to leave read-only mode.
                SetReadOnlyMode(true);
                ReportDamage(FDocument->Truncation(), p, false);
            } else {
                // Whole and newer than any rescue copy of it: those are of no more use.
                ts::RemoveOutdatedRescueCopies(LocalPath(p));
                if (!FReadOnlyMode && FileIsReadOnly(p))
                    SetReadOnlyMode(true);
            }
        } else {
            SetFileName(QString());
            FDocument->Clear();
            ReleaseLock();
            HoldChanges(false);
        }
    } catch (...) {
        // A file that cannot be read leaves no document and no lock behind.
        if (FFileName.isEmpty()) {
            FDocument->Clear();
            ReleaseLock();
        }
        HoldChanges(false);
        finish();
        throw;
    }
    finish();
    return accepted;
}

bool TKeyFileSession::IsOpenFile(const QString& path) const {
    if (FFileName.isEmpty())
        return false;
    const QString p = KeyFilePath(path);
    struct stat named {};
    struct stat open {};
    return ::stat(LocalPath(p).c_str(), &named) == 0 &&
           ::stat(LocalPath(FFileName).c_str(), &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

void TKeyFileSession::OpenCommandLine(const QString& fileName, const QString* password) {
    if (!OpenFile(fileName, password))
        OpenFileWithDialog();
}

bool TKeyFileSession::OpenFileWithDialog() {
    if (!QuerySaveChanges())
        return false;
    TFileChoice choice;
    choice.Name = QStringLiteral("dOpen");
    choice.Title = Text("dOpenTitleOpen");
    choice.Filter = Text("dOpenFilter");
    choice.DefaultExt = QStringLiteral("tvl");
    // The box starts in the current mode; only a change by the user switches it.
    const bool readOnlyBefore = FReadOnlyMode;
    choice.Options = ofFileMustExist | ofPathMustExist | (readOnlyBefore ? ofReadOnly : 0u);
    if (!FFileName.isEmpty())
        choice.InitialDir = QFileInfo(FFileName).absolutePath();
    bool opened = false;
    if (FPrompts.ChooseFile(choice)) {
        opened = OpenFile(choice.FileName);
        const bool readOnlyChecked = (choice.Options & ofReadOnly) != 0;
        // The box was cleared before anyone knew the file was damaged: it stays read-only.
        const bool keepDamagedReadOnly = opened && FDocument->Truncated();
        if (readOnlyChecked != readOnlyBefore && (readOnlyChecked || !keepDamagedReadOnly))
            SetReadOnlyMode(readOnlyChecked);
    }
    emit Activity();
    return opened;
}

void TKeyFileSession::OpenRecentFile(const QString& path) {
    if (QuerySaveChanges())
        OpenFile(path);
}

bool TKeyFileSession::QuerySaveChanges() {
    bool mayContinue = true;
    if (FDocument->Modified()) {
        const int answer = FPrompts.ShowMessage(Text("MsgSaveChanges1"), Text("MsgSaveChanges2"),
                                                mkConfirmation, {mbYes, mbNo, mbCancel});
        if (answer == mrCancel)
            mayContinue = false;
        else if (answer == mrYes)
            mayContinue = SaveFile();
    }
    emit Activity();
    return mayContinue;
}

void TKeyFileSession::CloseFile() {
    SetFileName(QString());
    emit Closing();
    FDocument->Clear();
    ReleaseLock();
    emit Closed();
}

void TKeyFileSession::NewFile() {
    if (QuerySaveChanges()) {
        QString password;
        if (FPrompts.NewPassword(Text("MsgCreatePassword1"), Text("MsgCreatePassword2"), password,
                                 4)) {
            std::string bytes;
            if (EncodePassword(password, bytes)) {
                CloseFile();
                FDocument->SetMasterPassword(bytes);
                FDocument->SetProtected(FProtectNewFiles);
                emit Created();
            }
            ts::SecureWipe(bytes);
        }
        SecureWipe(password);
    }
    emit Activity();
}

bool TKeyFileSession::SaveFile() {
    if (FFileName.isEmpty())
        return SaveFileAs();
    // A list of the predecessor product is saved as a key file beside it.
    QString target = FFileName;
    if (QFileInfo(target).suffix().toLower() != u"tvl")
        target = ChangeExtension(target, QStringLiteral(".tvl"));
    if (target != FFileName && IsExistingFile(target)) {
        // Never replace another key file unasked: the save dialog asks before overwriting.
        return SaveFileAs(target);
    }
    // What another program saved to the file meanwhile is merged in first, never overwritten.
    if (target == FFileName && FBeforeSave && !FBeforeSave(target)) {
        emit Activity();
        return false;
    }
    const bool hadLock = FNetworkLock && FLockHandle >= 0;
    if (hadLock)
        ReleaseLock();
    try {
        MakeBackup(target);
        WriteDocument(target);
    } catch (...) {
        // The old file is still in place: keep holding it.
        if (hadLock)
            TakeLock(FFileName);
        emit StateChanged();
        throw;
    }
    if (target != FFileName)
        SetFileName(target);
    if (hadLock)
        TakeLock(FFileName);
    emit Saved();
    emit Activity();
    return true;
}

bool TKeyFileSession::SaveFileAs(const QString& proposal) {
    TFileChoice choice;
    choice.Name = QStringLiteral("dSave");
    choice.Save = true;
    choice.Title = Text("dSaveTitle");
    choice.Filter = Text("dSaveFilter");
    choice.DefaultExt = QStringLiteral("tvl");
    choice.Options = ofOverwritePrompt | ofPathMustExist | ofHideReadOnly;
    if (!proposal.isEmpty())
        choice.FileName = proposal;
    else if (!FFileName.isEmpty())
        choice.InitialDir = QFileInfo(FFileName).absolutePath();
    if (!FPrompts.ChooseFile(choice)) {
        emit Activity();
        return false;
    }
    const QString name = QFileInfo(choice.FileName).absoluteFilePath();
    const bool hadLock = FNetworkLock && FLockHandle >= 0;
    if (hadLock)
        ReleaseLock();
    try {
        MakeBackup(name);
        WriteDocument(name);
    } catch (...) {
        if (hadLock && !FFileName.isEmpty())
            TakeLock(FFileName);
        emit StateChanged();
        throw;
    }
    if (FNetworkLock)
        TakeLock(name);
    SetFileName(name);
    FRecentFiles->Add(name);
    emit Saved();
    emit Activity();
    return true;
}

void TKeyFileSession::MakeBackup(const QString& path) {
    if (!FBackupFiles || !IsExistingFile(path))
        return;
    // A copy, not a move: should the save that follows fail, the key file is still there.
    const QString backup = ChangeExtension(path, QStringLiteral(".bak"));
    std::string content = ts::ReadWholeFile(LocalPath(path));
    ts::WriteFileSafely(LocalPath(backup), content);
    ts::SecureWipe(content);
}

void TKeyFileSession::ImportFile() {
    if (!IsFileOpen())
        return;
    TFileChoice choice;
    choice.Name = QStringLiteral("dOpen");
    choice.Title = Text("dOpenTitleImport");
    choice.Filter = Text("dOpenFilter");
    choice.DefaultExt = QStringLiteral("tvl");
    choice.Options = ofFileMustExist | ofPathMustExist | ofHideReadOnly;
    if (!FPrompts.ChooseFile(choice))
        return;
    const QString path = choice.FileName;
    auto source = std::make_unique<ts::TSecretList>();
    source->SetKeyDerivation(BusyKeyDerivation());
    bool accepted = false;
    try {
        try {
            source->LoadFromFile(LocalPath(path));
            accepted = AskPassword(*source);
        } catch (const ts::EPasswordRequired&) {
            ts::ReadEnvelopeHeader(ts::ReadWholeFile(LocalPath(path)), LocalPath(path));
            accepted = OpenEnvelope(*source, path, nullptr);
        }
    } catch (const ts::EKeyFileRejected& rejection) {
        ReportRejectedFile(rejection, path, true);
        return;
    } catch (const ts::EEnvelopeRejected& rejection) {
        ReportRejectedFile(rejection, path, true);
        return;
    }
    if (accepted && source->Truncated()) {
        // Keys with empty fields and renamed TAN lists would mix with the document's own,
        // where no one could tell them apart any more: nothing of a damaged file comes in.
        ReportDamage(source->Truncation(), path, true);
        return;
    }
    if (accepted) {
        FDocument->MergeFrom(*source);
        emit Opened();
    }
}

void TKeyFileSession::ExportFile() {
    TFileChoice choice;
    choice.Name = QStringLiteral("dExport");
    choice.Save = true;
    if (!FFileName.isEmpty())
        choice.FileName = ChangeExtension(FFileName, QStringLiteral(".txt"));
    choice.Title = Text("dSaveTitle");
    choice.Filter = Text("dExportFilter");
    choice.DefaultExt = QStringLiteral("txt");
    choice.Options = ofOverwritePrompt | ofPathMustExist | ofHideReadOnly;
    if (FPrompts.ChooseFile(choice))
        FDocument->ExportToText(LocalPath(choice.FileName));
}

void TKeyFileSession::ChangeMasterPassword() {
    std::string currentBytes = FDocument->MasterPassword();
    QString current = DecodeCp1252(currentBytes);
    ts::SecureWipe(currentBytes);
    QString password;
    if (FPrompts.ChangePassword(Text("MsgChangePassword1"), Text("MsgChangePassword2"), current,
                                password, 4)) {
        std::string bytes;
        if (EncodePassword(password, bytes)) {
            FDocument->SetMasterPassword(bytes);
            emit StateChanged();
        }
        ts::SecureWipe(bytes);
    }
    SecureWipe(password);
    SecureWipe(current);
    emit Activity();
}

bool TKeyFileSession::SetProtection(bool value) {
    if (!IsFileOpen() || FReadOnlyMode || FDocument->Protected() == value)
        return false;
    if (value && FDocument->SecretMasterPassword().empty()) {
        Warn("MsgProtectEmpty1", Text("MsgProtectEmpty2"));
        emit Activity();
        return false;
    }
    const bool confirmed = FPrompts.ShowMessage(Text(value ? "MsgProtect1" : "MsgUnprotect1"),
                                                Text(value ? "MsgProtect2" : "MsgUnprotect2"),
                                                mkConfirmation, {mbYes, mbNo}) == mrYes;
    emit Activity();
    if (!confirmed)
        return false;
    const bool wasModified = FDocument->Modified();
    FDocument->SetProtected(value);
    bool saved = false;
    try {
        saved = SaveFile();
    } catch (...) {
        // The file on disk still has the old format: the document says so again.
        FDocument->SetProtected(!value);
        FDocument->SetModified(wasModified);
        emit StateChanged();
        throw;
    }
    if (!saved) {
        FDocument->SetProtected(!value);
        FDocument->SetModified(wasModified);
    }
    emit StateChanged();
    return saved;
}

void TKeyFileSession::SetReadOnlyMode(bool value) {
    bool wanted = value;
    // 1. Leaving read-only mode needs the file to ourselves.
    if (!wanted && !FFileName.isEmpty() && FNetworkLock && FLockHandle < 0) {
        bool free = false;
        try {
            free = ts::TSharedFileLock::TestExclusive(LocalPath(FFileName));
        } catch (const std::exception&) {
            free = false;
        }
        if (!free) {
            Warn("MsgROLock1", Text("MsgROLock2"));
            wanted = true;
        }
    }
    // 2. Leaving it picks up what another instance may have saved meanwhile.
    if (!wanted && !FFileName.isEmpty()) {
        if (FileIsReadOnly(FFileName)) {
            Warn("MsgROAttr1", Text("MsgROAttr2"));
            emit ReadOnlyChanged(FReadOnlyMode);
            return;
        }
        const QString path = FFileName;
        // Damage the user was told of when the file was opened is theirs to accept; damage
        // that came to the file since keeps it read-only.
        const ts::TTruncationReport knownDamage = FDocument->Truncation();
        try {
            if (FDocument->Protected()) {
                // Another instance may have saved it meanwhile, sealed with the same password.
                std::string password = FDocument->MasterPassword();
                try {
                    FDocument->LoadFromFile(LocalPath(path), password);
                } catch (...) {
                    ts::SecureWipe(password);
                    throw;
                }
                ts::SecureWipe(password);
            } else {
                FDocument->LoadFromFile(LocalPath(path));
            }
        } catch (const ts::EKeyFileRejected& rejection) {
            CloseFile();
            ReportRejectedFile(rejection, path, false);
            return;
        } catch (...) {
            // The document is empty now: show it closed rather than as an empty file.
            CloseFile();
            throw;
        }
        if (FDocument->Truncated() && FDocument->Truncation() != knownDamage) {
            emit Opened();
            FReadOnlyMode = true;
            emit ReadOnlyChanged(true);
            ReportDamage(FDocument->Truncation(), path, false);
            return;
        }
        if (FNetworkLock && FLockHandle < 0)
            TakeLock(path);
        emit Opened();
        emit Loaded(path);
    }
    // 3. Entering it with changes needs them saved first.
    if (wanted && FDocument->Modified()) {
        const int answer = FPrompts.ShowMessage(Text("MsgROChanged1"), Text("MsgROChanged2"),
                                                mkConfirmation, {mbYes, mbNo});
        if (answer != mrYes || !SaveFile()) {
            emit ReadOnlyChanged(FReadOnlyMode);
            return;
        }
    }
    // 4.
    FReadOnlyMode = wanted;
    emit ReadOnlyChanged(wanted);
}

void TKeyFileSession::ClearMRUList() {
    if (FPrompts.ShowMessage(Text("MsgDeleteMRU1"), Text("MsgDeleteMRU2"), mkConfirmation,
                             {mbYes, mbNo}) == mrYes)
        FRecentFiles->Clear();
}
