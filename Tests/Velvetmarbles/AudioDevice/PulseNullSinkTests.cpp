// The interface sounds through a real PulseAudio server: a private server with a null sink, its
// monitor recorded with parec. Skips, saying why, where PulseAudio cannot run.
#include "Audio/InterfaceAudio.hpp"
#include "Audio/InterfaceSoundRequest.hpp"
#include "Audio/WavDecoder.hpp"
#include "Breathing/BreathAudioPlan.hpp"
#include "Breathing/VidaAudio.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Foundation/UnicodeText.hpp"
#include "Intern/MicrophoneCapture.hpp"
#include "Intern/QtAssistantSpeaker.hpp"
#include "Intern/StandardCustomerInternModel.hpp"
#include "Platform/ModuleAudioOutput.hpp"
#include "Platform/QtMainThread.hpp"
#include "Platform/QtScheduler.hpp"

#include "BufferAudioOutput.hpp"
#include "TestSupport.hpp"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <numbers>
#include <set>
#include <sys/prctl.h>
#include <vector>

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

/// A private PulseAudio server with the null sink as its default, its monitor recorded from the start.
class RecordedSink {
public:
    ~RecordedSink() { stopChild(recorder_); }

    /// Empty when recording; otherwise why it cannot (a reason to skip).
    QString start(const std::filesystem::path& home) {
        const std::filesystem::path runtime = home / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("PULSE_RUNTIME_PATH", (runtime / "pulse").c_str(), 1);
        ::setenv("PULSE_STATE_PATH", (home / "pulse-state").c_str(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + (runtime / "pulse" / "native").string()).c_str(), 1);
        if (QString problem = server_.start(); !problem.isEmpty()) return problem;
        if (!run("pactl", {"load-module", "module-null-sink", QString("sink_name=%1").arg(sinkName), "rate=48000",
                           "channels=2", "format=s16le"}) ||
            !run("pactl", {"set-default-sink", sinkName}))
            return "the null sink could not be made";
        QObject::connect(&recorder_, &QProcess::readyReadStandardOutput,
                         [this] { recording_ += recorder_.readAllStandardOutput(); });
        startTiedToUs(recorder_, "parec",
                      {"-d", QString("%1.monitor").arg(sinkName), "--raw", "--format=s16le", "--rate=48000",
                       "--channels=2", "--latency-msec=20"});
        if (!recorder_.waitForStarted(5000)) return "parec did not start";
        QElapsedTimer elapsed;
        elapsed.start();
        QString outputs;
        while (elapsed.elapsed() < 5000 &&
               (!run("pactl", {"list", "short", "source-outputs"}, &outputs) || outputs.trimmed().isEmpty()))
            QTest::qWait(20);
        return outputs.trimmed().isEmpty() ? "parec did not connect to the monitor" : QString();
    }

    /// Keeps the event loop running (the output is fed from it) for the time.
    static void wait(int milliseconds) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < milliseconds)
            QTest::qWait(20);
    }

    const QByteArray& recording() const { return recording_; }

    /// The left channel recorded so far, -1 … 1.
    std::vector<float> left() const {
        std::vector<float> samples(static_cast<std::size_t>(recording_.size() / 4));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::int16_t pair[2];
            std::memcpy(pair, recording_.constData() + i * 4, 4);
            samples[i] = pair[0] / 32767.0f;
        }
        return samples;
    }

private:
    PulseServer server_;
    QProcess recorder_;
    QByteArray recording_;
};

std::size_t firstAbove(const std::vector<float>& samples, float level, std::size_t from = 0) {
    for (std::size_t i = from; i < samples.size(); ++i)
        if (std::abs(samples[i]) > level) return i;
    return samples.size();
}

