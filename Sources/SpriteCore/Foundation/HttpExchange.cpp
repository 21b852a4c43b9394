/*
 * Converts HTTP requests and responses to compact JSON text and back. Free-form strings such as
 * the URL, headers and bodies travel as Base64, since they may hold bytes that JSON text cannot
 * carry. The decoders check each member they read and return nullopt for the whole message when
 * one does not fit, so a caller never gets a half-filled value. Members that may be absent fall
 * back to an empty string, no time-out, or the default of the struct.
 */
#include "Foundation/HttpExchange.hpp"

#include "Foundation/Base64.hpp"
#include "Foundation/Json.hpp"

#include <array>
#include <cmath>
#include <limits>

namespace quillabode::HttpExchange {

namespace {

// Used in both directions. A failure needs a row here to survive the trip: encode writes "none"
// for a value it does not find, and decodeResponse refuses a name that is not listed.
constexpr std::array<std::pair<HttpResponse::Failure, const char*>, 3> failureNames{{
    {HttpResponse::Failure::none, "none"},
    {HttpResponse::Failure::timedOut, "timedOut"},
    {HttpResponse::Failure::connection, "connection"},
}};

// Reads a Base64 member. An absent one gives an empty string, while one that is not a string or
// does not decode gives nullopt, so callers can tell missing from malformed.
std::optional<std::string> bytes(const Json& object, const char* key) {
    const Json* value = json_read::member(object, key);
    if (value == nullptr) return std::string();
    const auto text = json_read::string(*value);
    return text ? Base64::decode(*text) : std::nullopt;
}

} // namespace

std::string encode(const HttpRequest& request) {
    Json headers = Json::array();
    // An array of pairs rather than an object keeps the order of the headers and lets a name occur
    // more than once.
    for (const auto& [name, value] : request.headers)
        headers.push_back(Json::array({Base64::encode(name), Base64::encode(value)}));
    Json document = {{"method", Base64::encode(request.method)},
                     {"url", Base64::encode(request.url)},
                     {"headers", std::move(headers)},
                     {"body", Base64::encode(request.body)},
                     {"followRedirects", request.followRedirects},
                     {"maxBodyBytes", request.maxBodyBytes}};
    // No time-out at all has no JSON number: it is left out.
    if (std::isfinite(request.timeout)) document["timeout"] = request.timeout;
    // Like the time-out, a deadline that is not finite is left out, and the decoder then leaves it
    // unset.
    if (request.deadline && std::isfinite(*request.deadline)) document["deadline"] = *request.deadline;
    return encodeJson(document, JsonStyle::compact);
}

std::string encode(const HttpResponse& response) {
    const char* failure = "none";
    for (const auto& [value, name] : failureNames)
        if (value == response.failure) failure = name;
    const Json document = {{"status", response.status},
                           {"body", Base64::encode(response.body)},
                           {"failure", failure},
                           {"errorDescription", Base64::encode(response.errorDescription)},
                           {"tooLarge", response.tooLarge}};
    return encodeJson(document, JsonStyle::compact);
}

// Accepts what encode writes for a request with a method, a URL, named headers and positive times;
// members it does not know are ignored.
std::optional<HttpRequest> decodeRequest(std::string_view text) {
    const auto document = parseJson(text);
    if (!document || !document->is_object()) return std::nullopt;
    HttpRequest request;
    const auto method = bytes(*document, "method");
    const auto url = bytes(*document, "url");
    const auto body = bytes(*document, "body");
    // Method and URL are required: an absent one arrives here as an empty string and is refused by
    // the same test. The body may be empty or absent.
    if (!method || method->empty() || !url || url->empty() || !body) return std::nullopt;
    request.method = *method;
    request.url = *url;
    request.body = *body;
    if (const Json* headers = json_read::member(*document, "headers")) {
        if (!headers->is_array()) return std::nullopt;
        for (const Json& header : *headers) {
            // Each header must be exactly a name and a value.
            if (!header.is_array() || header.size() != 2) return std::nullopt;
            const auto name = json_read::string(header[0]);
            const auto value = json_read::string(header[1]);
            const auto decodedName = name ? Base64::decode(*name) : std::nullopt;
            const auto decodedValue = value ? Base64::decode(*value) : std::nullopt;
            // A header may have an empty value but not an empty name.
            if (!decodedName || decodedName->empty() || !decodedValue) return std::nullopt;
            request.headers.emplace_back(*decodedName, *decodedValue);
        }
    }
    // Set before the member is looked up, because encode leaves the time-out out when it is
    // infinite. Absence therefore has to mean no time-out, not the struct's default.
    request.timeout = std::numeric_limits<double>::infinity();
    if (const Json* timeout = json_read::member(*document, "timeout")) {
        const auto seconds = json_read::number(*timeout);
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // numbers.
        if (!seconds || !(*seconds > 0)) return std::nullopt;
        request.timeout = *seconds;
    }
    if (const Json* deadline = json_read::member(*document, "deadline")) {
        const auto seconds = json_read::number(*deadline);
        if (!seconds || !(*seconds > 0)) return std::nullopt;
        request.deadline = *seconds;
    }
    // Absent leaves the request's default; present but not a boolean refuses the message.
    if (const Json* follow = json_read::member(*document, "followRedirects")) {
        const auto value = json_read::boolean(*follow);
        if (!value) return std::nullopt;
        request.followRedirects = *value;
    }
    if (const Json* cap = json_read::member(*document, "maxBodyBytes")) {
        const auto value = json_read::int64(*cap);
        // Checked before the cast, which would turn -1 into the largest size_t and so into a huge
        // cap.
        if (!value || *value < 0) return std::nullopt;
        request.maxBodyBytes = static_cast<std::size_t>(*value);
    }
    return request;
}

std::optional<HttpResponse> decodeResponse(std::string_view text) {
    const auto document = parseJson(text);
    if (!document || !document->is_object()) return std::nullopt;
    HttpResponse response;
    const Json* status = json_read::member(*document, "status");
    const auto code = status ? json_read::int64(*status) : std::nullopt;
    // The status is required. The range of 0 to 999 also keeps the cast to int exact; 0 is
    // allowed, so a response without an HTTP status can be carried too.
    if (!code || *code < 0 || *code > 999) return std::nullopt;
    response.status = static_cast<int>(*code);
    const auto body = bytes(*document, "body");
    const auto description = bytes(*document, "errorDescription");
    // Either text may be absent and is then empty; only a malformed one is refused.
    if (!body || !description) return std::nullopt;
    response.body = *body;
    response.errorDescription = *description;
    const Json* failure = json_read::member(*document, "failure");
    const auto name = failure ? json_read::string(*failure) : std::nullopt;
    // Unlike the body, the failure must be present, even when it is "none".
    if (!name) return std::nullopt;
    bool known = false;
    for (const auto& [value, failureName] : failureNames)
        if (*name == failureName) {
            response.failure = value;
            known = true;
        }
    // An unlisted name is refused rather than read as no failure, which would make a failed
    // exchange look like a success.
    if (!known) return std::nullopt;
    // Optional: without it the response keeps its default.
    if (const Json* tooLarge = json_read::member(*document, "tooLarge")) {
        const auto value = json_read::boolean(*tooLarge);
        if (!value) return std::nullopt;
        response.tooLarge = *value;
    }
    return response;
}

} // namespace quillabode::HttpExchange
