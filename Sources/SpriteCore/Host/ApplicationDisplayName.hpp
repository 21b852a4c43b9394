#pragma once

#include "Foundation/Json.hpp"

#include <string>

namespace quillabode {

/// The name the application shows for itself.
namespace ApplicationDisplayName {

/// "CFBundleDisplayName", else "CFBundleName", each trimmed and only when not empty, else
/// "Quillabode". The information dictionary may be anything; a value that is not a text is skipped.
std::string resolve(const Json& infoDictionary);

} // namespace ApplicationDisplayName

} // namespace quillabode
