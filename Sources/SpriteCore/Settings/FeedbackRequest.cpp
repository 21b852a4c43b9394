/*
 * Prepares a feedback message, encodes it as JSON and reads the error text out of a reply. message
 * trims the fields and body serialises them as they are, so a message built by hand is sent
 * untrimmed. The system description is reduced to three kernel numbers, leaving out the rest of
 * the release text.
 */
#include "Settings/FeedbackRequest.hpp"

#include "Foundation/Json.hpp"
#include "Foundation/UnicodeText.hpp"

#include <sys/utsname.h>

#include <charconv>

namespace quillabode::FeedbackRequest {

std::string trimmedText(std::string_view text) { return UnicodeText::trimmed(text); }

// Trims for itself, so the raw form text can be passed: "ok" may be sent, " a " may not.
bool canSend(std::string_view text) { return UnicodeText::graphemeCount(trimmedText(text)) >= 2; }

FeedbackMessage message(std::string_view text, const std::optional<std::string>& character, std::string_view email,
                        std::string version, std::string os) {
    return FeedbackMessage{trimmedText(text), character.value_or(""), UnicodeText::trimmedKeepingNewlines(email),
                           std::move(version), std::move(os)};
}

std::string body(const FeedbackMessage& message) {
    Json object = Json::object();
    object["text"] = message.text;
    object["character"] = message.character;
    object["email"] = message.email;
    object["version"] = message.version;
    object["os"] = message.os;
    // Invalid UTF-8 cannot come from the form, but must never stop a send.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> serverError(std::string_view body) {
    // An empty, malformed or differently shaped reply gives nullopt, not an exception.
    if (body.empty()) return std::nullopt;
    const auto parsed = parseJson(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto found = parsed->find("error");
    if (found == parsed->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::string osDescription(std::string_view kernelRelease) {
    long long numbers[3] = {0, 0, 0};
    const char* position = kernelRelease.data();
    const char* end = kernelRelease.data() + kernelRelease.size();
    // Each round reads one number and steps over a dot; anything else ends the loop and keeps what
    // was read. "6.1.0-18-amd64" stops at the first "-" with 6, 1, 0, and "6.8-rc1" gives 6.8.0.
    for (int index = 0; index < 3 && position < end; ++index) {
        long long value = 0;
        const auto [next, error] = std::from_chars(position, end, value);
        // from_chars accepts a minus sign, hence the test for negative values; a number too large
        // for long long is reported as an error.
        if (error != std::errc{} || value < 0) break;
        numbers[index] = value;
        position = next;
        if (position == end || *position != '.') break;
        ++position;
    }
    return "Linux " + std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}

std::string currentOSDescription() {
    struct utsname name {};
    // When uname fails, the empty release leaves all numbers at zero and the text is "Linux
    // 0.0.0".
    if (::uname(&name) != 0) return osDescription("");
    return osDescription(name.release);
}

} // namespace quillabode::FeedbackRequest
