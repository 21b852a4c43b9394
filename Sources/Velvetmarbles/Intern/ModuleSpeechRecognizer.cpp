/*
 * Answers whether dictation is possible without loading the speech library, and loads it when
 * recognize is first called with the files in place. Until then isAvailable looks only at the
 * files; afterwards the loaded recogniser answers, or a failed load makes the answer no for good.
 * No lock guards this state, so calls must not overlap.
 */
#include "Intern/ModuleSpeechRecognizer.hpp"

#include "Foundation/Logger.hpp"

#include <cstdlib>

#include <dlfcn.h>

namespace quillabode {

namespace {

constexpr const char* speechModuleFileName = "libquillabode-speech.so";

/// The files the recogniser loads; it says the same of the same folder.
bool modelPresent(const std::filesystem::path& folder) {
    // With an error code, a missing or unreadable path counts as false instead of throwing.
    std::error_code ignored;
    return std::filesystem::is_regular_file(folder / "en-us" / "mdef", ignored) &&
           std::filesystem::is_regular_file(folder / "en-us.lm.bin", ignored) &&
           std::filesystem::is_regular_file(folder / "cmudict-en-us.dict", ignored);
}

} // namespace

ModuleSpeechRecognizer::ModuleSpeechRecognizer(std::filesystem::path module, std::filesystem::path modelFolder)
    : module_(std::move(module)), modelFolder_(std::move(modelFolder)) {}

// The module itself stays loaded: a dictation's task may still run on its thread.
ModuleSpeechRecognizer::~ModuleSpeechRecognizer() = default;

std::filesystem::path ModuleSpeechRecognizer::besideFile(const std::filesystem::path& sibling) {
    return sibling.parent_path() / speechModuleFileName;
}

std::filesystem::path ModuleSpeechRecognizer::defaultModelFolder() {
    // An empty variable counts as unset.
    if (const char* folder = std::getenv("QUILLABODE_SPEECH_MODEL"); folder && *folder) return folder;
    return "/usr/share/pocketsphinx/model/en-us";
}

bool ModuleSpeechRecognizer::isAvailable() const {
    if (recognizer_) return recognizer_->isAvailable();
    std::error_code ignored;
    return !loadFailed_ && std::filesystem::is_regular_file(module_, ignored) && modelPresent(modelFolder_);
}

std::shared_ptr<InternRecognitionTask> ModuleSpeechRecognizer::recognize(InternAudioFormat format, Handler handler) {
    // Asked first, so that a missing model does not cost loading the library. Null tells the
    // caller that no dictation began.
    if (!isAvailable()) return nullptr;
    InternSpeechRecognizer* recognizer = loaded();
    return recognizer ? recognizer->recognize(format, std::move(handler)) : nullptr;
}

InternSpeechRecognizer* ModuleSpeechRecognizer::loaded() {
    // After a failure recognizer_ is still empty, so this returns null without a second attempt or
    // log line.
    if (recognizer_ || loadFailed_) return recognizer_.get();
    // The library comes from our own program's folder (or the path the caller chose), never from a search path.
    void* library = dlopen(module_.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves all functions at loading, so a missing dependency shows up here and not in
    // the middle of a dictation.
    const auto make =
        library ? reinterpret_cast<MakeSpeechRecognizer>(dlsym(library, makeSpeechRecognizerSymbol)) : nullptr;
    if (make == nullptr) {
        const char* reason = dlerror();
        Log::error(Log::format("Dictation is not available: the speech module could not be loaded (%@)",
                               {reason ? reason : module_.string()}));
        if (library) dlclose(library);
        loadFailed_ = true;
        return nullptr;
    }
    recognizer_.reset(make(modelFolder_.c_str()));
    return recognizer_.get();
}

} // namespace quillabode
