#include "Foundation/StoreFileHold.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Logger.hpp"

#include <string_view>

namespace quillabode {

StoreFileHold::StoreFileHold(std::string owner, std::string thing)
    : owner_(std::move(owner)), thing_(std::move(thing)) {}

bool StoreFileHold::read(const std::filesystem::path& file, const std::function<void()>& load) {
    if (!unread_) return true;
    try {
        load();
        unread_ = false;
        problem_.reset();
    } catch (const FileError& error) {
        keep("read", file, error);
    }
    return !unread_;
}

bool StoreFileHold::save(const std::filesystem::path& file, const std::function<void()>& save) {
    if (unread_) return false;
    try {
        save();
        problem_.reset();
        return true;
    } catch (const std::exception& error) {
        keep("save", file, error);
        return false;
    }
}

void StoreFileHold::keep(const char* verb, const std::filesystem::path& file, const std::exception& error) {
    std::string problem = fileProblem(verb, file, error);
    if (problem_ != problem) {
        std::string line = owner_ + " could not " + verb + " its " + thing_;
        // A store that cannot read its file says so in its error already: the line names the file and the
        // system's reason once. A save's error names the step that failed, which the line keeps.
        const auto* fileError = dynamic_cast<const FileError*>(&error);
        if (fileError && std::string_view(verb) == "read") {
            line += " “" + file.string() + "”: " + fileError->code().message();
        } else {
            line += ": " + std::string(error.what());
        }
        Log::error(line);
    }
    problem_ = std::move(problem);
}

} // namespace quillabode
