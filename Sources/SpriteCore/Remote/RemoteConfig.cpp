/*
 * Turns a signed payload into a configuration and answers questions about it. Verification comes
 * before decoding, and decoding first checks the JSON shape while filling the structure, then the
 * document's own rules. Either stage throws ControlFailure at the first fault, so a caller never
 * receives a half-filled configuration. The queries lean towards letting things run: an unlisted
 * character counts as enabled, and a version that does not parse asks for no update. Issue times
 * decide whether one document may replace another.
 */
#include "Remote/RemoteConfig.hpp"

#include "Foundation/UnicodeText.hpp"
#include "Remote/AppVersion.hpp"
#include "Remote/ControlError.hpp"
#include "Remote/ControlKeys.hpp"
#include "Remote/SignedDocument.hpp"
#include "Remote/WebAddress.hpp"

#include <cmath>
#include <set>

namespace quillabode {

const char* describe(ControlError error) {
    switch (error) {
    case ControlError::invalidSignature: return "invalid signature";
    case ControlError::invalidDocument: return "invalid document";
    case ControlError::invalidResponse: return "invalid response";
    case ControlError::undecodable: return "undecodable document";
    case ControlError::olderThanCache: return "document older than the one in force";
    }
    return "unknown";
}

namespace {

[[noreturn]] void fail(ControlError error) { throw ControlFailure(error); }

// A key that is present with null is returned like any other value, and the caller's type check
// rejects it. The reference points into the object, so the object must outlive it.
const Json& required(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) fail(ControlError::undecodable);
    return *found;
}

std::string requiredString(const Json& object, const char* key) {
    const auto& value = required(object, key);
    if (!value.is_string()) fail(ControlError::undecodable);
    return value.get<std::string>();
}

// An absent key and an explicit null both mean no value; any other type than a string still
// rejects the document.
std::optional<std::string> optionalString(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) fail(ControlError::undecodable);
    return found->get<std::string>();
}

const Json& requiredObject(const Json& value) {
    if (!value.is_object()) fail(ControlError::undecodable);
    return value;
}

bool isBlank(const std::string& text) { return UnicodeText::trimmed(text).empty(); }

std::string productWebHost() {
    const auto origin = WebAddress::parse(ControlKeys::productWebOrigin());
    return origin ? origin->host : std::string();
}

} // namespace

Date decodeControlDate(const Json& value) {
    if (value.is_number()) {
        const double seconds = value.get<double>();
        if (!std::isfinite(seconds)) fail(ControlError::invalidDocument);
        return Date::fromUnix(seconds);
    }
    if (!value.is_string()) fail(ControlError::undecodable);
    const auto date = parseISO8601(value.get_ref<const std::string&>());
    if (!date) fail(ControlError::invalidDocument);
    return *date;
}

RemoteConfig RemoteConfig::decode(std::string_view payload) {
    const auto parsed = parseJson(payload);
    if (!parsed) fail(ControlError::undecodable);
    const Json& root = requiredObject(*parsed);

    RemoteConfig config;
    const auto& v = required(root, "v");
    // Only the type is checked here. The value is compared with 1 after everything has been read,
    // so a version 2 document of another shape fails as undecodable, not as invalid.
    const auto version = json_read::int64(v);
    if (!version) fail(ControlError::undecodable);
    config.v = *version;

    for (const auto& [id, entry] : requiredObject(required(root, "characters")).items()) {
        requiredObject(entry);
        const auto& enabled = required(entry, "enabled");
        if (!enabled.is_boolean()) fail(ControlError::undecodable);
        config.characters[id] = Character{enabled.get<bool>(), optionalString(entry, "message")};
    }

    const auto& news = required(root, "news");
    if (!news.is_array()) fail(ControlError::undecodable);
    for (const auto& item : news) {
        requiredObject(item);
        config.news.push_back(News{requiredString(item, "id"), requiredString(item, "character"),
                                   requiredString(item, "text"), requiredString(item, "min_app")});
    }

    // Unlike news, which must be present as an array, launches may be missing or null and then
    // stay empty.
    if (const auto launches = root.find("launches"); launches != root.end() && !launches->is_null()) {
        if (!launches->is_array()) fail(ControlError::undecodable);
        for (const auto& item : *launches) {
            requiredObject(item);
            config.launches.push_back(Launch{requiredString(item, "id"), requiredString(item, "character"),
                                             requiredString(item, "headline"), requiredString(item, "line"),
                                             requiredString(item, "url"), requiredString(item, "min_app")});
        }
    }

    config.minApp = requiredString(root, "min_app");
    if (const auto issued = root.find("issued"); issued != root.end() && !issued->is_null())
        config.issued = decodeControlDate(*issued);

    // The document's own rules, in order; the first broken one rejects it whole.
    if (config.v != 1) fail(ControlError::invalidDocument);
    if (!AppVersion::parse(config.minApp)) fail(ControlError::invalidDocument);
    // An insert that reports false has met the id before, so a duplicate rejects the document.
    std::set<std::string> ids;
    for (const auto& item : config.news)
        if (!ids.insert(item.id).second) fail(ControlError::invalidDocument);
    for (const auto& item : config.news)
        if (item.id.empty() || item.character.empty() || item.text.empty() || !AppVersion::parse(item.minApp))
            fail(ControlError::invalidDocument);
    // Cleared so that a launch may carry the same id as a news item; ids are unique only within
    // their own list.
    ids.clear();
    for (const auto& item : config.launches)
        if (!ids.insert(item.id).second) fail(ControlError::invalidDocument);
    // Stricter than for news: a text of nothing but white space passes there but is refused here,
    // and the address must be an acceptable page.
    for (const auto& item : config.launches)
        if (isBlank(item.id) || isBlank(item.character) || isBlank(item.headline) || isBlank(item.line) ||
            !item.pageURL() || !AppVersion::parse(item.minApp))
            fail(ControlError::invalidDocument);
    return config;
}

