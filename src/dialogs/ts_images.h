// The program's two image lists: ilImages, the pictures of the commands and of the category
// tree, and ilSymbols, the symbols a key can carry. Both come from the freedesktop icon theme
// by standard names; EnsureIconTheme makes sure a theme that holds them is in use.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringView>
#include <vector>

class QObject;

inline constexpr int ImageSize = 16;
inline constexpr int ImageCount = 55;
inline constexpr int SymbolCount = 53;

// Positions in ilImages. The commands take the position of their action; the tree uses the
// view commands' pictures for its roots.
enum TImageIndex : int {
    iiNewFile = 0,
    iiOpenFile = 1,
    iiSaveFile = 2,
    iiSaveFileAs = 3,
    iiCloseFile = 4,
    iiExportFile = 5,
    iiImportFile = 6,
    iiMasterpassword = 7,
    iiExitApplication = 8,
    iiNewKey = 9,
    iiEditKey = 10,
    iiDeleteKey = 11,
    iiPrintKey = 12,
    iiCopyUser = 13,
    iiCopyPassword = 14,
    iiGoto = 15,
    iiNewCategory = 16,
    iiEditCategory = 17,
    iiDeleteCategory = 18,
    iiEditCategories = 19,
    iiNewTanList = 20,
    iiEditTanList = 21,
    iiDeleteTanList = 22,
    iiGetNextTan = 23,
    iiNewTan = 24,
    iiEditTan = 25,
    iiDeleteTan = 26,
    iiAppendTans = 27,
    iiViewCategories = 28,
    iiViewRemarks = 29,
    iiReadOnly = 30,
    iiLanguageGerman = 31,
    iiLanguageEnglish = 32,
    iiViewMenuBar = 33,
    iiViewIconBar = 34,
    iiSettings = 35,
    iiHomepage = 36,
    iiViewTanlists = 37, // also the TAN root of the category tree
    iiInfo = 38,
    iiViewKeys = 39, // also the keys root of the category tree
    iiCategory = 40, // a category node, "All" and "Unfiled"
    iiTanList = 41,  // a TAN list node
    iiSortDescription = 42,
    iiSortLogin = 43,
    iiSortPassword = 44,
    iiSortURL = 45,
    iiSortCreation = 46,
    iiSortExpiration = 47,
    iiRecentFile = 48,
    iiTanUsed = 49,
    iiTanUnused = 50,
    iiLanguage = 51,
    iiToolbars = 52,
    iiHomePage = 53,
    iiWarning = 54,
};

class TImageList {
public:
    explicit TImageList(std::vector<const char*> names);

    int Count() const { return static_cast<int>(FNames.size()); }
    // The picture at index; a null icon for an index outside the list.
    QIcon Icon(int index) const;
    // The theme name the picture comes from; empty outside the list.
    QString IconName(int index) const;
    // Drops the made pictures; the next Icon makes them again.
    void Release() const { FIcons.clear(); }

private:
    std::vector<const char*> FNames;
    mutable std::vector<QIcon> FIcons; // made on first use, once the application exists
};

// The two lists of the program (made on first use; needs the application object).
const TImageList& ilImages();
const TImageList& ilSymbols();

// Chooses the icon theme when the desktop names none (Adwaita, which the installer brings) and
// makes it the fallback of any other theme, so every picture of both lists exists. Idempotent;
// the lists call it themselves.
void EnsureIconTheme();

// The ilImages position of the action with that objectName; -1 when it has no picture.
int ImageIndexOfAction(QStringView actionName);

// Gives every QAction below owner whose objectName has a picture that picture.
void AssignActionImages(QObject* owner);
