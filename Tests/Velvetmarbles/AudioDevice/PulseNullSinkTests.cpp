// The interface sounds through a real PulseAudio server: a private server with a null sink, its
// monitor recorded with parec. Skips, saying why, where PulseAudio cannot run.
#include "Audio/InterfaceAudio.hpp"
#include "Audio/InterfaceSoundRequest.hpp"
#include "Audio/WavDecoder.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Platform/ModuleAudioOutput.hpp"
#include "Platform/QtScheduler.hpp"

#include "TestSupport.hpp"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>

using namespace quillabode;
using namespace quillabode::testing;

namespace {

constexpr const char* sinkName = "quillabode_check";

/// A child that ends with this test program, however the program ends.
void startTiedToUs(QProcess& process, const QString& program, const QStringList& arguments) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(program, arguments);
}

/// Runs a command to its end while the event loop goes on, so the audio sink keeps being fed.
bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    QElapsedTimer elapsed;
    elapsed.start();
    while (process.state() != QProcess::NotRunning && elapsed.elapsed() < 5000)
        QTest::qWait(5);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output != nullptr) *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void stopChild(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

struct ChannelEnergy {
    double left = 0;
    double right = 0;
};

/// Sum of squares per channel of interleaved signed 16-bit stereo, from the given frame on.
ChannelEnergy energy(const QByteArray& recording, qsizetype firstFrame = 0) {
    ChannelEnergy result;
    const qsizetype frames = recording.size() / 4;
    for (qsizetype i = firstFrame; i < frames; ++i) {
        std::int16_t pair[2];
        std::memcpy(pair, recording.constData() + i * 4, 4);
        result.left += double(pair[0]) * pair[0];
        result.right += double(pair[1]) * pair[1];
    }
    return result;
}

class PulseServer {
public:
    ~PulseServer() { stopChild(server_); }

    /// Empty when the server runs; otherwise why it does not.
    QString start() {
        const QString program = QStandardPaths::findExecutable("pulseaudio");
        if (program.isEmpty()) return "pulseaudio is not installed";
        if (QStandardPaths::findExecutable("pactl").isEmpty() || QStandardPaths::findExecutable("parec").isEmpty())
            return "pactl or parec (pulseaudio-utils) is not installed";
        // Only the modules we need: no hardware detection, so a developer's sound card stays untouched.
        startTiedToUs(server_, program,
                      {"-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "--disallow-exit",
                       "--disable-shm=yes", "--log-target=stderr", "--load=module-native-protocol-unix"});
        if (!server_.waitForStarted(5000)) return "pulseaudio could not be started";
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 5000) {
            if (server_.state() == QProcess::NotRunning)
                return "pulseaudio exited: " + QString::fromLocal8Bit(server_.readAllStandardError()).trimmed();
            if (run("pactl", {"info"})) return {};
            QTest::qWait(50);
        }
        return "pulseaudio did not answer within 5 s";
    }

private:
    QProcess server_;
};

} // namespace

TEST(PulseAudioNullSink, TheSwapCueForACharacterAtTheLeftEdgeIsLouderOnTheLeft) {
    TemporaryHome home;
    const std::filesystem::path runtime = home.path() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("PULSE_RUNTIME_PATH", (runtime / "pulse").c_str(), 1);
    ::setenv("PULSE_STATE_PATH", (home.path() / "pulse-state").c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + (runtime / "pulse" / "native").string()).c_str(), 1);

    PulseServer server;
    if (const QString problem = server.start(); !problem.isEmpty())
        GTEST_SKIP() << "PulseAudio is not available here: " << problem.toStdString();

    ASSERT_TRUE(run("pactl", {"load-module", "module-null-sink", QString("sink_name=%1").arg(sinkName), "rate=48000",
                              "channels=2", "format=s16le"}));
    ASSERT_TRUE(run("pactl", {"set-default-sink", sinkName}));

    QProcess recorder;
    QByteArray recording;
    QObject::connect(&recorder, &QProcess::readyReadStandardOutput,
                     [&] { recording += recorder.readAllStandardOutput(); });
    startTiedToUs(recorder, "parec",
                  {"-d", QString("%1.monitor").arg(sinkName), "--raw", "--format=s16le", "--rate=48000", "--channels=2",
                   "--latency-msec=20"});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    // Recording once parec's stream is connected to the monitor.
    QElapsedTimer elapsed;
    elapsed.start();
    QString outputs;
    while (elapsed.elapsed() < 5000 &&
           (!run("pactl", {"list", "short", "source-outputs"}, &outputs) || outputs.trimmed().isEmpty()))
        QTest::qWait(20);
    ASSERT_FALSE(outputs.trimmed().isEmpty()) << "parec did not connect to the monitor";

    ModuleAudioOutput output(QUILLABODE_AUDIO_MODULE);
    ASSERT_TRUE(output.isAvailable());
    MemorySettingsStore defaults;
    QtScheduler scheduler;
    SystemClock clock;
    InterfaceAudio audio(defaults, output, scheduler, clock, {"quillabode"},
                         std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources");
    const InterfaceSoundActor leftEdge{"zozed", Point{0, 300}, Rect(0, 0, 1440, 900)};
    playInterfaceSound(audio, InterfaceSoundCue::swap, false, "zozed", leftEdge, {});
    ASSERT_EQ(audio.currentCue(), InterfaceSoundCue::swap);

    // What the monitor should carry: the cue at the default volume 0.4, panned by -0.3. A null
    // sink's monitor drops the first few milliseconds of a new stream (paplay's too), so the cue
    // counts from 40 ms on as the least that must come through, and whole as the most.
    const AudioClip cue =
        WavDecoder::load(std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources" / "interface-swap.wav");
    double cueEnergy = 0, tailEnergy = 0;
    for (std::size_t i = 0; i < cue.samples.size(); ++i) {
        const double square = double(cue.samples[i]) * cue.samples[i];
        cueEnergy += square;
        if (i >= 1920) tailEnergy += square;
    }
    const auto gains = AudioMixer::panGains(-0.3);
    const double leftScale = std::pow(0.4 * 32767 * gains.left, 2), rightScale = std::pow(0.4 * 32767 * gains.right, 2);

    elapsed.restart();
    while (elapsed.elapsed() < 5000 && energy(recording).left < 0.97 * tailEnergy * leftScale)
        QTest::qWait(50);
    QTest::qWait(100);
    const ChannelEnergy measured = energy(recording);
    ASSERT_GT(measured.left, 0.0) << "nothing came through the null sink";
    EXPECT_GE(measured.left, 0.97 * tailEnergy * leftScale) << "parts of the cue are missing";
    EXPECT_LE(measured.left, 1.03 * cueEnergy * leftScale);
    EXPECT_GE(measured.right, 0.97 * tailEnergy * rightScale);
    EXPECT_LE(measured.right, 1.03 * cueEnergy * rightScale);
    // Louder on the left: with the equal-power law the left level is cos/sin of 0.7·π/4 ≈ 1.63
    // times the right.
    EXPECT_NEAR(std::sqrt(measured.left / measured.right), gains.left / gains.right, 0.01);

    // Once quiet for a while the output closes its stream, so an idle application holds none open.
    elapsed.restart();
    QString inputs = "not asked";
    while (elapsed.elapsed() < 5000) {
        QTest::qWait(100);
        if (run("pactl", {"list", "short", "sink-inputs"}, &inputs) && inputs.trimmed().isEmpty()) break;
    }
    EXPECT_TRUE(inputs.trimmed().isEmpty()) << inputs.toStdString();

    stopChild(recorder);
}
