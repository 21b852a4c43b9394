/*
 * Checks JSON lines of the usage logs as their bytes arrive and keeps the few fields the meter
 * needs, without building a document. Stream holds the whole parsing state between calls, so a
 * line may come in pieces of any size. feed takes keys and scalars at once when they lie whole in
 * the bytes and hands the rest to step; both ways must leave the same state. Finished fields go
 * into Values as text, which number and count convert on request. An invalid stream stays so until
 * reset, which has to come before the next line.
 */
#include "Dodi/DodiUsageJSON.hpp"

#include "Foundation/Json.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillabode::DodiUsageJSON {

namespace {

// An entry's position is its Field value, its slot and its bit in Values, and the field number
// used in the tree below. A change of order must be made in all of them; the 16-bit presence mask
// leaves room for one more entry.
constexpr std::array<std::string_view, fieldCount> fieldTable{
    "timestamp",
    "type",
    "message.id",
    "message.role",
    "message.usage.input_tokens",
    "message.usage.output_tokens",
    "message.usage.cache_creation_input_tokens",
    "message.usage.cache_read_input_tokens",
    "payload.type",
    "payload.plan_type",
    "plan_type",
    "payload.rate_limits.plan_type",
    "payload.rate_limits.primary.used_percent",
    "payload.rate_limits.primary.window_minutes",
    "payload.rate_limits.primary.resets_at",
};

// The followed objects as a tree, so that a key is matched against the few names its object can hold
// instead of building and hashing its dotted path. Paths: 0 "", 1 "message", 2 "message.usage",
// 3 "payload", 4 "payload.rate_limits", 5 "payload.rate_limits.primary".
struct Child {
    std::string_view key;
    // Position in fieldTable of the scalar under this key, or -1 when the key leads to an object.
    std::int8_t field;
    // Position in the followed array of the object under this key, or -1. For example, usage
    // within message has field -1 and path 2, so the object opened there is matched against entry
    // 2.
    std::int8_t path;
};
struct Followed {
    std::string_view path;
    std::array<Child, 5> children;
    // How many children are filled. The search must stop there: an unused child has an empty key
    // and field 0, so an empty key in a log line would otherwise pass for the timestamp.
    std::uint8_t count;
};
constexpr std::array<Followed, 6> followed{{
    {"", {{{"timestamp", 0, -1}, {"type", 1, -1}, {"message", -1, 1}, {"payload", -1, 3}, {"plan_type", 10, -1}}}, 5},
    {"message", {{{"id", 2, -1}, {"role", 3, -1}, {"usage", -1, 2}, {}, {}}}, 3},
    {"message.usage",
     {{{"input_tokens", 4, -1},
       {"output_tokens", 5, -1},
       {"cache_creation_input_tokens", 6, -1},
       {"cache_read_input_tokens", 7, -1},
       {}}},
     4},
    {"payload", {{{"type", 8, -1}, {"plan_type", 9, -1}, {"rate_limits", -1, 4}, {}, {}}}, 3},
    {"payload.rate_limits", {{{"plan_type", 11, -1}, {"primary", -1, 5}, {}, {}, {}}}, 2},
    {"payload.rate_limits.primary",
     {{{"used_percent", 12, -1}, {"window_minutes", 13, -1}, {"resets_at", 14, -1}, {}, {}}},
     3},
}};

constexpr std::string_view trueText = "true";
constexpr std::string_view falseText = "false";
constexpr std::string_view nullText = "null";

bool isHex(std::uint8_t b) { return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'); }
bool isDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// The text of a kept string literal (quotes included) with its escapes resolved; false when it does not
// decode (a lone surrogate, bytes that are not UTF-8).
bool decodeToken(const std::string& token, std::string& scratch, std::string_view& text) {
    // The token holds both quotes, as the opening one is retained when the string begins and the
    // closing one before the string is finished.
    const std::string_view inner(token.data() + 1, token.size() - 2);
    bool plain = true;
    for (unsigned char c : inner) {
        if (c == '\\' || c >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain) {
        // The text is a view of the token here and of the scratch string below, so it must be used
        // before either changes.
        text = inner;
        return true;
    }
    const auto parsed = parseJson(token);
    if (!parsed || !parsed->is_string()) return false;
    scratch = parsed->get<std::string>();
    text = scratch;
    return true;
}

// strtod follows the locale in force, and where that has a decimal comma it would stop at the
// point of 12.5. The C locale is created once, on first use, and kept for the life of the process.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

std::optional<double> parseDouble(const std::string& text) {
    if (text.empty() || text.size() > 512) return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(text.front());
    // strtod would skip leading white space, so a text that starts with it is refused beforehand.
    if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale());
    // The whole text has to be used up; a number with something after it is no number.
    if (end != text.c_str() + text.size()) return std::nullopt;
    // Refuses numbers too large for a double, such as 1e999, which strtod returns as infinity.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

const std::array<std::string_view, fieldCount>& fieldPaths() { return fieldTable; }

const std::unordered_set<std::string>& fields() {
    static const std::unordered_set<std::string> set = [] {
        std::unordered_set<std::string> paths;
        for (std::string_view path : fieldTable)
            paths.emplace(path);
        return paths;
    }();
    return set;
}

const std::unordered_set<std::string>& containers() {
    static const std::unordered_set<std::string> set = [] {
        std::unordered_set<std::string> paths;
        // Entry 0 is the line's outermost object, which has no path of its own.
        for (std::size_t i = 1; i < followed.size(); ++i)
            paths.emplace(followed[i].path);
        return paths;
    }();
    return set;
}

const Value* Values::find(std::string_view path) const {
    for (std::size_t i = 0; i < fieldCount; ++i) {
        if (fieldTable[i] == path) return find(static_cast<Field>(i));
    }
    return nullptr;
}

// Each field that is set has one bit in the mask.
std::size_t Values::size() const { return static_cast<std::size_t>(__builtin_popcount(present_)); }

// Overwrites the slot, so when a key occurs twice in its object the later string or number wins.
// assign copies the text, which lets callers pass a view of the token they are about to clear.
void Values::set(std::size_t field, Value::Kind kind, std::string_view text) {
    if (field >= fieldCount) return;
    Value& slot = slots_[field];
    slot.kind = kind;
    slot.text.assign(text.data(), text.size());
    present_ = static_cast<std::uint16_t>(present_ | (1u << field));
}

std::map<std::string, Value> Values::toMap() const {
    std::map<std::string, Value> map;
    for (std::size_t i = 0; i < fieldCount; ++i) {
        if (const Value* value = find(static_cast<Field>(i))) map.emplace(std::string(fieldTable[i]), *value);
    }
    return map;
}

bool Values::operator==(const Values& other) const {
    if (present_ != other.present_) return false;
    for (std::size_t i = 0; i < fieldCount; ++i) {
        // Only slots whose bit is set are compared; what an unset slot still holds has no meaning.
        if ((present_ >> i) & 1u && !(slots_[i] == other.slots_[i])) return false;
    }
    return true;
}

// Returns the stream to the start of a line. The stack itself is left as it is, because with depth
// 0 no frame is read before step writes the first one.
void Stream::reset() {
    depth = 0;
    started = false;
    invalid = false;
    inString = false;
    stringIsKey = false;
    escaped = false;
    unicodeDigits = 0;
    numberState.reset();
    literal = {};
    literalIndex = 0;
    field = -1;
    token.clear();
    tokenLimit = 0;
    tokenOverflow = false;
    values.clear();
    isEmpty = true;
}

// Adds a byte to the token within its limit. A limit of 0 means the token is checked but not kept.
// The byte that would exceed the limit empties the token and marks the overflow, after which the
// rest is ignored: the line stays valid and only that value or key match is lost.
inline void Stream::retain(std::uint8_t byte) {
    if (tokenOverflow || tokenLimit == 0) return;
    if (token.size() >= tokenLimit) {
        token.clear();
        tokenOverflow = true;
    } else {
        token.push_back(static_cast<char>(byte));
    }
}

void Stream::stringByte(std::uint8_t byte) {
    retain(byte);
    if (unicodeDigits > 0) {
        if (isHex(byte)) {
            --unicodeDigits;
        } else {
            invalid = true;
        }
        return;
    }
    if (escaped) {
        escaped = false;
        switch (byte) {
        case 'u': unicodeDigits = 4; break;
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't': break;
        default: invalid = true;
        }
        return;
    }
    if (byte == '"') {
        finishString();
    } else if (byte == '\\') {
        escaped = true;
    } else if (byte < 0x20) {
        invalid = true;
    }
}

// Moves the number's state on by one byte, or returns false and changes nothing when the byte
// cannot continue it. After a leading 0 no digit is accepted, so 01 ends the number at 0 and the 1
// then fails where a comma or a closing bracket is due.
bool Stream::advanceNumber(std::uint8_t byte) {
    NumberState next;
    switch (*numberState) {
    case NumberState::minus:
        if (byte == '0') {
            next = NumberState::zero;
        } else if (byte >= '1' && byte <= '9') {
            next = NumberState::integer;
        } else {
            return false;
        }
        break;
    case NumberState::zero:
        if (byte == '.') {
            next = NumberState::dot;
        } else if (byte == 'e' || byte == 'E') {
            next = NumberState::exponent;
        } else {
            return false;
        }
        break;
    case NumberState::integer:
        if (isDigit(byte)) {
            next = NumberState::integer;
        } else if (byte == '.') {
            next = NumberState::dot;
        } else if (byte == 'e' || byte == 'E') {
            next = NumberState::exponent;
        } else {
            return false;
        }
        break;
    case NumberState::dot:
        if (!isDigit(byte)) return false;
        next = NumberState::fraction;
        break;
    case NumberState::fraction:
        if (isDigit(byte)) {
            next = NumberState::fraction;
        } else if (byte == 'e' || byte == 'E') {
            next = NumberState::exponent;
        } else {
            return false;
        }
        break;
    case NumberState::exponent:
        if (byte == '+' || byte == '-') {
            next = NumberState::exponentSign;
        } else if (isDigit(byte)) {
            next = NumberState::exponentDigits;
        } else {
            return false;
        }
        break;
    case NumberState::exponentSign:
    case NumberState::exponentDigits:
        if (!isDigit(byte)) return false;
        next = NumberState::exponentDigits;
        break;
    default: return false;
    }
    numberState = next;
    return true;
}

// Closes the number when a byte arrives that does not belong to it, as a number has no end mark of
// its own. Only four states are complete; stopping at -, 1., 1e or 1e+ makes the line invalid.
void Stream::finishNumber() {
    if (!numberState) return;
    const NumberState state = *numberState;
    numberState.reset();
    switch (state) {
    case NumberState::zero:
    case NumberState::integer:
    case NumberState::fraction:
    case NumberState::exponentDigits:
        // The text is stored as it was written; conversion waits until a caller asks for a number
        // or a count.
        if (field >= 0 && !tokenOverflow) values.set(static_cast<std::size_t>(field), Value::Kind::number, token);
        token.clear();
        break;
    default: invalid = true;
    }
}

// Ends a key or a string value. A kept token that does not decode makes the line invalid, while
// one that was not kept or overflowed has no text to examine. For a key the matching child is
// noted in the frame; for a value the frame had already moved on when the value began.
void Stream::finishString() {
    inString = false;
    std::string scratch;
    std::string_view text;
    bool kept = false;
    if (tokenLimit > 0 && !tokenOverflow) {
        if (!decodeToken(token, scratch, text)) {
            invalid = true;
            return;
        }
        kept = true;
    }
    if (stringIsKey) {
        Frame& top = stack[depth - 1];
        // Cleared first, so that an unknown key does not inherit the match of the member before
        // it.
        top.key = -1;
        if (kept && top.path >= 0) {
            const Followed& object = followed[static_cast<std::size_t>(top.path)];
            for (std::uint8_t i = 0; i < object.count; ++i) {
                if (object.children[i].key == text) {
                    top.key = static_cast<std::int8_t>(i);
                    break;
                }
            }
        }
        top.state = State::colon;
    } else if (field >= 0 && kept) {
        values.set(static_cast<std::size_t>(field), Value::Kind::string, text);
    }
    // Comes last because the text used above may be a view of this token.
    token.clear();
}

void Stream::beginKey() {
    inString = true;
    stringIsKey = true;
    token.clear();
    tokenOverflow = false;
    // Keys are kept only in followed objects; elsewhere no name can match, and their bytes are
    // just checked.
    tokenLimit = stack[depth - 1].path >= 0 ? keyLimit : 0;
    field = -1;
    retain('"');
}

void Stream::beginValue(std::uint8_t byte) {
    Frame& top = stack[depth - 1];
    std::int8_t valueField = -1;
    std::int8_t valueObject = -1;
    // Only the value of a matched key in a followed object has a field or a path. Array elements
    // and all that lies under other keys get -1 for both.
    if (top.state == State::value && top.path >= 0 && top.key >= 0) {
        const Child& child = followed[static_cast<std::size_t>(top.path)].children[static_cast<std::size_t>(top.key)];
        valueField = child.field;
        valueObject = child.path;
    }
    // The frame is set to wait for a comma before the value is read, so when a nested container
    // closes, its parent is already in the right state.
    top.state = top.state == State::value ? State::objectComma : State::arrayComma;
    switch (byte) {
    case '{':
    case '[':
        // Tested before the push, since the stack has a fixed number of frames; deeper nesting
        // makes the line invalid.
        if (depth >= maximumDepth) {
            invalid = true;
            return;
        }
        // An array is given path -1, so objects inside it are not followed either: the id in
        // "message":[{"id":"x"}] is not stored. The same holds for an object found where a scalar
        // field is expected.
        stack[depth++] = byte == '{' ? Frame{State::firstKey, valueObject, -1} : Frame{State::firstElement, -1, -1};
        return;
    case '"':
        inString = true;
        stringIsKey = false;
        tokenLimit = valueField >= 0 ? stringLimit : 0;
        field = valueField;
        token.clear();
        tokenOverflow = false;
        retain(byte);
        return;
    case 't': literal = trueText; break;
    case 'f': literal = falseText; break;
    case 'n': literal = nullText; break;
    default:
        if (byte == '-' || isDigit(byte)) {
            tokenLimit = valueField >= 0 ? numberLimit : 0;
            field = valueField;
            token.clear();
            tokenOverflow = false;
            retain(byte);
            // The first byte chooses the state: a minus still needs a digit, a zero may not be
            // followed by one, and 1 to 9 may.
            numberState = byte == '-' ? NumberState::minus : byte == '0' ? NumberState::zero : NumberState::integer;
            return;
        }
        invalid = true;
        return;
    }
    // The first letter has just been matched. A keyword sets no field, so a null leaves its field
    // as it was.
    literalIndex = 1;
}

// Takes one byte in any state and defines the grammar that the faster routes have to match. An
// open string, number or keyword comes first, because within those a blank or a bracket has
// another meaning; only then is the byte read as structure.
[[gnu::always_inline]] inline void Stream::step(std::uint8_t byte) {
    if (inString) {
        stringByte(byte);
        return;
    }
    if (numberState) {
        if (advanceNumber(byte)) {
            retain(byte);
            return;
        }
        // The byte after a number ends it and is also the next piece of structure, so control
        // falls through to handle it below.
        finishNumber();
        if (invalid) return;
    }
    if (!literal.empty()) {
        if (byte == static_cast<std::uint8_t>(literal[literalIndex])) {
            if (++literalIndex == literal.size()) literal = {};
        } else {
            invalid = true;
        }
        return;
    }
    // A line feed is not among the blanks, because it ends a log line; reaching this point it
    // makes the line invalid.
    if (byte == '\t' || byte == '\r' || byte == ' ') return;
    if (!started) {
        // A line must be an object; an array or a bare scalar at the outermost level is refused.
        if (byte == '{') {
            started = true;
            stack[0] = Frame{State::firstKey, 0, -1};
            depth = 1;
        } else {
            invalid = true;
        }
        return;
    }
    // The outermost object has closed, so only blanks may follow.
    if (depth == 0) {
        invalid = true;
        return;
    }
    Frame& top = stack[depth - 1];
    switch (top.state) {
    // An object may close here but not in the key state that follows a comma, which is how {}
    // passes and {"a":1,} does not.
    case State::firstKey:
        if (byte == '"') {
            beginKey();
        } else if (byte == '}') {
            --depth;
        } else {
            invalid = true;
        }
        return;
    case State::key:
        if (byte == '"') {
            beginKey();
        } else {
            invalid = true;
        }
        return;
    case State::colon:
        if (byte == ':') {
            top.state = State::value;
        } else {
            invalid = true;
        }
        return;
    case State::value: beginValue(byte); return;
    // As with objects, a closing bracket is accepted only before the first element: [] passes,
    // while in [1,] the bracket reaches beginValue and fails.
    case State::firstElement:
        if (byte == ']') {
            --depth;
        } else {
            beginValue(byte);
        }
        return;
    case State::element: beginValue(byte); return;
    case State::objectComma:
        if (byte == ',') {
            top.state = State::key;
        } else if (byte == '}') {
            --depth;
        } else {
            invalid = true;
        }
        return;
    case State::arrayComma:
        if (byte == ',') {
            top.state = State::element;
        } else if (byte == ']') {
            --depth;
        } else {
            invalid = true;
        }
        return;
    }
}

void Stream::accept(std::uint8_t byte) { step(byte); }

namespace {

// The first byte from `p` on that ends a run of plain string content: a quote, a backslash or a control byte;
// `end` when there is none.
[[gnu::always_inline]] inline const std::uint8_t* stringStop(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1F);
    // Gives one bit for each of 16 bytes, the lowest for the first, set where a run must stop. The
    // callers make sure that 16 bytes are there to load.
    const auto stops = [&](const std::uint8_t* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // A byte is a control byte when the larger of it and 0x1F is 0x1F.
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                           _mm_cmpeq_epi8(_mm_max_epu8(bytes, control), control));
        return static_cast<unsigned>(_mm_movemask_epi8(found));
    };
    while (end - p >= 32) {
        const unsigned low = stops(p);
        const unsigned high = stops(p + 16);
        // The second half's bits go above the first's, so the lowest set bit is the offset from p:
        // a quote at byte 20 is bit 4 of the second half and bit 20 of the whole.
        if ((low | high) != 0) return p + __builtin_ctz(low | (high << 16));
        p += 32;
    }
    while (end - p >= 16) {
        if (const unsigned found = stops(p)) return p + __builtin_ctz(found);
        p += 16;
    }
#endif
    // Takes the last bytes, fewer than 16, or the whole run where SSE2 is not available.
    while (p < end && *p >= 0x20 && *p != '"' && *p != '\\')
        ++p;
    return p;
}

// The escapes that stand for one character: a quote, a backslash, a slash, b, f, n, r and t.
inline bool isShortEscape(std::uint8_t b) {
    switch (b) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't': return true;
    default: return false;
    }
}

} // namespace

