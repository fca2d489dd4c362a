// Building the main window's controls, menus, toolbars and status bar.
#include "ts_main.h"
#include "ts_main_app.h"
#include "ts_main_categories.h"
#include "ts_main_keylist.h"
#include "ts_main_pages.h"
#include "ts_main_preview.h"
#include "ts_main_quick.h"
#include "ts_main_tans.h"
#include "ts_main_widgets.h"

#include "tl_ini.h"
#include "tl_lang.h"
#include "ts_class.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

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

} // namespace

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
    auto texts = [this](const QString& key) {
        return FTranslator ? FTranslator->GetString(key) : QStringLiteral("[%1]").arg(key);
    };
    FCategories = new TCategoryPane(spCategories, *FSession, texts);
    spCategories->layout()->addWidget(hpCategories);
    spCategories->layout()->addWidget(FCategories->View());
    spCategories->setAutoFillBackground(true);

    QWidget* spInfoArea = NewPanel(spMain, "spInfoArea");
    spInfoArea->setMinimumWidth(SplitterMinimum);
    nbInfoArea = new QStackedWidget(spInfoArea);
    nbInfoArea->setObjectName(QStringLiteral("nbInfoArea"));
    spInfoArea->layout()->addWidget(nbInfoArea);
    spMain->addWidget(spCategories);
    spMain->addWidget(spInfoArea);
    spMain->setStretchFactor(0, 0);
    spMain->setStretchFactor(1, 1);

    // Page 0: the HTML pages.
    FPages = new TInfoPages(nbInfoArea, *FSession, texts);
    nbInfoArea->addWidget(FPages->View());

    // Page 1: the key list over the info pane.
    spKeyList = NewSplitter(Qt::Vertical, nbInfoArea, "spKeyList");
    FKeyList = new TKeyListPane(spKeyList, *FSession, texts);
    FKeyList->View()->setMinimumHeight(SplitterMinimum);
    spInfo = NewPanel(spKeyList, "spInfo");
    spInfo->setMinimumHeight(SplitterMinimum);
    hpInfo = new THeaderPanel(spInfo);
    hpInfo->setObjectName(QStringLiteral("hpInfo"));
    hpInfo->Button()->setIcon(MainIcon(QStringLiteral("ClosePane")));
    // The preview fields sit in the header of the info pane.
    hpInfo->setFixedHeight(PreviewAreaHeight);
    FPreview = new TPreviewPanel(hpInfo->Content(), spInfo, *FSession, PreviewAreaHeight);
    spInfo->layout()->addWidget(hpInfo);
    spInfo->layout()->addWidget(FPreview->Remarks());
    spKeyList->addWidget(FKeyList->View());
    spKeyList->addWidget(spInfo);
    spKeyList->setStretchFactor(0, 1);
    spKeyList->setStretchFactor(1, 0);
    nbInfoArea->addWidget(spKeyList);

    // Page 2: the TAN list.
    FTanList = new TTanListPane(
        nbInfoArea, *FSession, texts, [this]() -> const TIniFile& { return *FUserSettings; },
        [this](const QString& secret) { FClipboard->Copy(secret); });
    nbInfoArea->addWidget(FTanList->View());
    nbInfoArea->setCurrentIndex(0);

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
        Action("acViewCategories")->setChecked(CategoryPaneVisible());
    });
    auto contextMenu = [this](QTreeView* view, QMenu* const& menu) {
        connect(view, &QWidget::customContextMenuRequested, this,
                [view, &menu](const QPoint& p) { menu->popup(view->viewport()->mapToGlobal(p)); });
    };
    contextMenu(FCategories->View(), pmCategories);
    contextMenu(FKeyList->View(), pmItem);
    contextMenu(FTanList->View(), pmTans);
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
    miFile->addActions({Action("acNewFile"), Action("acOpenFile"), Action("acSaveFile"),
                        Action("acSaveFileAs"), Action("acCloseFile"), Action("acExportFile"),
                        Action("acImportFile"), Action("acImportForeign"),
                        Action("acExportForeign")});
    miFile->addSeparator();
    miFile->addActions({Action("acMasterpassword"), Action("acProtectFile")});
    miFile->addSeparator();
    FRecentFilesEnd = miFile->addSeparator();
    miFile->addAction(Action("acExitApplication"));

    QMenu* miKey = menu(mbMainMenu, "miKey");
    miKey->addActions(
        {Action("acNewKey"), Action("acEditKey"), Action("acDeleteKey"), Action("acPrintKey")});
    miKey->addSeparator();
    miKey->addActions({Action("acCopyUser"), Action("acCopyPassword"), Action("acGoto")});
    miKey->addSeparator();
    QMenu* miSort = menu(miKey, "miSort");
    miSort->addActions({Action("acSortDescription"), Action("acSortLogin"),
                        Action("acSortPassword"), Action("acSortURL"), Action("acSortCreation"),
                        Action("acSortExpiration")});
    miKey->addMenu(miSort);

    QMenu* miCategory = menu(mbMainMenu, "miCategory");
    miCategory->addActions(
        {Action("acNewCategory"), Action("acEditCategory"), Action("acDeleteCategory")});
    // The categories dialog is reachable from here only.
    miCategory->addSeparator();
    miCategory->addAction(Action("acEditCategories"));

    QMenu* miTanList = menu(mbMainMenu, "miTanList");
    miTanList->addActions(
        {Action("acNewTanList"), Action("acEditTanList"), Action("acDeleteTanList")});
    miTanList->addSeparator();
    miTanList->addAction(Action("acGetNextTan"));
    miTanList->addSeparator();
    miTanList->addActions({Action("acNewTan"), Action("acEditTan"), Action("acDeleteTan")});
    miTanList->addSeparator();
    miTanList->addAction(Action("acAppendTans"));

    QMenu* miView = menu(mbMainMenu, "miView");
    miView->addActions({Action("acViewKeys"), Action("acViewTanlists")});
    miView->addSeparator();
    miView->addActions({Action("acViewCategories"), Action("acViewRemarks"), Action("acReadOnly")});
    miView->addSeparator();
    QMenu* miLanguage = menu(miView, "miLanguage");
    miLanguage->addActions({Action("acLanguageGerman"), Action("acLanguageEnglish")});
    miView->addMenu(miLanguage);
    QMenu* miToolbars = menu(miView, "miToolbars");
    miToolbars->addActions({Action("acViewMenuBar"), Action("acViewIconBar")});
    miView->addMenu(miToolbars);
    miView->addAction(Action("acSettings"));

    QMenu* miHelp = menu(mbMainMenu, "miHelp");
    miHelp->addActions({Action("miHomepage"), Action("miInfo")});

    for (QMenu* m : {miFile, miKey, miCategory, miTanList, miView, miHelp})
        mbMainMenu->addMenu(m);

    pmItem = menu(this, "pmItem");
    pmItem->addActions(
        {Action("acEditKey"), Action("acGoto"), Action("acCopyUser"), Action("acCopyPassword")});
    pmItem->addSeparator();
    pmItem->addActions({Action("acNewKey"), Action("acDeleteKey")});

    pmCategories = menu(this, "pmCategories");
    pmCategories->addActions(
        {Action("acNewCategory"), Action("acEditCategory"), Action("acDeleteCategory")});
    pmCategories->addSeparator();
    pmCategories->addActions(
        {Action("acNewTanList"), Action("acEditTanList"), Action("acDeleteTanList")});
    pmCategories->addSeparator();
    pmCategories->addAction(Action("acGetNextTan"));
    pmCategories->addSeparator();
    pmCategories->addAction(Action("acAppendTans"));

    pmTans = menu(this, "pmTans");
    pmTans->addActions({Action("acNewTan"), Action("acEditTan"), Action("acDeleteTan")});
    pmTans->addSeparator();
    pmTans->addAction(Action("acAppendTans"));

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
    tbStandard->addAction(Action("acNewFile"));
    tbStandard->addAction(Action("acOpenFile"));
    FOpenButton = qobject_cast<QToolButton*>(tbStandard->widgetForAction(Action("acOpenFile")));
    FOpenButton->setObjectName(QStringLiteral("btOpenFile"));
    FOpenButton->setMenu(pmRecentFiles);
    FOpenButton->setPopupMode(QToolButton::MenuButtonPopup);
    tbStandard->addAction(Action("acSaveFile"));
    tbStandard->addSeparator();
    tbStandard->addActions({Action("acNewKey"), Action("acEditKey"), Action("acDeleteKey"),
                            Action("acGoto"), Action("acCopyUser"), Action("acCopyPassword")});
    tbStandard->addSeparator();
    tbStandard->addActions(
        {Action("acNewCategory"), Action("acEditCategory"), Action("acDeleteCategory")});
    tbStandard->addSeparator();
    tbStandard->addActions(
        {Action("acNewTanList"), Action("acEditTanList"), Action("acDeleteTanList")});
    tbStandard->addSeparator();
    tbStandard->addActions({Action("acNewTan"), Action("acEditTan"), Action("acDeleteTan")});
    tbStandard->addSeparator();
    tbStandard->addActions({Action("acAppendTans"), Action("acGetNextTan")});
    addToolBar(Qt::TopToolBarArea, tbStandard);

    connect(tbMainMenu, &QToolBar::visibilityChanged, this,
            [this] { Action("acViewMenuBar")->setChecked(!tbMainMenu->isHidden()); });
    connect(tbStandard, &QToolBar::visibilityChanged, this,
            [this] { Action("acViewIconBar")->setChecked(!tbStandard->isHidden()); });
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
        // A framed label indents its text by half an "x" of its own, beyond what the panel
        // widths allow for: the margins alone keep the text off the frame.
        panel->setIndent(0);
        sbStatus->addWidget(panel);
        FStatusPanels.append(panel);
    }
    FStatusMessage = new TStatusMessage(sbStatus);
    sbStatus->addWidget(FStatusMessage, 1);
}

