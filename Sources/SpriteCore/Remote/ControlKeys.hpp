#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quillabode {

/// Addresses of the product web service.
namespace ControlKeys {

/// The environment variable that points the application at another web service (development).
inline constexpr const char* apiBaseVariable = "QUILLABODE_API_BASE";

/// The product web origin, an https address without a path (the build setting QUILLABODE_WEB_ORIGIN).
std::string productWebOrigin();

/// The override from the environment when it is an https origin: a non-empty host, any port, no user,
/// password, query or fragment, and a path that is empty or "/". Otherwise the product web origin.
std::string resolvedAPIBase(const std::map<std::string, std::string>& environment);

/// resolvedAPIBase of the current process environment, read on every call.
std::string apiBase();

/// The base with a relative path appended after exactly one "/".
std::string appending(std::string_view base, std::string_view relativePath);

} // namespace ControlKeys

} // namespace quillabode
