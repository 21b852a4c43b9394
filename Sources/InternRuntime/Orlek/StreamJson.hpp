#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode::orlek {

/// What one line of the language-model tool's stream-JSON output means to the intern.
struct StreamLine {
    /// A line of type "result": it ends the turn.
    bool endsTurn = false;
    /// Its "result" member when that is a string.
    std::optional<std::string> answer;
    bool operator==(const StreamLine&) const = default;
};

/// Any line that is not a JSON object with the string "type" "result" is ignored (endsTurn false).
StreamLine readStreamLine(std::string_view line);

/// The question line: {"type":"user","message":{"role":"user","content":<question>}} without white space,
/// then a line feed. nullopt when the question cannot be written as JSON (broken UTF-8).
std::optional<std::string> encodeQuestion(std::string_view question);

/// Cuts a byte stream into lines at line feeds. Consumed lines are dropped from the front lazily, so a
/// long stream read in small pieces costs time in proportion to its length.
class LineBuffer {
public:
    void append(std::string_view bytes);
    /// The next complete line without its line feed; valid until the next call of any member.
    std::optional<std::string_view> next();
    /// Bytes received and not yet given out as lines.
    std::size_t pending() const { return buffer_.size() - offset_; }
    void clear();

private:
    std::string buffer_;
    std::size_t offset_ = 0;
    std::size_t scanned_ = 0;
};

} // namespace quillabode::orlek
