#include "ts_shortcut.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

namespace ts {
namespace {

struct TModifierName {
    Qt::KeyboardModifier Modifier;
    const char* English;
    const char* German;
};

// In the order the text form writes them.
constexpr std::array<TModifierName, 3> ModifierNames{{
    {Qt::ShiftModifier, "Shift", "Umsch"},
    {Qt::ControlModifier, "Ctrl", "Strg"},
    {Qt::AltModifier, "Alt", "Alt"},
}};

struct TKeyName {
    Qt::Key Key;
    const char* English;
    const char* German;
};

constexpr std::array<TKeyName, 15> KeyNames{{
    {Qt::Key_Backspace, "BkSp", "Rück"},
    {Qt::Key_Tab, "Tab", "Tab"},
    {Qt::Key_Escape, "Esc", "Esc"},
    {Qt::Key_Return, "Enter", "Eingabe"},
    {Qt::Key_Space, "Space", "Leer"},
    {Qt::Key_PageUp, "PgUp", "Bild auf"},
    {Qt::Key_PageDown, "PgDn", "Bild ab"},
    {Qt::Key_End, "End", "Ende"},
    {Qt::Key_Home, "Home", "Pos1"},
    {Qt::Key_Left, "Left", "Links"},
    {Qt::Key_Up, "Up", "Auf"},
    {Qt::Key_Right, "Right", "Rechts"},
    {Qt::Key_Down, "Down", "Ab"},
    {Qt::Key_Insert, "Ins", "Einfg"},
    {Qt::Key_Delete, "Del", "Entf"},
}};

constexpr int FunctionKeyCount = 24;

bool SameName(const QString& text, const char* name) {
    return text.compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0;
}

int KeyFromName(const QString& name) {
    if (name.size() == 1) {
        const QChar c = name.at(0).toUpper();
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            return c.unicode();
    }
    const QStringView number = QStringView(name).mid(1);
    if (name.size() >= 2 && name.size() <= 3 && name.at(0).toUpper() == u'F' &&
        number.at(0) != u'0' &&
        std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        const int n = number.toInt();
        if (n <= FunctionKeyCount)
            return Qt::Key_F1 + n - 1;
    }
    for (const TKeyName& k : KeyNames)
        if (SameName(name, k.English) || SameName(name, k.German))
            return k.Key;
    return 0;
}

QString NameOfKey(int key, TKeyNames names) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QString(QChar(key));
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + FunctionKeyCount)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    for (const TKeyName& k : KeyNames)
        if (k.Key == key)
            return QString::fromUtf8(names == TKeyNames::German ? k.German : k.English);
    return {};
}

bool IsTypingKey(int key) {
    return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
}

} // namespace

TShortcut TextToShortcut(const QString& text) {
    const QStringList parts = text.trimmed().split(u'+');
    TShortcut shortcut;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        const auto* found =
            std::find_if(ModifierNames.begin(), ModifierNames.end(), [&](const TModifierName& m) {
                return SameName(part, m.English) || SameName(part, m.German);
            });
        if (found == ModifierNames.end() || shortcut.Modifiers.testFlag(found->Modifier))
            return {};
        shortcut.Modifiers |= found->Modifier;
    }
    shortcut.Key = KeyFromName(parts.last().trimmed());
    if (shortcut.Key == 0 || (IsTypingKey(shortcut.Key) &&
                              !(shortcut.Modifiers & (Qt::ControlModifier | Qt::AltModifier))))
        return {};
    return shortcut;
}

QString ShortcutToText(const TShortcut& shortcut, TKeyNames names) {
    const QString key = NameOfKey(shortcut.Key, names);
    if (key.isEmpty())
        return {};
    QString text;
    for (const TModifierName& m : ModifierNames)
        if (shortcut.Modifiers.testFlag(m.Modifier))
            text += QString::fromUtf8(names == TKeyNames::German ? m.German : m.English) + u'+';
    return text + key;
}

uint32_t KeysymOfKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XKB_KEY_a + uint32_t(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XKB_KEY_0 + uint32_t(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XKB_KEY_F1 + uint32_t(key - Qt::Key_F1);
    static constexpr std::array<std::pair<int, uint32_t>, 15> named{{
        {Qt::Key_Backspace, XKB_KEY_BackSpace},
        {Qt::Key_Tab, XKB_KEY_Tab},
        {Qt::Key_Escape, XKB_KEY_Escape},
        {Qt::Key_Return, XKB_KEY_Return},
        {Qt::Key_Space, XKB_KEY_space},
        {Qt::Key_PageUp, XKB_KEY_Prior},
        {Qt::Key_PageDown, XKB_KEY_Next},
        {Qt::Key_End, XKB_KEY_End},
        {Qt::Key_Home, XKB_KEY_Home},
        {Qt::Key_Left, XKB_KEY_Left},
        {Qt::Key_Up, XKB_KEY_Up},
        {Qt::Key_Right, XKB_KEY_Right},
        {Qt::Key_Down, XKB_KEY_Down},
        {Qt::Key_Insert, XKB_KEY_Insert},
        {Qt::Key_Delete, XKB_KEY_Delete},
    }};
    for (const auto& [qtKey, sym] : named)
        if (qtKey == key)
            return sym;
    return 0;
}

QString ShortcutToTrigger(const TShortcut& shortcut) {
    const uint32_t sym = KeysymOfKey(shortcut.Key);
    char name[64];
    if (sym == 0 || xkb_keysym_get_name(sym, name, sizeof name) < 0)
        return {};
    QString trigger;
    for (auto [modifier, prefix] :
         {std::pair{Qt::ShiftModifier, "SHIFT+"}, std::pair{Qt::ControlModifier, "CTRL+"},
          std::pair{Qt::AltModifier, "ALT+"}})
        if (shortcut.Modifiers & modifier)
            trigger += QLatin1String(prefix);
    return trigger + QString::fromLatin1(name);
}

} // namespace ts
