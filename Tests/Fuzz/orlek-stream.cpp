// The language-model tool's stream-JSON output: cut into lines in any pieces, every line read the same as
// when the text comes whole, and a line read as an answer is one of type "result" with that text.
#include "Orlek/StreamJson.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace quillabode::orlek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets the piece size the bytes arrive in.
    const std::size_t piece = 1 + data[0] % 13;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<std::string> whole;
    std::size_t start = 0;
    for (std::size_t feed; (feed = text.find('\n', start)) != std::string_view::npos; start = feed + 1)
        whole.emplace_back(text.substr(start, feed - start));

    LineBuffer buffer;
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        buffer.append(text.substr(at, piece));
        while (auto line = buffer.next())
            pieces.emplace_back(*line);
    }
    if (pieces != whole || buffer.pending() != text.size() - start) std::abort();

    for (const auto& line : whole) {
        const StreamLine read = readStreamLine(line);
        if (!read.endsTurn) continue;
        const auto document = nlohmann::json::parse(line, nullptr, false);
        if (document.is_discarded() || !document.is_object() || document.value("type", std::string()) != "result")
            std::abort();
        if (read.answer && document["result"] != *read.answer) std::abort();
    }
    if (auto question = encodeQuestion(text)) {
        const auto document = nlohmann::json::parse(question->substr(0, question->size() - 1));
        if (document["message"]["content"] != std::string(text) || question->back() != '\n') std::abort();
        if (question->find('\n') != question->size() - 1) std::abort();
    }
    return 0;
}
