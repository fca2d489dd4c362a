// The life of the one open key file: open, new, save, close, import, export, the master
// password, read-only mode, the shared-file lock, backups and the recent-files list.
#include "ts_main.h"
#include "ts_main_widgets.h"

#include "tl_about.h"
#include "tl_fodlg.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_file.h"
#include "ts_filelock.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>

#include <algorithm>

namespace {

// The file system's spelling of a path.
std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Overwrites a byte string in place before it is freed.
void Wipe(std::string& bytes) {
    std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
}

// Overwrites the characters of a string that no one else shares.
void Wipe(QString& text) {
    for (QChar& c : text)
        c = QChar(0);
    text.clear();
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

QString VersionText(int version) {
    return QStringLiteral("%1.%2").arg(version / 100).arg(version % 100, 2, 10, QChar(u'0'));
}

} // namespace

bool TwMain::IsFileOpen() const {
    return !FileName.isEmpty() || !Document->MasterPassword().empty();
}

void TwMain::SetFileName(const QString& path) {
    FileName = path;
    const QString title = QStringLiteral("tolvarSecrets");
    setWindowTitle(path.isEmpty() ? title
                                  : title + QStringLiteral(" - ") + QFileInfo(path).fileName());
}

void TwMain::DocumentChanged() {
    UpdateStatusBar();
    UpdateActions();
}

void TwMain::UpdateActions() {
    const bool open = Document && IsFileOpen();
    const bool ro = ReadOnlyMode;
    const int kind = CurrentNodeKind();
    const bool k = SelectedKeyIndex() >= 0;
    const bool t = SelectedTanIndex() >= 0;
    const bool c = kind == nkCategory;
    const bool l = kind == nkTanList;
    auto set = [open](std::initializer_list<QAction*> actions, bool enabled) {
        for (QAction* a : actions)
            a->setEnabled(open && enabled);
    };
    set({acSaveFile}, open && Document->Modified() && !ro);
    set({acSaveFileAs, acMasterpassword, acEditCategories, acNewCategory, acNewTanList}, !ro);
    set({acExportFile, acImportFile, acCloseFile, acViewKeys, acViewTanlists}, true);
    set({acNewKey, acEditCategory, acDeleteCategory}, c && !ro);
    set({acEditKey, acDeleteKey, acPrintKey, acCopyUser, acCopyPassword}, k && c && !ro);
    set({acGoto}, k && !ro);
    set({acEditTanList, acDeleteTanList, acNewTan, acAppendTans}, l && !ro);
    set({acEditTan, acDeleteTan}, l && t && !ro);
    set({acGetNextTan}, open && Document->TanLists().Count() > 0 && !ro);
}

bool TwMain::FileIsReadOnly(const QString& path) const {
    return (FileAttributes(path) & faReadOnly) != 0;
}

void TwMain::TakeLock(const QString& path) {
    ts::TSharedFileLock::Release(LockHandle);
    LockHandle = ts::TSharedFileLock::Acquire(LocalPath(path));
}

void TwMain::ReleaseLock() {
    ts::TSharedFileLock::Release(LockHandle);
}

void TwMain::WarnIfLocksAreLocal(const QString& path) {
    if (FLocalLockWarned.contains(path) || !LocksAreLocalOnly ||
        !LocksAreLocalOnly(LocalPath(path)))
        return;
    FLocalLockWarned.insert(path);
    ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgLocalLock1")),
                    FormatString(Translator->GetString(QStringLiteral("MsgLocalLock2")), {path}),
                    mkWarning, {mbOK});
}

void TwMain::ReportRejectedFile(const std::exception& rejection, const QString& path, bool import) {
    QString text;
    const auto* rejected = dynamic_cast<const ts::EKeyFileRejected*>(&rejection);
    using TReason = ts::EKeyFileRejected::TReason;
    if (rejected && rejected->Reason() == TReason::NewerVersion)
        text =
            FormatString(Translator->GetString(QStringLiteral("MsgRejectedNewer")),
                         {path, VersionText(rejected->Version()), VersionText(ts::kNewestVersion)});
    else if (rejected && rejected->Reason() == TReason::TruncatedHeader)
        text = FormatString(Translator->GetString(QStringLiteral("MsgRejectedTruncated")), {path});
    else
        text = FormatString(Translator->GetString(QStringLiteral("MsgRejectedNoKeyFile")), {path});
    text += u' ' + Translator->GetString(import ? QStringLiteral("MsgRejectedImport")
                                                : QStringLiteral("MsgRejectedOpen"));
    ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgRejected1")), text, mkWarning, {mbOK});
}

bool TwMain::EncodePassword(const QString& password, std::string& bytes) {
    qsizetype bad = -1;
    if (EncodeCp1252(password, bytes, &bad))
        return true;
    ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgPasswordRefused1")),
                    Cp1252RefusalText(CharacterAt(password, bad)), mkWarning, {mbOK});
    return false;
}

