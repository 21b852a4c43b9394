// The speech module's entry point: the application loads this library at the first dictation, so pocketsphinx
// and the numeric libraries under it stay out of a process that never listens.
#include "Intern/ModuleSpeechRecognizer.hpp"
#include "PocketsphinxRecognizer.hpp"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) quillabode::InternSpeechRecognizer*
quillabodeMakeSpeechRecognizer(const char* modelFolder) {
    return new quillabode::PocketsphinxRecognizer(modelFolder);
}

// The loader looks the entry point up by this name; its type must match.
static_assert(std::is_same_v<decltype(&quillabodeMakeSpeechRecognizer), quillabode::MakeSpeechRecognizer>);
