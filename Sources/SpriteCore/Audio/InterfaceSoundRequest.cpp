/*
 * Turns a cue and the acting character's state into one request and passes it to the audio. make
 * works out the mute flags and the volume without playing anything; playInterfaceSound calls it
 * and forwards the fields.
 */
#include "Audio/InterfaceSoundRequest.hpp"

#include "Audio/InterfaceAudio.hpp"

namespace quillabode {

std::optional<InterfaceSoundRequest> InterfaceSoundRequest::make(InterfaceSoundCue cue, bool preview,
                                                                 const std::optional<std::string>& focusedID,
                                                                 const InterfaceSoundActor& actor,
                                                                 const BreathingGuideSoundState& breathingGuide) {
    if (!focusedID) return std::nullopt;
    InterfaceSoundRequest request;
    request.cue = cue;
    request.position = actor.position;
    request.screen = actor.screen;
    // The guide's own mute silences a cue only when the guide itself is acting, the cue is one
    // that follows the mute, and this is no preview. Other characters still sound while the guide
    // is muted.
    request.characterMuted = actor.id == breathingGuideID && !preview && mutedWithBreathingGuide(cue) &&
                             (breathingGuide.muted || breathingGuide.volume <= 0);
    // Set for whichever character acts, previews included.
    request.guidanceActive = breathingGuide.guidanceActive();
    switch (cue) {
    case InterfaceSoundCue::vidaComplete: request.characterVolume = breathingGuide.completionSoundVolume(); break;
    case InterfaceSoundCue::dodiNeedsYou: request.characterVolume = dodiNeedsYouVolume; break;
    default: request.characterVolume = 1; break;
    }
    return request;
}

void playInterfaceSound(InterfaceAudio& audio, InterfaceSoundCue cue, bool preview,
                        const std::optional<std::string>& focusedID, const InterfaceSoundActor& actor,
                        const BreathingGuideSoundState& breathingGuide) {
    const auto request = InterfaceSoundRequest::make(cue, preview, focusedID, actor, breathingGuide);
    // Without a focused character there is no request, so the audio is not called at all.
    if (!request) return;
    audio.play(request->cue, request->position, request->screen, request->guidanceActive, request->characterMuted,
               request->characterVolume);
}

} // namespace quillabode
