/*
 * Reads the scopes an account's token file holds and turns a set of scopes into the argument list
 * for the sign-in tool. tokenScopes only fetches the file's text and leaves the parsing to
 * scopesInToken, so both give the same empty set for anything unusable. signInArguments only
 * builds the list; starting the tool is left to the caller.
 */
#include "Orlek/EmailConnection.hpp"

#include "Foundation/Json.hpp"
#include "Foundation/RegularFile.hpp"
#include "Orlek/Config.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quillabode::orlek {

namespace {

constexpr const char* scopeBase = "https://www.googleapis.com/auth/";

// Scope keys with the tool's option that asks for them again, in order of the keys.
constexpr std::array<std::pair<const char*, const char*>, 8> scopeOptions{{
    {"calendar", "--calendar"},
    {"directory.readonly", "--directory"},
    {"documents", "--docs"},
    {"drive", "--drive"},
    {"gmail.modify", "--gmail"},
    {"gmail.readonly", "--gmail-read"},
    {"presentations", "--slides"},
    {"spreadsheets", "--sheets"},
}};

} // namespace

std::filesystem::path signInTool(const std::filesystem::path& home) { return home / "code/brindlemoor/auth.js"; }

std::set<std::string> tokenScopes(const std::filesystem::path& home, const std::string& account) {
    const auto text = RegularFile::read(home / ".config/brindlemoor" / ("token-" + account + ".json"), tokenFileLimit);
    if (!text) return {};
    return scopesInToken(*text);
}

std::set<std::string> scopesInToken(std::string_view text) {
    const auto document = parseJson(text);
    if (!document || !document->is_object()) return {};
    const auto found = document->find("scope");
    if (found == document->end() || !found->is_string()) return {};
    std::set<std::string> scopes;
    const std::string& all = found->get_ref<const std::string&>();
    std::size_t start = 0;
    while (start < all.size()) {
        // With no space left, find gives npos and min brings it down to the size, so the last
        // piece is taken whole. Two spaces in a row make an empty piece, which the next test
        // skips: "a  b" gives "a" and "b".
        const std::size_t end = std::min(all.find(' ', start), all.size());
        if (end > start) scopes.insert(all.substr(start, end - start));
        start = end + 1;
    }
    return scopes;
}

std::vector<std::string> signInArguments(const std::filesystem::path& home, const std::string& account,
                                         const std::set<std::string>& scopes) {
    std::vector<std::string> arguments{signInTool(home).string(), account};
    // Options follow the table's order, not the set's, and a scope counts only when its full text
    // is the base plus the key.
    for (const auto& [key, option] : scopeOptions)
        if (scopes.count(std::string(scopeBase) + key)) arguments.emplace_back(option);
    // With no scopes held the result is the tool, the account and "--gmail-read".
    if (std::find(arguments.begin(), arguments.end(), "--gmail-read") == arguments.end() &&
        std::find(arguments.begin(), arguments.end(), "--gmail") == arguments.end())
        arguments.emplace_back("--gmail-read");
    return arguments;
}

} // namespace quillabode::orlek
