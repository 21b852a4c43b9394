/*
 * Decides whether a raw HTTP request is the awaited browser callback and builds the bytes to send
 * back. judge takes the target from the request line, resolve turns it into a full URL against the
 * redirect URL, and the host, port and path of the outcome are then compared with the listener's
 * own. resolve works by splitting both URLs into components, merging them and joining them again.
 * No state is kept between calls.
 */
#include "Intern/GmailLoopbackReceiver.hpp"

#include "Remote/WebAddress.hpp"

#include <vector>

namespace quillabode {

namespace {

// An absent component differs from an empty one: "/x?" has an empty query and is joined back with
// its "?", while "/x" has none. The path is a plain string because it always exists, even if
// empty.
struct Reference {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// The generic split of RFC 3986 appendix B.
Reference split(std::string_view text) {
    Reference reference;
    // A colon ends a scheme only when it comes before any slash, question mark or hash. In
    // "/x?u=a:b" the slash at 0 is found first, so no scheme is taken.
    const auto schemeEnd = text.find_first_of(":/?#");
    if (schemeEnd != std::string_view::npos && schemeEnd > 0 && text[schemeEnd] == ':') {
        reference.scheme = std::string(text.substr(0, schemeEnd));
        text.remove_prefix(schemeEnd + 1);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const auto end = text.find_first_of("/?#");
        reference.authority = std::string(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    const auto pathEnd = text.find_first_of("?#");
    reference.path = std::string(text.substr(0, pathEnd));
    text.remove_prefix(pathEnd == std::string_view::npos ? text.size() : pathEnd);
    if (text.starts_with('?')) {
        const auto end = text.find('#');
        reference.query = std::string(text.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    }
    if (text.starts_with('#')) reference.fragment = std::string(text.substr(1));
    return reference;
}

// RFC 3986 section 5.2.4.
std::string withoutDotSegments(std::string_view input) {
    // Moves the path to output one segment at a time and drops the last one on "..". For
    // "/a/b/../c" output grows to "/a/b", falls back to "/a" and ends as "/a/c". With nothing left
    // to drop, "/../x" gives "/x".
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const auto last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // The search skips a leading slash, so the segment has at least one character and the
            // loop moves on.
            const auto next = input.find('/', input.front() == '/' ? 1 : 0);
            const auto segment = input.substr(0, next);
            output += segment;
            input.remove_prefix(segment.size());
        }
    }
    return output;
}

std::string answerBytes(bool valid) {
    const std::string body = valid ? "You can return to Quillabode." : "Unknown request.";
    return std::string(valid ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

std::optional<std::string> GmailLoopbackRequest::resolve(std::string_view target, const std::string& base) {
    const auto baseAddress = WebAddress::parse(base);
    if (!baseAddress) return std::nullopt;
    const Reference b = split(base);
    const Reference r = split(target);
    Reference t;
    // The more the target gives, the less comes from the base. With a base path of
    // "/oauth/callback", "?a=1" keeps that path, "x" becomes "/oauth/x" and "/x" replaces it. A
    // target with its own authority keeps just the base's scheme, and one with a scheme keeps
    // nothing.
    if (r.scheme) {
        t.scheme = r.scheme;
        t.authority = r.authority;
        t.path = withoutDotSegments(r.path);
        t.query = r.query;
    } else {
        if (r.authority) {
            t.authority = r.authority;
            t.path = withoutDotSegments(r.path);
            t.query = r.query;
        } else {
            if (r.path.empty()) {
                t.path = b.path;
                t.query = r.query ? r.query : b.query;
            } else {
                if (r.path.front() == '/') {
                    t.path = withoutDotSegments(r.path);
                } else {
                    std::string merged;
                    if (b.authority && b.path.empty()) {
                        merged = "/" + r.path;
                    } else {
                        const auto slash = b.path.rfind('/');
                        merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path;
                    }
                    t.path = withoutDotSegments(merged);
                }
                t.query = r.query;
            }
            t.authority = b.authority;
        }
        t.scheme = b.scheme;
    }
    // The fragment comes from the target alone; the base's is not inherited.
    t.fragment = r.fragment;
    std::string text = *t.scheme + ":";
    if (t.authority) text += "//" + *t.authority;
    text += t.path;
    if (t.query) text += "?" + *t.query;
    if (t.fragment) text += "#" + *t.fragment;
    if (!WebAddress::parse(text)) return std::nullopt;
    return text;
}

std::string GmailLoopbackRequest::redirectFor(int port) {
    return "http://127.0.0.1:" + std::to_string(port) + callbackPath;
}

GmailLoopbackRequest GmailLoopbackRequest::judge(std::string_view request, const std::string& redirect) {
    GmailLoopbackRequest result;
    const auto lineEnd = request.find("\r\n");
    const auto line = request.substr(0, lineEnd);
    std::vector<std::string_view> parts;
    for (std::size_t i = 0; i < line.size();) {
        // Runs of spaces separate parts and give no empty ones, so a request line with two spaces
        // after GET still has three parts.
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        const auto end = line.find(' ', i);
        parts.push_back(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        i = end == std::string_view::npos ? line.size() : end;
    }
    if (parts.size() == 3 && parts[0] == "GET") {
        const auto resolved = resolve(parts[1], redirect);
        const auto address = resolved ? WebAddress::parse(*resolved) : std::nullopt;
        const auto own = WebAddress::parse(redirect);
        // The comparison is made on the resolved URL, since a target may be absolute and name
        // another host, or reach the path through dot segments. A query stays in the callback,
        // because resolve joins it back on.
        if (address && own && address->host == "127.0.0.1" && address->port == own->port &&
            address->path == callbackPath)
            result.callback = resolved;
    }
    result.answer = answerBytes(result.callback.has_value());
    return result;
}

} // namespace quillabode