/// Where `window` frames of `expected` from `start` best match the recording, as the recording's frame minus the
/// expected one, searched within `guess` ± `reach`.
long bestLag(const std::vector<float>& recording, const std::vector<float>& expected, std::size_t start,
             std::size_t window, long guess, long reach) {
    long best = guess;
    double bestScore = -1;
    for (long lag = guess - reach; lag <= guess + reach; ++lag) {
        if (static_cast<long>(start) + lag < 0 ||
            static_cast<std::size_t>(static_cast<long>(start) + lag) + window > recording.size())
            continue;
        double dot = 0, power = 0;
        for (std::size_t i = 0; i < window; ++i) {
            const double r = recording[static_cast<std::size_t>(static_cast<long>(start + i) + lag)];
            dot += r * expected[start + i];
            power += r * r;
        }
        const double score = power > 0 ? dot / std::sqrt(power) : 0;
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

/// The desktop's speech service, where it is installed, as a private one that speaks through the private sound
/// server: espeak-ng in a few voices. Qt's engine for it lists every voice as it is made, in a time that grows with
/// the square of their number; the thousands of a standard espeak-ng setup would take minutes in a checked build.
class PrivateSpeechService {
public:
    ~PrivateSpeechService() { stopChild(daemon_); }

    /// Empty when it runs or when it is not installed (`running()` tells which); otherwise why it does not.
    QString start(const std::filesystem::path& home) {
        const QString program = QStandardPaths::findExecutable("speech-dispatcher");
        if (program.isEmpty()) return {};
        const std::filesystem::path config = home / ".config" / "speech-dispatcher";
        std::filesystem::create_directories(config / "modules");
        std::ofstream(config / "speechd.conf")
            << "AudioOutputMethod \"pulse\"\nLogLevel 3\nLogDir \"" << (home / "speechd-log").string() << "\"\n"
            << "AddModule \"espeak-ng-generic\" \"sd_generic\" \"espeak-ng-generic.conf\"\n"
            << "DefaultModule espeak-ng-generic\nLanguageDefaultModule \"en\" \"espeak-ng-generic\"\n"
            << "DefaultLanguage \"en\"\n";
        std::ofstream(config / "modules" / "espeak-ng-generic.conf")
            << "GenericExecuteSynth \"printf %s \\'$DATA\\' | espeak-ng -v $VOICE -s $RATE -p $PITCH --stdin "
               "--stdout | paplay\"\n"
            << "GenericCmdDependency \"espeak-ng\"\nGenericRateAdd 170\nGenericPitchAdd 50\n"
            << "GenericLanguage \"en\" \"en-us\" \"utf-8\"\n"
            << "AddVoice \"en\" \"MALE1\" \"en-us\"\nAddVoice \"en\" \"FEMALE1\" \"en-us+f3\"\n";
        QStringList arguments{"-s", "-t", "0", "-C", QString::fromStdString(config.string())};
        if (const char* modules = std::getenv("QUILLABODE_SPEECHD_MODULES")) arguments << "-m" << modules;
        startTiedToUs(daemon_, program, arguments);
        if (!daemon_.waitForStarted(5000)) return "speech-dispatcher could not be started";
        // Its socket in the private runtime folder is where Qt's engine looks.
        const std::filesystem::path socket =
            std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / "speech-dispatcher" / "speechd.sock";
        QElapsedTimer elapsed;
        elapsed.start();
        while (!std::filesystem::exists(socket) && elapsed.elapsed() < 10000) {
            if (daemon_.state() == QProcess::NotRunning)
                return "speech-dispatcher exited: " + QString::fromLocal8Bit(daemon_.readAllStandardError());
            QTest::qWait(50);
        }
        if (!std::filesystem::exists(socket)) return "speech-dispatcher made no socket";
        running_ = true;
        return {};
    }
    bool running() const { return running_; }

private:
    QProcess daemon_;
    bool running_ = false;
};

/// One server for the whole program: the sound system's client library stays with the first server it met.
/// Started by the first test that needs it, stopped when the tests are done.
class SinkEnvironment final : public ::testing::Environment {
public:
    void TearDown() override {
        speech_.reset();
        sink_.reset();
        home_.reset();
    }
    RecordedSink& sink(QString* problem) {
        if (!sink_) {
            home_ = std::make_unique<TemporaryHome>();
            sink_ = std::make_unique<RecordedSink>();
            why_ = sink_->start(home_->path());
            speech_ = std::make_unique<PrivateSpeechService>();
            if (why_.isEmpty()) why_ = speech_->start(home_->path());
        }
        *problem = why_;
        return *sink_;
    }

private:
    std::unique_ptr<TemporaryHome> home_;
    std::unique_ptr<RecordedSink> sink_;
    std::unique_ptr<PrivateSpeechService> speech_;
    QString why_;
};

auto* const sinkEnvironment = static_cast<SinkEnvironment*>(::testing::AddGlobalTestEnvironment(new SinkEnvironment));

RecordedSink& sharedSink(QString* problem) { return sinkEnvironment->sink(problem); }

} // namespace

TEST(PulseAudioNullSink, TheSwapCueForACharacterAtTheLeftEdgeIsLouderOnTheLeft) {
    QString problem;
    RecordedSink& sink = sharedSink(&problem);
    if (!problem.isEmpty()) GTEST_SKIP() << "PulseAudio is not available here: " << problem.toStdString();
    QElapsedTimer elapsed;

    ModuleAudioOutput output(QUILLABODE_AUDIO_MODULE);
    ASSERT_TRUE(output.isAvailable());
    MemorySettingsStore defaults;
    QtScheduler scheduler;
    SystemClock clock;
    InterfaceAudio audio(defaults, output, scheduler, clock, {"quillabode"},
                         std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources");
    const InterfaceSoundActor leftEdge{"zozed", Point{0, 300}, Rect(0, 0, 1440, 900)};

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

    // A busy machine may starve the device for a moment, which drops part of the cue from the recording; a fault of
    // the output drops it every time. So the cue may be played thrice.
    ChannelEnergy measured{};
    for (int attempt = 0; attempt < 3; ++attempt) {
        const qsizetype firstFrame = sink.recording().size() / 4;
        playInterfaceSound(audio, InterfaceSoundCue::swap, false, "zozed", leftEdge, {});
        ASSERT_EQ(audio.currentCue(), InterfaceSoundCue::swap);
        elapsed.restart();
        while (elapsed.elapsed() < 5000 && energy(sink.recording(), firstFrame).left < 0.97 * tailEnergy * leftScale)
            QTest::qWait(50);
        QTest::qWait(100);
        measured = energy(sink.recording(), firstFrame);
        if (measured.left >= 0.97 * tailEnergy * leftScale && measured.right >= 0.97 * tailEnergy * rightScale) break;
    }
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
}

TEST(PulseAudioNullSink, VidasBreathFollowsHerVoiceAtThePlannedDelay) {
    QString problem;
    RecordedSink& sink = sharedSink(&problem);
    if (!problem.isEmpty()) GTEST_SKIP() << "PulseAudio is not available here: " << problem.toStdString();
    const auto clips = VidaAudio::loadClips(std::filesystem::path(QUILLABODE_SOURCE_DIR) / "Resources");
    ASSERT_EQ(clips.size(), 6u);
    VidaPreferences preferences;
    preferences.muted = false;
    preferences.voice = true;
    preferences.breath = true;
    preferences.volume = 1;

    // What the mixer makes of a whole 5-second inhale, rendered off the device.
    quillabode::testing::BufferAudioOutput offline;
    VidaAudio reference(offline, clips, false);
    reference.phase(BreathingPhase::inhale, 5, 0, preferences);
    offline.render(5);
    std::vector<float> expected(offline.frames());
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = offline.samples()[2 * i];
    const BreathAudioPlan plan(5, 0, clips.at("voice-inhale").duration(), clips.at("breath-inhale").duration(), true,
                               true);
    ASSERT_TRUE(plan.breathDelay);
    const auto breathStart = static_cast<std::size_t>(std::llround(*plan.breathDelay * 48000));

    ModuleAudioOutput output(QUILLABODE_AUDIO_MODULE);
    ASSERT_TRUE(output.isAvailable());
    VidaAudio audio(output, clips, false);
    // A busy machine may starve the device for a moment, which puts a gap into the recording; a gap moves the
    // breath against the voice, a fault of the delay moves it every time. So the inhale may be played thrice.
    long voiceLag = 0, breathLag = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::size_t from = sink.left().size();
        audio.phase(BreathingPhase::inhale, 5, 0, preferences);
        RecordedSink::wait(5600);
        std::vector<float> recorded = sink.left();
        recorded.erase(recorded.begin(), recorded.begin() + static_cast<long>(from));
        // A rough lag from the first clear sound, then the exact one from the voice and from the breath alone.
        const std::size_t soundExpected = firstAbove(expected, 0.02f);
        const std::size_t soundRecorded = firstAbove(recorded, 0.02f);
        ASSERT_LT(soundRecorded, recorded.size()) << "nothing came through the null sink";
        const long guess = static_cast<long>(soundRecorded) - static_cast<long>(soundExpected);
        voiceLag = bestLag(recorded, expected, soundExpected + 2400, 9600, guess, 2400);
        breathLag = bestLag(recorded, expected, breathStart + 24000, 9600, voiceLag, 2400);
        if (std::abs(breathLag - voiceLag) <= 480) break;
    }
    // The breath starts where the plan puts it after the voice: within 10 ms (480 frames).
    EXPECT_LE(std::abs(breathLag - voiceLag), 480) << "voice at " << voiceLag << ", breath at " << breathLag;

    // Muted, or under the mute argument, nothing at all.
    const std::size_t before = sink.left().size();
    VidaPreferences muted = preferences;
    muted.muted = true;
    audio.phase(BreathingPhase::inhale, 5, 0, muted);
    VidaAudio silent(output, clips, true);
    silent.phase(BreathingPhase::exhale, 5, 0, preferences);
    RecordedSink::wait(1500);
    const std::vector<float> after = sink.left();
    EXPECT_EQ(firstAbove(after, 0.0f, before), after.size());
}

TEST(PulseAudioNullSink, TheMicrophoneRecordsTheDefaultSourceAsSixteenKilohertzMonoAndMetersIt) {
    QString problem;
    (void)sharedSink(&problem);
    if (!problem.isEmpty()) GTEST_SKIP() << "PulseAudio is not available here: " << problem.toStdString();
    // The null sink's monitor stands in for a microphone: what the mixer plays is what is heard. Qt lists no
    // monitor as an input device, so the monitor is offered again as a source of its own.
    ASSERT_TRUE(run("pactl", {"load-module", "module-remap-source", QString("master=%1.monitor").arg(sinkName),
                              "source_name=quillabode_microphone"}));
    ASSERT_TRUE(run("pactl", {"set-default-source", "quillabode_microphone"}));
    MicrophoneCapture capture([] { return MicrophoneCapture::loadModuleInput(QUILLABODE_AUDIO_MODULE); });
    QElapsedTimer waited;
    waited.start();
    while (!capture.isAvailable() && waited.elapsed() < 5000)
        QTest::qWait(50);
    ASSERT_TRUE(capture.isAvailable()) << "no input device after the source was made";
    TemporaryFolder folder;
    const auto file = orlek::createRecordingFile(folder.path());
    ASSERT_TRUE(file);
    ASSERT_TRUE(capture.start(*file));
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 10000 && capture.currentTime() < 0.2)
        QTest::qWait(20);
    ASSERT_GT(capture.currentTime(), 0.0) << "the source delivered nothing";

    // One second of 440 Hz at half scale: -9 dB RMS.
    auto tone = std::make_shared<AudioClip>();
    tone->sampleRate = ModuleAudioOutput::mixRate;
    for (int i = 0; i < ModuleAudioOutput::mixRate; ++i)
        tone->samples.push_back(
            static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * i / ModuleAudioOutput::mixRate)));
    ModuleAudioOutput output(QUILLABODE_AUDIO_MODULE);
    ASSERT_TRUE(output.isAvailable());
    output.mixer().play(tone, 1.0, 0.0);
    double loudest = -160;
    const double started = capture.currentTime();
    elapsed.restart();
    while (elapsed.elapsed() < 15000 && capture.currentTime() < started + 1.8) {
        QTest::qWait(50);
        loudest = std::max(loudest, capture.averagePower());
    }
    capture.stop();
    EXPECT_GT(loudest, -38.0) << "the meter never read speech";
    EXPECT_LT(loudest, -6.0);

    QFile wav(QString::fromStdString(file->string()));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    ASSERT_GT(bytes.size(), 44);
    std::uint32_t rate = 0, dataSize = 0;
    std::memcpy(&rate, bytes.constData() + 24, 4);
    std::memcpy(&dataSize, bytes.constData() + 40, 4);
    EXPECT_EQ(rate, 16000u);
    EXPECT_EQ(bytes[22], 1);
    EXPECT_EQ(dataSize, static_cast<std::uint32_t>(bytes.size() - 44));
    std::vector<float> samples(static_cast<std::size_t>((bytes.size() - 44) / 2));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::int16_t sample = 0;
        std::memcpy(&sample, bytes.constData() + 44 + 2 * i, 2);
        samples[i] = sample / 32768.0f;
    }
    // Inside the tone: its level and, at 16 kHz, its pitch (zero crossings over a tenth of a second). A loaded
    // machine may starve the output for a moment, so the fullest tenth is measured.
    const std::size_t onset = firstAbove(samples, 0.1f);
    ASSERT_LT(onset + 1600, samples.size()) << "the tone did not come through";
    double bestSquares = 0;
    int bestCrossings = 0;
    for (std::size_t from = onset + 1; from + 1600 <= std::min(samples.size(), onset + 16000); from += 400) {
        double squares = 0;
        int crossings = 0;
        for (std::size_t i = from; i < from + 1600; ++i) {
            squares += double(samples[i]) * samples[i];
            if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
        }
        if (squares > bestSquares) {
            bestSquares = squares;
            bestCrossings = crossings;
        }
    }
    EXPECT_NEAR(std::sqrt(bestSquares / 1600), 0.5 / std::sqrt(2.0), 0.05);
    EXPECT_NEAR(bestCrossings, 88, 4);
}

