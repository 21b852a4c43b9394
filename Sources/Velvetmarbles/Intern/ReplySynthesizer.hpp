#pragma once

#include "Audio/AudioClip.hpp"

#include <string>

namespace quillabode {

/// Turns a sentence into sound on the caller's thread, for the assistant's spoken replies where the desktop has
/// no speech service of its own. The speech module makes it (flite and its voice live there).
class ReplySynthesizer {
public:
    virtual ~ReplySynthesizer() = default;
    /// The sentence spoken, as mono samples at the clip's rate; an empty clip when it cannot be spoken.
    virtual AudioClip synthesize(const std::string& text) = 0;
};

/// The speech module's entry point for the synthesiser, owned by the caller; none when it cannot be made.
using MakeReplySynthesizer = ReplySynthesizer* (*)();
inline constexpr const char* makeReplySynthesizerSymbol = "quillabodeMakeReplySynthesizer";

} // namespace quillabode
