#pragma once

// Header-only: the interface lives in the application library, which the shared fakes do not link.
#include "Platform/HotKeys.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quillabode::testing {

/// Hot keys that record every call and can be told to refuse combinations, as when another
/// application holds them.
class FakeHotKeys final : public HotKeys {
public:
    struct Entry {
        HotKeyRegistration registration;
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        HotKeyIdentity identity;
        bool operator==(const Entry&) const = default;
    };

    std::optional<HotKeyRegistration> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                     HotKeyIdentity identity) override {
        ++registerCalls;
        const std::string combination =
            std::to_string(keyCode) + "/" + std::to_string(modifiers) + "/" + std::to_string(identity.id);
        if (refuseAll || refused.count({keyCode, modifiers}) || holds(keyCode, modifiers)) {
            note("hotkeys.refused:" + combination);
            return std::nullopt;
        }
        Entry entry{HotKeyRegistration{next_++}, keyCode, modifiers, identity};
        active.push_back(entry);
        note("hotkeys.register:" + combination);
        return entry.registration;
    }

    void unregisterHotKey(HotKeyRegistration registration) override {
        ++unregisterCalls;
        for (const Entry& entry : active)
            if (entry.registration == registration)
                note("hotkeys.unregister:" + std::to_string(entry.keyCode) + "/" + std::to_string(entry.modifiers) +
                     "/" + std::to_string(entry.identity.id));
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](const Entry& entry) { return entry.registration == registration; }),
                     active.end());
    }

    bool isAvailable() const override { return !unavailable; }
    std::optional<std::string> limitation() const override { return scope; }

    /// Simulates the user pressing the combination: delivers each identity registered for it.
    bool press(std::uint32_t keyCode, std::uint32_t modifiers) const {
        bool delivered = false;
        for (const Entry& entry : active) {
            if (entry.keyCode != keyCode || entry.modifiers != modifiers) continue;
            deliverPressed(entry.identity);
            delivered = true;
        }
        return delivered;
    }
    /// Delivers an identity directly, as a press event carrying it would.
    void deliver(HotKeyIdentity identity) const { deliverPressed(identity); }

    bool holds(std::uint32_t keyCode, std::uint32_t modifiers) const {
        return std::any_of(active.begin(), active.end(), [&](const Entry& entry) {
            return entry.keyCode == keyCode && entry.modifiers == modifiers;
        });
    }

    /// Combinations (key code, modifiers) that another application holds.
    std::set<std::pair<std::uint32_t, std::uint32_t>> refused;
    bool refuseAll = false;
    bool unavailable = false;
    std::optional<std::string> scope;
    std::vector<Entry> active;
    int registerCalls = 0;
    int unregisterCalls = 0;
    /// Told of each registration as "hotkeys.register:<key>/<modifiers>/<id>" (or "hotkeys.refused:…")
    /// and each release as "hotkeys.unregister:<key>/<modifiers>/<id>".
    std::function<void(const std::string&)> record;

private:
    void note(const std::string& entry) const {
        if (record) record(entry);
    }

    std::uint64_t next_ = 1;
};

} // namespace quillabode::testing
