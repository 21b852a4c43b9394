/*
 * Keeps the fields known so far as a JSON object, updates them from each line and builds a fresh
 * track from the result. A line can clear the fields, replace them or merge into them; a track
 * comes out only if title, bundle identifier and playing state are all usable. Lines depend on the
 * ones before, so they have to be consumed in the order they arrived.
 */
#include "NowPlaying/NowPlayingParser.hpp"

#include "Foundation/Base64.hpp"
#include "Foundation/UnicodeText.hpp"

namespace quillabode {

namespace {

const char* describe(NowPlayingParser::ParseError::Kind kind) {
    switch (kind) {
    case NowPlayingParser::ParseError::Kind::invalid: return "The now-playing line is not an update.";
    case NowPlayingParser::ParseError::Kind::notJSON: return "The now-playing line is not JSON.";
    }
    return "The now-playing line is not an update.";
}

// A member of another type is treated as absent. The pointer leads into the object and holds only
// while that member is left alone.
const std::string* stringMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    return found->get_ptr<const std::string*>();
}

} // namespace

NowPlayingParser::ParseError::ParseError(Kind kind) : std::runtime_error(describe(kind)), kind_(kind) {}

std::optional<NowPlayingTrack> NowPlayingParser::consume(std::string_view line) {
    auto value = parseJson(line);
    if (!value) throw ParseError(ParseError::Kind::notJSON);
    if (value->is_null()) {
        fields_ = Json::object();
        return std::nullopt;
    }
    if (!value->is_object()) throw ParseError(ParseError::Kind::invalid);
    const auto type = value->find("type");
    // An object without "type" is taken as the complete set of fields, not as a change to them; an
    // empty one leaves nothing to show.
    if (value->empty() || type == value->end()) {
        fields_ = std::move(*value);
        return track();
    }
    const auto payload = value->find("payload");
    const auto diff = value->find("diff");
    if (!type->is_string() || type->get_ref<const std::string&>() != "data")
        throw ParseError(ParseError::Kind::invalid);
    if (payload == value->end() || !payload->is_object()) throw ParseError(ParseError::Kind::invalid);
    if (diff == value->end() || !diff->is_boolean()) throw ParseError(ParseError::Kind::invalid);
    // Every check that can throw lies above this line, which is what keeps the fields intact on a
    // bad line. With "diff" true, a payload of {"playing": false, "artist": null} changes the
    // playing state, removes the artist and keeps the title.
    if (!diff->get<bool>()) fields_ = Json::object();
    for (auto& [key, member] : payload->items()) {
        if (member.is_null())
            fields_.erase(key);
        else
            fields_[key] = std::move(member);
    }
    return track();
}

std::optional<NowPlayingTrack> NowPlayingParser::track() const {
    if (fields_.empty()) return std::nullopt;
    const std::string* title = stringMember(fields_, "title");
    if (!title || UnicodeText::trimmed(*title).empty()) return std::nullopt;
    const std::string* bundle = stringMember(fields_, "bundleIdentifier");
    if (!bundle || bundle->empty()) return std::nullopt;
    const auto playing = fields_.find("playing");
    if (playing == fields_.end() || !playing->is_boolean()) return std::nullopt;

    NowPlayingTrack track;
    track.title = UnicodeText::prefixGraphemes(*title, titleLimit);
    if (const std::string* artist = stringMember(fields_, "artist"))
        track.artist = UnicodeText::prefixGraphemes(*artist, artistLimit);
    track.bundleIdentifier = *bundle;
    track.playing = playing->get<bool>();
    if (const std::string* artwork = stringMember(fields_, "artworkData");
        artwork && artwork->size() <= artworkTextLimit) {
        // The cached bytes are reused while the text is the same. An empty text never counts as
        // cached, because it equals the initial value, for which nothing has been decoded yet.
        if (*artwork != artworkText_ || artworkText_.empty()) {
            artworkText_ = *artwork;
            artworkBytes_ = Base64::decode(*artwork);
        }
        track.artworkData = artworkBytes_;
    }
    const std::string* identifier = stringMember(fields_, "contentItemIdentifier");
    // Used only when the first member is missing or not a string; an empty string there still
    // wins.
    if (!identifier) identifier = stringMember(fields_, "uniqueIdentifier");
    if (identifier) track.identifier = UnicodeText::prefixGraphemes(*identifier, identifierLimit);
    if (const std::string* player = stringMember(fields_, "player");
        player && !player->empty() && player->size() <= playerLimit)
        track.player = *player;
    return track;
}

} // namespace quillabode
