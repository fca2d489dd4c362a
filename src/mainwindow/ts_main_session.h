// The one open key file: the document, its file name, read-only mode, the shared-file lock,
// backups and the recent-files list, with the workflows that open, create, save, close,
// import and export it and change its master password.
//
// The session has no widgets: whatever it needs from the user it asks through TSessionPrompts,
// which the main window answers with the real dialogs and a test may answer directly. The views
// follow the session through its signals.
#pragma once

#include "tl_fodlg.h"
#include "tl_msgbx.h"
#include "ts_envelope.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts {
class TSecretList;
struct TTruncationReport;
} // namespace ts

namespace interop {
struct TForeignFile;
struct TFitReport;
enum class TFitChoice;
enum class TFormat;
} // namespace interop

class TMRUList;

// What a file dialog is to offer, and what the user chose.
struct TFileChoice {
    // The dialog's objectName ("dOpen", "dSave", "dExport") and whether it opens or saves.
    QString Name;
    bool Save = false;
    QString Title;
    QString Filter;
    QString DefaultExt;
    QString InitialDir;
    // In: a name to propose; out: the name chosen.
    QString FileName;
    // In: how the dialog starts (ofReadOnly ticks its box); out: ofReadOnly as the user left it.
    TOpenOptions Options = 0;
};

// A digest of a key file's bytes: whether the file on disk is still the one known.
QByteArray KeyFileDigest(std::string_view bytes);
// The same of the file at path, read piece by piece; nothing when it cannot be read.
std::optional<QByteArray> KeyFileDigestOnDisk(const QString& path);

// The questions a session asks; every answer comes back as the dialogs of tl_msgbx give it.
class TSessionPrompts {
public:
    virtual ~TSessionPrompts() = default;
    virtual int ShowMessage(const QString& headline, const QString& text, TMessageKind kind,
                            TMessageButtons buttons) = 0;
    virtual bool CheckPassword(const QString& headline, const QString& text,
                               const QString& expected) = 0;
    // As CheckPassword for a password that only trying proves: accept runs on every password
    // typed (without its trailing blanks) until it says yes or the user gives up, and a refused
    // one is told refusal.
    virtual bool TryPassword(const QString& headline, const QString& text, const QString& refusal,
                             const std::function<bool(const QString&)>& accept) = 0;
    virtual bool NewPassword(const QString& headline, const QString& text, QString& password,
                             int minLength) = 0;
    virtual bool ChangePassword(const QString& headline, const QString& text,
                                const QString& current, QString& password, int minLength) = 0;
    virtual bool ChooseFile(TFileChoice& choice) = 0;
    // The format of another manager's export whose content does not tell it; false when the
    // user cancelled.
    virtual bool ChooseImportFormat(interop::TFormat& format);
    // Shows every entry that does not fit the key file and takes a choice per entry (Choices
    // holds one per entry of File); false when the user cancelled the import.
    virtual bool PreviewImport(const interop::TForeignFile& file, const interop::TFitReport& report,
                               std::vector<interop::TFitChoice>& choices);
    // A question whose buttons say what they do: captions for mbYes (the default), mbNo and
    // mbCancel (Esc); the result is mrYes, mrNo or mrCancel.
    virtual int ShowChoice(const QString& headline, const QString& text,
                           const QStringList& captions) {
        Q_UNUSED(captions);
        return ShowMessage(headline, text, mkConfirmation, {mbYes, mbNo, mbCancel});
    }
    // Runs work that takes long on purpose (deriving the key of an encrypted file) while the
    // user waits; work may throw. A window keeps painting meanwhile and shows that it is busy.
    virtual void RunBusy(const std::function<void()>& work) { work(); }
};

class TKeyFileSession : public QObject {
    Q_OBJECT
public:
    // Texts: the main window's string table by key.
    TKeyFileSession(TSessionPrompts& prompts, std::function<QString(const QString&)> texts,
                    QObject* parent = nullptr);
    ~TKeyFileSession() override;

    ts::TSecretList& Document() { return *FDocument; }
    const ts::TSecretList& Document() const { return *FDocument; }
    const QString& FileName() const { return FFileName; }
    bool ReadOnlyMode() const { return FReadOnlyMode; }
    int LockHandle() const { return FLockHandle; }
    TMRUList& RecentFiles() { return *FRecentFiles; }
    const TMRUList& RecentFiles() const { return *FRecentFiles; }
    // A file with a name, or a new one with its master password; not a file being read whose
    // password is not yet proven.
    bool IsFileOpen() const;

    bool BackupFiles() const { return FBackupFiles; }
    bool NetworkLock() const { return FNetworkLock; }
    void SetOptions(bool backupFiles, bool networkLock);
    // Whether new files are written as encrypted envelopes.
    void SetProtectNewFiles(bool value) { FProtectNewFiles = value; }
    // Whether the mount of a path keeps file locks on this machine only (replaceable in tests).
    void SetLocksAreLocalOnly(std::function<bool(const std::string&)> test);

