// The speech module's entry points: the application loads this library at the first dictation or the first reply
// spoken without the desktop's speech service, so pocketsphinx, flite and the numeric libraries under them stay
// out of a process that never listens or speaks.
#include "FliteSynthesizer.hpp"
#include "Intern/ModuleSpeechRecognizer.hpp"
#include "Intern/ReplySynthesizer.hpp"
#include "PocketsphinxRecognizer.hpp"

#include <memory>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) quillabode::InternSpeechRecognizer*
quillabodeMakeSpeechRecognizer(const char* modelFolder) {
    return new quillabode::PocketsphinxRecognizer(modelFolder);
}

extern "C" __attribute__((visibility("default"))) quillabode::ReplySynthesizer* quillabodeMakeReplySynthesizer() {
    auto synthesizer = std::make_unique<quillabode::FliteSynthesizer>();
    return synthesizer->hasVoice() ? synthesizer.release() : nullptr;
}

// The loader looks the entry points up by these names; their types must match.
static_assert(std::is_same_v<decltype(&quillabodeMakeSpeechRecognizer), quillabode::MakeSpeechRecognizer>);
static_assert(std::is_same_v<decltype(&quillabodeMakeReplySynthesizer), quillabode::MakeReplySynthesizer>);
