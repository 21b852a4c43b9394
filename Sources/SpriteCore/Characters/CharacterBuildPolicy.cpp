/*
 * Turns three Boolean build keys into switches and answers from them which character ids may be
 * offered or restored.
 */
#include "Characters/CharacterBuildPolicy.hpp"

namespace quillabode {

namespace {

bool flag(const std::optional<Json>& dictionary, const char* key, bool fallback) {
    if (!dictionary) return fallback;
    const Json* value = json_read::member(*dictionary, key);
    if (value == nullptr) return fallback;
    return json_read::boolean(*value).value_or(fallback);
}

} // namespace

CharacterBuildPolicy::CharacterBuildPolicy(const std::optional<Json>& infoDictionary)
    : includeIntern(flag(infoDictionary, "QBIncludeIntern", true)),
      includeZavo(flag(infoDictionary, "QBIncludeZavo", false)),
      includeCustomerIntern(flag(infoDictionary, "QBIncludeCustomerIntern", true)) {}

bool CharacterBuildPolicy::includes(std::string_view id) const {
    if (id == "intern-orlek") return includeIntern;
    if (id == "zavo") return includeZavo;
    if (id == "intern") return includeCustomerIntern;
    // A new optional character needs its own line above, or it is offered in every build.
    return true;
}

std::string CharacterBuildPolicy::restoredID(const std::optional<std::string>& id,
                                             const std::set<std::string, std::less<>>& available) const {
    // The presence test must come first because the others dereference the id.
    if (id && includes(*id) && available.contains(*id)) return *id;
    // The fallback is returned without a look at `available`.
    return "zozed";
}

} // namespace quillabode
