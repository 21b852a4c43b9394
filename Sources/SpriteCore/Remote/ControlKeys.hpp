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

/// The configuration public key: standard Base64 of the 32 raw bytes of an Ed25519 key (the build
/// setting QUILLABODE_CONFIG_PUBLIC_KEY). Only whoever signs the documents holds the private half.
std::string configPublicKeyBase64();
/// The update feed's public key, in the same form (the build setting QUILLABODE_UPDATE_FEED_PUBLIC_KEY).
std::string updateFeedPublicKeyBase64();

/// The override from the environment when it is an https origin: a non-empty host, any port, no user,
/// password, query or fragment, and a path that is empty or "/". Otherwise the product web origin.
std::string resolvedAPIBase(const std::map<std::string, std::string>& environment);

/// resolvedAPIBase of the current process environment, read on every call.
std::string apiBase();

/// Whether the address names a real service: false for a host under the reserved top-level name "invalid"
/// (the built-in origin of a build that names no web service), which never resolves.
bool namesAService(std::string_view base);

/// The base with a relative path appended after exactly one "/".
std::string appending(std::string_view base, std::string_view relativePath);

/// The signed configuration document under apiBase(), read on every call; its signature is this plus ".sig".
std::string configURL();
/// The update feed on the product web origin; the environment does not move it.
std::string appcastURL();

} // namespace ControlKeys

} // namespace quillabode
