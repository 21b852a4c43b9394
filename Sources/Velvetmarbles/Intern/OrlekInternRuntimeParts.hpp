#pragma once

#include "Intern/OrlekInternRuntime.hpp"
#include "Intern/QtVoiceTransport.hpp"
#include "Orlek/Brain.hpp"
#include "Orlek/GCal.hpp"
#include "Orlek/MailAssistant.hpp"
#include "Orlek/MixerSpeechPlayer.hpp"
#include "Orlek/ScriptRunner.hpp"
#include "Orlek/Speaker.hpp"

#include <memory>

namespace quillabode {

/// The services the runtime makes for itself when it is given none.
struct OrlekInternRuntime::Parts {
    explicit Parts(OrlekInternRuntime& owner)
        : gcal(owner.env_.config, owner.log_, owner.env_.clock),
          brain(orlek::personaPrompt(), owner.env_.config, owner.log_, owner.env_.scheduler),
          mailBrain(orlek::mailPrompt(), owner.env_.config, owner.log_, owner.env_.scheduler) {}

    orlek::GCal gcal;
    orlek::Brain brain;
    orlek::Brain mailBrain;
    std::unique_ptr<orlek::MailAssistant> mail;
    std::unique_ptr<orlek::QtVoiceTransport> transport;
    std::unique_ptr<orlek::MixerSpeechPlayer> player;
    std::unique_ptr<orlek::Speaker> speaker;
    // Script runs block, each on a thread of its own, so an applied change never waits behind a slow lookup.
    // Last, so it ends first.
    orlek::ConcurrentRuns calendar;
};

} // namespace quillabode
