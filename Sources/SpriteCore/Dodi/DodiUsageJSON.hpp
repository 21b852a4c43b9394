#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quillabode {

/// Reads the few fields the meter needs from the agents' log lines without holding a line in memory.
namespace DodiUsageJSON {

/// A retained value: a decoded string, or a number as the exact characters of the line.
struct Value {
    enum class Kind { string, number };
    Kind kind = Kind::string;
    std::string text;

    static Value string(std::string text) { return Value{Kind::string, std::move(text)}; }
    static Value number(std::string text) { return Value{Kind::number, std::move(text)}; }
    bool operator==(const Value&) const = default;
};

/// How many value paths are retained.
inline constexpr std::size_t fieldCount = 15;
/// The retained value paths, in a fixed order ("timestamp", "type", "message.id", …).
const std::array<std::string_view, fieldCount>& fieldPaths();
/// The same paths as a set.
const std::unordered_set<std::string>& fields();
/// The paths of the objects whose keys are followed.
const std::unordered_set<std::string>& containers();

/// The retained paths by their place in fieldPaths().
enum class Field : std::uint8_t {
    timestamp,
    type,
    messageID,
    messageRole,
    inputTokens,
    outputTokens,
    cacheCreationTokens,
    cacheReadTokens,
    payloadType,
    payloadPlanType,
    planType,
    rateLimitsPlanType,
    usedPercent,
    windowMinutes,
    resetsAt,
};

/// The retained values of one line, by path. Clearing keeps the storage of the texts, so that a scanner that
/// reads line after line does not allocate for every value.
class Values {
public:
    const Value* find(std::string_view path) const;
    const Value* find(Field field) const {
        const auto index = static_cast<std::size_t>(field);
        return (present_ >> index) & 1u ? &slots_[index] : nullptr;
    }
    /// The text at the field when it holds a string.
    const std::string* string(Field field) const {
        const Value* value = find(field);
        return value && value->kind == Value::Kind::string ? &value->text : nullptr;
    }
    bool empty() const { return present_ == 0; }
    std::size_t size() const;
    /// Stores a value at the field with that index of fieldPaths(); a later value replaces an earlier one.
    void set(std::size_t field, Value::Kind kind, std::string_view text);
    void clear() { present_ = 0; }
    std::map<std::string, Value> toMap() const;
    bool operator==(const Values& other) const;

private:
    std::array<Value, fieldCount> slots_;
    std::uint16_t present_ = 0;
};

enum class State : std::uint8_t { firstKey, key, colon, value, objectComma, firstElement, element, arrayComma };
enum class NumberState : std::uint8_t { minus, zero, integer, dot, fraction, exponent, exponentSign, exponentDigits };

/// One open object or array.
struct Frame {
    State state = State::firstKey;
    /// The followed object this frame is (an index into the followed paths), or -1.
    std::int8_t path = -1;
    /// The last key read in a followed object, as an index among that object's known keys; -1 when the key
    /// was not kept or is not one the meter needs.
    std::int8_t key = -1;
    bool operator==(const Frame&) const = default;
};

/// The scanner for one line, fed a byte at a time or in runs; a plain value kept between reads.
struct Stream {
    static constexpr std::size_t maximumDepth = 64;
    static constexpr std::size_t keyLimit = 128;
    static constexpr std::size_t stringLimit = 256;
    static constexpr std::size_t numberLimit = 64;

    std::array<Frame, maximumDepth> stack{};
    std::uint8_t depth = 0;
    bool started = false;
    /// The line broke the grammar; never cleared.
    bool invalid = false;
    bool inString = false;
    bool stringIsKey = false;
    bool escaped = false;
    std::uint8_t unicodeDigits = 0;
    std::optional<NumberState> numberState;
    /// The keyword being matched; empty when none.
    std::string_view literal;
    std::uint8_t literalIndex = 0;
    /// The field the open string value or number is kept for, or -1.
    std::int8_t field = -1;
    std::string token;
    std::uint16_t tokenLimit = 0;
    bool tokenOverflow = false;
    Values values;
    /// Cleared by the owner once it feeds any byte of the line; the scanner never touches it.
    bool isEmpty = true;

    /// Feeds one byte: the grammar as it stands, a byte at a time.
    void accept(std::uint8_t byte);
    /// Feeds the bytes in order, stopping once the line is invalid; the same state as feeding them one by one,
    /// reached by taking string content many bytes at a time, and keys, strings, numbers and keywords that lie
    /// whole in the bytes at once.
    void accept(const std::uint8_t* bytes, std::size_t count);
    /// Feeds the bytes up to the first line feed, which it leaves, as `accept` would; how many it took. It stops
    /// early once the line is invalid.
    std::size_t acceptLine(const std::uint8_t* bytes, std::size_t count);
    /// A fresh scanner for the next line, keeping the storage of the token and the values.
    void reset();
    /// The line so far is one complete object.
    bool isComplete() const { return !invalid && started && depth == 0 && !inString && literal.empty(); }

    bool operator==(const Stream&) const = default;

private:
    template <bool untilLineFeed> std::size_t feed(const std::uint8_t* bytes, std::size_t count);
    void step(std::uint8_t byte);
    void keepRun(const std::uint8_t* begin, const std::uint8_t* end);
    bool wholeKey(const std::uint8_t*& p, const std::uint8_t* end);
    bool wholeString(const std::uint8_t*& p, const std::uint8_t* end);
    bool wholeLiteral(const std::uint8_t*& p, const std::uint8_t* end);
    bool wholeNumber(const std::uint8_t*& p, const std::uint8_t* end);
    bool wholeScalar(const std::uint8_t*& p, const std::uint8_t* end);
    void afterValue(Frame& top, const std::uint8_t*& p, const std::uint8_t* end);
    void stringByte(std::uint8_t byte);
    void retain(std::uint8_t byte);
    bool advanceNumber(std::uint8_t byte);
    void finishNumber();
    void finishString();
    void beginKey();
    void beginValue(std::uint8_t byte);
};

/// The number at the path as a finite double; nullopt for a string, a missing value or an unparsable one.
std::optional<double> number(const Values& values, std::string_view path);
std::optional<double> number(const Values& values, Field field);
/// The number at the path as a non-negative whole count (12 and 1.2e3 count; -1, 2.5 and 1e19 do not).
std::optional<std::int64_t> count(const Values& values, std::string_view path);
std::optional<std::int64_t> count(const Values& values, Field field);

} // namespace DodiUsageJSON

} // namespace quillabode