RemoteConfig RemoteConfig::verify(const SignedDocument& document, std::string_view publicKey) {
    // Nothing is parsed until the signature holds, so the JSON parser sees only signed bytes.
    if (!document.verifies(publicKey)) fail(ControlError::invalidSignature);
    return decode(document.payload);
}

const RemoteConfig& RemoteConfig::fallback() {
    // The member defaults are the fallback: no characters listed, minimum version 0.0.0 and no
    // issue time, so mayReplace lets any verified document take its place. One shared object lasts
    // for the whole process.
    static const RemoteConfig config;
    return config;
}

bool RemoteConfig::isEnabled(const std::string& id) const {
    const auto found = characters.find(id);
    return found == characters.end() || found->second.enabled;
}

std::optional<std::string> RemoteConfig::pauseMessage(const std::string& id) const {
    if (isEnabled(id)) return std::nullopt;
    // The lookup cannot throw: isEnabled returns false only when the id has an entry.
    const auto& message = characters.at(id).message;
    if (message) {
        auto text = UnicodeText::trimmed(*message);
        // A message of white space alone is treated as missing and gets the standard text.
        if (!text.empty()) return text;
    }
    return "Resting while we fix something.";
}

bool RemoteConfig::requiresUpdate(const std::string& appVersion) const {
    const auto ours = AppVersion::parse(appVersion);
    const auto minimum = AppVersion::parse(minApp);
    // The comparison is strict, so a version equal to the minimum needs no update.
    return ours && minimum && *ours < *minimum;
}

bool RemoteConfig::mayReplace(const RemoteConfig& inForce) const {
    if (!inForce.issued) return true;
    // Equal times pass, so the same document can be accepted again. With 1000 in force, 1000 and
    // 1001 may replace it, while 999 or a document without a time may not.
    return issued && *issued >= *inForce.issued;
}

std::optional<std::string> RemoteConfig::Launch::pageURL() const {
    const auto address = WebAddress::https(url);
    if (!address || address->host != productWebHost()) return std::nullopt;
    if ((address->port && *address->port != 443) || address->query || address->fragment) return std::nullopt;
    // The path is split in decoded form to find the slug, then compared again in its original form
    // below.
    const auto decoded = WebAddress::percentDecoded(address->path);
    if (!decoded) return std::nullopt;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Splits at slashes and drops empty pieces. "/wyle/fox/" has 10 characters: the slashes at 0,
    // 5 and 9 yield "wyle" and "fox", and the last pass starts at 10, finds nothing and ends the
    // loop.
    while (start <= decoded->size()) {
        const auto slash = decoded->find('/', start);
        const auto end = slash == std::string::npos ? decoded->size() : slash;
        if (end > start) pieces.push_back(decoded->substr(start, end - start));
        start = end + 1;
    }
    if (pieces.size() != 2 || pieces[0] != "wyle" || pieces[1].empty()) return std::nullopt;
    // Explicit ranges keep the test independent of the locale and refuse every byte outside ASCII.
    for (const char c : pieces[1]) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return std::nullopt;
    }
    // Rebuilding the plain path refuses other spellings that survive the split: "/wyle/f%6Fx"
    // decodes to "/wyle/fox" and "//wyle/fox" gives the same two pieces, yet neither equals the
    // rebuilt text.
    const std::string bare = "/wyle/" + pieces[1];
    if (address->path != bare && address->path != bare + "/") return std::nullopt;
    return address->text;
}

Json RemoteConfig::toJson() const {
    Json root = Json::object();
    root["v"] = v;
    root["characters"] = Json::object();
    for (const auto& [id, entry] : characters) {
        Json item = {{"enabled", entry.enabled}};
        // Left out when there is none, which optionalString reads back as no value.
        if (entry.message) item["message"] = *entry.message;
        root["characters"][id] = item;
    }
    root["news"] = Json::array();
    for (const auto& item : news)
        root["news"].push_back(
            {{"id", item.id}, {"character", item.character}, {"text", item.text}, {"min_app", item.minApp}});
    root["launches"] = Json::array();
    for (const auto& item : launches)
        root["launches"].push_back({{"id", item.id},
                                    {"character", item.character},
                                    {"headline", item.headline},
                                    {"line", item.line},
                                    {"url", item.url},
                                    {"min_app", item.minApp}});
    root["min_app"] = minApp;
    // Written as a number of seconds, one of the two forms decodeControlDate accepts.
    if (issued) root["issued"] = issued->unixSeconds();
    return root;
}

} // namespace quillabode