// A run of bytes taken into the token as `retain` would take them one by one.
inline void Stream::keepRun(const std::uint8_t* begin, const std::uint8_t* end) {
    if (tokenLimit == 0 || tokenOverflow || begin == end) return;
    const auto run = static_cast<std::size_t>(end - begin);
    // A token of exactly the limit is still kept, as in retain, which overflows only on the byte
    // after it.
    if (token.size() + run > tokenLimit) {
        token.clear();
        tokenOverflow = true;
    } else {
        token.append(reinterpret_cast<const char*>(begin), run);
    }
}

namespace {

// A string's content from the opening quote's next byte: where its closing quote stands when the string ends
// within the bytes given and holds no control byte and no escape but those of one character; nullptr when
// not (the byte-wise steps then take the string).
[[gnu::always_inline]] inline const std::uint8_t* closingQuote(const std::uint8_t* content, const std::uint8_t* end) {
    const std::uint8_t* stop = stringStop(content, end);
    // An escaped quote must not end the string, so the backslash and its letter are skipped
    // together. A backslash that is the last byte, or one before u, ends the loop and leads to
    // nullptr.
    while (stop + 1 < end && *stop == '\\' && isShortEscape(stop[1]))
        stop = stringStop(stop + 2, end);
    return stop < end && *stop == '"' ? stop : nullptr;
}

// The same for a string that is kept, where `plain` also tells whether it holds no escape and only ASCII, so
// that its bytes are its decoded text.
[[gnu::always_inline]] inline const std::uint8_t* closingQuote(const std::uint8_t* content, const std::uint8_t* end,
                                                               bool& plain) {
    const std::uint8_t* p = content;
    unsigned high = 0;
    bool escapes = false;
    for (;;) {
        bool stopped = false;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i control = _mm_set1_epi8(0x1F);
        while (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i found =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                             _mm_cmpeq_epi8(_mm_max_epu8(bytes, control), control));
            const auto stops = static_cast<unsigned>(_mm_movemask_epi8(found));
            const auto highs = static_cast<unsigned>(_mm_movemask_epi8(bytes));
            if (stops == 0) {
                high |= highs;
                p += 16;
                continue;
            }
            const int at = __builtin_ctz(stops);
            // Only the bytes before the stop belong to the string. With the stop at byte 5 the
            // mask is 31, which keeps the bits of bytes 0 to 4.
            high |= highs & ((1u << at) - 1);
            p += at;
            stopped = true;
            break;
        }
#endif
        if (!stopped) {
            while (p < end && *p >= 0x20 && *p != '"' && *p != '\\') {
                high |= *p & 0x80u;
                ++p;
            }
            if (p == end) return nullptr;
        }
        if (*p == '"') {
            plain = !escapes && high == 0;
            return p;
        }
        if (*p != '\\' || p + 1 == end || !isShortEscape(p[1])) return nullptr;
        escapes = true;
        p += 2;
    }
}

