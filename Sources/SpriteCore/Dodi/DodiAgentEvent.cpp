/*
 * Turns the lines of the events file into checked events and derives keys, labels and folders from
 * them. parseLines cuts a block at its line feeds and gives the last pieces to parse, which
 * rejects a line as a whole when a known member breaks a rule. The accessors such as project and
 * key therefore repeat none of those checks on a parsed event. The phase spellings in toString are
 * part of the file format, while title and phrase are only for display.
 */
#include "Dodi/DodiAgentEvent.hpp"

#include "Dodi/DodiAgentTarget.hpp"
#include "Foundation/ControlOrFormat.hpp"
#include "Foundation/Json.hpp"

#include <cmath>
#include <unicode/uchar.h>

namespace quillabode {

std::string_view toString(DodiAgentPhase phase) {
    switch (phase) {
    case DodiAgentPhase::working: return "working";
    case DodiAgentPhase::needsYou: return "needs_you";
    case DodiAgentPhase::done: return "done";
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new phase is added.
    return "working";
}

// Compares against toString, so each spelling is kept in one place. The match is exact:
// "needs_you" is found, "Needs_You" is not.
std::optional<DodiAgentPhase> dodiAgentPhaseFromString(std::string_view raw) {
    for (auto phase : {DodiAgentPhase::working, DodiAgentPhase::needsYou, DodiAgentPhase::done})
        if (toString(phase) == raw) return phase;
    return std::nullopt;
}

std::string_view title(DodiAgentPhase phase) {
    switch (phase) {
    case DodiAgentPhase::working: return "WORKING";
    case DodiAgentPhase::needsYou: return "NEEDS YOU";
    case DodiAgentPhase::done: return "DONE";
    }
    return "WORKING";
}

// Two hours, half an hour and ten minutes: a done event stamped 1000 runs out at 1600.
double lifetime(DodiAgentPhase phase) {
    switch (phase) {
    case DodiAgentPhase::working: return 7200;
    case DodiAgentPhase::needsYou: return 1800;
    case DodiAgentPhase::done: return 600;
    }
    return 0;
}

namespace {

/// Every code point is a letter, mark or number, or one of the ASCII extras.
bool onlyAlphanumericsAnd(std::string_view text, std::string_view extras) {
    return UnicodeText::everyCodePoint(text, [extras](char32_t c) {
        // The bound comes first because the cast to char drops the high bits: U+202D would
        // otherwise turn into '-' and pass as an extra.
        if (c < 0x80 && extras.find(static_cast<char>(c)) != std::string_view::npos) return true;
        return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
    });
}

/// The member as a string: nullopt when absent or null, an error (false) when of another type.
bool optionalString(const Json& object, const char* key, std::optional<std::string>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

} // namespace

std::optional<DodiAgentEvent> DodiAgentEvent::parse(std::string_view line) {
    // Checked before parsing, so an overlong line costs no JSON work. 2048 bytes still pass.
    if (line.size() > maximumLineBytes) return std::nullopt;
    const auto document = parseJson(line);
    if (!document || !document->is_object()) return std::nullopt;
    const Json& object = *document;

    DodiAgentEvent event;
    const auto agent = object.find("agent");
    const auto phase = object.find("event");
    const auto session = object.find("session_id");
    const auto ts = object.find("ts");
    if (agent == object.end() || phase == object.end() || session == object.end() || ts == object.end())
        return std::nullopt;
    // The typed reads below need exactly these types, so a number as session_id has to end here.
    if (!agent->is_string() || !phase->is_string() || !session->is_string() || !ts->is_number()) return std::nullopt;
    const auto provider = dodiProviderFromString(agent->get_ref<const std::string&>());
    const auto eventPhase = dodiAgentPhaseFromString(phase->get_ref<const std::string&>());
    if (!provider || !eventPhase) return std::nullopt;
    event.agent = *provider;
    event.event = *eventPhase;
    event.sessionID = session->get<std::string>();
    event.timestamp = ts->get<double>();
    if (!optionalString(object, "cwd", event.cwd) || !optionalString(object, "tty", event.tty) ||
        !optionalString(object, "terminal_bundle_id", event.terminalBundleID))
        return std::nullopt;

    // The limit counts bytes, not characters: 64 two-byte letters fill it.
    if (event.sessionID.empty() || event.sessionID.size() > 128 || !onlyAlphanumericsAnd(event.sessionID, "-_.:"))
        return std::nullopt;
    if (!std::isfinite(event.timestamp) || !(event.timestamp > 0)) return std::nullopt;
    if (event.cwd && !DodiAgentTarget::validDirectoryMetadata(*event.cwd)) return std::nullopt;
    // The parser has to give back the same text, so a tty in another spelling, or one it refuses,
    // rejects the line.
    if (event.tty && DodiAgentTarget::parseTTY(*event.tty) != event.tty) return std::nullopt;
    if (event.terminalBundleID) {
        const auto& id = *event.terminalBundleID;
        // An empty id needs no test of its own, since it has no dot.
        if (id.size() > 160 || id.find('.') == std::string::npos || !onlyAlphanumericsAnd(id, "-_."))
            return std::nullopt;
    }
    return event;
}

std::vector<DodiAgentEvent> DodiAgentEvent::parseLines(std::string_view data) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto end = data.find('\n', start);
        // A block ending in a line feed leaves an empty last piece, and that piece counts: 200
        // complete lines make 201 pieces, so the first is skipped.
        if (end == std::string_view::npos) {
            pieces.push_back(data.substr(start));
            break;
        }
        pieces.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    // The cut comes before parsing, so invalid lines use up places too and are not made up for by
    // older ones.
    const std::size_t first = pieces.size() > maximumLines ? pieces.size() - maximumLines : 0;
    std::vector<DodiAgentEvent> events;
    for (std::size_t i = first; i < pieces.size(); ++i)
        if (auto event = parse(pieces[i])) events.push_back(std::move(*event));
    return events;
}

// The agent prefix keeps sessions of two agents apart even when their ids are equal.
std::string DodiAgentEvent::key() const { return std::string(toString(agent)) + ":" + sessionID; }

std::string DodiAgentEvent::phrase() const {
    std::string text = agent == DodiProvider::claude ? "Claude" : "Codex";
    switch (event) {
    case DodiAgentPhase::working: return text + " is working";
    case DodiAgentPhase::needsYou: return text + " needs you";
    case DodiAgentPhase::done: return text + " finished";
    }
    return text;
}

std::optional<std::string> DodiAgentEvent::project() const {
    if (!cwd) return std::nullopt;
    std::string_view path = *cwd;
    if (path.empty()) return std::string();
    // Stops at one character, so "///" shrinks to "/" and not to nothing, while "/home/me/app//"
    // ends as "app".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/") return std::string("/");
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> DodiAgentEvent::projectDirectory() const {
    if (cwd && !cwd->empty() && cwd->front() == '/') return cwd;
    return std::nullopt;
}

// The session id, the phase, the time and the terminal's bundle id stay, so key() gives the same
// result for the copy.
DodiAgentEvent DodiAgentEvent::excludingProjectMetadata() const {
    DodiAgentEvent copy = *this;
    copy.cwd.reset();
    copy.tty.reset();
    return copy;
}

} // namespace quillabode
