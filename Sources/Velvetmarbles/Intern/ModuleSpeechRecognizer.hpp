#pragma once

#include "Intern/CustomerInternVoice.hpp"

#include <filesystem>
#include <memory>

namespace quillabode {

/// The speech module's entry point: a recogniser over the model in `modelFolder`, owned by the caller.
using MakeSpeechRecognizer = InternSpeechRecognizer* (*)(const char* modelFolder);
inline constexpr const char* makeSpeechRecognizerSymbol = "quillabodeMakeSpeechRecognizer";

/// The assistant's recogniser as the application sees it: pocketsphinx and its numeric libraries live in the
/// speech module, loaded at the first dictation, so an assistant that never listens maps none of them. Whether
/// it can listen is answered from the files alone.
class ModuleSpeechRecognizer final : public InternSpeechRecognizer {
public:
    ModuleSpeechRecognizer(std::filesystem::path module, std::filesystem::path modelFolder);
    ~ModuleSpeechRecognizer() override;
    ModuleSpeechRecognizer(const ModuleSpeechRecognizer&) = delete;
    ModuleSpeechRecognizer& operator=(const ModuleSpeechRecognizer&) = delete;

    /// The module's file in the folder of `sibling` (the audio module: both are built and installed together).
    static std::filesystem::path besideFile(const std::filesystem::path& sibling);
    /// The model folder of the Debian package, or the one QUILLABODE_SPEECH_MODEL names.
    static std::filesystem::path defaultModelFolder();

    bool isAvailable() const override;
    bool supportsOnDeviceRecognition() const override { return isAvailable(); }
    std::shared_ptr<InternRecognitionTask> recognize(InternAudioFormat format, Handler handler) override;

private:
    /// The module's recogniser, loaded on first use; none when the module cannot be loaded.
    InternSpeechRecognizer* loaded();

    std::filesystem::path module_;
    std::filesystem::path modelFolder_;
    std::unique_ptr<InternSpeechRecognizer> recognizer_;
    bool loadFailed_ = false;
};

} // namespace quillabode