// The keys of each followed object by their length (all are shorter than 32 bytes), at most two of a length.
using KeysOfLength = std::array<std::array<std::int8_t, 2>, 32>;
constexpr std::array<KeysOfLength, 6> keysByLength = [] {
    std::array<KeysOfLength, 6> table{};
    for (auto& object : table)
        for (auto& keys : object)
            keys = {-1, -1};
    for (std::size_t path = 0; path < followed.size(); ++path) {
        for (std::uint8_t i = 0; i < followed[path].count; ++i) {
            // In the outermost object timestamp and plan_type share length 9, so children 0 and 4
            // fill one pair. A third key of the same length would overwrite the second, and a key
            // of 32 bytes or more has no row.
            auto& keys = table[path][followed[path].children[i].key.size()];
            (keys[0] < 0 ? keys[0] : keys[1]) = static_cast<std::int8_t>(i);
        }
    }
    return table;
}();

// Compares eight bytes at a time and then the remainder. memcpy makes the loads valid at any
// alignment; both sides must have the full length readable.
inline bool sameBytes(const std::uint8_t* a, const char* b, std::size_t length) {
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    for (; i < length; ++i)
        if (a[i] != static_cast<std::uint8_t>(b[i])) return false;
    return true;
}

inline std::int8_t childNamed(std::int8_t path, const std::uint8_t* name, std::size_t length) {
    // Guards the table's index; no followed key is that long.
    if (length >= 32) return -1;
    const Followed& object = followed[static_cast<std::size_t>(path)];
    for (const std::int8_t child : keysByLength[static_cast<std::size_t>(path)][length]) {
        // The pair is filled from the front, so the first -1 ends it.
        if (child < 0) break;
        if (sameBytes(name, object.children[static_cast<std::size_t>(child)].key.data(), length)) return child;
    }
    return -1;
}

} // namespace

