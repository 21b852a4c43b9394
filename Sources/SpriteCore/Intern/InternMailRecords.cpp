/*
 * Turns mail hits, messages and threads into JSON objects and reads them back. Decoding goes
 * through two helpers that throw InternDecodingError for a non-object, a missing key or a wrong
 * type, so the caller gets a complete record or an exception; keys that are not asked for are
 * ignored.
 */
#include "Intern/InternMailRecords.hpp"

namespace quillabode {

namespace {

// The result refers into `json`, which has to outlive it.
const Json& field(const Json& json, const char* key) {
    if (!json.is_object()) throw InternDecodingError("Expected an object");
    const auto found = json.find(key);
    if (found == json.end()) throw InternDecodingError(std::string("Missing key \"") + key + "\"");
    return *found;
}

std::string text(const Json& json, const char* key) {
    const Json& value = field(json, key);
    if (!value.is_string()) throw InternDecodingError(std::string("\"") + key + "\" is not a string");
    return value.get<std::string>();
}

} // namespace

Json InternMailHit::toJson() const { return Json{{"id", id}, {"threadID", threadID}, {"snippet", snippet}}; }

InternMailHit InternMailHit::fromJson(const Json& json) {
    return InternMailHit{text(json, "id"), text(json, "threadID"), text(json, "snippet")};
}

Json InternMailMessage::toJson() const {
    return Json{{"id", id}, {"sender", sender}, {"subject", subject}, {"text", text}};
}

InternMailMessage InternMailMessage::fromJson(const Json& json) {
    // The qualifier is needed: inside this class the member `text` hides the helper of the same
    // name.
    return InternMailMessage{quillabode::text(json, "id"), quillabode::text(json, "sender"),
                             quillabode::text(json, "subject"), quillabode::text(json, "text")};
}

Json InternMailThread::toJson() const {
    Json list = Json::array();
    for (const auto& message : messages)
        list.push_back(message.toJson());
    return Json{{"id", id}, {"messages", std::move(list)}, {"truncated", truncated}};
}

InternMailThread InternMailThread::fromJson(const Json& json) {
    InternMailThread thread;
    thread.id = text(json, "id");
    const Json& list = field(json, "messages");
    if (!list.is_array()) throw InternDecodingError("\"messages\" is not an array");
    for (const auto& entry : list)
        thread.messages.push_back(InternMailMessage::fromJson(entry));
    // Required although the struct defaults it to false: a thread without this key fails to decode
    // instead of passing as complete.
    const Json& cut = field(json, "truncated");
    if (!cut.is_boolean()) throw InternDecodingError("\"truncated\" is not a Boolean");
    thread.truncated = cut.get<bool>();
    return thread;
}

} // namespace quillabode