TEST(PulseAudioNullSink, TheAssistantsDictationHearsASentenceSpokenIntoTheMicrophone) {
    QString problem;
    (void)sharedSink(&problem);
    if (!problem.isEmpty()) GTEST_SKIP() << "PulseAudio is not available here: " << problem.toStdString();
    for (const char* program : {"espeak-ng", "sox", "paplay"})
        if (QStandardPaths::findExecutable(program).isEmpty()) GTEST_SKIP() << program << " is not installed";
    // The null sink's monitor is the microphone: what paplay plays into the sink is what the assistant hears.
    QString sources;
    ASSERT_TRUE(run("pactl", {"list", "short", "sources"}, &sources));
    if (!sources.contains("quillabode_microphone")) {
        ASSERT_TRUE(run("pactl", {"load-module", "module-remap-source", QString("master=%1.monitor").arg(sinkName),
                                  "source_name=quillabode_microphone"}));
    }
    ASSERT_TRUE(run("pactl", {"set-default-source", "quillabode_microphone"}));

    // The application's own voice: its recogniser, the audio module's microphone, answers on the Qt loop.
    installQtMainThread();
    QtScheduler scheduler;
    const auto voice = makeStandardCustomerInternVoice(scheduler, QUILLABODE_AUDIO_MODULE);
    if (!voice->supportsOnDeviceRecognition())
        GTEST_SKIP() << "no on-device recogniser here (pocketsphinx or its en-us model is missing)";

    TemporaryFolder folder;
    const std::string sentence = "what is on my calendar today";
    const QString spoken = QString::fromStdString((folder.path() / "spoken.wav").string());
    const QString played = QString::fromStdString((folder.path() / "played.wav").string());
    ASSERT_TRUE(run("espeak-ng", {"-v", "en-us", "-s", "140", "-w", spoken, QString::fromStdString(sentence)}));
    ASSERT_TRUE(run("sox", {spoken, "-r", "48000", "-c", "2", played, "pad", "0.3", "1.5"}));
    const std::set<std::string> said = {"what", "is", "on", "my", "calendar", "today"};

    const auto outputs = [] {
        QString listed;
        run("pactl", {"list", "short", "source-outputs"}, &listed);
        return listed.count(QLatin1Char('\n'));
    };
    // A synthetic voice through a loaded sound server is hard for a model trained on people: a misheard pass
    // gets two more tries.
    std::string heard;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto before = outputs();
        std::string text;
        std::optional<std::optional<std::string>> ended;
        voice->start([&](const std::string& partial) { text = partial; },
                     [&](const std::optional<std::string>& message) { ended = message; });
        QElapsedTimer elapsed;
        elapsed.start();
        while (outputs() <= before && elapsed.elapsed() < 10000)
            QTest::qWait(20);
        ASSERT_GT(outputs(), before) << "the microphone never opened";
        QProcess player;
        player.start("paplay", {played});
        elapsed.restart();
        while (!ended && elapsed.elapsed() < 30000)
            QTest::qWait(20);
        voice->stop();
        stopChild(player);
        ASSERT_TRUE(ended) << "the dictation never ended; last text: " << text;
        ASSERT_EQ(*ended, std::nullopt) << "the dictation failed: " << **ended;
        heard = text;
        std::cerr << "dictation " << attempt + 1 << " heard: " << heard << "\n";
        const auto words = UnicodeText::splitAtWhitespace(heard);
        if (std::any_of(words.begin(), words.end(), [&](const std::string& word) { return said.count(word) > 0; }))
            break;
        heard += " (none of the sentence's words)";
    }
    MainThread::setPoster(nullptr);
    EXPECT_EQ(heard.find("(none of"), std::string::npos) << "heard: " << heard;
}

