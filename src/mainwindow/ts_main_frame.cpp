// Building the main window's controls, actions, menus and toolbars.
#include "ts_main.h"
#include "ts_main_app.h"
#include "ts_main_widgets.h"

#include <QAction>
#include <QActionGroup>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int SplitterHandleWidth = 3;
constexpr int SplitterMinimum = 30;
constexpr int PreviewAreaHeight = 52;
constexpr int StatusPanelWidths[] = {100, 80, 110, 50};

QWidget* NewPanel(QWidget* parent, const char* name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return panel;
}

QSplitter* NewSplitter(Qt::Orientation orientation, QWidget* parent, const char* name) {
    auto* splitter = new QSplitter(orientation, parent);
    splitter->setObjectName(QString::fromLatin1(name));
    splitter->setHandleWidth(SplitterHandleWidth);
    splitter->setChildrenCollapsible(false);
    splitter->setOpaqueResize(true);
    return splitter;
}

QTreeView* NewListView(QWidget* parent, const char* name) {
    auto* view = new QTreeView(parent);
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

} // namespace

QAction* TwMain::NewAction(const char* name, const QKeySequence& shortcut) {
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    action->setIcon(MainIcon(action->objectName()));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    // Shortcuts work also while the menu bar is hidden.
    addAction(action);
    return action;
}

QList<QAction*> TwMain::Actions() const {
    return {acNewFile,         acOpenFile,
            acSaveFile,        acSaveFileAs,
            acCloseFile,       acExportFile,
            acImportFile,      acMasterpassword,
            acExitApplication, acNewKey,
            acEditKey,         acDeleteKey,
            acPrintKey,        acCopyUser,
            acCopyPassword,    acGoto,
            acSortDescription, acSortLogin,
            acSortPassword,    acSortURL,
            acSortCreation,    acSortExpiration,
            acNewCategory,     acEditCategory,
            acDeleteCategory,  acEditCategories,
            acNewTanList,      acEditTanList,
            acDeleteTanList,   acGetNextTan,
            acNewTan,          acEditTan,
            acDeleteTan,       acAppendTans,
            acViewKeys,        acViewTanlists,
            acViewCategories,  acViewRemarks,
            acReadOnly,        acLanguageGerman,
            acLanguageEnglish, acViewMenuBar,
            acViewIconBar,     acSettings,
            miHomepage,        miInfo};
}

