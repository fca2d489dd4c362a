#include "ts_images.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <utility>

namespace {

// Adwaita, the theme the installer brings, keeps its small pictures as symbolic icons.
constexpr const char* FallbackTheme = "Adwaita";

std::vector<const char*> ImageNames() {
    return {
        "document-new-symbolic",               // 0 acNewFile
        "document-open-symbolic",              // 1 acOpenFile
        "document-save-symbolic",              // 2 acSaveFile
        "document-save-as-symbolic",           // 3 acSaveFileAs
        "window-close-symbolic",               // 4 acCloseFile
        "document-send-symbolic",              // 5 acExportFile
        "insert-object-symbolic",              // 6 acImportFile
        "system-lock-screen-symbolic",         // 7 acMasterpassword
        "application-exit-symbolic",           // 8 acExitApplication
        "list-add-symbolic",                   // 9 acNewKey
        "document-edit-symbolic",              // 10 acEditKey
        "edit-delete-symbolic",                // 11 acDeleteKey
        "document-print-symbolic",             // 12 acPrintKey
        "avatar-default-symbolic",             // 13 acCopyUser
        "dialog-password-symbolic",            // 14 acCopyPassword
        "web-browser-symbolic",                // 15 acGoto
        "folder-new-symbolic",                 // 16 acNewCategory
        "document-properties-symbolic",        // 17 acEditCategory
        "user-trash-symbolic",                 // 18 acDeleteCategory
        "view-list-bullet-symbolic",           // 19 acEditCategories
        "x-office-spreadsheet-symbolic",       // 20 acNewTanList
        "format-text-rich-symbolic",           // 21 acEditTanList
        "list-remove-all-symbolic",            // 22 acDeleteTanList
        "go-next-symbolic",                    // 23 acGetNextTan
        "value-increase-symbolic",             // 24 acNewTan
        "edit-select-symbolic",                // 25 acEditTan
        "value-decrease-symbolic",             // 26 acDeleteTan
        "view-list-ordered-symbolic",          // 27 acAppendTans
        "sidebar-show-symbolic",               // 28 acViewCategories
        "accessories-text-editor-symbolic",    // 29 acViewRemarks
        "changes-prevent-symbolic",            // 30 acReadOnly
        "preferences-desktop-locale-symbolic", // 31 acLanguageGerman
        "preferences-desktop-locale-symbolic", // 32 acLanguageEnglish
        "open-menu-symbolic",                  // 33 acViewMenuBar
        "view-more-horizontal-symbolic",       // 34 acViewIconBar
        "emblem-system-symbolic",              // 35 acSettings
        "go-home-symbolic",                    // 36 the homepage command of the Help menu
        "view-grid-symbolic",                  // 37 acViewTanlists, TAN root
        "help-about-symbolic",                 // 38 the info command of the Help menu
        "dialog-password-symbolic",            // 39 acViewKeys, keys root
        "folder-symbolic",                     // 40 category node
        "x-office-spreadsheet-symbolic",       // 41 TAN list node
        "view-sort-ascending-symbolic",        // 42 acSortDescription
        "view-sort-ascending-symbolic",        // 43 acSortLogin
        "view-sort-ascending-symbolic",        // 44 acSortPassword
        "view-sort-ascending-symbolic",        // 45 acSortURL
        "view-sort-ascending-symbolic",        // 46 acSortCreation
        "view-sort-ascending-symbolic",        // 47 acSortExpiration
        "document-open-recent-symbolic",       // 48 a recent file
        "checkbox-checked-symbolic",           // 49 a used TAN
        "checkbox-symbolic",                   // 50 an unused TAN
        "preferences-desktop-locale-symbolic", // 51 the language menu
        "view-more-symbolic",                  // 52 the toolbar menu
        "user-home-symbolic",                  // 53 the start page
        "dialog-warning-symbolic",             // 54 a warning
    };
}

std::vector<const char*> SymbolNames() {
    return {
        "dialog-password-symbolic",            // 0 a key, the default
        "web-browser-symbolic",                // 1
        "mail-unread-symbolic",                // 2
        "computer-symbolic",                   // 3
        "network-server-symbolic",             // 4
        "network-wireless-symbolic",           // 5
        "network-wired-symbolic",              // 6
        "phone-symbolic",                      // 7
        "auth-smartcard-symbolic",             // 8
        "auth-sim-symbolic",                   // 9
        "system-users-symbolic",               // 10
        "avatar-default-symbolic",             // 11
        "user-home-symbolic",                  // 12
        "folder-symbolic",                     // 13
        "folder-remote-symbolic",              // 14
        "drive-harddisk-symbolic",             // 15
        "media-removable-symbolic",            // 16
        "printer-symbolic",                    // 17
        "camera-photo-symbolic",               // 18
        "input-gaming-symbolic",               // 19
        "applications-games-symbolic",         // 20
        "audio-headphones-symbolic",           // 21
        "video-display-symbolic",              // 22
        "tablet-symbolic",                     // 23
        "input-keyboard-symbolic",             // 24
        "x-office-document-symbolic",          // 25
        "x-office-spreadsheet-symbolic",       // 26
        "x-office-calendar-symbolic",          // 27
        "x-office-address-book-symbolic",      // 28
        "text-x-generic-symbolic",             // 29
        "package-x-generic-symbolic",          // 30
        "application-certificate-symbolic",    // 31
        "security-high-symbolic",              // 32
        "channel-secure-symbolic",             // 33
        "system-lock-screen-symbolic",         // 34
        "starred-symbolic",                    // 35
        "emblem-favorite-symbolic",            // 36
        "emblem-important-symbolic",           // 37
        "emblem-shared-symbolic",              // 38
        "emblem-system-symbolic",              // 39
        "utilities-terminal-symbolic",         // 40
        "preferences-system-network-symbolic", // 41
        "preferences-desktop-locale-symbolic", // 42
        "applications-science-symbolic",       // 43
        "applications-engineering-symbolic",   // 44
        "applications-multimedia-symbolic",    // 45
        "applications-graphics-symbolic",      // 46
        "emoji-travel-symbolic",               // 47
        "emoji-food-symbolic",                 // 48
        "emoji-nature-symbolic",               // 49
        "weather-clear-symbolic",              // 50
        "alarm-symbolic",                      // 51
        "user-bookmarks-symbolic",             // 52
    };
}

constexpr std::pair<const char*, int> ActionImages[] = {
    {"acNewFile", iiNewFile},
    {"acOpenFile", iiOpenFile},
    {"acSaveFile", iiSaveFile},
    {"acSaveFileAs", iiSaveFileAs},
    {"acCloseFile", iiCloseFile},
    {"acExportFile", iiExportFile},
    {"acImportFile", iiImportFile},
    {"acMasterpassword", iiMasterpassword},
    {"acExitApplication", iiExitApplication},
    {"acNewKey", iiNewKey},
    {"acEditKey", iiEditKey},
    {"acDeleteKey", iiDeleteKey},
    {"acPrintKey", iiPrintKey},
    {"acCopyUser", iiCopyUser},
    {"acCopyPassword", iiCopyPassword},
    {"acGoto", iiGoto},
    {"acNewCategory", iiNewCategory},
    {"acEditCategory", iiEditCategory},
    {"acDeleteCategory", iiDeleteCategory},
    {"acEditCategories", iiEditCategories},
    {"acNewTanList", iiNewTanList},
    {"acEditTanList", iiEditTanList},
    {"acDeleteTanList", iiDeleteTanList},
    {"acGetNextTan", iiGetNextTan},
    {"acNewTan", iiNewTan},
    {"acEditTan", iiEditTan},
    {"acDeleteTan", iiDeleteTan},
    {"acAppendTans", iiAppendTans},
    {"acViewKeys", iiViewKeys},
    {"acViewTanlists", iiViewTanlists},
    {"acViewCategories", iiViewCategories},
    {"acViewRemarks", iiViewRemarks},
    {"acReadOnly", iiReadOnly},
    {"acLanguageGerman", iiLanguageGerman},
    {"acLanguageEnglish", iiLanguageEnglish},
    {"acViewMenuBar", iiViewMenuBar},
    {"acViewIconBar", iiViewIconBar},
    {"acSettings", iiSettings},
    {"acSortDescription", iiSortDescription},
    {"acSortLogin", iiSortLogin},
    {"acSortPassword", iiSortPassword},
    {"acSortURL", iiSortURL},
    {"acSortCreation", iiSortCreation},
    {"acSortExpiration", iiSortExpiration},
};

// A picture of the icon theme, looked up and drawn only when a control first asks for it: the
// menus alone hold dozens of pictures, and drawing all of them in every size at start took a
// good part of the time until the window showed.
//
// Symbolic pictures are drawn in one colour, so the style's greyed-out form of a disabled
// command looks just like the enabled one. The disabled form is given explicitly: faded.
class TThemeIconEngine : public QIconEngine {
public:
    explicit TThemeIconEngine(QString name) : FName(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        QSize actual = Source(Extent(size), QIcon::Normal).size();
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    // Drawn in one of the sizes the list has always offered and scaled down from there, as a
    // picture made of those sizes would be: the controls look the same whatever they ask for.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        QPixmap source = Source(Extent(size), mode == QIcon::Disabled ? mode : QIcon::Normal);
        if (source.isNull())
            return source;
        QSize actual = source.size();
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        if (actual != source.size())
            source = source.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Active || mode == QIcon::Selected) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            const QPixmap generated =
                QApplication::style()->generatedIconPixmap(mode, source, &option);
            if (!generated.isNull())
                source = generated;
        }
        return source;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int extent : Extents)
            if (!Source(extent, QIcon::Normal).isNull())
                sizes.append(QSize(extent, extent));
        return sizes;
    }

    QString key() const override { return QStringLiteral("TThemeIconEngine"); }
    QIconEngine* clone() const override { return new TThemeIconEngine(*this); }
    QString iconName() override { return Base().name(); }
    bool isNull() override { return Base().isNull(); }

