// A whole character pack from a folder: the input is the manifest followed by the pose images, each part
// after a line "--file <name>--" (see corpus/pack). Loading either gives a complete pack or throws.
#include "Characters/ManifestCharacter.hpp"
#include "Foundation/AtomicFile.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path& packFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "quillabode-fuzz-pack-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    const fs::path& folder = packFolder();
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        fs::remove_all(entry.path(), ignored);

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::string name = "manifest.json";
    int files = 0;
    for (;;) {
        const auto marker = rest.find("\n--file ");
        const std::string_view part = rest.substr(0, marker);
        // Names stay inside the folder: one plain component, no separators.
        if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." && ++files <= 8)
            write(folder / name, part);
        if (marker == std::string_view::npos) break;
        rest.remove_prefix(marker + 8);
        const auto end = rest.find("--\n");
        if (end == std::string_view::npos) break;
        name = std::string(rest.substr(0, end));
        rest.remove_prefix(end + 3);
    }
    try {
        const ManifestCharacter pack(folder);
        if (pack.images().size() != pack.manifest().poses.size()) std::abort();
        (void)pack.layout(128, 2, false);
        if (!pack.manifest().poses.empty()) (void)pack.opaque(pack.manifest().poses.begin()->first, Point{0.5, 0.5});
    } catch (const ManifestException&) {
    } catch (const ManifestReadError&) {
    } catch (const FileError&) {
    }
    return 0;
}
