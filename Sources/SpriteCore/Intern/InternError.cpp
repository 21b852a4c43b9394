/*
 * Gives each error a C string for std::exception: the carried phrase where there is one, otherwise
 * the name of the case.
 */
#include "Intern/InternError.hpp"

namespace quillabode {

const char* InternError::what() const noexcept {
    switch (case_) {
    case Case::invalid:
    // The text belongs to this object, so the pointer lasts only as long.
    case Case::unsupported: return text_.c_str();
    case Case::calendarAccess: return "calendarAccess";
    case Case::confirmationRequired: return "confirmationRequired";
    case Case::staleChange: return "staleChange";
    case Case::signInRequired: return "signInRequired";
    case Case::configurationRequired: return "configurationRequired";
    case Case::transport: return "transport";
    case Case::timedOut: return "timedOut";
    }
    return "";
}

} // namespace quillabode
