#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quillabode {

/// Reading a small file that someone else may have replaced with something else.
namespace RegularFile {

/// The bytes of a regular file of at most `limit` bytes (a link is followed); none for anything else or on a
/// read error. Opening never waits for a writer, so a pipe or a device planted in the file's place costs
/// nothing and is passed over.
std::optional<std::string> read(const std::filesystem::path& file, std::size_t limit);

} // namespace RegularFile

} // namespace quillabode
