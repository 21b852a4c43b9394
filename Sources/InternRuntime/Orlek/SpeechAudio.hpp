#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode::orlek {

/// The speech format: 16-bit mono samples at 22050 Hz from the service, played as floats.
inline constexpr int speechRate = 22050;

/// Short synthesised tones for dialog events.
enum class Blip { open, tick, chime, close };

/// The blip's square-wave tones at speechRate, each fading out over its last 300 samples.
std::vector<float> blipSamples(Blip blip);

/// Signed 16-bit little-endian samples as floats (sample / 32768); a last odd byte is ignored.
std::vector<float> pcmToFloat(std::string_view bytes);

/// The phrase cache's key: FNV-1a (64 bits, from 0x14650FB0739D0383) over voice id, "|" and text, in
/// lower-case hexadecimal without leading zeros.
std::string phraseKey(std::string_view voiceID, std::string_view text);

/// Phrases of at most 60 user-perceived characters are cached.
bool isCacheable(std::string_view text);

/// Audio at or above this many seconds is not cached for the text: (characters / 12 + 1) × 1.6.
double cacheLimitSeconds(std::string_view text);

/// The text-to-speech request's path and query, and its JSON body.
std::string speechPath(std::string_view voiceID, bool cacheable);
std::string speechBody(std::string_view text, bool cacheable);

} // namespace quillabode::orlek
