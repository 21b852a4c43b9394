#pragma once

#include <optional>
#include <string_view>

namespace quillabode {

/// The gauge's warning lamp.
enum class DodiGaugeLight { unknown, normal, amber, red };

std::string_view toString(DodiGaugeLight light);
std::optional<DodiGaugeLight> dodiGaugeLightFromString(std::string_view raw);

} // namespace quillabode
