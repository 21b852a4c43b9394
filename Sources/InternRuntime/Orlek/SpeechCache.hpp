#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillabode::orlek {

/// Spoken phrases kept on disk so stock lines play at once: "<key>.pcm" files of the service's audio in a
/// folder of the user's alone (0700, files 0600). The folder is bounded: after a write, the least recently
/// used files go until the total fits the limit (a read counts as a use).
class SpeechCache {
public:
    static constexpr std::uintmax_t defaultLimit = 50u << 20;

    explicit SpeechCache(std::filesystem::path folder, std::uintmax_t limit = defaultLimit);

    /// <cache home>/QuillabodeIntern/tts
    static std::filesystem::path defaultFolder();

    std::filesystem::path file(std::string_view key) const;
    /// The file's bytes when it holds more than 1000 of them; nullopt otherwise.
    std::optional<std::string> read(std::string_view key) const;
    /// Replaces the file atomically; failures are ignored.
    void write(std::string_view key, std::string_view audio) const;

private:
    void trim() const;

    std::filesystem::path folder_;
    std::uintmax_t limit_;
};

} // namespace quillabode::orlek