TEST(PulseAudioNullSink, TheAssistantsReplyIsSpokenThroughTheApplicationsVoice) {
    QString problem;
    RecordedSink& sink = sharedSink(&problem);
    if (!problem.isEmpty()) GTEST_SKIP() << "PulseAudio is not available here: " << problem.toStdString();
    // The application's own voice, whose replies are read by the desktop's speech service or flite into the
    // default sink.
    installQtMainThread();
    QtScheduler scheduler;
    const auto voice = makeStandardCustomerInternVoice(scheduler, QUILLABODE_AUDIO_MODULE);

    // Frames well above silence in the recording from a frame on.
    const auto loudFrames = [&](std::size_t from) {
        const auto samples = sink.left();
        return std::count_if(samples.begin() + static_cast<long>(std::min(from, samples.size())), samples.end(),
                             [](float sample) { return std::abs(sample) > 0.02f; });
    };
    const auto frames = [&] { return static_cast<std::size_t>(sink.recording().size() / 4); };

    RecordedSink::wait(300);
    const std::size_t before = frames();
    voice->speak("Your next meeting is the standup at three.");
    // Heard once a tenth of a second of it is loud; a loaded machine may take a while to start.
    QElapsedTimer elapsed;
    elapsed.start();
    while (loudFrames(before) < 4800 && elapsed.elapsed() < 60000)
        QTest::qWait(50);
    EXPECT_GE(loudFrames(before), 4800) << "the reply was not heard in the sound server";

    // The sentence ends by itself: a whole second of silence follows within a generous time.
    bool silent = false;
    elapsed.restart();
    while (!silent && elapsed.elapsed() < 60000) {
        const std::size_t now = frames();
        RecordedSink::wait(1000);
        silent = loudFrames(now) == 0;
    }
    EXPECT_TRUE(silent) << "the reply did not end";
    MainThread::setPoster(nullptr);
}

