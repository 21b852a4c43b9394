// The mail assistant's loop over untrusted text: the input is split at NUL bytes into the model's answers and
// the mail script's outputs, taken in turn. Whatever they say, one reply (or none) comes back, at most three
// lookups run, and a thread is read only after a search output named it.
#include "Orlek/MailAssistant.hpp"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <set>
#include <string>
#include <string_view>

using namespace quillabode::orlek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::deque<std::string> pieces;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (true) {
        const auto cut = text.find('\0');
        pieces.emplace_back(text.substr(0, cut));
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    auto next = [&]() -> std::string {
        if (pieces.empty()) return {};
        std::string piece = std::move(pieces.front());
        pieces.pop_front();
        return piece;
    };
    int runs = 0;
    std::set<std::string> named;
    MailAssistant* self = nullptr;
    MailAssistant assistant(MailAssistant::Services{
        [](const std::string&) { return true; },
        [&](const std::string&, MailAssistant::Answer answer) {
            if (pieces.empty()) return answer(std::nullopt);
            answer(next());
        },
        [] {}, []() -> std::optional<std::filesystem::path> { return std::filesystem::path("/mail.mjs"); },
        [&](std::vector<std::string> arguments, const std::string&, std::function<void(ScriptRun)> done) {
            ++runs;
            if (arguments.size() != 3) std::abort();
            if (arguments[1] == "thread" && self->knownThreads().count(arguments[2]) == 0) std::abort();
            if (arguments[1] != "thread" && arguments[1] != "search") std::abort();
            done(ScriptRun{next(), 0});
        },
        [] { return std::string("2026-01-01T00:00:00Z"); }});
    self = &assistant;
    int replies = 0;
    assistant.answer("question", "work", [&](std::optional<Reply> reply) {
        ++replies;
        if (reply && !reply->actions.empty()) std::abort();
    });
    if (replies != 1 || runs > MailAssistant::maxLookups) std::abort();
    return 0;
}