void TwMain::CreateActions() {
    acNewFile = NewAction("acNewFile", QKeySequence(Qt::CTRL | Qt::Key_N));
    acOpenFile = NewAction("acOpenFile", QKeySequence(Qt::CTRL | Qt::Key_O));
    acSaveFile = NewAction("acSaveFile", QKeySequence(Qt::CTRL | Qt::Key_S));
    acSaveFileAs = NewAction("acSaveFileAs");
    acCloseFile = NewAction("acCloseFile");
    acExportFile = NewAction("acExportFile");
    acImportFile = NewAction("acImportFile");
    acMasterpassword = NewAction("acMasterpassword");
    acExitApplication = NewAction("acExitApplication");
    acNewKey = NewAction("acNewKey");
    acEditKey = NewAction("acEditKey");
    acDeleteKey = NewAction("acDeleteKey");
    acPrintKey = NewAction("acPrintKey");
    acCopyUser = NewAction("acCopyUser", QKeySequence(Qt::CTRL | Qt::Key_U));
    acCopyPassword = NewAction("acCopyPassword", QKeySequence(Qt::CTRL | Qt::Key_P));
    acGoto = NewAction("acGoto", QKeySequence(Qt::CTRL | Qt::Key_G));
    acSortDescription = NewAction("acSortDescription", QKeySequence(Qt::CTRL | Qt::Key_1));
    acSortLogin = NewAction("acSortLogin", QKeySequence(Qt::CTRL | Qt::Key_2));
    acSortPassword = NewAction("acSortPassword", QKeySequence(Qt::CTRL | Qt::Key_3));
    acSortURL = NewAction("acSortURL", QKeySequence(Qt::CTRL | Qt::Key_4));
    acSortCreation = NewAction("acSortCreation", QKeySequence(Qt::CTRL | Qt::Key_5));
    acSortExpiration = NewAction("acSortExpiration", QKeySequence(Qt::CTRL | Qt::Key_6));
    acNewCategory = NewAction("acNewCategory");
    acEditCategory = NewAction("acEditCategory");
    acDeleteCategory = NewAction("acDeleteCategory");
    acEditCategories = NewAction("acEditCategories");
    acNewTanList = NewAction("acNewTanList");
    acEditTanList = NewAction("acEditTanList");
    acDeleteTanList = NewAction("acDeleteTanList");
    acGetNextTan = NewAction("acGetNextTan", QKeySequence(Qt::CTRL | Qt::Key_T));
    acNewTan = NewAction("acNewTan");
    acEditTan = NewAction("acEditTan");
    acDeleteTan = NewAction("acDeleteTan");
    acAppendTans = NewAction("acAppendTans");
    acViewKeys = NewAction("acViewKeys", QKeySequence(Qt::Key_F5));
    acViewTanlists = NewAction("acViewTanlists", QKeySequence(Qt::Key_F6));
    acViewCategories = NewAction("acViewCategories", QKeySequence(Qt::Key_F9));
    acViewRemarks = NewAction("acViewRemarks");
    acReadOnly = NewAction("acReadOnly");
    acLanguageGerman = NewAction("acLanguageGerman");
    acLanguageEnglish = NewAction("acLanguageEnglish");
    acViewMenuBar = NewAction("acViewMenuBar", QKeySequence(Qt::CTRL | Qt::Key_M));
    acViewIconBar = NewAction("acViewIconBar", QKeySequence(Qt::CTRL | Qt::Key_I));
    acSettings = NewAction("acSettings");
    miHomepage = NewAction("miHomepage");
    miInfo = NewAction("miInfo");

    for (QAction* a : {acSortDescription, acSortLogin, acSortPassword, acSortURL, acSortCreation,
                       acSortExpiration, acViewCategories, acViewRemarks, acReadOnly,
                       acLanguageGerman, acLanguageEnglish, acViewMenuBar, acViewIconBar})
        a->setCheckable(true);
    auto* languages = new QActionGroup(this);
    languages->addAction(acLanguageGerman);
    languages->addAction(acLanguageEnglish);
}

