#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode::orlek {

/// The user's own Google sign-in tool under the home folder.
std::filesystem::path signInTool(const std::filesystem::path& home);

/// The scopes a token file's text grants: its "scope" split at spaces; empty when the text is no JSON object
/// or has no text "scope".
std::set<std::string> scopesInToken(std::string_view text);

/// The scopes the account's token file holds ("scope", split at spaces); empty when the file is missing or
/// unreadable, is no JSON object or has no text "scope".
std::set<std::string> tokenScopes(const std::filesystem::path& home, const std::string& account);

/// The sign-in tool's arguments: the tool, the account, an option for every scope the token already holds
/// (so none is lost), then read access to mail unless a mail option is already there.
std::vector<std::string> signInArguments(const std::filesystem::path& home, const std::string& account,
                                         const std::set<std::string>& scopes);

} // namespace quillabode::orlek
