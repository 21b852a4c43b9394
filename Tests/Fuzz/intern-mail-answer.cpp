// The mail API's answers and the records read back from JSON: a thread keeps at most eight messages of at
// most 5000 characters, a search at most ten hits, and cleaning HTML never makes a text longer.
#include "Foundation/UnicodeText.hpp"
#include "Intern/GmailMessagePart.hpp"
#include "Intern/GmailReadOnly.hpp"
#include "Intern/InternError.hpp"
#include "Intern/InternMailRecords.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto thread = GmailReadOnly::threadFromAnswer(text, "t");
        if (thread.messages.size() > GmailReadOnly::keptMessages) std::abort();
        for (const auto& message : thread.messages)
            if (UnicodeText::graphemeCount(message.text) > GmailReadOnly::maxText ||
                UnicodeText::graphemeCount(message.subject) > GmailReadOnly::maxQuery)
                std::abort();
        if (!(InternMailThread::fromJson(thread.toJson()) == thread)) std::abort();
    } catch (const InternDecodingError&) {
    } catch (const InternError&) {
    }
    try {
        if (GmailReadOnly::hitsFromAnswer(text).size() > GmailReadOnly::maxHits) std::abort();
    } catch (const InternDecodingError&) {
    }
    if (const auto json = parseJson(text)) {
        try {
            (void)InternMailThread::fromJson(*json);
        } catch (const InternDecodingError&) {
        }
    }
    // Bodies reach the cleaning only once they decoded as UTF-8.
    if (UnicodeText::isValidUTF8(text) && GmailMessagePart::cleanedHTML(text).size() > text.size()) std::abort();
    (void)GmailMessagePart::decodeBody(text);
    return 0;
}