// A key that lies whole in the bytes, taken at once from its opening quote at `p`: the state afterwards is
// the one the byte-wise steps reach. False, with nothing changed, when it needs them.
[[gnu::always_inline]] inline bool Stream::wholeKey(const std::uint8_t*& p, const std::uint8_t* end) {
    const std::uint8_t* content = p + 1;
    Frame& top = stack[depth - 1];
    const std::uint8_t* close;
    // In an object that is not followed the name does not matter, so finding a well-formed end is
    // enough and escapes need no decoding.
    if (top.path < 0) {
        close = closingQuote(content, end);
        if (!close) return false;
        tokenLimit = 0;
        tokenOverflow = false;
        top.key = -1;
    } else {
        bool plain = false;
        close = closingQuote(content, end, plain);
        if (!close) return false;
        const auto length = static_cast<std::size_t>(close - content);
        // The limit counts the two quotes, which the token would hold as well. A key that is too
        // long is valid but matches nothing, whether or not it has escapes.
        if (length + 2 > keyLimit) {
            tokenOverflow = true;
            top.key = -1;
        } else {
            // A kept key with escapes or other than ASCII is decoded by the byte-wise steps.
            if (!plain) return false;
            tokenOverflow = false;
            top.key = childNamed(top.path, content, length);
        }
        tokenLimit = keyLimit;
    }
    stringIsKey = true;
    field = -1;
    token.clear();
    top.state = State::colon;
    p = close + 1;
    // A colon right after the key is taken along; a blank before it leaves the frame in the colon
    // state for the caller's loop.
    if (p < end && *p == ':') {
        top.state = State::value;
        ++p;
    }
    return true;
}