// A reply cut off mid-sentence, by the user or by a newer reply, must not cost the replies after it.
TEST(PulseAudioNullSink, AReplyAfterOneCutOffMidSentenceIsSpokenToItsEnd) {
    QString problem;
    RecordedSink& sink = sharedSink(&problem);
    if (!problem.isEmpty()) GTEST_SKIP() << "PulseAudio is not available here: " << problem.toStdString();
    installQtMainThread();
    QtScheduler scheduler;
    const auto speaker = std::make_shared<QtAssistantSpeaker>(QUILLABODE_AUDIO_MODULE);
    ASSERT_TRUE(speaker->isAvailable()) << "no speech synthesiser works here";
    // Wired as the application wires it: the voice cuts off the earlier reply before every new one.
    CustomerInternVoice voice({nullptr, nullptr, nullptr, speaker}, scheduler, MainThread::poster());

    const auto loudFrames = [&](std::size_t from) {
        const auto samples = sink.left();
        return std::count_if(samples.begin() + static_cast<long>(std::min(from, samples.size())), samples.end(),
                             [](float sample) { return std::abs(sample) > 0.02f; });
    };
    const auto frames = [&] { return static_cast<std::size_t>(sink.recording().size() / 4); };
    // Waits, generously, for a whole second of silence.
    const auto quietAgain = [&] {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 60000) {
            const std::size_t now = frames();
            RecordedSink::wait(1000);
            if (loudFrames(now) == 0) return true;
        }
        return false;
    };
    const std::string longReply =
        "Today you have the standup at nine. The design review is at eleven. Lunch with the new team is at half "
        "past twelve. The budget meeting is at two. The printers call at three. The quarterly planning session "
        "is at four. Dinner with your sister is at seven.";

    enum class Cut { byTheUser, byANewReply };
    for (const Cut cut : {Cut::byTheUser, Cut::byANewReply, Cut::byTheUser, Cut::byANewReply}) {
        SCOPED_TRACE(cut == Cut::byTheUser ? "stopped by the user" : "replaced by a new reply");
        ASSERT_TRUE(quietAgain()) << "the sound server never went quiet";
        std::size_t from = frames();
        voice.speak(longReply);
        // Half a second of it heard: it is well inside its first sentence.
        QElapsedTimer elapsed;
        elapsed.start();
        while (loudFrames(from) < 24000 && elapsed.elapsed() < 60000)
            QTest::qWait(20);
        ASSERT_GE(loudFrames(from), 24000) << "the long reply was not heard";

        const auto before = speaker->tally();
        if (cut == Cut::byTheUser) {
            const std::size_t stoppedAt = frames();
            voice.stop();
            EXPECT_TRUE(quietAgain()) << "the stopped reply never ended";
            // At most the sentence being spoken ends (each is under three seconds); the rest of the reply is
            // several times that.
            EXPECT_LT(loudFrames(stoppedAt), 3 * 48000) << "the stopped reply went on";
        }
        from = frames();
        voice.speak("Your next meeting is the standup at three.");
        elapsed.restart();
        while (speaker->tally().finished == before.finished && speaker->tally().failed == before.failed &&
               elapsed.elapsed() < 60000)
            QTest::qWait(50);
        EXPECT_EQ(speaker->tally().failed, before.failed) << "the synthesiser failed the reply after the cut";
        EXPECT_EQ(speaker->tally().finished, before.finished + 1) << "the reply after the cut did not finish";
        EXPECT_TRUE(quietAgain()) << "the reply after the cut did not end";
        // Most of a sentence of about two seconds is loud.
        EXPECT_GE(loudFrames(from), 24000) << "the reply after the cut was not heard";
    }
    MainThread::setPoster(nullptr);
}

