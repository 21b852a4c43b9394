#pragma once

#include "Intern/CustomerInternVoice.hpp"

#include <filesystem>
#include <memory>

namespace quillabode {

/// Speech recognition on this computer with pocketsphinx and its US English model. Decoding runs on a
/// thread of its own; a result is final when the speaker pauses after speaking, or when the audio ends.
/// Without the model files it says it is unavailable and recognises nothing.
class PocketsphinxRecognizer final : public InternSpeechRecognizer {
public:
    static constexpr double sampleRate = 16000;

    /// The model folder of the Debian package.
    static std::filesystem::path defaultModelFolder();
    /// Whether this build has the recogniser at all.
    static bool isBuilt();

    explicit PocketsphinxRecognizer(std::filesystem::path modelFolder = defaultModelFolder());
    ~PocketsphinxRecognizer() override;
    PocketsphinxRecognizer(const PocketsphinxRecognizer&) = delete;
    PocketsphinxRecognizer& operator=(const PocketsphinxRecognizer&) = delete;

    bool isAvailable() const override;
    bool supportsOnDeviceRecognition() const override;
    /// Takes 16 kHz audio with one or more channels (the first is used).
    std::shared_ptr<InternRecognitionTask> recognize(InternAudioFormat format, Handler handler) override;

    class Engine;

private:
    std::filesystem::path modelFolder_;
    std::shared_ptr<Engine> engine_;
};

} // namespace quillabode
