#pragma once

#include <stdexcept>

namespace quillabode {

/// Why a signed configuration was not taken.
enum class ControlError {
    /// The public key is unusable or the signature does not verify over the payload.
    invalidSignature,
    /// The signed content breaks a rule of the format, or a date value cannot be read.
    invalidDocument,
    /// The web service's answer cannot be used: a bad status, an oversized body, a malformed signature.
    invalidResponse,
    /// The payload is not JSON of the expected shape: a missing member or one of another type.
    undecodable,
    /// The document was issued before the one already in force, so it may be a replay.
    olderThanCache,
};

const char* describe(ControlError error);

/// A ControlError carried as an exception.
class ControlFailure : public std::runtime_error {
public:
    explicit ControlFailure(ControlError error) : std::runtime_error(describe(error)), error_(error) {}
    ControlError error() const { return error_; }

private:
    ControlError error_;
};

} // namespace quillabode
