#pragma once

#include <filesystem>

namespace quillabode {

/// The user's trash as desktops share it (the freedesktop.org trash): the item is renamed into
/// $XDG_DATA_HOME/Trash/files and described by a ".trashinfo" file in Trash/info, so that file managers
/// can list it and put it back.
namespace Trash {

/// The home trash folder: Paths::dataHome()/Trash.
std::filesystem::path homeTrash();

/// Moves a file or folder (a link is moved as a link) into the home trash under a free name ("name",
/// then "name.2", ...) and returns where it went. Throws FileError; an item on another file system than
/// the trash cannot be renamed there and stays where it is.
std::filesystem::path moveToTrash(const std::filesystem::path& item);

} // namespace Trash

} // namespace quillabode
