/*
 * Edits an agent's hook settings as JSON text and leaves reading and writing the file to the
 * caller. merge and restore parse through object(), which refuses an unexpected shape before
 * anything is changed. merge appends one group per event, and restore later compares the present
 * document with the one merge produced to find the handlers to drop. A changed document leaves
 * through encode, so it comes back reformatted with sorted keys.
 */
#include "Dodi/DodiHookSettings.hpp"

#include <algorithm>

namespace quillabode::DodiHookSettings {

namespace {

// Anchored at both ends, so as a regular expression it matches these two names whole and not a
// longer name that contains one.
constexpr const char* notificationMatcher = "^(permission_prompt|idle_prompt)$";

// An empty array passes too, so an event with no groups, or a group with no handlers, is accepted.
bool isArrayOfObjects(const Json& value) {
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_object(); });
}

// Returns a copy, empty when the key is absent, so callers can look up events at once but must
// write their changes back to the document.
Json hooksOf(const Json& document) {
    const auto it = document.find("hooks");
    return it != document.end() && it->is_object() ? *it : Json::object();
}

// What remains, such as the matcher, decides in restore whether two groups count as the same one.
Json groupWithoutHooks(const Json& group) {
    Json copy = group;
    copy.erase("hooks");
    return copy;
}

} // namespace

std::string_view errorDescription(Failure failure) {
    switch (failure) {
    case Failure::invalid: return "Agent settings or hooks are invalid. They were left unchanged.";
    case Failure::missingBackup:
        return "Dodi's hook backup is missing. Restore the hooks manually before reconnecting.";
    case Failure::changed:
        return "Agent settings changed while Dodi was connecting. Try again; your edits were preserved.";
    case Failure::editedHelper:
        return "Dodi's hook helper was edited. Move it aside before reconnecting; your edits were preserved.";
    }
    return "";
}

Error::Error(Failure failure) : std::runtime_error(std::string(errorDescription(failure))), failure_(failure) {}

std::vector<std::string> events(DodiProvider agent) {
    if (agent == DodiProvider::claude) return {"UserPromptSubmit", "Notification", "Stop"};
    return {"UserPromptSubmit", "PermissionRequest", "Stop", "Interrupt"};
}

Json object(std::string_view bytes) {
    std::string reason;
    auto parsed = parseJson(bytes, reason);
    if (!parsed) throw ParseError("The settings are not valid JSON: " + reason);
    Json document = std::move(*parsed);
    // Only an object or an array is a JSON document here; a bare value is refused like malformed text.
    if (!document.is_object() && !document.is_array())
        throw ParseError("The settings are not valid JSON: the top level is neither an object nor an array.");
    // An array is well-formed JSON but cannot hold settings, so it is refused as invalid and not
    // as a parse failure.
    if (!document.is_object()) throw Error(Failure::invalid);
    const auto hooks = document.find("hooks");
    // Settings without hooks are acceptable; merge then creates the key.
    if (hooks == document.end()) return document;
    if (!hooks->is_object()) throw Error(Failure::invalid);
    for (const auto& groups : hooks->items()) {
        if (!isArrayOfObjects(groups.value())) throw Error(Failure::invalid);
        for (const auto& group : groups.value()) {
            if (group.empty()) throw Error(Failure::invalid);
            const auto handlers = group.find("hooks");
            if (handlers == group.end() || !isArrayOfObjects(*handlers)) throw Error(Failure::invalid);
        }
    }
    return document;
}

// New groups go after the existing ones, whose order and content stay as they were. Nothing looks
// for an earlier entry, so merging into a document that already has the command adds it again.
std::string merge(std::string_view bytes, DodiProvider agent, const std::string& command) {
    Json document = object(bytes);
    Json hooks = hooksOf(document);
    for (const auto& event : events(agent)) {
        Json groups = hooks.contains(event) ? hooks[event] : Json::array();
        Json handler = {{"type", "command"}, {"command", command}, {"timeout", 2}};
        if (event == "UserPromptSubmit") handler["async"] = true;
        Json group = {{"hooks", Json::array({handler})}};
        if (event == "Notification") group["matcher"] = notificationMatcher;
        groups.push_back(std::move(group));
        hooks[event] = std::move(groups);
    }
    document["hooks"] = std::move(hooks);
    return encode(document);
}

