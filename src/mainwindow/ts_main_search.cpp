#include "ts_main_search.h"

#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_images.h"
#include "ts_main_widgets.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr QSize WindowSize(600, 380);
// The columns a user tells keys apart by. The password never shows here: the window may sit
// over another program's window in a shared screen or a screencast.
constexpr int ShownColumns[] = {0, 1, 3};
// The search follows the key list's rule on the description.
constexpr int SearchColumn = 0;

} // namespace

TwQuickSearch::TwQuickSearch(TDocumentSource document) : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("wQuickSearch"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(WindowSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    txSearch = new QLabel(this);
    txSearch->setObjectName(QStringLiteral("txSearch"));
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    txSearch->setBuddy(edSearch);
    stSearchKeys = new TKeyListView(this);
    NewListView(stSearchKeys, "stSearchKeys");
    stSearchKeys->setContextMenuPolicy(Qt::NoContextMenu);
    stSearchKeys->setIconSize(QSize(ImageSize, ImageSize));
    stSearchKeys->setFocusPolicy(Qt::NoFocus);
    FKeys = new TKeyListModel(std::move(document), this);
    FKeys->SetSymbols([](int symbol) { return ilSymbols().Icon(symbol); });
    FKeys->SetSortColumn(SearchColumn);
    stSearchKeys->setModel(FKeys);
    for (int column = 0; column < TKeyListModel::ColumnCount; ++column)
        stSearchKeys->setColumnHidden(column, true);
    for (int column : ShownColumns)
        stSearchKeys->setColumnHidden(column, false);
    stSearchKeys->header()->setSectionsClickable(false);
    // Descriptions and logins of the key file's width (40 characters) fit without dots.
    stSearchKeys->header()->resizeSection(0, 230);
    stSearchKeys->header()->resizeSection(1, 150);
    stSearchKeys->header()->setStretchLastSection(false);
    stSearchKeys->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    txNote = new QLabel(this);
    txNote->setObjectName(QStringLiteral("txNote"));
    txNote->setWordWrap(true);
    layout->addWidget(txSearch);
    layout->addWidget(edSearch);
    layout->addWidget(stSearchKeys, 1);
    layout->addWidget(txNote);

    FTranslator = new TtvTranslator(this, QStringLiteral("TwQuickSearch"));
    FTranslator->Loaded();
    txNote->setText(Text(QStringLiteral("NoteKeys")));
    connect(FTranslator, &TtvTranslator::AfterLanguageChange, this,
            [this] { txNote->setText(Text(QStringLiteral("NoteKeys"))); });

    connect(edSearch, &QLineEdit::textEdited, this, &TwQuickSearch::Search);
    edSearch->installEventFilter(this);
    stSearchKeys->installEventFilter(this);
    connect(stSearchKeys, &QAbstractItemView::doubleClicked, this, [this] {
        const int key = SelectedKeyIndex();
        if (key >= 0)
            emit KeyChosen(key, true);
    });
}

TwQuickSearch::~TwQuickSearch() = default;

QString TwQuickSearch::Text(const QString& key) const {
    return FTranslator->GetString(key);
}

void TwQuickSearch::SetColumnTitles(const QStringList& titles) {
    FKeys->SetColumnTitles(titles);
}

void TwQuickSearch::Popup() {
    FKeys->Fill(-1);
    edSearch->clear();
    txNote->setText(Text(QStringLiteral("NoteKeys")));
    if (FKeys->Count() > 0)
        stSearchKeys->setCurrentIndex(FKeys->index(0, SearchColumn));
    if (!isVisible()) {
        // In the middle of the screen the pointer is on: where the user looks.
        if (const QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
            move(screen->availableGeometry().center() - rect().center());
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    edSearch->setFocus();
}

void TwQuickSearch::Withdraw() {
    hide();
    FKeys->Clear();
    edSearch->clear();
}

int TwQuickSearch::SelectedKeyIndex() const {
    const QModelIndex current = stSearchKeys->currentIndex();
    return current.isValid() ? FKeys->Row(current.row()).KeyIndex : -1;
}

void TwQuickSearch::ShowNote(const QString& text) {
    txNote->setText(text);
}

void TwQuickSearch::Search(const QString& text) {
    if (text.isEmpty()) {
        if (FKeys->Count() > 0)
            stSearchKeys->setCurrentIndex(FKeys->index(0, SearchColumn));
        txNote->setText(Text(QStringLiteral("NoteKeys")));
        return;
    }
    const int row = FKeys->FindIncremental(text, 0);
    if (row < 0) {
        // Unlike the key list, where the row stays for the mouse, nothing stays chosen here:
        // Enter copies what the typed text found, or nothing.
        stSearchKeys->setCurrentIndex({});
        txNote->setText(FormatString(Text(QStringLiteral("NoteNoMatch")), {text}));
        return;
    }
    const QModelIndex target = FKeys->index(row, SearchColumn);
    stSearchKeys->setCurrentIndex(target);
    stSearchKeys->scrollTo(target);
    txNote->setText(Text(QStringLiteral("NoteKeys")));
}

bool TwQuickSearch::HandleKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // The focus stays in the search field; the list moves.
        QKeyEvent moved(event->type(), event->key(), Qt::NoModifier);
        QCoreApplication::sendEvent(stSearchKeys, &moved);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int key = SelectedKeyIndex();
        if (key >= 0)
            emit KeyChosen(key, !(event->modifiers() & Qt::ShiftModifier));
        return true;
    }
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

bool TwQuickSearch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == stSearchKeys && key->key() != Qt::Key_Up && key->key() != Qt::Key_Down &&
            key->key() != Qt::Key_PageUp && key->key() != Qt::Key_PageDown && HandleKey(key))
            return true;
        if (watched == edSearch && HandleKey(key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
