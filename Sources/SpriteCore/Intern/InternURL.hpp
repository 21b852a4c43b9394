#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillabode {

/// URL text helpers of the mail sign-in and client.
namespace InternURL {

/// Every byte but the 66 unreserved characters (letters, digits, "-", ".", "_", "~") as "%XX", so that a
/// "+" or "&" in a value stays itself on the wire.
std::string percentEncoded(std::string_view text);

/// "name=value" pairs, both encoded, joined with "&".
std::string query(const std::vector<std::pair<std::string, std::string>>& items);

struct QueryItem {
    std::string name;
    /// None when the item has no "=".
    std::optional<std::string> value;
    bool operator==(const QueryItem&) const = default;
};

/// The items of a query text, percent escapes decoded ("+" stays a plus); none when an escape is malformed.
std::optional<std::vector<QueryItem>> queryItems(std::string_view query);

} // namespace InternURL

} // namespace quillabode