// If the file still equals what connecting wrote, the original bytes come back exactly, formatting
// included. Otherwise the current document is edited: a handler goes only if it equals one in an
// installed group that holds the command, and both groups agree outside "hooks". A handler the
// user changed, or moved under another matcher, therefore stays.
std::string restore(std::string_view current, std::string_view original, std::string_view installed,
                    const std::string& command) {
    if (current == installed) return std::string(original);
    Json currentDocument = object(current);
    // Tested before the other two documents are parsed, so settings without hooks come back
    // unchanged even if those would be refused.
    if (currentDocument.empty() || !currentDocument.contains("hooks")) return std::string(current);
    const Json originalDocument = object(original);
    const Json installedDocument = object(installed);

    const Json installedHooks = hooksOf(installedDocument);
    Json currentHooks = hooksOf(currentDocument);
    const auto originalHooks = originalDocument.find("hooks");
    const bool originalHasHooksObject = originalHooks != originalDocument.end() && originalHooks->is_object();
    bool removed = false;

    for (const auto& [event, installedGroups] : installedHooks.items()) {
        std::vector<Json> meterGroups;
        if (isArrayOfObjects(installedGroups)) {
            for (const auto& group : installedGroups) {
                const auto handlers = group.find("hooks");
                if (handlers == group.end() || !handlers->is_array()) continue;
                const bool ours = std::any_of(handlers->begin(), handlers->end(), [&](const Json& handler) {
                    const auto it = handler.is_object() ? handler.find("command") : handler.end();
                    return it != handler.end() && it->is_string() && it->get_ref<const std::string&>() == command;
                });
                if (ours) meterGroups.push_back(group);
            }
        }
        if (currentHooks.empty()) continue;
        const auto currentGroups = currentHooks.find(event);
        if (currentGroups == currentHooks.end() || !isArrayOfObjects(*currentGroups)) continue;

        Json kept = Json::array();
        for (const auto& group : *currentGroups) {
            const Json bare = groupWithoutHooks(group);
            const auto handlers = group.find("hooks");
            const Json groupHandlers = handlers != group.end() && handlers->is_array() ? *handlers : Json::array();
            Json keptHandlers = Json::array();
            for (const auto& handler : groupHandlers) {
                const bool meters = std::any_of(meterGroups.begin(), meterGroups.end(), [&](const Json& meterGroup) {
                    if (groupWithoutHooks(meterGroup) != bare) return false;
                    const auto& meterHandlers = meterGroup["hooks"];
                    return std::find(meterHandlers.begin(), meterHandlers.end(), handler) != meterHandlers.end();
                });
                if (!meters) keptHandlers.push_back(handler);
            }
            // Equal sizes mean nothing matched. This test must come before the one for an empty
            // list: a group whose handler list was already empty gives 0 and 0, and is kept
            // instead of being taken for a removal.
            if (keptHandlers.size() == groupHandlers.size()) {
                kept.push_back(group);
            } else if (keptHandlers.empty()) {
                removed = true;
            } else {
                Json changed = group;
                changed["hooks"] = std::move(keptHandlers);
                kept.push_back(std::move(changed));
                removed = true;
            }
        }
        if (!kept.empty()) {
            // With no groups left, an event the original document listed stays as an empty array,
            // and one it did not list disappears.
            currentHooks[event] = std::move(kept);
        } else if (originalHasHooksObject && originalHooks->contains(event)) {
            currentHooks[event] = Json::array();
        } else {
            currentHooks.erase(event);
        }
    }
    // Returning the input bytes spares the user a reformatted file, and also discards any empty
    // events erased from currentHooks in the loop.
    if (!removed) return std::string(current);
    // The same rule applies to the key itself: it stays as an empty object only if the original
    // had it.
    if (currentHooks.empty()) {
        if (originalDocument.contains("hooks"))
            currentDocument["hooks"] = Json::object();
        else
            currentDocument.erase("hooks");
    } else {
        currentDocument["hooks"] = std::move(currentHooks);
    }
    return encode(currentDocument);
}

std::string encode(const Json& object) { return encodeJson(object, JsonStyle::prettySorted); }

} // namespace quillabode::DodiHookSettings