// The same for a string value at `p`, in an object's value or an array's element.
[[gnu::always_inline]] inline bool Stream::wholeString(const std::uint8_t*& p, const std::uint8_t* end) {
    const std::uint8_t* content = p + 1;
    Frame& top = stack[depth - 1];
    std::int8_t valueField = -1;
    // Has to be worked out before the frame's state moves on below, since that state tells a
    // member's value from an array element.
    if (top.state == State::value && top.path >= 0 && top.key >= 0)
        valueField = followed[static_cast<std::size_t>(top.path)].children[static_cast<std::size_t>(top.key)].field;
    const std::uint8_t* close;
    if (valueField < 0) {
        close = closingQuote(content, end);
        if (!close) return false;
        tokenLimit = 0;
        tokenOverflow = false;
    } else {
        bool plain = false;
        close = closingQuote(content, end, plain);
        if (!close) return false;
        const auto length = static_cast<std::size_t>(close - content);
        if (length + 2 > stringLimit) {
            // Too long to keep: the field is not set, but the string counts as read and the line
            // stays valid.
            tokenOverflow = true;
        } else {
            if (!plain) return false;
            tokenOverflow = false;
            values.set(static_cast<std::size_t>(valueField), Value::Kind::string,
                       std::string_view(reinterpret_cast<const char*>(content), length));
        }
        tokenLimit = stringLimit;
    }
    top.state = top.state == State::value ? State::objectComma : State::arrayComma;
    stringIsKey = false;
    field = valueField;
    token.clear();
    p = close + 1;
    afterValue(top, p, end);
    return true;
}

