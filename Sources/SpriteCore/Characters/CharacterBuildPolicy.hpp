#pragma once

#include "Foundation/Json.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillabode {

/// Which optional characters this build offers, from the build's keys (BuildInfo).
struct CharacterBuildPolicy {
    /// The personal intern, "intern-orlek".
    bool includeIntern = true;
    /// Zavo, "zavo".
    bool includeZavo = false;
    /// The calendar assistant, "intern".
    bool includeCustomerIntern = true;

    CharacterBuildPolicy() = default;
    /// Each field from its key ("QBIncludeIntern", "QBIncludeZavo", "QBIncludeCustomerIntern"). A missing
    /// key, a value that is not a Boolean or a missing dictionary gives the field its default.
    explicit CharacterBuildPolicy(const std::optional<Json>& infoDictionary);

    /// Whether the build offers the character; ids other than the three optional ones always are.
    bool includes(std::string_view id) const;

    /// The id when it is present, included and available; otherwise "zozed".
    std::string restoredID(const std::optional<std::string>& id,
                           const std::set<std::string, std::less<>>& available) const;

    /// Calls make() once and returns its value when the personal intern is included; otherwise returns
    /// nothing without calling it.
    template <typename Make> auto makeIntern(Make&& make) const -> std::optional<decltype(make())> {
        if (!includeIntern) return std::nullopt;
        return make();
    }

    bool operator==(const CharacterBuildPolicy&) const = default;
};

} // namespace quillabode
