// The services the intern makes for himself when he is given none: calendar work answered on the main thread,
// and never once the services are gone; a voice only with a sound device.
#include "Intern/OrlekInternRuntimeServices.hpp"

#include "BufferAudioOutput.hpp"
#include "ManualScheduler.hpp"
#include "OrlekTestConfig.hpp"
#include "PostedActions.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

struct ServicesRig : OrlekTestConfig {
    ManualScheduler scheduler{Date{789276600}};
    orlek::InternLog log{config.logURL(), scheduler};
    PostedActions mainThread;

    ServicesRig() {
        // No Node.js: every calendar run fails at once, which is an answer like any other.
        environment["INTERN_NODE"] = (home.path() / "no-node").string();
        MainThread::setPoster(mainThread.poster());
    }
    ~ServicesRig() { MainThread::setPoster(nullptr); }

    std::unique_ptr<OrlekInternRuntimeServices> make(AudioOutput* audio = nullptr) {
        return std::make_unique<OrlekInternRuntimeServices>(
            OrlekInternRuntimeServices::Environment{config, log, scheduler, scheduler, std::nullopt, audio, false});
    }
};

} // namespace

TEST(OrlekInternRuntimeServices, CalendarAnswersComeOnTheMainThreadAndNoneOnceTheServicesAreGone) {
    ServicesRig rig;
    auto services = rig.make();
    auto calls = services->conversationServices();

    std::vector<orlek::ConversationServices::Agenda> agendas;
    calls.agenda("work", 7, [&](orlek::ConversationServices::Agenda agenda) { agendas.push_back(std::move(agenda)); });
    ASSERT_TRUE(rig.mainThread.waitForPosted(1));
    EXPECT_TRUE(agendas.empty()) << "nothing is answered off the main thread";
    rig.mainThread.runPending();
    ASSERT_EQ(agendas.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<orlek::CalendarError>(agendas.front())) << "a failed run is an error";

    // Gone before the answer is handed over: the answer goes nowhere.
    bool answered = false;
    calls.people("work", [&](std::vector<orlek::Person>) { answered = true; });
    ASSERT_TRUE(rig.mainThread.waitForPosted(2));
    services.reset();
    rig.mainThread.runPending();
    EXPECT_FALSE(answered);
}

TEST(OrlekInternRuntimeServices, HeHasASpokenVoiceOnlyWithASoundDevice) {
    ServicesRig rig;
    auto silent = rig.make();
    EXPECT_EQ(silent->speaker(), nullptr);
    EXPECT_FALSE(silent->brainStartFailure().has_value()) << "his brain was never started";

    BufferAudioOutput audio;
    auto spoken = rig.make(&audio);
    EXPECT_NE(spoken->speaker(), nullptr);
    spoken->stopBrains();
}