// Quitting mid-reply: the speaker goes while its engine is in the middle of a sentence, and the program goes on.
TEST(PulseAudioNullSink, ASpeakerThatGoesMidSentenceLeavesTheProgramRunning) {
    QString problem;
    RecordedSink& sink = sharedSink(&problem);
    if (!problem.isEmpty()) GTEST_SKIP() << "PulseAudio is not available here: " << problem.toStdString();
    installQtMainThread();
    auto speaker = std::make_unique<QtAssistantSpeaker>(QUILLABODE_AUDIO_MODULE);
    ASSERT_TRUE(speaker->isAvailable()) << "no speech synthesiser works here";
    const auto loudFrames = [&](std::size_t from) {
        const auto samples = sink.left();
        return std::count_if(samples.begin() + static_cast<long>(std::min(from, samples.size())), samples.end(),
                             [](float sample) { return std::abs(sample) > 0.02f; });
    };
    const auto frames = [&] { return static_cast<std::size_t>(sink.recording().size() / 4); };

    const std::size_t from = frames();
    speaker->speak("The quarterly planning session with the whole design team and the printers is at four in the "
                   "afternoon, in the large room on the second floor",
                   "en");
    QElapsedTimer elapsed;
    elapsed.start();
    while (loudFrames(from) < 24000 && elapsed.elapsed() < 60000)
        QTest::qWait(20);
    ASSERT_GE(loudFrames(from), 24000) << "the reply was not heard";
    speaker.reset();
    // Still running, and the sound server goes quiet again.
    bool silent = false;
    elapsed.restart();
    while (!silent && elapsed.elapsed() < 60000) {
        const std::size_t now = frames();
        QTest::qWait(1000);
        silent = loudFrames(now) == 0;
    }
    EXPECT_TRUE(silent) << "the sentence never ended";
    MainThread::setPoster(nullptr);
}

