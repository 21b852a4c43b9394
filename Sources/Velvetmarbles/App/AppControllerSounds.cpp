// Interface sounds on behalf of the acting character, from its side of its screen.
#include "App/AppController.hpp"

#include "Audio/InterfaceSoundRequest.hpp"
#include "Breathing/VidaController.hpp"
#include "Characters/DesktopLayout.hpp"

namespace quillabode {

void AppController::playInterfaceSound(InterfaceSoundCue cue, bool preview) {
    if (!host_) return;
    const std::string id = active();
    const auto place = geometry(id);
    const InterfaceSoundActor actor{id, DesktopLayout::anchor(place.frame, place.artwork), visibleFrame(place.frame)};
    quillabode::playInterfaceSound(*interfaceAudio_, cue, preview, host_->activeID(), actor, vida_->soundState());
}

} // namespace quillabode
