/*
 * Supplies the character catalogue, control system and login item that the settings tests hand to
 * models and windows. Their answers live in public fields that a test may change at any moment,
 * before or after the code under test holds them, and the login item also records the requests it
 * gets.
 */
#pragma once

#include "Foundation/SettingsStore.hpp"
#include "Host/CharacterCatalog.hpp"
#include "Platform/LoginItem.hpp"
#include "Remote/ControlSystem.hpp"
#include "Remote/RemoteConfig.hpp"
#include "Settings/SettingsCharacter.hpp"

#include <string>
#include <vector>

namespace quillabode::testing {

/// The characters of the settings tests, Zavo included (who is never listed).
class SettingsCatalog final : public CharacterCatalog {
public:
    std::vector<CharacterEntry> entries{{"zozed", "Zozed", false},  {"zavo", "Zavo", false},
                                        {"vida", "Vida", false},    {"clock", "Ziruru Vira", true},
                                        {"dodi", "Dodi", true},     {"devwatch", "Zozuz", true},
                                        {"zeredo", "Zeredo", true}, {"wisp", "Wisp", true}};
    const std::vector<CharacterEntry>& allCases() const override { return entries; }
    bool includesIntern() const override { return false; }

    // Makes a new list on each call, in the order of entries and without zavo. The sidebar test
    // relies on this order, and the role texts, such as "The Wisp role", are what the role pages
    // show.
    std::vector<SettingsCharacter> listed() const {
        std::vector<SettingsCharacter> result;
        for (const auto& entry : entries)
            if (entry.id != "zavo")
                result.push_back({entry.id, entry.name, "The " + entry.name + " role", std::nullopt});
        return result;
    }
};

class FakeControlSystem final : public ControlSystem {
public:
    const RemoteConfig& config() const override { return config_; }
    void start() override {}
    void stop() override {}
    // Public so that a test can switch a character off halfway; config() returns a reference, so
    // the next read sees the change.
    RemoteConfig config_;
};

/// A login item whose answers the test chooses.
class FakeLoginItem final : public LoginItem {
public:
    LoginItemStatus status() const override { return status_; }
    std::optional<std::string> registerItem() override {
        // Recorded before the failure check, so refused requests count as well.
        calls.push_back("register");
        // A failure leaves the status as it was and stays in force until the test resets it. An
        // empty result means success.
        if (failure) return failure;
        status_ = LoginItemStatus::enabled;
        return std::nullopt;
    }
    std::optional<std::string> unregisterItem() override {
        calls.push_back("unregister");
        if (failure) return failure;
        status_ = LoginItemStatus::notRegistered;
        return std::nullopt;
    }

    LoginItemStatus status_ = LoginItemStatus::notRegistered;
    std::optional<std::string> failure;
    std::vector<std::string> calls;
};

} // namespace quillabode::testing
