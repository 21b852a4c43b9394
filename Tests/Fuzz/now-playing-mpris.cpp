// The now-playing helper's line for whatever a player on the bus says: the line is always JSON that the
// dancer's parser takes, carries the player's text unchanged when it is UTF-8, and the cover's bytes exactly;
// the player it follows is always one that is on the bus, also after a command to any name.
#include "Foundation/Json.hpp"
#include "Foundation/UnicodeText.hpp"
#include "NowPlaying/NowPlayingMpris.hpp"
#include "NowPlaying/NowPlayingParser.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quillabode;

namespace {

void expectText(const Json& payload, const char* key, const std::optional<std::string>& text) {
    if (!text) {
        if (payload.contains(key)) std::abort();
        return;
    }
    if (!payload.contains(key) || !payload[key].is_string()) std::abort();
    if (UnicodeText::isValidUTF8(*text) && payload[key].get<std::string>() != *text) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte says which fields are present; the rest are the fields, separated by zero bytes.
    const unsigned present = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::array<std::optional<std::string>, 9> fields;
    std::size_t at = 0;
    for (std::size_t i = 0; i < fields.size() && at <= input.size(); ++i) {
        std::size_t end = input.find('\0', at);
        if (end == std::string_view::npos) end = input.size();
        if (i == 0 || (present >> (i - 1)) & 1u) fields[i] = std::string(input.substr(at, end - at));
        at = end + 1;
    }
    NowPlayingMprisPlayer player{
        fields[0].value_or(""), fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]};
    const auto& artwork = fields[8];

    const std::string line = NowPlayingMpris::line(player, artwork);
    if (line.find('\n') != std::string::npos || !UnicodeText::isValidUTF8(line)) std::abort();
    Json update;
    try {
        update = Json::parse(line);
    } catch (const Json::exception&) {
        std::abort();
    }
    const Json& payload = update.at("payload");
    expectText(payload, "player", player.busName);
    expectText(payload, "artist", player.artist);
    expectText(payload, "contentItemIdentifier", player.trackID);
    if (player.title && !payload.at("title").is_string()) std::abort();
    if (payload.at("playing").get<bool>() != (player.playbackStatus == "Playing")) std::abort();
    if (payload.contains("artworkData") != (artwork && !artwork->empty())) std::abort();

    NowPlayingParser parser;
    try {
        const auto track = parser.consume(line);
        if (track && artwork && !artwork->empty() && track->artworkData != *artwork) std::abort();
    } catch (const NowPlayingParser::ParseError&) {
        std::abort();
    }

    (void)NowPlayingMpris::artworkPath(player.artURL.value_or(""));
    (void)NowPlayingMpris::commandMethod(player.playbackStatus.value_or(""));

    // The fields as players with statuses, twice over, so the second look has history.
    NowPlayingMprisFollower follower;
    for (int round = 0; round < 2; ++round) {
        std::vector<NowPlayingMprisFollower::Status> players;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i])
                players.emplace_back(*fields[i], ((present >> i) + round) % 3 == 0   ? "Playing"
                                                 : ((present >> i) + round) % 3 == 1 ? "Paused"
                                                                                     : "Stopped");
        // Names are unique on a bus.
        std::sort(players.begin(), players.end());
        players.erase(std::unique(players.begin(), players.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      players.end());
        // A command to one of them (or to a name not on the bus) between the looks.
        if (round == 1 && fields[present % fields.size()]) follower.acted(*fields[present % fields.size()]);
        const auto followed = follower.observe(players);
        if (followed.has_value() == players.empty()) std::abort();
        if (followed &&
            std::none_of(players.begin(), players.end(), [&](const auto& status) { return status.first == *followed; }))
            std::abort();
    }
    return 0;
}
