/*
 * Loads and saves the clocks as JSON under one settings key, normalising them for the system's
 * zone both ways. A save checks the settings for problems, then encodes, then writes, so a failure
 * in either earlier step leaves the stored value alone.
 */
#include "Clocks/WorldClockStore.hpp"

#include "Foundation/SettingsStore.hpp"

namespace quillabode {

WorldClockState WorldClockStore::load(const TimeZone& systemTimeZone) const {
    std::optional<WorldClockState> state;
    if (const auto bytes = defaults_->data(key_)) {
        if (const auto json = parseJson(*bytes)) state = WorldClockState::decode(*json);
    }
    // Missing data, text that does not parse and JSON that is not an object all end up here.
    if (!state) state = WorldClockState();
    state->normalize(systemTimeZone);
    return *state;
}

std::optional<std::string> WorldClockStore::save(const WorldClockState& state, const TimeZone& systemTimeZone) const {
    // A problem that does not refuse changes is let through to the write.
    if (const auto problem = checkFile(); problem && problem->refusesChanges())
        return problem->kind == SettingsProblem::Kind::unreadable ? "the settings cannot be read: " + problem->text
                                                                  : problem->text;
    WorldClockState copy = state;
    copy.normalize(systemTimeZone);
    std::string bytes;
    try {
        bytes = encodeJson(copy.encode(), JsonStyle::compact);
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    defaults_->setData(key_, bytes);
    return std::nullopt;
}

std::optional<SettingsProblem> WorldClockStore::checkFile() const { return defaults_->checkFile(); }

std::optional<SettingsProblem> WorldClockStore::problem() const { return defaults_->problem(); }

} // namespace quillabode