// The same for a number at `p`, when it ends within the bytes given and is well formed.
[[gnu::always_inline]] inline bool Stream::wholeNumber(const std::uint8_t*& p, const std::uint8_t* end) {
    // A second pointer does the scanning, so that a false return leaves p and the stream untouched
    // for the byte-wise steps.
    const std::uint8_t* q = p;
    const auto digits = [&] {
        // Each part needs at least one digit, so 1. and 1e are left to the byte-wise steps, which
        // find the fault.
        if (q == end || !isDigit(*q)) return false;
        do
            ++q;
        while (q < end && isDigit(*q));
        return true;
    };
    if (*q == '-') ++q;
    if (q == end) return false;
    // A zero is the whole integer part. For 01 the scan stops at the 1, and the number taken is 0,
    // just as advanceNumber would have it.
    if (*q == '0') {
        ++q;
    } else if (!digits()) {
        return false;
    }
    if (q < end && *q == '.') {
        ++q;
        if (!digits()) return false;
    }
    if (q < end && (*q == 'e' || *q == 'E')) {
        ++q;
        if (q < end && (*q == '+' || *q == '-')) ++q;
        if (!digits()) return false;
    }
    // A number that reaches the end of the bytes may go on in the next ones; one that a line feed ends is left
    // open, as it stands when the line is taken up to its feed.
    if (q == end || *q == '\n') return false;
    Frame& top = stack[depth - 1];
    std::int8_t valueField = -1;
    if (top.state == State::value && top.path >= 0 && top.key >= 0)
        valueField = followed[static_cast<std::size_t>(top.path)].children[static_cast<std::size_t>(top.key)].field;
    const auto length = static_cast<std::size_t>(q - p);
    tokenLimit = valueField >= 0 ? numberLimit : 0;
    // The length has no quotes to add, unlike that of a string; a longer number is read but not
    // stored.
    tokenOverflow = valueField >= 0 && length > numberLimit;
    if (valueField >= 0 && !tokenOverflow)
        values.set(static_cast<std::size_t>(valueField), Value::Kind::number,
                   std::string_view(reinterpret_cast<const char*>(p), length));
    top.state = top.state == State::value ? State::objectComma : State::arrayComma;
    field = valueField;
    token.clear();
    p = q;
    afterValue(top, p, end);
    return true;
}

