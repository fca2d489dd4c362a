// The action table: every command of the window with its shortcut, its enabled condition and
// what it runs. Menus, toolbars, keys, double clicks and links all reach a command through its
// action, so a disabled command cannot be started from anywhere.
#include "ts_main.h"
#include "ts_main_app.h"
#include "ts_main_categories.h"
#include "ts_main_keylist.h"
#include "ts_main_pages.h"
#include "ts_main_quick.h"
#include "ts_main_tans.h"
#include "ts_main_widgets.h"

#include "tl_about.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_utils.h"
#include "ts_class.h"

#include <QAction>
#include <QActionGroup>
#include <QToolBar>
#include <QUrl>

namespace {

constexpr QKeyCombination None{};

QKeyCombination Ctrl(Qt::Key key) {
    return QKeyCombination(Qt::CTRL, key);
}

} // namespace

std::vector<TwMain::TActionRow> TwMain::ActionTable() {
    using E = TEnabled;
    // The panes are created after the actions: the handlers find them when they run.
    auto sort = [this](int column) { return [this, column] { FKeyList->SetSortColumn(column); }; };
    auto language = [this](int index) {
        return [this, index] {
            FLanguageChosen = true;
            SetLanguage(index);
        };
    };
    return {
        {"acNewFile", Ctrl(Qt::Key_N), false, E::Always, [this] { FSession->NewFile(); }},
        {"acOpenFile", Ctrl(Qt::Key_O), false, E::Always,
         [this] { FSession->OpenFileWithDialog(); }},
        {"acSaveFile", Ctrl(Qt::Key_S), false, E::Modified, [this] { FSession->SaveFile(); }},
        {"acSaveFileAs", None, false, E::Writable, [this] { FSession->SaveFileAs(); }},
        {"acCloseFile", None, false, E::Open,
         [this] {
             if (FSession->QuerySaveChanges())
                 FSession->CloseFile();
         }},
        {"acExportFile", None, false, E::Open, [this] { FSession->ExportFile(); }},
        {"acImportFile", None, false, E::Open, [this] { FSession->ImportFile(); }},
        {"acImportForeign", None, false, E::Always, [this] { FSession->ImportForeignFile(); }},
        {"acExportForeign", None, false, E::Open, [this] { FSession->ExportForeignFile(); }},
        {"acMasterpassword", None, false, E::Writable,
         [this] { FSession->ChangeMasterPassword(); }},
        {"acProtectFile", None, true, E::Writable,
         [this] {
             // The check mark toggled itself; UpdateActions sets it from the document again.
             FSession->SetProtection(!FSession->Document().Protected());
             UpdateActions();
         }},
        {"acExitApplication", None, false, E::Always, [this] { close(); }},
        {"acNewKey", None, false, E::Category, [this] { NewKey(); }},
        {"acEditKey", None, false, E::KeyInCategory,
         [this] {
             FKeyList->EditKey();
             FInactivity->RestartInactivity();
         }},
        {"acDeleteKey", None, false, E::KeyInCategory,
         [this] {
             FKeyList->DeleteKey();
             FInactivity->RestartInactivity();
         }},
        {"acPrintKey", None, false, E::KeyInCategory, [this] { FPages->PrintKey(); }},
        {"acCopyUser", Ctrl(Qt::Key_U), false, E::KeyInCategory,
         [this] { CopyToClipboard(false); }},
        {"acCopyPassword", Ctrl(Qt::Key_P), false, E::KeyInCategory,
         [this] { CopyToClipboard(true); }},
        {"acGoto", Ctrl(Qt::Key_G), false, E::Key, [this] { GotoURL(); }},
        {"acSortDescription", Ctrl(Qt::Key_1), true, E::Always, sort(0)},
        {"acSortLogin", Ctrl(Qt::Key_2), true, E::Always, sort(1)},
        {"acSortPassword", Ctrl(Qt::Key_3), true, E::Always, sort(2)},
        {"acSortURL", Ctrl(Qt::Key_4), true, E::Always, sort(3)},
        {"acSortCreation", Ctrl(Qt::Key_5), true, E::Always, sort(4)},
        {"acSortExpiration", Ctrl(Qt::Key_6), true, E::Always, sort(5)},
        {"acNewCategory", None, false, E::Writable, [this] { FCategories->NewCategory(); }},
        {"acEditCategory", None, false, E::Category, [this] { FCategories->EditCategoryName(); }},
        {"acDeleteCategory", None, false, E::Category, [this] { FCategories->DeleteCategory(); }},
        {"acEditCategories", None, false, E::Writable, [this] { EditCategories(); }},
        {"acNewTanList", None, false, E::Writable, [this] { NewTanList(); }},
        {"acEditTanList", None, false, E::TanList, [this] { FCategories->EditCategoryName(); }},
        {"acDeleteTanList", None, false, E::TanList, [this] { DeleteTanList(); }},
        {"acGetNextTan", Ctrl(Qt::Key_T), false, E::HasTanLists,
         [this] { FTanList->GetNextTan(FCategories->CurrentTanListIndex()); }},
        {"acNewTan", None, false, E::TanList, [this] { TanCommand(&TTanListPane::NewTan); }},
        {"acEditTan", None, false, E::Tan, [this] { TanCommand(&TTanListPane::EditTan); }},
        {"acDeleteTan", None, false, E::Tan, [this] { TanCommand(&TTanListPane::DeleteTan); }},
        {"acAppendTans", None, false, E::TanList,
         [this] { TanCommand(&TTanListPane::AppendTans); }},
        {"acViewKeys", QKeyCombination(Qt::Key_F5), false, E::Open,
         [this] { FCategories->ViewKeysRoot(); }},
        {"acViewTanlists", QKeyCombination(Qt::Key_F6), false, E::Open,
         [this] { FCategories->ViewTanRoot(); }},
        {"acViewCategories", QKeyCombination(Qt::Key_F9), true, E::Always,
         [this] {
             const bool show = !CategoryPaneVisible();
             Action("acViewCategories")->setChecked(!show);
             ShowCategoryPane(show);
         }},
        {"acViewRemarks", None, true, E::Always, [this] { ShowRemarksPane(spInfo->isHidden()); }},
        {"acReadOnly", None, true, E::Always, [this] { ToggleReadOnly(); }},
        {"acLanguageGerman", None, true, E::Always, language(0)},
        {"acLanguageEnglish", None, true, E::Always, language(1)},
        {"acViewMenuBar", Ctrl(Qt::Key_M), true, E::Always,
         [this] { tbMainMenu->setVisible(tbMainMenu->isHidden()); }},
        {"acViewIconBar", Ctrl(Qt::Key_I), true, E::Always,
         [this] { tbStandard->setVisible(tbStandard->isHidden()); }},
        {"acSettings", None, false, E::Always, [this] { EditSettings(); }},
        {"miHomepage", None, false, E::Always, [this] { ShowHomepage(); }},
        {"miInfo", None, false, E::Always, [this] { ShowInfo(); }},
    };
}

