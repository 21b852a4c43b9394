#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillabode {

/// An application version of one to four dotted decimal components, completed with zeros to four.
struct AppVersion {
    std::array<std::int64_t, 4> parts{};

    /// None for anything but one to four non-empty runs of ASCII digits separated by single dots, or a
    /// component beyond a signed 64-bit integer.
    static std::optional<AppVersion> parse(std::string_view text);

    auto operator<=>(const AppVersion&) const = default;
};

} // namespace quillabode
