// Small widgets of the main window: the header panels above the category tree and the remarks,
// the header bar that names what the window shows, the message area of the status bar, and the
// list of recently used files.
#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

class QTimer;
class QToolButton;
class QTreeView;
class TIniFile;

// A caption with a button on its right.
class THeaderPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
public:
    explicit THeaderPanel(QWidget* parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString& caption);
    QToolButton* Button() const { return FButton; }
    // An area between the caption and the button for controls of the header's own.
    QWidget* Content();

signals:
    void ButtonClicked();

private:
    QLabel* FCaption;
    QToolButton* FButton;
    QWidget* FContent = nullptr;
};

// The header bar over both panes: white bold text on a dark band. While the category pane is
// folded into it, it carries a button on its left that drops the pane down.
class TViewHeader : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
public:
    explicit TViewHeader(QWidget* parent = nullptr);

    QString Caption() const;
    void SetCaption(const QString& caption);
    bool HasDropDown() const;
    void SetHasDropDown(bool has);
    QToolButton* DropDownButton() const { return FDropDown; }

signals:
    void DropDownToggled(bool down);

private:
    QLabel* FCaption;
    QToolButton* FDropDown;
};

// The message area of the status bar, beside its panels, so that no message covers the key
// count, the mode or the countdown. A note shows for a while; a hint of a menu or toolbar item
// shows while the pointer is on the item and lets the note be seen again when it goes.
class TStatusMessage : public QLabel {
    Q_OBJECT
public:
    explicit TStatusMessage(QWidget* parent = nullptr);

    void ShowNote(const QString& note, int milliseconds);
    // An empty hint ends the hint.
    void ShowHint(const QString& hint);

private:
    void Refresh();

    QTimer* FNoteTimer;
    QString FNote;
    QString FHint;
};

// Recently used files: full paths, newest first, no path twice, at most Limit (0..10) entries.
class TMRUList : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxLimit = 10;

    explicit TMRUList(QObject* parent = nullptr);

    int Limit() const { return FLimit; }
    // Clamped to 0..MaxLimit; entries beyond drop off the bottom.
    void SetLimit(int limit);
    const QStringList& Items() const { return FItems; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // Puts path at the top; an entry of the same path moves there instead of appearing twice.
    void Add(const QString& path);
    void Clear();

    // Section keys "File1", "File2", ...; loading stops at the first missing key.
    void LoadFromIni(const TIniFile& ini, const QString& section);
    // Replaces the section's content by the list.
    void SaveToIni(TIniFile& ini, const QString& section) const;

signals:
    void Changed();

private:
    void Trim();

    QStringList FItems;
    int FLimit = 4;
};

// The picture of an action (by its objectName, from ilImages) or of a header panel's button
// ("FoldPane", "DockPane", "ClosePane"). Empty for names without one.
class QIcon;
QIcon MainIcon(const QString& name);

// A list view of the main window: whole rows, one at a time, no editing, a context menu.
QTreeView* NewListView(QWidget* parent, const char* name);
// Gives a view made elsewhere the looks and behaviour of the program's lists.
QTreeView* NewListView(QTreeView* view, const char* name);
