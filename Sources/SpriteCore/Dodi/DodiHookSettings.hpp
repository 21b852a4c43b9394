#pragma once

#include "Dodi/DodiProvider.hpp"
#include "Foundation/Json.hpp"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode {

/// Pure functions over the bytes of an agent's hook settings document: check its shape, merge the meter's
/// hook entries in, and take exactly those entries out again.
namespace DodiHookSettings {

enum class Failure { invalid, missingBackup, changed, editedHelper };

std::string_view errorDescription(Failure failure);

/// A refusal of this namespace or of the hook installer; its description is the failure's message.
class Error : public std::runtime_error {
public:
    explicit Error(Failure failure);
    Failure failure() const { return failure_; }

private:
    Failure failure_;
};

/// Text that is not a JSON object or array (empty data and a bare number included).
class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The events the meter hooks for the agent, in the order they are merged.
std::vector<std::string> events(DodiProvider agent);

/// The checked top-level object of the document. Throws ParseError or Error(invalid).
Json object(std::string_view bytes);
/// The document with the meter's groups appended, encoded.
std::string merge(std::string_view bytes, DodiProvider agent, const std::string& command);
/// The document as it should be once the meter's entries are taken out. `current` is the file now,
/// `original` the file before connecting, `installed` what connecting wrote.
std::string restore(std::string_view current, std::string_view original, std::string_view installed,
                    const std::string& command);
/// Pretty-printed, keys sorted, "/" not escaped.
std::string encode(const Json& object);

} // namespace DodiHookSettings

} // namespace quillabode
