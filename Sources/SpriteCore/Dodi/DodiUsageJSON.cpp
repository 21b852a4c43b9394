#include "Dodi/DodiUsageJSON.hpp"

#include "Foundation/Json.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace quillabode::DodiUsageJSON {

namespace {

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
    std::int8_t field;
    std::int8_t path;
};
struct Followed {
    std::string_view path;
    std::array<Child, 5> children;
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
    const std::string_view inner(token.data() + 1, token.size() - 2);
    bool plain = true;
    for (unsigned char c : inner) {
        if (c == '\\' || c >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain) {
        text = inner;
        return true;
    }
    const auto parsed = parseJson(token);
    if (!parsed || !parsed->is_string()) return false;
    scratch = parsed->get<std::string>();
    text = scratch;
    return true;
}

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

std::optional<double> parseDouble(const std::string& text) {
    if (text.empty() || text.size() > 512) return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(text.front());
    if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale());
    if (end != text.c_str() + text.size()) return std::nullopt;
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
        for (std::size_t i = 1; i < followed.size(); ++i)
            paths.emplace(followed[i].path);
        return paths;
    }();
    return set;
}

const Value* Values::find(std::string_view path) const {
    for (std::size_t i = 0; i < fieldCount; ++i) {
        if (fieldTable[i] == path) return slots_[i] ? &*slots_[i] : nullptr;
    }
    return nullptr;
}

void Values::set(std::size_t field, Value value) {
    if (field >= fieldCount) return;
    if (!slots_[field]) ++count_;
    slots_[field] = std::move(value);
}

void Values::clear() {
    for (auto& slot : slots_)
        slot.reset();
    count_ = 0;
}

std::map<std::string, Value> Values::toMap() const {
    std::map<std::string, Value> map;
    for (std::size_t i = 0; i < fieldCount; ++i) {
        if (slots_[i]) map.emplace(std::string(fieldTable[i]), *slots_[i]);
    }
    return map;
}

void Stream::retain(std::uint8_t byte) {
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

void Stream::finishNumber() {
    if (!numberState) return;
    const NumberState state = *numberState;
    numberState.reset();
    switch (state) {
    case NumberState::zero:
    case NumberState::integer:
    case NumberState::fraction:
    case NumberState::exponentDigits:
        if (field >= 0 && !tokenOverflow) values.set(static_cast<std::size_t>(field), Value::number(token));
        token.clear();
        break;
    default: invalid = true;
    }
}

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
        values.set(static_cast<std::size_t>(field), Value::string(std::string(text)));
    }
    token.clear();
}

void Stream::beginKey() {
    inString = true;
    stringIsKey = true;
    token.clear();
    tokenOverflow = false;
    tokenLimit = stack[depth - 1].path >= 0 ? keyLimit : 0;
    field = -1;
    retain('"');
}

void Stream::beginValue(std::uint8_t byte) {
    Frame& top = stack[depth - 1];
    std::int8_t valueField = -1;
    std::int8_t valueObject = -1;
    if (top.state == State::value && top.path >= 0 && top.key >= 0) {
        const Child& child = followed[static_cast<std::size_t>(top.path)].children[static_cast<std::size_t>(top.key)];
        valueField = child.field;
        valueObject = child.path;
    }
    top.state = top.state == State::value ? State::objectComma : State::arrayComma;
    switch (byte) {
    case '{':
    case '[':
        if (depth >= maximumDepth) {
            invalid = true;
            return;
        }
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
            numberState = byte == '-' ? NumberState::minus : byte == '0' ? NumberState::zero : NumberState::integer;
            return;
        }
        invalid = true;
        return;
    }
    literalIndex = 1;
}

void Stream::accept(std::uint8_t byte) {
    if (inString) {
        stringByte(byte);
        return;
    }
    if (numberState) {
        if (advanceNumber(byte)) {
            retain(byte);
            return;
        }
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
    if (byte == '\t' || byte == '\r' || byte == ' ') return;
    if (!started) {
        if (byte == '{') {
            started = true;
            stack[0] = Frame{State::firstKey, 0, -1};
            depth = 1;
        } else {
            invalid = true;
        }
        return;
    }
    if (depth == 0) {
        invalid = true;
        return;
    }
    Frame& top = stack[depth - 1];
    switch (top.state) {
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

namespace {

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

// Whether any of the eight bytes ends a run of plain string content: a control byte, a quote or a backslash.
inline bool hasStringStop(std::uint64_t word) {
    const std::uint64_t control = (word - ones * 0x20) & ~word;
    const std::uint64_t quote = word ^ (ones * '"');
    const std::uint64_t backslash = word ^ (ones * '\\');
    const std::uint64_t quoteZero = (quote - ones) & ~quote;
    const std::uint64_t backslashZero = (backslash - ones) & ~backslash;
    return ((control | quoteZero | backslashZero) & highs) != 0;
}

inline bool isPlainStringByte(std::uint8_t b) { return b >= 0x20 && b != '"' && b != '\\'; }

} // namespace

void Stream::accept(const std::uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    while (i < count && !invalid) {
        if (inString && !escaped && unicodeDigits == 0) {
            // The bulk of a log is string content; step over it a word at a time, as the byte-wise path would.
            std::size_t j = i;
            while (j + 8 <= count) {
                std::uint64_t word;
                std::memcpy(&word, bytes + j, 8);
                if (hasStringStop(word)) break;
                j += 8;
            }
            while (j < count && isPlainStringByte(bytes[j]))
                ++j;
            const std::size_t run = j - i;
            if (run > 0 && tokenLimit > 0 && !tokenOverflow) {
                if (token.size() + run > tokenLimit) {
                    token.clear();
                    tokenOverflow = true;
                } else {
                    token.append(reinterpret_cast<const char*>(bytes + i), run);
                }
            }
            i = j;
            if (i == count) break;
        }
        accept(bytes[i]);
        ++i;
    }
}

std::optional<double> number(const Values& values, std::string_view path) {
    const Value* value = values.find(path);
    if (!value || value->kind != Value::Kind::number) return std::nullopt;
    return parseDouble(value->text);
}

std::optional<std::int64_t> count(const Values& values, std::string_view path) {
    const Value* value = values.find(path);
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
    if (v < 0 || v >= 9223372036854775808.0 || std::trunc(v) != v) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

} // namespace quillabode::DodiUsageJSON
