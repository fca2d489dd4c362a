// The settings dialog and the categories dialog as the main window runs them, and the file-type
// registration at start.
#include "ts_main.h"
#include "ts_main_categories.h"
#include "ts_main_quick.h"
#include "ts_main_widgets.h"

#include "tl_ini.h"
#include "ts_cat.h"
#include "ts_filetype.h"
#include "ts_globalshortcuts.h"
#include "ts_opt.h"

namespace {

// What the settings dialog changes in the window at once.
class TWindowOptions : public TOptionsHost {
public:
    explicit TWindowOptions(TwMain& window) : FWindow(window) {}

    QStringList ThemeNames() const override { return TwMain::ThemeNames(); }
    // Until a theme is chosen the window wears the first one's look.
    QString Theme() const override {
        return FWindow.Theme().isEmpty() ? ThemeNames().value(0) : FWindow.Theme();
    }
    void SetTheme(const QString& name) override { FWindow.SetTheme(name); }
    int RecentFilesLimit() const override { return FWindow.Session().RecentFiles().Limit(); }
    void SetRecentFilesLimit(int limit) override {
        FWindow.Session().RecentFiles().SetLimit(limit);
    }
    ts::TShortcutMechanism ShortcutMechanism() const override {
        return FWindow.ShortcutMechanism();
    }
    void ReregisterShortcuts() override {
        FWindow.UnregisterShortcuts();
        FWindow.RegisterShortcuts();
    }

private:
    TwMain& FWindow;
};

} // namespace

void TwMain::EditSettings() {
    // While the dialog is open the shortcuts are released: the active combination pressed in a
    // shortcut field is recorded there, instead of firing and pasting Ctrl+V into the field.
    UnregisterShortcuts();
    TWindowOptions host(*this);
    TwOptions dialog(*FUserSettings, *FProgramSettings, host, this);
    bool confirmed = false;
    try {
        confirmed = dialog.ExecuteOptions();
    } catch (...) {
        RegisterShortcuts();
        throw;
    }
    if (!confirmed) {
        RegisterShortcuts();
        return;
    }
    ApplyOptions();
    FInactivity->RestartInactivity();
}

void TwMain::EditCategories() {
    TwCategories dialog(this);
    if (!dialog.Execute(FSession->Document()))
        return;
    // The tree starts anew without a current node; the overview page counts the new names.
    FCategories->BuildCategoryTree();
    ShowStartPage();
    UpdateActions();
    FInactivity->RestartInactivity();
}

// The icon number of the key file type has no counterpart on the desktop, where the menu entry
// names the program's icon by its desktop id.
void TwMain::RegisterFileType(int iconIndex) {
    Q_UNUSED(iconIndex);
    // Another program's claim or a place that cannot be written leaves the desktop as it was.
    ts::RegisterFileType(ProgramFilePath());
}