void TwMain::CreateControls() {
    auto* client = NewPanel(this, "pnClient");
    setCentralWidget(client);

    ohMain = new TViewHeader(client);
    ohMain->setObjectName(QStringLiteral("ohMain"));
    client->layout()->addWidget(ohMain);

    spMain = NewSplitter(Qt::Horizontal, client, "spMain");
    client->layout()->addWidget(spMain);

    spCategories = NewPanel(spMain, "spCategories");
    spCategories->setMinimumWidth(SplitterMinimum);
    hpCategories = new THeaderPanel(spCategories);
    hpCategories->setObjectName(QStringLiteral("hpCategories"));
    hpCategories->Button()->setIcon(MainIcon(QStringLiteral("FoldPane")));
    stCategories = new QTreeView(spCategories);
    stCategories->setObjectName(QStringLiteral("stCategories"));
    stCategories->setHeaderHidden(true);
    stCategories->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stCategories->setSelectionMode(QAbstractItemView::SingleSelection);
    stCategories->setContextMenuPolicy(Qt::CustomContextMenu);
    stCategories->setFrameShape(QFrame::NoFrame);
    stCategories->setIndentation(14);
    spCategories->layout()->addWidget(hpCategories);
    spCategories->layout()->addWidget(stCategories);
    spCategories->setAutoFillBackground(true);

    spInfoArea = NewPanel(spMain, "spInfoArea");
    spInfoArea->setMinimumWidth(SplitterMinimum);
    nbInfoArea = new QStackedWidget(spInfoArea);
    nbInfoArea->setObjectName(QStringLiteral("nbInfoArea"));
    spInfoArea->layout()->addWidget(nbInfoArea);
    spMain->addWidget(spCategories);
    spMain->addWidget(spInfoArea);
    spMain->setStretchFactor(0, 0);
    spMain->setStretchFactor(1, 1);

    // Page 0: the HTML pages.
    hvKeys = new QTextBrowser(nbInfoArea);
    hvKeys->setObjectName(QStringLiteral("hvKeys"));
    hvKeys->setOpenLinks(false);
    hvKeys->setOpenExternalLinks(false);
    hvKeys->setFrameShape(QFrame::NoFrame);
    hvKeys->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    nbInfoArea->addWidget(hvKeys);

    // Page 1: the key list over the info pane.
    spKeyList = NewSplitter(Qt::Vertical, nbInfoArea, "spKeyList");
    stKeys = NewListView(spKeyList, "stKeys");
    stKeys->setMinimumHeight(SplitterMinimum);
    stKeys->header()->setSectionsClickable(true);
    stKeys->header()->setSortIndicatorShown(true);
    stKeys->setAlternatingRowColors(true);
    spInfo = NewPanel(spKeyList, "spInfo");
    spInfo->setMinimumHeight(SplitterMinimum);
    hpInfo = new THeaderPanel(spInfo);
    hpInfo->setObjectName(QStringLiteral("hpInfo"));
    hpInfo->Button()->setIcon(MainIcon(QStringLiteral("ClosePane")));
    // The preview fields sit in the header of the info pane.
    hpInfo->setFixedHeight(PreviewAreaHeight);
    QWidget* preview = hpInfo->Content();
    auto* grid = new QGridLayout(preview);
    // The fields end 30 pixels before the right edge of the header (its button included).
    grid->setContentsMargins(12, 1, 30 - 1 - 18 - 2, 1);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    const int rowHeight = (PreviewAreaHeight - 4) / 3;
    auto previewRow = [&](int row, const char* labelName, const char* fieldName, QLabel*& label,
                          QLineEdit*& field) {
        label = new QLabel(preview);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFixedHeight(rowHeight);
        field = new QLineEdit(preview);
        field->setObjectName(QString::fromLatin1(fieldName));
        field->setReadOnly(true);
        field->setFrame(false);
        field->setFixedHeight(rowHeight);
        field->setTextMargins(0, 0, 0, 0);
        QFont bold = field->font();
        bold.setBold(true);
        field->setFont(bold);
        field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; padding: 0; }"));
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };
    previewRow(0, "txPreviewLogin", "edPreviewLogin", txPreviewLogin, edPreviewLogin);
    previewRow(1, "txPreviewPassword", "edPreviewPassword", txPreviewPassword, edPreviewPassword);
    previewRow(2, "txPreviewURL", "edPreviewURL", txPreviewURL, edPreviewURL);
    grid->setColumnStretch(1, 1);
    edInfo = new QPlainTextEdit(spInfo);
    edInfo->setObjectName(QStringLiteral("edInfo"));
    edInfo->setReadOnly(true);
    edInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    edInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    spInfo->layout()->addWidget(hpInfo);
    spInfo->layout()->addWidget(edInfo);
    spKeyList->addWidget(stKeys);
    spKeyList->addWidget(spInfo);
    spKeyList->setStretchFactor(0, 1);
    spKeyList->setStretchFactor(1, 0);
    nbInfoArea->addWidget(spKeyList);

    // Page 2: the TAN list.
    stTanList = NewListView(nbInfoArea, "stTanList");
    stTanList->setAlternatingRowColors(true);
    nbInfoArea->addWidget(stTanList);
    nbInfoArea->setCurrentIndex(0);

    tiTimer = new QTimer(this);
    tiTimer->setObjectName(QStringLiteral("tiTimer"));
    tiTimer->setInterval(1000);

    connect(hvKeys, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { Guarded([this, url] { LinkClicked(url); }); });
    connect(tiTimer, &QTimer::timeout, this, [this] { Guarded([this] { TimerTick(); }); });
    connect(spMain, &QSplitter::splitterMoved, this, [this] {
        if (!FCategoryFolded && spMain->sizes().value(0) > 0)
            FCategoryWidth = spMain->sizes().value(0);
    });
    connect(spKeyList, &QSplitter::splitterMoved, this, [this] {
        if (spKeyList->sizes().value(1) > 0)
            FInfoHeight = spKeyList->sizes().value(1);
    });
    connect(hpCategories, &THeaderPanel::ButtonClicked, this,
            [this] { SetCategoryPaneFolded(!FCategoryFolded); });
    connect(hpInfo, &THeaderPanel::ButtonClicked, this, [this] { ShowRemarksPane(false); });
    connect(ohMain, &TViewHeader::DropDownToggled, this, [this](bool down) {
        FCategoryDropped = down;
        PlaceDroppedCategoryPane();
        acViewCategories->setChecked(CategoryPaneVisible());
    });
    connect(stCategories, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        pmCategories->popup(stCategories->viewport()->mapToGlobal(p));
    });
    connect(stKeys, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmItem->popup(stKeys->viewport()->mapToGlobal(p)); });
    connect(stTanList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmTans->popup(stTanList->viewport()->mapToGlobal(p)); });
}

