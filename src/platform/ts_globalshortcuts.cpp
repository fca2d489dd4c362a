#include "ts_globalshortcuts.h"

#include "ts_wayland.h"
#include "ts_x11.h"

namespace ts {
namespace {

class TNoGlobalShortcuts final : public TGlobalShortcuts {
public:
    bool Available() const override { return false; }
    TShortcutMechanism Mechanism() const override { return TShortcutMechanism::None; }
    TShortcutResult Register(quint16, const TShortcut& shortcut) override {
        return shortcut.IsValid() ? TShortcutResult::Unavailable : TShortcutResult::Invalid;
    }
    void Unregister(quint16) override {}
};

} // namespace

TShortcutResult TGlobalShortcuts::Register(quint16 id, const QString& text) {
    return Register(id, TextToShortcut(text));
}

std::unique_ptr<TGlobalShortcuts> CreateGlobalShortcuts() {
    if (auto x11 = CreateX11Shortcuts())
        return x11;
    if (auto wayland = CreateWaylandShortcuts())
        return wayland;
    return std::make_unique<TNoGlobalShortcuts>();
}

} // namespace ts