    // True when a document is open afterwards. Password: the master password given on the
    // command line (nullptr: ask).
    bool OpenFile(const QString& path, const QString* password = nullptr);
    bool OpenFileWithDialog();
    void OpenRecentFile(const QString& path);
    // The arguments after the program name: the key file, then the master password.
    void OpenCommandLine(const QString& fileName, const QString* password);
    // Whether path, named as OpenFile takes it, is the file that is open: the same file on
    // disk, whatever link or spelling leads there.
    bool IsOpenFile(const QString& path) const;
    // False when the user cancelled (or a save failed); true when it is fine to go on.
    bool QuerySaveChanges();
    void CloseFile();
    void NewFile();
    bool SaveFile();
    // Proposal: a file name to offer in the dialog.
    bool SaveFileAs(const QString& proposal = QString());
    // Keeps a copy of path as path with the extension ".bak" when backups are on. The key
    // file itself stays in place until the save that follows has replaced it.
    void MakeBackup(const QString& path);
    void ImportFile();
    void ExportFile();
    // Another manager's export into the open document (a new one when none is open), after a
    // preview of what does not fit; and the document out to a format those managers read.
    void ImportForeignFile();
    void ExportForeignFile();
    void ChangeMasterPassword();
    // Switches the open file between the classic format and the encrypted envelope, after
    // asking, and saves it so. False when nothing changed.
    bool SetProtection(bool value);
    void SetReadOnlyMode(bool value);
    void ClearMRUList();
    // Releases the lock for good (at the end of the program).
    void ReleaseLock();
    // Runs before every save to the open file, with the path about to be written: false stops
    // the save (the file on disk changed and could not be merged). The file watch sets it.
    void SetBeforeSave(std::function<bool(const QString& path)> check) {
        FBeforeSave = std::move(check);
    }
    // True while a key is derived off the window's thread (an encrypted file opened or
    // saved): the window goes on handling its timers meanwhile, and nothing else may start on
    // the document before the open or save is done.
    bool Busy() const { return FBusy; }
    // The SHA-256 of the bytes the last save wrote: what the file holds until another program
    // writes it.
    const QByteArray& WrittenDigest() const { return FWrittenDigest; }

signals:
    // The document was loaded or merged from a file: every view builds itself anew.
    void Opened();
    // The document now holds what the file at path holds (opened or read again from it).
    void Loaded(const QString& path);
    // A new, empty document with its master password.
    void Created();
    // The document is about to be emptied: views let go of its rows.
    void Closing();
    void Closed();
    void Saved();
    void ReadOnlyChanged(bool readOnly);
    // The document reported a change.
    void Modified();
    // What the commands may do changed without one of the events above.
    void StateChanged();
    void FileNameChanged(const QString& path);
    // The user answered a prompt: the inactivity countdown starts again.
    void Activity();

private:
    void SetFileName(const QString& path);
    void TakeLock(const QString& path);
    void WarnIfLocksAreLocal(const QString& path);
    void ReportRejectedFile(const std::exception& rejection, const QString& path, bool import);
    // For a file refused as left by an interrupted save whose rescue copy is at hand: asks
    // whether to put the old content back, and does. Whether it was put back; nothing when
    // there was nothing to offer.
    std::optional<bool> OfferRestore(const std::exception& rejection, const QString& path);
    // Tells what a file cut short could not give, and what became of it.
    void ReportDamage(const ts::TTruncationReport& damage, const QString& path, bool import);
    bool EncodePassword(const QString& password, std::string& bytes);
    // Whether a master password typed by the user matches the document's.
    bool AskPassword(const ts::TSecretList& document);
    // Loads the envelope at path into document with the password given, or else typed by the
    // user; false when none opened it. A file the program cannot read raises its error.
    bool OpenEnvelope(ts::TSecretList& document, const QString& path, const QString* password);
    // The envelope's key derivation through the prompts' RunBusy.
    ts::TKeyDerivation BusyKeyDerivation();
    void WriteDocument(const QString& path);
    QString Text(const char* key) const;
    void Warn(const char* headlineKey, const QString& text);
    // While a file is read and its password proven, the document's change notices are held
    // back: no view shows the names of a file before it is unlocked, and the views follow the
    // whole load once, when it is held no longer.
    void HoldChanges(bool hold);

    TSessionPrompts& FPrompts;
    std::function<QString(const QString&)> FTexts;
    std::unique_ptr<ts::TSecretList> FDocument;
    std::unique_ptr<TMRUList> FRecentFiles;
    QString FFileName;
    bool FReadOnlyMode = false;
    int FLockHandle = -1;
    bool FBackupFiles = false;
    bool FNetworkLock = false;
    bool FProtectNewFiles = false;
    std::function<bool(const std::string&)> FLocksAreLocalOnly;
    // Paths whose local-only locks were already pointed out in this run.
    QSet<QString> FLocalLockWarned;
    bool FHoldingChanges = false;
    bool FChangesHeld = false;
    std::function<bool(const QString&)> FBeforeSave;
    bool FBusy = false;
    QByteArray FWrittenDigest;
};