void TwMain::WriteDocument(const QString& path) {
    Document->SaveToFile(LocalPath(path));
}

bool TwMain::OpenFile(const QString& path, const QString* password) {
    QString p = WithKeyFileExtension(path);
    // Relative paths such as "./keys.tvl" or "../keys.tvl" start with a dot before their first
    // separator and so get the extension a second time: the file as named is meant then.
    if (p != path && !IsExistingFile(p) && IsExistingFile(path))
        p = path;
    CloseFile();
    bool accepted = false;
    auto finish = [this] {
        ShowStartPage();
        UpdateActions();
        RestartInactivity();
    };
    try {
        if (!IsExistingFile(p)) {
            SetFileName(QString());
            Document->Clear();
            UpdateActions();
            ShowMsgHeadline(
                Translator->GetString(QStringLiteral("MsgFileNotFound1")),
                FormatString(Translator->GetString(QStringLiteral("MsgFileNotFound2")), {p}),
                mkWarning, {mbOK});
            finish();
            return false;
        }
        // The recent-files list and the caption hold the full path.
        p = QFileInfo(p).absoluteFilePath();
        if (NetworkLock) {
            WarnIfLocksAreLocal(p);
            if (!ts::TSharedFileLock::TestExclusive(LocalPath(p))) {
                ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgROLock1")),
                                Translator->GetString(QStringLiteral("MsgROLock2")), mkWarning,
                                {mbOK});
                SetReadOnlyMode(true);
            }
        }
        // Also a file whose password is refused stays in the list.
        mruFileList->Add(p);
        try {
            Document->LoadFromFile(LocalPath(p));
        } catch (const ts::EKeyFileRejected& rejection) {
            // Closed as for a refused password, so that no save can overwrite the file.
            SetFileName(QString());
            Document->Clear();
            ReportRejectedFile(rejection, p, false);
            finish();
            return false;
        }
        if (NetworkLock && !ReadOnlyMode)
            TakeLock(p);
        if (password) {
            QString given = *password;
            while (given.endsWith(u' '))
                given.chop(1);
            std::string bytes;
            accepted = EncodeCp1252(given, bytes) && bytes == Document->MasterPassword();
            Wipe(bytes);
            Wipe(given);
        }
        if (!accepted) {
            std::string expectedBytes = Document->MasterPassword();
            QString expected = DecodeCp1252(expectedBytes);
            Wipe(expectedBytes);
            accepted = CheckPasswordDlg(Translator->GetString(QStringLiteral("MsgInputPassword1")),
                                        Translator->GetString(QStringLiteral("MsgInputPassword2")),
                                        expected);
            Wipe(expected);
        }
        if (accepted) {
            SetFileName(p);
            BuildCategoryTree();
            FillKeyList(-1);
            if (!ReadOnlyMode && FileIsReadOnly(p))
                SetReadOnlyMode(true);
        } else {
            SetFileName(QString());
            Document->Clear();
            ReleaseLock();
        }
    } catch (...) {
        // A file that cannot be read leaves no document and no lock behind.
        if (FileName.isEmpty()) {
            Document->Clear();
            ReleaseLock();
        }
        finish();
        throw;
    }
    finish();
    return accepted;
}

void TwMain::OpenCommandLine(const QString& fileName, const QString* password) {
    if (!OpenFile(fileName, password))
        OpenFileWithDialog();
}

bool TwMain::OpenFileWithDialog() {
    if (!QuerySaveChanges())
        return false;
    TtvOpenDialog dOpen(this);
    dOpen.setObjectName(QStringLiteral("dOpen"));
    dOpen.SetTitle(Translator->GetString(QStringLiteral("dOpenTitleOpen")));
    dOpen.SetFilter(Translator->GetString(QStringLiteral("dOpenFilter")));
    dOpen.SetDefaultExt(QStringLiteral("tvl"));
    // The box starts in the current mode; only a change by the user switches it.
    const bool readOnlyBefore = ReadOnlyMode;
    dOpen.SetOptions(ofFileMustExist | ofPathMustExist | (readOnlyBefore ? ofReadOnly : 0u));
    if (!FileName.isEmpty())
        dOpen.SetInitialDir(QFileInfo(FileName).absolutePath());
    bool opened = false;
    if (dOpen.Execute()) {
        opened = OpenFile(dOpen.FileName());
        if (dOpen.ReadOnlyChecked() != readOnlyBefore)
            SetReadOnlyMode(dOpen.ReadOnlyChecked());
    }
    RestartInactivity();
    return opened;
}

void TwMain::OpenRecentFile(const QString& path) {
    if (QuerySaveChanges())
        OpenFile(path);
}

