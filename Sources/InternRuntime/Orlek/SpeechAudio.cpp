/*
 * Converts between the forms that speech takes on its way in and out: synthesised tones and PCM
 * bytes become floats, while a voice id and a text become a cache key, a request path and a JSON
 * body. The functions keep no state and do not call one another. The path and the body each depend
 * on the cacheable flag, so one request needs the same value in both.
 */
#include "Orlek/SpeechAudio.hpp"

#include "Foundation/Json.hpp"
#include "Foundation/UnicodeText.hpp"

#include <cmath>
#include <cstdio>
#include <utility>

namespace quillabode::orlek {

std::vector<float> blipSamples(Blip blip) {
    std::vector<std::pair<double, double>> tones;
    switch (blip) {
    case Blip::open: tones = {{660, 0.05}, {990, 0.07}}; break;
    case Blip::tick: tones = {{1320, 0.03}}; break;
    case Blip::chime: tones = {{880, 0.05}, {1320, 0.08}}; break;
    case Blip::close: tones = {{990, 0.05}, {660, 0.08}}; break;
    }
    std::vector<float> samples;
    for (const auto& [frequency, duration] : tones) {
        // The cast cuts off the fraction: 0.05 s gives 1102 samples, not 1102.5.
        const auto n = static_cast<std::size_t>(duration * speechRate);
        for (std::size_t i = 0; i < n; ++i) {
            // Stays at 1 until fewer than 300 samples remain, then falls in a straight line to
            // 1/300 at the last one, so the tone does not stop with a click.
            const double envelope = std::min(static_cast<double>(n - i) / 300.0, 1.0);
            const double cycles = frequency * static_cast<double>(i) / speechRate;
            // The fraction of the current cycle picks the sign. At 660 Hz, sample 16 has phase
            // 0.479 and is positive, sample 17 has 0.509 and is negative.
            const double phase = cycles - std::floor(cycles);
            samples.push_back(static_cast<float>(phase < 0.5 ? envelope * 0.12 : envelope * -0.12));
        }
    }
    return samples;
}

std::vector<float> pcmToFloat(std::string_view bytes) {
    std::vector<float> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<unsigned char>(bytes[2 * i]);
        const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
        // The bytes were made unsigned first, because a negative char would spread its sign bits
        // over the other half. FF FF joins to 65535, which reads as -1.
        const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
        samples[i] = static_cast<float>(value) * 3.0517578e-5f;
    }
    return samples;
}

std::string phraseKey(std::string_view voiceID, std::string_view text) {
    std::uint64_t hash = 0x14650FB0739D0383ull;
    const auto feed = [&](std::string_view bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001B3ull;
        }
    };
    feed(voiceID);
    // The separator keeps pairs such as "ab" with "c" and "a" with "bc" from feeding the same
    // bytes.
    feed("|");
    feed(text);
    // Room for the 16 hexadecimal digits of a 64-bit value and the closing null.
    char out[17];
    std::snprintf(out, sizeof out, "%llx", static_cast<unsigned long long>(hash));
    return out;
}

bool isCacheable(std::string_view text) { return UnicodeText::graphemeCount(text) <= 60; }

double cacheLimitSeconds(std::string_view text) {
    // A text of 12 characters gives (1 + 1) × 1.6 = 3.2 s, and an empty one still gives 1.6 s.
    return (static_cast<double>(UnicodeText::graphemeCount(text)) / 12.0 + 1.0) * 1.6;
}

std::string speechPath(std::string_view voiceID, bool cacheable) {
    std::string path = "/v1/text-to-speech/" + std::string(voiceID) + "/stream?output_format=pcm_22050";
    if (!cacheable) path += "&optimize_streaming_latency=2";
    return path;
}

std::string speechBody(std::string_view text, bool cacheable) {
    Json body = Json::object();
    body["text"] = std::string(text);
    body["model_id"] = cacheable ? "eleven_multilingual_v2" : "eleven_flash_v2_5";
    body["voice_settings"] =
        Json{{"stability", cacheable ? 0.6 : 0.45}, {"similarity_boost", 0.8}, {"style", 0}, {"speed", 1.05}};
    return encodeJson(body, JsonStyle::compact);
}

} // namespace quillabode::orlek
