// A character pack's "manifest.json": read, validated, and written back to the same manifest.
#include "Characters/CharacterManifest.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillabode;
    CharacterManifest manifest;
    try {
        manifest = CharacterManifest::fromJsonText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ManifestReadError&) {
        return 0;
    }
    try {
        manifest.validate();
    } catch (const ManifestException&) {
        return 0;
    }
    try {
        if (CharacterManifest::fromJson(manifest.toJson()) != manifest) std::abort();
    } catch (const ManifestReadError&) {
        std::abort(); // a valid manifest's own file form must read back
    }
    return 0;
}
