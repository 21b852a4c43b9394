#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillabode::testing {

/// One of the stores that keep a file of their own, behind the same small face: the stores' shared
/// promises about their files are checked once for all of them.
struct StoreCase {
    std::string name;
    std::string fileName;
    /// How a damaged file set aside is named: the file name and this, then anything.
    std::string asideSuffix;
    /// Loads the store from the file as the application does when it starts, and gives a function that
    /// saves a store state holding the number (it throws what the store's save throws). A file that is there but
    /// cannot be read does not stop it: the save function is given all the same.
    std::function<std::function<void(std::int64_t)>(const std::filesystem::path&)> open;
    /// The number a file holds; nullopt when its bytes are not a file of this store.
    std::function<std::optional<std::int64_t>(const std::string& bytes)> numberIn;
    /// Loads the store from the file and gives why it could not read it, or nullopt when it read (or found
    /// nothing, or set a damaged file aside).
    std::function<std::optional<std::string>(const std::filesystem::path&)> problemReading;
    /// Whether a failed save throws; the settings store only logs, since its saves run at quit and sleep.
    bool saveThrows = true;
};

/// The settings, focus timer, breathing session and ledger stores.
const std::vector<StoreCase>& storeCases();

} // namespace quillabode::testing
