/*
 * Handles both directions of a line-based JSON exchange: encodeQuestion writes a question as one
 * line, LineBuffer cuts arriving bytes into lines, and readStreamLine picks out the line that ends
 * a turn.
 */
#include "Orlek/StreamJson.hpp"

#include "Foundation/Json.hpp"

namespace quillabode::orlek {

StreamLine readStreamLine(std::string_view line) {
    const auto document = parseJson(line);
    if (!document || !document->is_object()) return {};
    const Json* type = json_read::member(*document, "type");
    // The type check must come before get_ref, which throws on a value that is not a string.
    if (!type || !type->is_string() || type->get_ref<const std::string&>() != "result") return {};
    // The turn ends even if the answer turns out to be missing or not a string.
    StreamLine result{true, std::nullopt};
    if (const Json* answer = json_read::member(*document, "result"); answer && answer->is_string())
        result.answer = answer->get<std::string>();
    return result;
}

std::optional<std::string> encodeQuestion(std::string_view question) {
    std::string line = R"({"type":"user","message":{"role":"user","content":)";
    try {
        appendJsonString(line, question);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    line += "}}\n";
    return line;
}

void LineBuffer::append(std::string_view bytes) {
    // Drop consumed bytes once they are the larger part, so the buffer stays within twice the pending data.
    if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
        buffer_.erase(0, offset_);
        // scanned_ is never less than offset_, so this cannot wrap below zero.
        scanned_ -= offset_;
        offset_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<std::string_view> LineBuffer::next() {
    // Searching from scanned_ avoids reading a partial line again. After "ab\ncd" gives out "ab",
    // the next call finds no line feed and marks "cd" as scanned, so once "\n" arrives only that
    // byte is searched.
    const std::size_t feed = buffer_.find('\n', scanned_);
    if (feed == std::string::npos) {
        scanned_ = buffer_.size();
        return std::nullopt;
    }
    const std::string_view line(buffer_.data() + offset_, feed - offset_);
    offset_ = feed + 1;
    scanned_ = offset_;
    return line;
}

void LineBuffer::clear() {
    buffer_.clear();
    offset_ = 0;
    scanned_ = 0;
}

} // namespace quillabode::orlek