bool TwMain::QuerySaveChanges() {
    bool mayContinue = true;
    if (Document->Modified()) {
        const int answer = ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgSaveChanges1")),
                                           Translator->GetString(QStringLiteral("MsgSaveChanges2")),
                                           mkConfirmation, {mbYes, mbNo, mbCancel});
        if (answer == mrCancel)
            mayContinue = false;
        else if (answer == mrYes)
            mayContinue = SaveFile();
    }
    RestartInactivity();
    return mayContinue;
}

void TwMain::CloseFile() {
    SetFileName(QString());
    ClearKeyList();
    ClearTanList();
    ClearCategoryTree();
    ohMain->SetCaption(piTolvarSecrets->ProjectName());
    Document->Clear();
    UpdateActions();
    ShowStartPage();
    nbInfoArea->setCurrentIndex(0);
    ReleaseLock();
    WipeClipboard();
}

void TwMain::NewFile() {
    if (QuerySaveChanges()) {
        QString password;
        if (NewPasswordDlg(Translator->GetString(QStringLiteral("MsgCreatePassword1")),
                           Translator->GetString(QStringLiteral("MsgCreatePassword2")), password,
                           4)) {
            std::string bytes;
            if (EncodePassword(password, bytes)) {
                CloseFile();
                Document->SetMasterPassword(bytes);
                BuildCategoryTree();
                UpdateActions();
                ShowStartPage();
            }
            Wipe(bytes);
        }
        Wipe(password);
    }
    RestartInactivity();
}

bool TwMain::SaveFile() {
    if (FileName.isEmpty())
        return SaveFileAs();
    // A list of the predecessor product is saved as a key file beside it.
    QString target = FileName;
    if (QFileInfo(target).suffix().toLower() != u"tvl")
        target = ChangeExtension(target, QStringLiteral(".tvl"));
    if (target != FileName && IsExistingFile(target)) {
        // Never replace another key file unasked: the save dialog asks before overwriting.
        return SaveFileAs(target);
    }
    const bool hadLock = NetworkLock && LockHandle >= 0;
    if (hadLock)
        ReleaseLock();
    try {
        MakeBackup(target);
        WriteDocument(target);
    } catch (...) {
        // The old file is still in place: keep holding it.
        if (hadLock)
            TakeLock(FileName);
        UpdateActions();
        throw;
    }
    if (target != FileName)
        SetFileName(target);
    if (hadLock)
        TakeLock(FileName);
    UpdateActions();
    RestartInactivity();
    return true;
}

bool TwMain::SaveFileAs(const QString& proposal) {
    TtvSaveDialog dSave(this);
    dSave.setObjectName(QStringLiteral("dSave"));
    dSave.SetTitle(Translator->GetString(QStringLiteral("dSaveTitle")));
    dSave.SetFilter(Translator->GetString(QStringLiteral("dSaveFilter")));
    dSave.SetDefaultExt(QStringLiteral("tvl"));
    dSave.SetOptions(ofOverwritePrompt | ofPathMustExist | ofHideReadOnly);
    if (!proposal.isEmpty())
        dSave.SetFileName(proposal);
    else if (!FileName.isEmpty())
        dSave.SetInitialDir(QFileInfo(FileName).absolutePath());
    if (!dSave.Execute()) {
        RestartInactivity();
        return false;
    }
    const QString name = QFileInfo(dSave.FileName()).absoluteFilePath();
    const bool hadLock = NetworkLock && LockHandle >= 0;
    if (hadLock)
        ReleaseLock();
    try {
        MakeBackup(name);
        WriteDocument(name);
    } catch (...) {
        if (hadLock && !FileName.isEmpty())
            TakeLock(FileName);
        UpdateActions();
        throw;
    }
    if (NetworkLock)
        TakeLock(name);
    SetFileName(name);
    mruFileList->Add(name);
    UpdateActions();
    RestartInactivity();
    return true;
}

void TwMain::MakeBackup(const QString& path) {
    if (!BackupFiles || !IsExistingFile(path))
        return;
    // A copy, not a move: should the save that follows fail, the key file is still there.
    const QString backup = ChangeExtension(path, QStringLiteral(".bak"));
    std::string content = ts::ReadWholeFile(LocalPath(path));
    ts::WriteFileSafely(LocalPath(backup), content);
    Wipe(content);
}

