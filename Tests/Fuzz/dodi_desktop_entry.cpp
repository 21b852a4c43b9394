// A desktop file as found among the installed applications: no crash on any bytes, and a command
// always has a program and no empty word.
#include "Dodi/DodiDesktopApplication.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    if (size > 64 * 1024) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto application = DodiDesktopApplication::parse("fuzz", text)) {
        if (application->command.empty()) std::abort();
        for (const auto& word : application->command)
            if (word.empty()) std::abort();
        if (application->windowClasses().empty()) std::abort();
    }
    if (const auto words = DodiDesktopApplication::splitCommand(text))
        if (words->empty()) std::abort();
    return 0;
}