// The comma after an object's member, taken at once.
inline void Stream::afterValue(Frame& top, const std::uint8_t*& p, const std::uint8_t* end) {
    // Only an object's comma is taken here; one after an array element, or one after a blank, is
    // left to the loop in feed.
    if (p < end && *p == ',' && top.state == State::objectComma) {
        top.state = State::key;
        ++p;
    }
}

// The same for "true", "false" or "null" at `p`.
[[gnu::always_inline]] inline bool Stream::wholeLiteral(const std::uint8_t*& p, const std::uint8_t* end) {
    const std::string_view word = *p == 't' ? trueText : *p == 'f' ? falseText : nullText;
    // A keyword cut off by the end of the bytes, or misspelt, goes to the byte-wise steps, which
    // can wait for the rest or refuse it.
    if (static_cast<std::size_t>(end - p) < word.size() || !sameBytes(p, word.data(), word.size())) return false;
    Frame& top = stack[depth - 1];
    top.state = top.state == State::value ? State::objectComma : State::arrayComma;
    literal = {};
    // The index that the byte-wise steps leave behind after a complete keyword.
    literalIndex = static_cast<std::uint8_t>(word.size());
    p += word.size();
    afterValue(top, p, end);
    return true;
}

// A string, number or keyword at `p`, taken at once when it lies whole in the bytes.
[[gnu::always_inline]] inline bool Stream::wholeScalar(const std::uint8_t*& p, const std::uint8_t* end) {
    const std::uint8_t b = *p;
    if (b == '"') return wholeString(p, end);
    if (b == '-' || isDigit(b)) return wholeNumber(p, end);
    if (b == 't' || b == 'f' || b == 'n') return wholeLiteral(p, end);
    // Brackets, braces and blanks are no scalars; step handles them.
    return false;
}

