// The sign-in token's scopes and the sign-in tool's arguments made from them: every scope is a non-empty
// piece without spaces, and the arguments are the tool, the account, known options only, each once, and at
// least one way to read mail.
#include "Orlek/EmailConnection.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

using namespace quillabode::orlek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto scopes = scopesInToken(text);
    for (const auto& scope : scopes)
        if (scope.empty() || scope.find(' ') != std::string::npos) std::abort();
    const auto arguments = signInArguments("/home/u", "work", scopes);
    if (arguments.size() < 3 || arguments[0] != "/home/u/code/brindlemoor/auth.js" || arguments[1] != "work")
        std::abort();
    static const std::set<std::string> known{"--calendar", "--directory",  "--docs",   "--drive",
                                             "--gmail",    "--gmail-read", "--slides", "--sheets"};
    int mail = 0;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        if (!known.count(arguments[i])) std::abort();
        if (arguments[i] == "--gmail" || arguments[i] == "--gmail-read") ++mail;
    }
    if (mail < 1 || mail > 2) std::abort();
    if (std::adjacent_find(arguments.begin() + 2, arguments.end()) != arguments.end()) std::abort();
    return 0;
}
