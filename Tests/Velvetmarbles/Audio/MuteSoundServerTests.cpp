#include "Audio/AudioClip.hpp"
#include "Platform/AudioInput.hpp"
#include "Platform/ModuleAudioOutput.hpp"

#include "ScopedVariable.hpp"
#include "TestSupport.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

/// A sound server that takes every connection and never says a word: a client waits for its greeting in vain.
class MuteSoundServer {
public:
    explicit MuteSoundServer(const std::string& path) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() < sizeof address.sun_path) std::memcpy(address.sun_path, path.data(), path.size());
        listening_ = listener_ >= 0 && ::pipe2(stop_, O_CLOEXEC) == 0 &&
                     ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(listener_, 64) == 0;
        if (listening_) thread_ = std::thread([this] { serve(); });
    }
    ~MuteSoundServer() {
        if (thread_.joinable()) {
            const char stop = 's';
            [[maybe_unused]] const auto written = ::write(stop_[1], &stop, 1);
            thread_.join();
        }
        for (const int fd : held_)
            ::close(fd);
        for (const int fd : {listener_, stop_[0], stop_[1]})
            if (fd >= 0) ::close(fd);
    }
    MuteSoundServer(const MuteSoundServer&) = delete;
    MuteSoundServer& operator=(const MuteSoundServer&) = delete;

    bool listening() const { return listening_; }

    /// Every connection made so far: those it took, and those still waiting to be taken.
    std::size_t accepted() {
        const std::lock_guard lock(mutex_);
        takeWaiting();
        return held_.size();
    }

private:
    void serve() {
        while (true) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            const std::lock_guard lock(mutex_);
            takeWaiting();
        }
    }

    /// Takes the connections waiting; they stay open and silent until the server goes.
    void takeWaiting() {
        while (true) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            held_.push_back(connection);
        }
    }

    int listener_ = -1;
    int stop_[2] = {-1, -1};
    bool listening_ = false;
    std::mutex mutex_;
    std::vector<int> held_;
    std::thread thread_;
};

} // namespace

// Run by its own test entry (see Tests/CMakeLists.txt): the sound server is asked once in a process, so nothing
// else in this program may have asked it first.
TEST(MuteSoundServer, IsAskedOnceForTheWholeRunNotAtEverySound) {
    if (std::getenv("QUILLABODE_MUTE_SOUND_SERVER") == nullptr)
        GTEST_SKIP() << "runs in the entry whose sound server says nothing";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string socket = folder.filePath("native").toStdString();
    MuteSoundServer server(socket);
    ASSERT_TRUE(server.listening()) << std::strerror(errno);
    const ScopedVariable pulse("PULSE_SERVER", "unix:" + socket);
    LogCapture log;

    ModuleAudioOutput output(QUILLABODE_AUDIO_MODULE);
    EXPECT_FALSE(output.isAvailable());
    const std::size_t asked = server.accepted();
    EXPECT_EQ(asked, 1u);

    // Every sound wakes the device, which looks for the default output again.
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = ModuleAudioOutput::mixRate;
    clip->samples.assign(4800, 0.25f);
    for (int sound = 0; sound < 3; ++sound)
        output.mixer().play(clip, 1, 0);
    EXPECT_EQ(server.accepted(), asked) << "asked again at a sound";

    // Another output, as the assistant's voice has, and the microphone.
    ModuleAudioOutput another(QUILLABODE_AUDIO_MODULE);
    EXPECT_FALSE(another.isAvailable());
    another.mixer().play(clip, 1, 0);
    // The module stays loaded, as in the application.
    void* module = ::dlopen(QUILLABODE_AUDIO_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    const auto makeInput = reinterpret_cast<MakeAudioInput>(::dlsym(module, makeAudioInputSymbol));
    ASSERT_NE(makeInput, nullptr);
    const std::unique_ptr<AudioInputDevice> microphone(makeInput([](LogLevel, const std::string&) {}));
    EXPECT_FALSE(microphone->isAvailable());
    EXPECT_FALSE(microphone->isAvailable());
    EXPECT_FALSE(microphone->start([](const std::int16_t*, std::size_t) {}));
    EXPECT_EQ(server.accepted(), asked) << "asked again by another device";

    // Said once, in plain words.
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "Sounds are off: no sound server (PulseAudio or PipeWire) answers on this system."});
}