void TwMain::ImportFile() {
    if (!IsFileOpen())
        return;
    TtvOpenDialog dOpen(this);
    dOpen.setObjectName(QStringLiteral("dOpen"));
    dOpen.SetTitle(Translator->GetString(QStringLiteral("dOpenTitleImport")));
    dOpen.SetFilter(Translator->GetString(QStringLiteral("dOpenFilter")));
    dOpen.SetDefaultExt(QStringLiteral("tvl"));
    dOpen.SetOptions(ofFileMustExist | ofPathMustExist | ofHideReadOnly);
    if (!dOpen.Execute())
        return;
    const QString path = dOpen.FileName();
    auto source = std::make_unique<ts::TSecretList>();
    try {
        source->LoadFromFile(LocalPath(path));
    } catch (const ts::EKeyFileRejected& rejection) {
        ReportRejectedFile(rejection, path, true);
        return;
    }
    std::string expectedBytes = source->MasterPassword();
    QString expected = DecodeCp1252(expectedBytes);
    Wipe(expectedBytes);
    const bool accepted =
        CheckPasswordDlg(Translator->GetString(QStringLiteral("MsgInputPassword1")),
                         Translator->GetString(QStringLiteral("MsgInputPassword2")), expected);
    Wipe(expected);
    if (accepted) {
        Document->MergeFrom(*source);
        BuildCategoryTree();
        FillKeyList(-1);
    }
}

void TwMain::ExportFile() {
    TtvSaveDialog dExport(this);
    dExport.setObjectName(QStringLiteral("dExport"));
    if (!FileName.isEmpty())
        dExport.SetFileName(ChangeExtension(FileName, QStringLiteral(".txt")));
    dExport.SetTitle(Translator->GetString(QStringLiteral("dSaveTitle")));
    dExport.SetFilter(Translator->GetString(QStringLiteral("dExportFilter")));
    dExport.SetDefaultExt(QStringLiteral("txt"));
    dExport.SetOptions(ofOverwritePrompt | ofPathMustExist | ofHideReadOnly);
    if (dExport.Execute())
        Document->ExportToText(LocalPath(dExport.FileName()));
}

void TwMain::ChangeMasterPassword() {
    std::string currentBytes = Document->MasterPassword();
    QString current = DecodeCp1252(currentBytes);
    Wipe(currentBytes);
    QString password;
    if (ChangePasswordDlg(Translator->GetString(QStringLiteral("MsgChangePassword1")),
                          Translator->GetString(QStringLiteral("MsgChangePassword2")), current,
                          password, 4)) {
        std::string bytes;
        if (EncodePassword(password, bytes)) {
            Document->SetMasterPassword(bytes);
            UpdateActions();
        }
        Wipe(bytes);
    }
    Wipe(password);
    Wipe(current);
    RestartInactivity();
}

void TwMain::SetReadOnlyMode(bool value) {
    bool wanted = value;
    // 1. Leaving read-only mode needs the file to ourselves.
    if (!wanted && !FileName.isEmpty() && NetworkLock && LockHandle < 0) {
        bool free = false;
        try {
            free = ts::TSharedFileLock::TestExclusive(LocalPath(FileName));
        } catch (const std::exception&) {
            free = false;
        }
        if (!free) {
            ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgROLock1")),
                            Translator->GetString(QStringLiteral("MsgROLock2")), mkWarning, {mbOK});
            wanted = true;
        }
    }
    // 2. Leaving it picks up what another instance may have saved meanwhile.
    if (!wanted && !FileName.isEmpty()) {
        if (FileIsReadOnly(FileName)) {
            ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgROAttr1")),
                            Translator->GetString(QStringLiteral("MsgROAttr2")), mkWarning, {mbOK});
            acReadOnly->setChecked(ReadOnlyMode);
            return;
        }
        const QString path = FileName;
        try {
            Document->LoadFromFile(LocalPath(path));
        } catch (const ts::EKeyFileRejected& rejection) {
            CloseFile();
            ReportRejectedFile(rejection, path, false);
            return;
        } catch (...) {
            // The document is empty now: show it closed rather than as an empty file.
            CloseFile();
            throw;
        }
        if (NetworkLock && LockHandle < 0)
            TakeLock(path);
        BuildCategoryTree();
        FillKeyList(-1);
        ShowStartPage();
        UpdateActions();
    }
    // 3. Entering it with changes needs them saved first.
    if (wanted && Document->Modified()) {
        const int answer = ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgROChanged1")),
                                           Translator->GetString(QStringLiteral("MsgROChanged2")),
                                           mkConfirmation, {mbYes, mbNo});
        if (answer != mrYes || !SaveFile()) {
            acReadOnly->setChecked(ReadOnlyMode);
            return;
        }
    }
    // 4.
    ReadOnlyMode = wanted;
    acReadOnly->setChecked(wanted);
    UpdateStatusBar();
    UpdateActions();
}

void TwMain::ClearMRUList() {
    if (ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgDeleteMRU1")),
                        Translator->GetString(QStringLiteral("MsgDeleteMRU2")), mkConfirmation,
                        {mbYes, mbNo}) == mrYes) {
        mruFileList->Clear();
        ShowStartPage();
    }
}
