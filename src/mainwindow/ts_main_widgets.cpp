#include "ts_main_widgets.h"

#include "tl_ini.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

THeaderPanel::THeaderPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("headerPanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 1, 1, 1);
    layout->setSpacing(2);
    FCaption = new QLabel(this);
    QFont bold = FCaption->font();
    bold.setBold(true);
    FCaption->setFont(bold);
    FCaption->setMinimumHeight(20);
    FButton = new QToolButton(this);
    FButton->setAutoRaise(true);
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setIconSize(QSize(12, 12));
    FButton->setFixedSize(18, 18);
    layout->addWidget(FCaption, 1, Qt::AlignTop);
    layout->addWidget(FButton, 0, Qt::AlignTop);
    setFixedHeight(22);
    connect(FButton, &QToolButton::clicked, this, &THeaderPanel::ButtonClicked);
}

TStatusMessage::TStatusMessage(QWidget* parent) : QLabel(parent), FNoteTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("sbStatusMessage"));
    // A long message is cut at the window's edge rather than widening the window; the tooltip
    // shows it whole.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
    setContentsMargins(3, 0, 3, 0);
    FNoteTimer->setSingleShot(true);
    connect(FNoteTimer, &QTimer::timeout, this, [this] {
        FNote.clear();
        Refresh();
    });
}

void TStatusMessage::ShowNote(const QString& note, int milliseconds) {
    FNote = note;
    FNoteTimer->start(milliseconds);
    Refresh();
}

void TStatusMessage::ShowHint(const QString& hint) {
    FHint = hint;
    Refresh();
}

void TStatusMessage::Refresh() {
    const QString& shown = FHint.isEmpty() ? FNote : FHint;
    setText(shown);
    setToolTip(shown);
}

QWidget* THeaderPanel::Content() {
    if (!FContent) {
        FContent = new QWidget(this);
        FContent->setObjectName(QStringLiteral("pnContent"));
        auto* row = static_cast<QHBoxLayout*>(layout());
        row->setStretchFactor(FCaption, 0);
        row->insertWidget(1, FContent, 1);
    }
    return FContent;
}

QString THeaderPanel::Caption() const {
    return FCaption->text();
}

void THeaderPanel::SetCaption(const QString& caption) {
    FCaption->setText(caption);
}

TViewHeader::TViewHeader(QWidget* parent) : QWidget(parent) {
    // A style sheet of its own, so that the window's theme leaves the band as it is.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("TViewHeader { background: #404858; }"
                                 "TViewHeader QLabel { color: white; background: transparent; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 6, 2);
    layout->setSpacing(4);
    FDropDown = new QToolButton(this);
    FDropDown->setObjectName(QStringLiteral("btDropDown"));
    FDropDown->setCheckable(true);
    FDropDown->setAutoRaise(true);
    FDropDown->setFocusPolicy(Qt::NoFocus);
    FDropDown->setArrowType(Qt::DownArrow);
    FDropDown->setFixedSize(20, 20);
    FDropDown->hide();
    FCaption = new QLabel(this);
    QFont bold = FCaption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    FCaption->setFont(bold);
    FCaption->setTextFormat(Qt::PlainText);
    layout->addWidget(FDropDown);
    layout->addWidget(FCaption, 1);
    setFixedHeight(28);
    connect(FDropDown, &QToolButton::toggled, this, &TViewHeader::DropDownToggled);
}

QString TViewHeader::Caption() const {
    return FCaption->text();
}

void TViewHeader::SetCaption(const QString& caption) {
    FCaption->setText(caption);
}

bool TViewHeader::HasDropDown() const {
    return !FDropDown->isHidden();
}

void TViewHeader::SetHasDropDown(bool has) {
    if (!has)
        FDropDown->setChecked(false);
    FDropDown->setVisible(has);
}

TMRUList::TMRUList(QObject* parent) : QObject(parent) {}

void TMRUList::SetLimit(int limit) {
    FLimit = std::clamp(limit, 0, MaxLimit);
    if (FItems.size() > FLimit) {
        Trim();
        emit Changed();
    }
}

void TMRUList::Add(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty())
        return;
    FItems.removeAll(clean);
    FItems.prepend(clean);
    Trim();
    emit Changed();
}

void TMRUList::Clear() {
    FItems.clear();
    emit Changed();
}

void TMRUList::LoadFromIni(const TIniFile& ini, const QString& section) {
    FItems.clear();
    for (int i = 1;; ++i) {
        const QString key = QStringLiteral("File%1").arg(i);
        if (!ini.ValueExists(section, key))
            break;
        const QString path = QDir::cleanPath(ini.ReadString(section, key, QString()));
        if (!path.isEmpty() && !FItems.contains(path))
            FItems.append(path);
    }
    Trim();
    emit Changed();
}

void TMRUList::SaveToIni(TIniFile& ini, const QString& section) const {
    ini.EraseSection(section);
    for (int i = 0; i < FItems.size(); ++i)
        ini.WriteString(section, QStringLiteral("File%1").arg(i + 1), FItems.at(i));
}

void TMRUList::Trim() {
    while (FItems.size() > FLimit)
        FItems.removeLast();
}

QTreeView* NewListView(QWidget* parent, const char* name) {
    return NewListView(new QTreeView(parent), name);
}

QTreeView* NewListView(QTreeView* view, const char* name) {
    view->setObjectName(QString::fromLatin1(name));
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->header()->setSectionsMovable(true);
    view->header()->setStretchLastSection(false);
    return view;
}