// Ten replies in a row through the engine the program picks: each is heard to its end, none fails, and nothing is
// logged as failed. Among them the sentence Qt's own flite engine failed here every time, and a long agenda whose
// sound far outlasts the sound server's buffer.
TEST(PulseAudioNullSink, TenRepliesInARowAreEachHeardToTheirEnd) {
    QString problem;
    RecordedSink& sink = sharedSink(&problem);
    if (!problem.isEmpty()) GTEST_SKIP() << "PulseAudio is not available here: " << problem.toStdString();
    installQtMainThread();
    QtScheduler scheduler;
    LogCapture log;
    const auto speaker = std::make_shared<QtAssistantSpeaker>(QUILLABODE_AUDIO_MODULE);
    // The engine is made away from the main thread: getting ready returns before it exists.
    speaker->prepare();
    EXPECT_EQ(speaker->engineName(), "");
    ASSERT_TRUE(speaker->isAvailable()) << "no speech synthesiser works here";
    std::cerr << "replies are spoken by " << speaker->engineName() << "\n";
    CustomerInternVoice voice({nullptr, nullptr, nullptr, speaker}, scheduler, MainThread::poster());

    const auto frames = [&] { return static_cast<std::size_t>(sink.recording().size() / 4); };
    const auto loudFrames = [&](std::size_t from) {
        const auto samples = sink.left();
        return std::count_if(samples.begin() + static_cast<long>(std::min(from, samples.size())), samples.end(),
                             [](float sample) { return std::abs(sample) > 0.02f; });
    };
    const std::string replies[] = {
        "Your next meeting is the standup at three.",
        "And the dinner with your sister at seven. Your next meeting is the standup at three. The review is at four.",
        "Standup at nine.\nDesign review at eleven.\nLunch with the new team at half past twelve.\nBudget meeting at "
        "two.\nThe printers call at three.\nQuarterly planning at four.\nDinner with your sister at seven.",
        "You are free from two to four.",
        "Move Standup to eleven? Attendees may be notified.",
        "Done. Move Standup to eleven.",
        "No events in that time.",
        "Orion is busy in that time.",
        "Cancelled.",
        "The calendar changed. Ask again for a fresh request or confirmation.",
    };
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply);
        const auto before = speaker->tally();
        const std::size_t from = frames();
        voice.speak(reply);
        QElapsedTimer elapsed;
        elapsed.start();
        while (speaker->tally().finished == before.finished && speaker->tally().failed == before.failed &&
               elapsed.elapsed() < 120000)
            QTest::qWait(50);
        EXPECT_EQ(speaker->tally().failed, before.failed) << "the reply failed";
        ASSERT_EQ(speaker->tally().finished, before.finished + 1) << "the reply never ended";
        // Played out: the recording has caught up with a quiet stretch.
        bool silent = false;
        elapsed.restart();
        while (!silent && elapsed.elapsed() < 60000) {
            const std::size_t now = frames();
            RecordedSink::wait(600);
            silent = loudFrames(now) == 0;
        }
        EXPECT_TRUE(silent) << "the reply did not end";
        // Every sentence is over half a second of speech, most of it loud.
        const auto sentences = static_cast<long>(QtAssistantSpeaker::piecesOf(reply).size());
        EXPECT_GE(loudFrames(from), sentences * 12000) << "the reply was not heard whole";
    }
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("could not be spoken"), std::string::npos) << line;
    MainThread::setPoster(nullptr);
}