private:
    static constexpr int Extents[] = {16, 22, 24, 32, 48};

    // The smallest of the sizes that covers the one asked for, else the largest.
    static int Extent(const QSize& size) {
        const qint64 area = qint64(size.width()) * size.height();
        for (const int extent : Extents)
            if (qint64(extent) * extent >= area)
                return extent;
        return Extents[std::size(Extents) - 1];
    }

    // The picture in one of those sizes, normal or faded, drawn once.
    const QPixmap& Source(int extent, QIcon::Mode mode) {
        const auto key = std::make_pair(extent, mode);
        if (const auto it = FPixmaps.find(key); it != FPixmaps.end())
            return it->second;
        QPixmap made;
        if (mode == QIcon::Disabled) {
            const QPixmap& normal = Source(extent, QIcon::Normal);
            if (!normal.isNull()) {
                made = QPixmap(normal.size());
                made.setDevicePixelRatio(normal.devicePixelRatio());
                made.fill(Qt::transparent);
                QPainter painter(&made);
                painter.setOpacity(0.35);
                painter.drawPixmap(0, 0, normal);
            }
        } else {
            made = Base().pixmap(extent, extent);
        }
        return FPixmaps.emplace(key, made).first->second;
    }

    const QIcon& Base() {
        if (!FResolved) {
            FResolved = true;
            FBase = QIcon::fromTheme(FName);
            // A theme that lacks the symbolic form may still have the plain one.
            if (FBase.isNull() && FName.endsWith(QLatin1String("-symbolic")))
                FBase = QIcon::fromTheme(FName.chopped(9));
        }
        return FBase;
    }

    QString FName;
    bool FResolved = false;
    QIcon FBase;
    std::map<std::pair<int, QIcon::Mode>, QPixmap> FPixmaps;
};

