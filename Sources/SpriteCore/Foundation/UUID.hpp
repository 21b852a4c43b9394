#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// A 128-bit identifier, written in the canonical 36-character form "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    /// A new random (version 4) identifier.
    static UUID random();
    /// The canonical form in either case; nullopt for anything else (other lengths, braces, no hyphens).
    static std::optional<UUID> fromString(std::string_view text);
    /// The canonical form in upper case.
    std::string uuidString() const;

    auto operator<=>(const UUID&) const = default;
};

} // namespace quillabode