void TwMain::FitStatusPanels() {
    const auto text = [this](const char* key) {
        return FTranslator->GetString(QString::fromLatin1(key));
    };
    // Measured with the font and frame the style gives a panel, which it has once polished.
    const auto needed = [this](qsizetype i, const QStringList& texts) {
        QLabel* panel = FStatusPanels.at(i);
        panel->ensurePolished();
        int width = 0;
        for (const QString& shown : texts)
            width = std::max(width, panel->fontMetrics().horizontalAdvance(shown));
        // Frame and margins around the text.
        return width + panel->width() - panel->contentsRect().width();
    };
    // The countdown starts from the limit set, and without one it never shows. Its count only
    // shrinks: the form that holds the first count stays while it runs.
    const qint64 limit = qint64{FInactivity->CloseInactiveFiles()} * 60;
    FShortCountdown = limit > 0 && needed(2, {CountdownText(limit, false)}) > StatusPanelWidths[2];
    const QStringList longest[] = {{EntriesText(ts::kMaxSecrets)},
                                   {text("StatusReadOnly"), text("StatusChanged")},
                                   limit > 0 ? QStringList{CountdownText(limit, FShortCountdown)}
                                             : QStringList{},
                                   {}};
    for (qsizetype i = 0; i < FStatusPanels.size(); ++i)
        FStatusPanels.at(i)->setFixedWidth(std::max(StatusPanelWidths[i], needed(i, longest[i])));
}

void TwMain::RebuildRecentFileMenus() {
    for (QAction* a : std::as_const(FRecentFileActions)) {
        miFile->removeAction(a);
        pmRecentFiles->removeAction(a);
        a->deleteLater();
    }
    FRecentFileActions.clear();
    const QStringList& files = FSession->RecentFiles().Items();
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
                [this, path] { RunGuarded([this, path] { FSession->OpenRecentFile(path); }); });
        miFile->insertAction(FRecentFilesEnd, a);
        pmRecentFiles->addAction(a);
        FRecentFileActions.append(a);
    }
    FOpenButton->setPopupMode(files.isEmpty() ? QToolButton::DelayedPopup
                                              : QToolButton::MenuButtonPopup);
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
