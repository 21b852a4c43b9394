#pragma once

#include "Foundation/Json.hpp"
#include "Intern/InternRecords.hpp"

#include <string>
#include <vector>

namespace quillabode {

/// One result of a mail search.
struct InternMailHit {
    std::string id;
    std::string threadID;
    std::string snippet;

    Json toJson() const;
    /// Throws InternDecodingError when a key is missing or has another JSON type.
    static InternMailHit fromJson(const Json& json);
    bool operator==(const InternMailHit&) const = default;
};

/// One message of a thread, reduced to plain text.
struct InternMailMessage {
    std::string id;
    std::string sender;
    std::string subject;
    std::string text;

    Json toJson() const;
    static InternMailMessage fromJson(const Json& json);
    bool operator==(const InternMailMessage&) const = default;
};

/// A mail thread as the mail client hands it out.
struct InternMailThread {
    std::string id;
    std::vector<InternMailMessage> messages;
    /// Messages or texts were cut.
    bool truncated = false;

    Json toJson() const;
    static InternMailThread fromJson(const Json& json);
    bool operator==(const InternMailThread&) const = default;
};

} // namespace quillabode
