/*
 * Supplies the web origin, the public keys and the URLs built from them. The origin and keys are
 * fixed when the program is built; an environment variable may replace the origin for the
 * configuration URL, provided it has the strict form checked here. The update feed's URL ignores
 * that variable and stays on the built-in origin.
 */
#include "Remote/ControlKeys.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#ifndef QUILLABODE_WEB_ORIGIN
// Used when the build defines no origin; its ".invalid" host makes namesAService() answer false.
#define QUILLABODE_WEB_ORIGIN "https://quillabode.invalid"
#endif
#ifndef QUILLABODE_CONFIG_PUBLIC_KEY
#define QUILLABODE_CONFIG_PUBLIC_KEY "2MaabyZlJwo3I+avcAChrNnSHab//FYLKzbnx+SxSg8="
#endif
#ifndef QUILLABODE_UPDATE_FEED_PUBLIC_KEY
#define QUILLABODE_UPDATE_FEED_PUBLIC_KEY "0oK7x/VPpN0nErIyb0AqAbYhtzm1qWg0kBDUQhuoWI4="
#endif

namespace quillabode::ControlKeys {

namespace {

bool isHostCharacter(char c) {
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' ||
           c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
           c == ';' || c == '=';
}

bool isDigits(std::string_view text) {
    // True for empty text, which isAcceptableOrigin() relies on when no port is given.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// Whether the text is "https://host[:port]" with an optional trailing "/", and nothing else.
bool isAcceptableOrigin(std::string_view text) {
    constexpr std::string_view scheme = "https://";
    if (!text.starts_with(scheme)) return false;
    std::string_view rest = text.substr(scheme.size());
    if (rest.ends_with('/')) rest.remove_suffix(1);
    // Anything that starts a path, a query or a fragment, or names a user, is refused.
    if (rest.find_first_of("/?#@") != std::string_view::npos) return false;

    std::string_view host = rest;
    std::string_view port;
    // A bracketed address contains colons itself, so the port is sought after the "]":
    // "[::1]:8443" gives port "8443". A `close` of 1 means empty brackets.
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        const auto inside = rest.substr(1, close - 1);
        if (!std::all_of(inside.begin(), inside.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; }))
            return false;
        host = rest.substr(0, close + 1);
        const auto after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return false;
            port = after.substr(1);
            if (port.empty()) return false;
        }
    } else {
        const auto colon = rest.find(':');
        if (colon != std::string_view::npos) {
            host = rest.substr(0, colon);
            // Splits at the first colon, so a second one lands in the port and fails the digit
            // check.
            port = rest.substr(colon + 1);
            if (port.empty()) return false;
        }
        if (host.empty() || !std::all_of(host.begin(), host.end(), isHostCharacter)) return false;
    }
    return port.size() <= 5 && isDigits(port);
}

} // namespace

std::string productWebOrigin() { return QUILLABODE_WEB_ORIGIN; }

std::string configPublicKeyBase64() { return QUILLABODE_CONFIG_PUBLIC_KEY; }

std::string updateFeedPublicKeyBase64() { return QUILLABODE_UPDATE_FEED_PUBLIC_KEY; }

std::string resolvedAPIBase(const std::map<std::string, std::string>& environment) {
    const auto found = environment.find(apiBaseVariable);
    // An unset or unacceptable override falls back silently to the built-in origin. An accepted
    // one is returned as written, perhaps with its trailing slash, which appending() copes with.
    if (found == environment.end() || !isAcceptableOrigin(found->second)) return productWebOrigin();
    return found->second;
}

std::string apiBase() {
    std::map<std::string, std::string> environment;
    if (const char* value = std::getenv(apiBaseVariable)) environment.emplace(apiBaseVariable, value);
    return resolvedAPIBase(environment);
}

bool namesAService(std::string_view base) {
    const auto scheme = base.find("://");
    std::string_view host = scheme == std::string_view::npos ? base : base.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    if (!host.starts_with('[')) host = host.substr(0, host.find(':'));
    if (host.ends_with('.')) host.remove_suffix(1);
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return !lower.empty() && lower != "invalid" && !lower.ends_with(".invalid");
}

std::string appending(std::string_view base, std::string_view relativePath) {
    std::string result(base);
    // Slashes are dropped here and one is added below if the base lacks it, so "a/" with "/b" and
    // "a" with "b" both give "a/b".
    while (relativePath.starts_with('/'))
        relativePath.remove_prefix(1);
    if (!result.ends_with('/')) result += '/';
    result += relativePath;
    return result;
}

std::string configURL() { return appending(apiBase(), "app/config.json"); }

// Built on productWebOrigin() rather than apiBase(), so the environment cannot redirect the update
// feed.
std::string appcastURL() { return productWebOrigin() + "/app/appcast.xml"; }

} // namespace quillabode::ControlKeys
