#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillabode {

/// The five members of one feedback message, as they are sent.
struct FeedbackMessage {
    std::string text;
    std::string character;
    std::string email;
    std::string version;
    std::string os;

    bool operator==(const FeedbackMessage&) const = default;
};

/// The wire rules of a feedback message to the product web service: what may be sent, the JSON body,
/// and how a reply reads.
namespace FeedbackRequest {

/// Appended to the web service's base address.
inline constexpr const char* path = "api/feedback";
/// Seconds a request may go without progress before it fails.
inline constexpr double timeout = 15;
/// Shown for every failure whose reply carries no text of its own.
inline constexpr const char* fallbackFailureText = "Couldn't send. Check your connection and try again.";
/// Shown instead of sending when the build names no web service to send to.
inline constexpr const char* noAddressText =
    "This copy of Quillabode has no feedback address, so nothing was sent. Your message is kept here.";

/// The message without white space and line breaks at either end.
std::string trimmedText(std::string_view text);
/// At least two user-perceived characters remain after trimming.
bool canSend(std::string_view text);

/// The message to send: the text trimmed of white space and line breaks, the character name or the
/// empty text, the e-mail trimmed of horizontal white space only (line breaks kept).
FeedbackMessage message(std::string_view text, const std::optional<std::string>& character, std::string_view email,
                        std::string version, std::string os);

/// One compact JSON object with exactly the five string members.
std::string body(const FeedbackMessage& message);

/// Only status 200 means the message was accepted; the body then does not matter.
inline bool isAccepted(int status) { return status == 200; }

/// The "error" text of a reply body that is a JSON object with such a text member; nullopt otherwise.
std::optional<std::string> serverError(std::string_view body);

/// "Linux " and the kernel's major, minor and patch numbers from a release such as "6.1.0-18-amd64";
/// missing numbers count as 0.
std::string osDescription(std::string_view kernelRelease);
/// osDescription of the running kernel (uname).
std::string currentOSDescription();

} // namespace FeedbackRequest

} // namespace quillabode