// Runs the stream over the bytes and returns how many were taken. Each round uses the fast route
// for the current state or passes one byte to step. With untilLineFeed it stops in front of the
// first line feed, so the count is then that byte's offset. An invalid byte also stops it, so a
// caller has to look at the invalid flag before taking the count for the end of a line.
template <bool untilLineFeed> std::size_t Stream::feed(const std::uint8_t* bytes, std::size_t count) {
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + count;
    while (p < end && !invalid) {
        if (inString) {
            // In the middle of an escape, perhaps begun in the previous call, the next byte has a
            // special meaning and must go through step.
            if (!escaped && unicodeDigits == 0) {
                // The bulk of a log is string content: it is stepped over at once, and so are the escapes of
                // one character after a backslash, as the byte-wise steps would.
                const std::uint8_t* stop = stringStop(p, end);
                while (stop + 1 < end && *stop == '\\' && isShortEscape(stop[1]))
                    stop = stringStop(stop + 2, end);
                keepRun(p, stop);
                p = stop;
                // The string may go on in the next call; inString and the token carry it over.
                if (p == end) break;
            }
        } else if (numberState) {
            while (p < end && advanceNumber(*p)) {
                retain(*p);
                ++p;
            }
            // Bytes that run out do not end a number: with 12 in this call and 34 in the next the
            // value is 1234.
            if (p == end) break;
        } else if (literal.empty() && depth > 0) {
            // The grammar's common steps between tokens, and whole keys, strings and keywords.
            Frame& top = stack[depth - 1];
            const std::uint8_t b = *p;
            switch (top.state) {
            case State::firstKey:
            case State::key:
                if (b == '"' && wholeKey(p, end)) {
                    // The member's value, and the members after it, are taken at once while they lie whole in
                    // the bytes and are no containers.
                    while (p < end && top.state == State::value && wholeScalar(p, end) && p < end &&
                           top.state == State::key && *p == '"' && wholeKey(p, end)) {
                    }
                    // The key has moved p on in any case, so the loop starts again from whatever
                    // state the frame has reached.
                    continue;
                }
                break;
            case State::colon:
                if (b == ':') {
                    top.state = State::value;
                    ++p;
                    continue;
                }
                break;
            case State::value:
            case State::firstElement:
            case State::element:
                if (wholeScalar(p, end)) continue;
                break;
            case State::objectComma:
                if (b == ',') {
                    top.state = State::key;
                    ++p;
                    continue;
                }
                break;
            case State::arrayComma:
                if (b == ',') {
                    top.state = State::element;
                    ++p;
                    continue;
                }
                break;
            }
        }
        // Comes after the fast routes, none of which takes a line feed, so the check covers all
        // states, an open string or number included.
        if (untilLineFeed && *p == '\n') break;
        step(*p++);
    }
    return static_cast<std::size_t>(p - bytes);
}

void Stream::accept(const std::uint8_t* bytes, std::size_t count) { feed<false>(bytes, count); }

std::size_t Stream::acceptLine(const std::uint8_t* bytes, std::size_t count) { return feed<true>(bytes, count); }

namespace {

std::optional<double> numberOf(const Value* value) {
    // A string that looks like a number, such as "5", is not accepted as one.
    if (!value || value->kind != Value::Kind::number) return std::nullopt;
    return parseDouble(value->text);
}

std::optional<std::int64_t> countOf(const Value* value) {
    if (!value || value->kind != Value::Kind::number) return std::nullopt;
    const std::string& text = value->text;
    std::int64_t integer = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const char* digits = begin;
    if (digits != end && (*digits == '-' || *digits == '+')) ++digits;
    bool allDigits = digits != end;
    for (const char* p = digits; p != end; ++p)
        allDigits = allDigits && *p >= '0' && *p <= '9';
    if (allDigits) {
        // from_chars accepts a minus but not a plus, so a plus is stepped over.
        const char* start = *begin == '+' ? begin + 1 : begin;
        const auto [ptr, error] = std::from_chars(start, end, integer);
        if (error == std::errc() && ptr == end) {
            if (integer < 0) return std::nullopt;
            return integer;
        }
    }
    const auto parsed = parseDouble(text);
    if (!parsed) return std::nullopt;
    const double v = *parsed;
    // The bound is 2 to the power 63, the first double above the range; it has to be excluded
    // before the cast, whose result would be undefined. Plain digits too long for an integer also
    // arrive here and are refused by it.
    if (v < 0 || v >= 9223372036854775808.0 || std::trunc(v) != v) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

} // namespace

std::optional<double> number(const Values& values, std::string_view path) { return numberOf(values.find(path)); }
std::optional<double> number(const Values& values, Field field) { return numberOf(values.find(field)); }
std::optional<std::int64_t> count(const Values& values, std::string_view path) { return countOf(values.find(path)); }
std::optional<std::int64_t> count(const Values& values, Field field) { return countOf(values.find(field)); }

} // namespace quillabode::DodiUsageJSON
