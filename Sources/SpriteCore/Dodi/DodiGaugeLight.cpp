/*
 * Converts the lamp to its name and back, with toString as the one list of names.
 */
#include "Dodi/DodiGaugeLight.hpp"

namespace quillabode {

std::string_view toString(DodiGaugeLight light) {
    switch (light) {
    case DodiGaugeLight::unknown: return "unknown";
    case DodiGaugeLight::normal: return "normal";
    case DodiGaugeLight::amber: return "amber";
    case DodiGaugeLight::red: return "red";
    }
    return "unknown";
}

std::optional<DodiGaugeLight> dodiGaugeLightFromString(std::string_view raw) {
    // A lamp left out of this list could be written but not read back; matching is case-sensitive.
    for (auto light : {DodiGaugeLight::unknown, DodiGaugeLight::normal, DodiGaugeLight::amber, DodiGaugeLight::red}) {
        if (toString(light) == raw) return light;
    }
    return std::nullopt;
}

} // namespace quillabode