// A theme name that stands for no real theme: nothing, or the bare base theme.
bool NamesNoTheme(const QString& name) {
    return name.isEmpty() || name == QLatin1String("hicolor");
}

} // namespace

void EnsureIconTheme() {
    // Without a desktop platform theme (offscreen, a bare X server) Qt looks for icons only
    // in its resources; the system's icon folders are added so the theme can be found.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList dataIcons =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    bool added = false;
    for (const QString& folder : dataIcons) {
        const QString clean = QDir::cleanPath(folder);
        if (!paths.contains(clean) && !paths.contains(clean + QLatin1Char('/'))) {
            paths.append(clean);
            added = true;
        }
    }
    if (added)
        QIcon::setThemeSearchPaths(paths);
    if (NamesNoTheme(QIcon::themeName()))
        QIcon::setThemeName(QString::fromLatin1(FallbackTheme));
    if (NamesNoTheme(QIcon::fallbackThemeName()))
        QIcon::setFallbackThemeName(QString::fromLatin1(FallbackTheme));
}

TImageList::TImageList(std::vector<const char*> names) : FNames(std::move(names)) {}

QString TImageList::IconName(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return QString::fromLatin1(FNames[static_cast<size_t>(index)]);
}

QIcon TImageList::Icon(int index) const {
    if (index < 0 || index >= Count())
        return {};
    if (FIcons.empty()) {
        EnsureIconTheme();
        // Icons must not outlive the application object that made them.
        static const bool cleanup = [] {
            qAddPostRoutine([] {
                ilImages().Release();
                ilSymbols().Release();
            });
            return true;
        }();
        (void)cleanup;
        FIcons.reserve(FNames.size());
        for (const char* name : FNames)
            FIcons.push_back(QIcon(new TThemeIconEngine(QString::fromLatin1(name))));
    }
    return FIcons[static_cast<size_t>(index)];
}

const TImageList& ilImages() {
    static const TImageList list(ImageNames());
    return list;
}

const TImageList& ilSymbols() {
    static const TImageList list(SymbolNames());
    return list;
}

int ImageIndexOfAction(QStringView actionName) {
    for (const auto& [name, index] : ActionImages)
        if (actionName == QLatin1String(name))
            return index;
    return -1;
}

void AssignActionImages(QObject* owner) {
    if (!owner)
        return;
    for (QAction* action : owner->findChildren<QAction*>()) {
        const int index = ImageIndexOfAction(action->objectName());
        if (index >= 0)
            action->setIcon(ilImages().Icon(index));
    }
}
