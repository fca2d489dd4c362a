// The pictures of the actions and the category tree. One table, so that the program's own
// image lists can replace the theme's pictures entry by entry.
#include "ts_main_widgets.h"

#include <QHash>
#include <QIcon>

namespace {

struct TIconName {
    const char* Name;
    const char* ThemeName;
};

constexpr TIconName IconNames[] = {
    {"acNewFile", "document-new"},
    {"acOpenFile", "document-open"},
    {"acSaveFile", "document-save"},
    {"acSaveFileAs", "document-save-as"},
    {"acCloseFile", "window-close"},
    {"acExportFile", "document-send"},
    {"acImportFile", "insert-object"},
    {"acMasterpassword", "dialog-password"},
    {"acExitApplication", "application-exit"},
    {"acNewKey", "list-add"},
    {"acEditKey", "document-properties"},
    {"acDeleteKey", "edit-delete"},
    {"acPrintKey", "document-print"},
    {"acCopyUser", "user-info"},
    {"acCopyPassword", "edit-copy"},
    {"acGoto", "web-browser"},
    {"acSortDescription", "view-sort-ascending"},
    {"acNewCategory", "folder-new"},
    {"acEditCategory", "accessories-text-editor"},
    {"acDeleteCategory", "edit-delete"},
    {"acNewTanList", "tab-new"},
    {"acEditTanList", "accessories-text-editor"},
    {"acDeleteTanList", "edit-delete"},
    {"acGetNextTan", "go-next"},
    {"acNewTan", "list-add"},
    {"acEditTan", "document-properties"},
    {"acDeleteTan", "list-remove"},
    {"acAppendTans", "format-indent-more"},
    {"acViewKeys", "changes-prevent"},
    {"acViewTanlists", "accessories-calculator"},
    {"acReadOnly", "security-high"},
    {"acSettings", "preferences-system"},
    {"miHomepage", "go-home"},
    {"miInfo", "help-about"},
    {"CatKeysRoot", "changes-prevent"},
    {"CatCategory", "folder"},
    {"CatTanRoot", "accessories-calculator"},
    {"CatTanList", "text-x-generic"},
    {"FoldPane", "go-up"},
    {"DockPane", "go-down"},
    {"ClosePane", "window-close"},
};

} // namespace

QIcon MainIcon(const QString& name) {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const TIconName& entry : IconNames)
            t.insert(QString::fromLatin1(entry.Name), QString::fromLatin1(entry.ThemeName));
        return t;
    }();
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return {};
    return QIcon::fromTheme(*it);
}
