// The open and save dialogs: Qt's own file dialog (never the desktop's, whose key presses the
// program would not see) driven by a filter string of the form "Name (*.a)|*.a;*.b|...", with
// a default extension, the usual options and the open dialog's read-only check box.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

enum TOpenOption : unsigned {
    ofReadOnly = 1u << 0,        // the read-only box is ticked (set and read around Execute)
    ofOverwritePrompt = 1u << 1, // save: ask before replacing an existing file
    ofHideReadOnly = 1u << 2,    // open: no read-only box
    ofPathMustExist = 1u << 3,
    ofFileMustExist = 1u << 4, // open: only an existing file can be chosen
};
using TOpenOptions = unsigned;

// One entry of a filter string: the name shown and the name patterns it lists.
struct TFileFilter {
    QString Name;
    QStringList Patterns;
};

// Splits "Name (*.a)|*.a;*.b|Other|*.*" into its entries; a name without patterns is dropped.
QList<TFileFilter> ParseFileFilter(const QString& filter);
// The extension a filter entry gives a file name typed without one ("a" for "*.a;*.b"); empty
// when its first pattern is no plain extension ("*.*", "*").
QString FilterExtension(const TFileFilter& filter);

class TtvOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TtvOpenDialog(QWidget* owner = nullptr);
    ~TtvOpenDialog() override;

    QString Title() const { return FTitle; }
    void SetTitle(const QString& title) { FTitle = title; }
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& filter) { FFilter = filter; }
    // The chosen entry of the filter, counted from 0; set before Execute to preselect one.
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int index) { FFilterIndex = index; }
    // Without a dot ("tvl"); given to a typed name that has no extension.
    QString DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const QString& ext) { FDefaultExt = ext; }
    QString InitialDir() const { return FInitialDir; }
    void SetInitialDir(const QString& dir) { FInitialDir = dir; }
    // Preset before Execute; the chosen file (absolute path) after it.
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& fileName) { FFileName = fileName; }
    TOpenOptions Options() const { return FOptions; }
    void SetOptions(TOpenOptions options) { FOptions = options; }
    // The state of the read-only box after Execute (ofReadOnly in Options).
    bool ReadOnlyChecked() const { return (FOptions & ofReadOnly) != 0; }
    bool ShowPlacesBar() const { return FShowPlacesBar; }
    void SetShowPlacesBar(bool show) { FShowPlacesBar = show; }

    // Shows the dialog modally; true when the user confirmed a file.
    bool Execute();

signals:
    // The dialog is set up and about to be shown (tests and callers that want to adjust it).
    void Showing(QFileDialog* dialog);

protected:
    virtual bool IsSaveDialog() const { return false; }

private:
    QWidget* FOwner;
    QString FTitle;
    QString FFilter;
    int FFilterIndex = 0;
    QString FDefaultExt;
    QString FInitialDir;
    QString FFileName;
    TOpenOptions FOptions = 0;
    bool FShowPlacesBar = true;
};

class TtvSaveDialog : public TtvOpenDialog {
    Q_OBJECT
public:
    explicit TtvSaveDialog(QWidget* owner = nullptr) : TtvOpenDialog(owner) {}

protected:
    bool IsSaveDialog() const override { return true; }
};
