// Every key of the two settings files (the user's and the one beside the program) with its
// section and the value that stands while the file has none. Readers go through this table so
// that one key never has two defaults. Only Qt Core is needed: the readers and writers work on
// any settings file with ReadString/ReadInteger/ReadBool and their Write counterparts (TIniFile).
#pragma once

#include <QString>

struct TSettingKey {
    const char* Section;
    const char* Key;

    QString SectionName() const { return QString::fromLatin1(Section); }
    // Index >= 0 appends the number: "Column" 2 is "Column2".
    QString KeyName(int index = -1) const {
        const QString key = QString::fromLatin1(Key);
        return index < 0 ? key : key + QString::number(index);
    }
};

struct TStringSetting : TSettingKey {
    const char* Default;
};

struct TIntSetting : TSettingKey {
    int Default;
};

struct TBoolSetting : TSettingKey {
    bool Default;
};

namespace Setting {

// ---- The user's settings file ----------------------------------------------------------------
// Empty until the user chose a language: the first start then asks.
inline constexpr TStringSetting Language{{"Options", "Language"}, ""};
inline constexpr TStringSetting Theme{{"Options", "Theme"}, ""};
// -1: the place and size the system chooses.
inline constexpr TIntSetting Top{{"Options", "Top"}, -1};
inline constexpr TIntSetting Left{{"Options", "Left"}, -1};
inline constexpr TIntSetting Width{{"Options", "Width"}, -1};
inline constexpr TIntSetting Height{{"Options", "Height"}, -1};
inline constexpr TIntSetting SortColumn{{"Options", "SortColumn"}, 0};
// One per key-list column: Column0 ... Column5.
inline constexpr TIntSetting Column{{"Options", "Column"}, 100};
inline constexpr TIntSetting CatWidth{{"Options", "CatWidth"}, 100};
inline constexpr TBoolSetting ShowCat{{"Options", "ShowCat"}, true};
inline constexpr TIntSetting InfoHeight{{"Options", "InfoHeight"}, 100};
inline constexpr TBoolSetting ShowInfo{{"Options", "ShowInfo"}, true};
inline constexpr TIntSetting MRUItems{{"Options", "MRUItems"}, 4};
inline constexpr TBoolSetting RegisterFiles{{"Options", "RegisterFiles"}, false};
// 0: a double click edits the key; 2: it goes to the key's web address.
inline constexpr TIntSetting DoubleClickAction{{"Options", "DoubleClickAction"}, 0};
// The preset currency of new TANs. Its default is the regional currency symbol, which this
// table cannot hold: read it with ReadSettingOr and RegionalSettings().CurrencySymbol.
inline constexpr TStringSetting CurrencySymbol{{"Options", "CurrencySymbol"}, ""};
// The system-wide paste shortcuts: whether they are on, and their text forms (German names
// are stored; both languages' names are read).
inline constexpr TBoolSetting Shortcuts{{"Options", "Shortcuts"}, false};
inline constexpr TStringSetting LoginShortcut{{"Options", "LoginShortcut"}, "Strg+Alt+U"};
inline constexpr TStringSetting PasswordShortcut{{"Options", "PasswordShortcut"}, "Strg+Alt+P"};
// The shortcuts and the paste verbs type the secret into the other program instead of pasting
// it through the clipboard with Ctrl+V (only where keys can be typed: X11 is left to Ctrl+V).
inline constexpr TBoolSetting PasteByTyping{{"Options", "PasteByTyping"}, false};
// The RemoteDesktop portal's token: the desktop asks the user once to let us type, not at
// every start.
inline constexpr TStringSetting RemoteDesktopToken{{"Options", "RemoteDesktopToken"}, ""};
// The recent files, "File1", "File2", ... in their own section.
inline constexpr TStringSetting RecentFile{{"History", "File"}, ""};
inline constexpr TStringSetting ToolbarState{{"Toolbar_wMain", "State"}, ""};

// ---- The settings file beside the program --------------------------------------------------
// Minutes without activity before an open file closes; 0: never.
inline constexpr TIntSetting CloseInactiveFiles{{"Security", "CloseInactiveFiles"}, 0};
inline constexpr TBoolSetting SaveInactiveFiles{{"Security", "SaveInactiveFiles"}, false};
// Seconds after a copy of a secret before it is wiped from the clipboard; 0: only when the file
// closes.
inline constexpr TIntSetting ClearClipboard{{"Security", "ClearClipboard"}, 30};
inline constexpr TStringSetting HeaderKey{{"Security", "HeaderKey"}, ""};
inline constexpr TBoolSetting BackupFiles{{"Options", "BackupFiles"}, false};
inline constexpr TBoolSetting NetworkLock{{"Options", "NetworkLock"}, false};
// New key files are written as encrypted envelopes, which other installations of older
// versions cannot open.
inline constexpr TBoolSetting ProtectNewFiles{{"Options", "ProtectNewFiles"}, false};

} // namespace Setting

template <class TIni>
QString ReadSetting(const TIni& ini, const TStringSetting& setting, int index = -1) {
    return ini.ReadString(setting.SectionName(), setting.KeyName(index),
                          QString::fromLatin1(setting.Default));
}

// For a setting whose default is known only at run time.
template <class TIni>
QString ReadSettingOr(const TIni& ini, const TStringSetting& setting, const QString& fallback) {
    return ini.ReadString(setting.SectionName(), setting.KeyName(), fallback);
}

template <class TIni> int ReadSetting(const TIni& ini, const TIntSetting& setting, int index = -1) {
    return ini.ReadInteger(setting.SectionName(), setting.KeyName(index), setting.Default);
}

template <class TIni>
bool ReadSetting(const TIni& ini, const TBoolSetting& setting, int index = -1) {
    return ini.ReadBool(setting.SectionName(), setting.KeyName(index), setting.Default);
}

template <class TIni>
void WriteSetting(TIni& ini, const TStringSetting& setting, const QString& value, int index = -1) {
    ini.WriteString(setting.SectionName(), setting.KeyName(index), value);
}

template <class TIni>
void WriteSetting(TIni& ini, const TIntSetting& setting, int value, int index = -1) {
    ini.WriteInteger(setting.SectionName(), setting.KeyName(index), value);
}

template <class TIni>
void WriteSetting(TIni& ini, const TBoolSetting& setting, bool value, int index = -1) {
    ini.WriteBool(setting.SectionName(), setting.KeyName(index), value);
}