void TwMain::CreateActions() {
    for (TActionRow& row : ActionTable()) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(row.Name));
        action->setIcon(MainIcon(action->objectName()));
        if (row.Shortcut != None)
            action->setShortcut(QKeySequence(row.Shortcut));
        action->setCheckable(row.Checkable);
        // Shortcuts work also while the menu bar is hidden.
        addAction(action);
        if (row.Run)
            connect(action, &QAction::triggered, this,
                    [run = std::move(row.Run)] { RunGuarded(run); });
        FActions.push_back({action, row.Enabled});
    }
    auto* languages = new QActionGroup(this);
    languages->addAction(Action("acLanguageGerman"));
    languages->addAction(Action("acLanguageEnglish"));
}

void TwMain::TanCommand(void (TTanListPane::*command)(int)) {
    // On the list whose node is current.
    (FTanList->*command)(FCategories->CurrentTanListIndex());
}

QAction* TwMain::Action(const char* name) const {
    const QString wanted = QString::fromLatin1(name);
    for (const TAction& a : FActions)
        if (a.Action->objectName() == wanted)
            return a.Action;
    Q_ASSERT_X(false, "TwMain::Action", name);
    return nullptr;
}

QList<QAction*> TwMain::Actions() const {
    QList<QAction*> actions;
    for (const TAction& a : FActions)
        actions.append(a.Action);
    return actions;
}

void TwMain::Trigger(const char* name) {
    // Evaluated now: the state may have changed since the last pass.
    UpdateActions();
    QAction* action = Action(name);
    if (action->isEnabled())
        action->trigger();
}

void TwMain::UpdateActions() {
    const TKeyFileSession& session = *FSession;
    const bool open = session.IsFileOpen();
    const bool writable = open && !session.ReadOnlyMode();
    const int kind = FCategories->CurrentNodeKind();
    const bool k = FKeyList->SelectedKeyIndex() >= 0;
    const bool c = kind == nkCategory;
    const bool l = kind == nkTanList;
    auto enabled = [&](TEnabled when) {
        switch (when) {
        case TEnabled::Always:
            return true;
        case TEnabled::Open:
            return open;
        case TEnabled::Writable:
            return writable;
        case TEnabled::Modified:
            return writable && session.Document().Modified();
        case TEnabled::Category:
            return writable && c;
        case TEnabled::KeyInCategory:
            return writable && c && k;
        case TEnabled::Key:
            return writable && k;
        case TEnabled::TanList:
            return writable && l;
        case TEnabled::Tan:
            return writable && l && FTanList->SelectedTanIndex() >= 0;
        case TEnabled::HasTanLists:
            return writable && session.Document().TanLists().Count() > 0;
        }
        return false;
    };
    for (const TAction& a : FActions)
        a.Action->setEnabled(enabled(a.Enabled));
    Action("acProtectFile")->setChecked(open && session.Document().Protected());
}

void TwMain::CopyToClipboard(bool password) {
    const int index = FKeyList->SelectedKeyIndex();
    if (index < 0)
        return;
    const ts::TSecret& key = FSession->Document().Secrets(index);
    QString text = DecodeCp1252(ts::TSecretBytes(password ? key.Password() : key.Login()));
    FClipboard->Copy(text);
    SecureWipe(text);
}

void TwMain::GotoURL() {
    const int index = FKeyList->SelectedKeyIndex();
    if (index < 0)
        return;
    QString url = DecodeCp1252(FSession->Document().Secrets(index).URL());
    if (url.isEmpty())
        return;
    if (!url.left(8).toLower().startsWith(QStringLiteral("https://")) &&
        !url.left(7).toLower().startsWith(QStringLiteral("http://")))
        url.prepend(QStringLiteral("http://"));
    // Without a browser (or a desktop that names one) the desktop says nothing either.
    if (!OpenUrl(QUrl(url, QUrl::TolerantMode)))
        ShowMsgHeadline(
            FTranslator->GetString(QStringLiteral("MsgGotoFailed1")),
            FormatString(FTranslator->GetString(QStringLiteral("MsgGotoFailed2")), {url}),
            mkWarning, {mbOK});
}
