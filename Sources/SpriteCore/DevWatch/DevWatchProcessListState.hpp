#pragma once

#include <optional>
#include <string>

namespace quillabode {

/// What an empty process list means: not read yet, nothing running, or the list could not be read.
class DevWatchProcessListState {
public:
    enum class Case { reading, available, unavailable };

    /// None while no sample has arrived.
    explicit DevWatchProcessListState(std::optional<bool> enumerationSucceeded);
    Case state() const { return state_; }
    std::string emptyTitle() const;
    std::string emptyDetail() const;

private:
    Case state_;
};

} // namespace quillabode
