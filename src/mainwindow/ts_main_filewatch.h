// Keeps the open key file in step with its copy on disk when another program changes it: a
// second instance of this program, or a sync tool (Nextcloud, Syncthing, Dropbox, a network
// share) bringing in what another machine saved.
//
// It keeps the file as it was loaded (the base of a three-way merge, scrambled as the document
// is) with the digest of its bytes. A change on disk is noticed by QFileSystemWatcher (on the
// file and its folder, since saves that replace the file by rename end the watch of the old
// one) and by a periodic look at size, time and inode and, now and then, the digest read on
// a thread of its own, for shares whose changes send no notification. Without local changes the
// document is read again at once; with local changes the user chooses between merging, reading
// again and keeping the own version. Every save to the file merges first when the file is no longer
// the one loaded. Conflict copies that sync tools leave beside the file are offered for merging,
// and deleted only when the user says so.
#pragma once

#include "ts_merge.h"
#include "ts_util.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QFileSystemWatcher;
class QThread;
class QTimer;
class TKeyFileSession;
class TSessionPrompts;

class TFileWatch : public QObject {
    Q_OBJECT
public:
    TFileWatch(TKeyFileSession& session, TSessionPrompts& prompts,
               std::function<QString(const QString&)> texts, QObject* parent = nullptr);
    ~TFileWatch() override;

    // The periodic look at the file (0: none) and the pause after a change notification in
    // which a sync tool finishes writing.
    void SetPollInterval(int milliseconds);
    void SetSettleDelay(int milliseconds);
    int SettleDelay() const { return FSettleDelay; }

    // Looks at the file and beside it now, and acts on what changed.
    void CheckNow();
    // The conflict copies of sync tools beside the open file, as paths.
    QStringList ConflictCopies() const;
    // Whether file name is a conflict copy that a sync tool made of key file name.
    static bool IsConflictCopyOf(const QString& fileName, const QString& keyFileName);
    // How the periodic look digests the file on disk, on a thread of its own (tests slow it).
    using TDiskDigest = std::function<std::optional<QByteArray>(const QString&)>;
    void SetDiskDigest(TDiskDigest digest);

signals:
    // The document is about to be replaced by what came from disk: the views note what they
    // show, to show it again after Reloaded.
    void AboutToReload();
    void Reloaded();
    // A note for the status bar.
    void StatusMessage(const QString& text);
    // A look at the file has finished (tests wait for it rather than for the clock).
    void Checked();
    // The periodic digest has come back from its thread.
    void Digested();

private:
    QString Text(const char* key) const;
    // Tells the status bar the text of key; nullptr takes the last note back.
    void Note(const char* key);
    void FileNameChanged(const QString& path);
    void Arm();
    // The document matches the file on disk now, whose bytes have digest: it becomes the base.
    void TakeBase(const QByteArray& digest);
    // The document was read from the file: the watch begins. The digest of the bytes read
    // follows a moment later, the base only when a change on disk calls for a merge.
    void Loaded();
    // Whether a file is watched: its base is taken, or the bytes to read it from are held.
    bool Watching() const { return FBase || FLoadedBytes; }
    // The digest of the bytes as loaded, when there is none yet.
    void TakeLoadedDigest();
    // The base, read first from the bytes as loaded when it was not needed before; nullptr
    // when no file is watched.
    ts::TSecretList* Base();
    void Forget();
    // The notification or the periodic timer fired.
    void Noticed();
    void Poll();
    // The digest of the file on disk, read on a thread of its own: a large file on a slow share
    // would hold the window while it is read. A digest that differs from the one known leads
    // to a look at the file.
    void DigestInBackground();
    void HandleOutsideChange(const std::string& bytes, const QByteArray& digest);
    // The session asks before writing path.
    bool MergeBeforeSave(const QString& path);
    // The key file in bytes as a document, asking for its password when the document's and
    // the base's do not open it; nullptr when it cannot be read whole (the user was told).
    std::unique_ptr<ts::TSecretList> ReadOther(const std::string& bytes, const QString& path);
    enum class TApply { Reload, Merge };
    ts::TMergeResult Apply(std::unique_ptr<ts::TSecretList> theirs, const QByteArray& digest,
                           TApply how);
    void ReportConflicts(const ts::TMergeResult& result);
    // Date, amount and purpose of a use of a TAN, as the TAN list shows them.
    QString TanUseText(const ts::TMergeConflict::TTanUse& use) const;
    void OfferConflictCopies();
    void RememberDiskState(const QByteArray& digest);
    class TBusy;

    TKeyFileSession& FSession;
    TSessionPrompts& FPrompts;
    std::function<QString(const QString&)> FTexts;
    QFileSystemWatcher* FWatcher;
    QTimer* FSettle;
    QTimer* FPoll;
    int FSettleDelay = 300;
    int FPollCount = 0;
    QString FPath;
    // The file as loaded, and what its bytes on disk looked like then.
    std::unique_ptr<ts::TSecretList> FBase;
    // Until the base is taken: the bytes it is read from, shared with the document.
    ts::TSharedBytes FLoadedBytes;
    QByteArray FDigest;
    // Whether the file was strongly encrypted then: a merge tells a switch made elsewhere
    // since from one the user made here.
    bool FBaseProtected = false;
    qint64 FSize = -1;
    QDateTime FModifiedAt;
    // A file replaced by rename is another file, whatever its size and time.
    quint64 FInode = 0;
    TDiskDigest FDiskDigest;
    // The thread that reads the periodic digest; nullptr while none runs.
    QThread* FDigestThread = nullptr;
    // Content on disk the user chose not to take in now (Keep mine), or could not be read:
    // not asked about again until it changes once more; the next save still merges.
    QByteArray FPassedDigest;
    // Conflict copies offered since the file was opened.
    QSet<QString> FOfferedCopies;
    // A question is open: notifications wait until it is answered.
    bool FBusy = false;
    bool FPending = false;
    // The last note says a merge waits to be saved.
    bool FNotedUnsavedMerge = false;
};