void TwMain::CreateMenus() {
    mbMainMenu = new QMenuBar(this);
    mbMainMenu->setObjectName(QStringLiteral("mbMainMenu"));
    mbMainMenu->setNativeMenuBar(false);
    auto menu = [this](QWidget* parent, const char* name) {
        auto* m = new QMenu(parent);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    miFile = menu(mbMainMenu, "miFile");
    miFile->addActions(
        {acNewFile, acOpenFile, acSaveFile, acSaveFileAs, acCloseFile, acExportFile, acImportFile});
    miFile->addSeparator();
    miFile->addAction(acMasterpassword);
    miFile->addSeparator();
    FRecentFilesEnd = miFile->addSeparator();
    miFile->addAction(acExitApplication);

    miKey = menu(mbMainMenu, "miKey");
    miKey->addActions({acNewKey, acEditKey, acDeleteKey, acPrintKey});
    miKey->addSeparator();
    miKey->addActions({acCopyUser, acCopyPassword, acGoto});
    miKey->addSeparator();
    miSort = menu(miKey, "miSort");
    miSort->addActions({acSortDescription, acSortLogin, acSortPassword, acSortURL, acSortCreation,
                        acSortExpiration});
    miKey->addMenu(miSort);

    miCategory = menu(mbMainMenu, "miCategory");
    miCategory->addActions({acNewCategory, acEditCategory, acDeleteCategory});

    miTanList = menu(mbMainMenu, "miTanList");
    miTanList->addActions({acNewTanList, acEditTanList, acDeleteTanList});
    miTanList->addSeparator();
    miTanList->addAction(acGetNextTan);
    miTanList->addSeparator();
    miTanList->addActions({acNewTan, acEditTan, acDeleteTan});
    miTanList->addSeparator();
    miTanList->addAction(acAppendTans);

    miView = menu(mbMainMenu, "miView");
    miView->addActions({acViewKeys, acViewTanlists});
    miView->addSeparator();
    miView->addActions({acViewCategories, acViewRemarks, acReadOnly});
    miView->addSeparator();
    miLanguage = menu(miView, "miLanguage");
    miLanguage->addActions({acLanguageGerman, acLanguageEnglish});
    miView->addMenu(miLanguage);
    miToolbars = menu(miView, "miToolbars");
    miToolbars->addActions({acViewMenuBar, acViewIconBar});
    miView->addMenu(miToolbars);
    miView->addAction(acSettings);

    miHelp = menu(mbMainMenu, "miHelp");
    miHelp->addActions({miHomepage, miInfo});

    for (QMenu* m : {miFile, miKey, miCategory, miTanList, miView, miHelp})
        mbMainMenu->addMenu(m);

    pmItem = menu(this, "pmItem");
    pmItem->addActions({acEditKey, acGoto, acCopyUser, acCopyPassword});
    pmItem->addSeparator();
    pmItem->addActions({acNewKey, acDeleteKey});

    pmCategories = menu(this, "pmCategories");
    pmCategories->addActions({acNewCategory, acEditCategory, acDeleteCategory});
    pmCategories->addSeparator();
    pmCategories->addActions({acNewTanList, acEditTanList, acDeleteTanList});
    pmCategories->addSeparator();
    pmCategories->addAction(acGetNextTan);
    pmCategories->addSeparator();
    pmCategories->addAction(acAppendTans);

    pmTans = menu(this, "pmTans");
    pmTans->addActions({acNewTan, acEditTan, acDeleteTan});
    pmTans->addSeparator();
    pmTans->addAction(acAppendTans);

    pmRecentFiles = menu(this, "pmRecentFiles");
}

void TwMain::CreateToolbars() {
    auto toolbar = [this](const char* name) {
        auto* bar = new QToolBar(this);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setMovable(true);
        bar->setAllowedAreas(Qt::AllToolBarAreas);
        bar->setIconSize(QSize(16, 16));
        return bar;
    };
    tbMainMenu = toolbar("tbMainMenu");
    tbMainMenu->addWidget(mbMainMenu);
    addToolBar(Qt::TopToolBarArea, tbMainMenu);
    addToolBarBreak(Qt::TopToolBarArea);

    tbStandard = toolbar("tbStandard");
    tbStandard->addAction(acNewFile);
    tbStandard->addAction(acOpenFile);
    FOpenButton = qobject_cast<QToolButton*>(tbStandard->widgetForAction(acOpenFile));
    FOpenButton->setObjectName(QStringLiteral("btOpenFile"));
    FOpenButton->setMenu(pmRecentFiles);
    FOpenButton->setPopupMode(QToolButton::MenuButtonPopup);
    tbStandard->addAction(acSaveFile);
    tbStandard->addSeparator();
    tbStandard->addActions({acNewKey, acEditKey, acDeleteKey, acGoto, acCopyUser, acCopyPassword});
    tbStandard->addSeparator();
    tbStandard->addActions({acNewCategory, acEditCategory, acDeleteCategory});
    tbStandard->addSeparator();
    tbStandard->addActions({acNewTanList, acEditTanList, acDeleteTanList});
    tbStandard->addSeparator();
    tbStandard->addActions({acNewTan, acEditTan, acDeleteTan});
    tbStandard->addSeparator();
    tbStandard->addActions({acAppendTans, acGetNextTan});
    addToolBar(Qt::TopToolBarArea, tbStandard);

    connect(tbMainMenu, &QToolBar::visibilityChanged, this,
            [this] { acViewMenuBar->setChecked(!tbMainMenu->isHidden()); });
    connect(tbStandard, &QToolBar::visibilityChanged, this,
            [this] { acViewIconBar->setChecked(!tbStandard->isHidden()); });
}

void TwMain::CreateStatusBar() {
    sbStatus = new QStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    setStatusBar(sbStatus);
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(sbStatus);
        panel->setObjectName(QStringLiteral("sbStatusPanel%1").arg(i));
        panel->setFixedWidth(StatusPanelWidths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAlignment((i == 1 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        panel->setContentsMargins(3, 0, 3, 0);
        sbStatus->addWidget(panel);
        FStatusPanels.append(panel);
    }
}

void TwMain::Guarded(const std::function<void()>& command) {
    RunGuarded(command);
}

void TwMain::RebuildRecentFileMenus() {
    for (QAction* a : std::as_const(FRecentFileActions)) {
        miFile->removeAction(a);
        pmRecentFiles->removeAction(a);
        a->deleteLater();
    }
    FRecentFileActions.clear();
    const QStringList& files = mruFileList->Items();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files.at(i);
        auto* a = new QAction(this);
        a->setObjectName(QStringLiteral("miRecentFile%1").arg(i + 1));
        QString shown = path;
        shown.replace(u'&', QStringLiteral("&&"));
        a->setText(i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(shown)
                         : QStringLiteral("1&0 %1").arg(shown));
        a->setToolTip(path);
        connect(a, &QAction::triggered, this,
                [this, path] { Guarded([this, path] { OpenRecentFile(path); }); });
        miFile->insertAction(FRecentFilesEnd, a);
        pmRecentFiles->addAction(a);
        FRecentFileActions.append(a);
    }
    FOpenButton->setPopupMode(files.isEmpty() ? QToolButton::DelayedPopup
                                              : QToolButton::MenuButtonPopup);
}

void TwMain::ConnectActions() {
    auto on = [this](QAction* action, std::function<void()> command) {
        connect(action, &QAction::triggered, this,
                [this, command = std::move(command)] { Guarded(command); });
    };
    on(acNewFile, [this] { NewFile(); });
    on(acOpenFile, [this] { OpenFileWithDialog(); });
    on(acSaveFile, [this] { SaveFile(); });
    on(acSaveFileAs, [this] { SaveFileAs(); });
    on(acCloseFile, [this] {
        if (QuerySaveChanges())
            CloseFile();
    });
    on(acImportFile, [this] { ImportFile(); });
    on(acExportFile, [this] { ExportFile(); });
    on(acMasterpassword, [this] { ChangeMasterPassword(); });
    on(acExitApplication, [this] { close(); });
    on(acReadOnly, [this] {
        // The check box toggled itself; the mode decides.
        const bool wanted = !ReadOnlyMode;
        acReadOnly->setChecked(ReadOnlyMode);
        SetReadOnlyMode(wanted);
    });
    on(acLanguageGerman, [this] {
        FLanguageChosen = true;
        SetLanguage(0);
    });
    on(acLanguageEnglish, [this] {
        FLanguageChosen = true;
        SetLanguage(1);
    });
    on(acViewCategories, [this] {
        const bool show = !CategoryPaneVisible();
        acViewCategories->setChecked(!show);
        ShowCategoryPane(show);
    });
    on(acViewRemarks, [this] { ShowRemarksPane(spInfo->isHidden()); });
    on(acViewMenuBar, [this] { tbMainMenu->setVisible(tbMainMenu->isHidden()); });
    on(acViewIconBar, [this] { tbStandard->setVisible(tbStandard->isHidden()); });
    const QList<QAction*> sorts = {acSortDescription, acSortLogin,    acSortPassword,
                                   acSortURL,         acSortCreation, acSortExpiration};
    for (int column = 0; column < sorts.size(); ++column)
        on(sorts.at(column), [this, column] { SetSortColumn(column); });
    on(acViewKeys, [this] { ViewKeysRoot(); });
    on(acViewTanlists, [this] { ViewTanRoot(); });
    on(acCopyUser, [this] { CopyToClipboard(false); });
    on(acCopyPassword, [this] { CopyToClipboard(true); });
    on(acGoto, [this] { GotoURL(); });
    on(miHomepage, [this] { ShowHomepage(); });
    on(miInfo, [this] { ShowInfo(); });
}

void TwMain::PlaceDroppedCategoryPane() {
    if (!FCategoryFolded)
        return;
    QWidget* client = centralWidget();
    if (!FCategoryDropped) {
        spCategories->hide();
        return;
    }
    const int top = ohMain->geometry().bottom() + 1;
    const int width = std::min(FCategoryWidth, std::max(SplitterMinimum, client->width() - 30));
    spCategories->setGeometry(0, top, width, std::max(SplitterMinimum, client->height() - top));
    spCategories->raise();
    spCategories->show();
}
