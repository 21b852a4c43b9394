#include "SoundServer.hpp"

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <chrono>

namespace quillabode::SoundServer {

namespace {

/// A server that takes the socket but says nothing for this long is not answering.
constexpr std::chrono::seconds answerWithin{2};

/// Connects as Qt Multimedia does (the default server, autospawn as configured) and waits for the handshake.
bool connects() {
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr) return false;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Quillabode");
    bool ready = false;
    if (context != nullptr && pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + answerWithin;
        while (true) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    if (context != nullptr) pa_context_unref(context);
    pa_mainloop_free(loop);
    return ready;
}

} // namespace

bool answers(const AudioDeviceLog& log) {
    // Asked once in a run: a server that takes the socket and never answers would otherwise hold up the
    // interface for the whole wait at every sound.
    static const bool answered = [&log] {
        const bool ready = connects();
        if (!ready)
            log(LogLevel::info, "Sounds are off: no sound server (PulseAudio or PipeWire) answers on this system.");
        return ready;
    }();
    return answered;
}

} // namespace quillabode::SoundServer
