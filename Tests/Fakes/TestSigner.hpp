#pragma once

#include "TestSupport.hpp"

#include <string>
#include <string_view>

namespace quillabode::testing {

/// An Ed25519 key pair made by the openssl command for one test, and signatures made with it. The
/// signer is independent of the verifier under test.
class TestSigner {
public:
    TestSigner();
    /// The 32 raw bytes of the public key; empty when openssl failed.
    const std::string& publicKey() const { return publicKey_; }
    /// The 64-byte detached signature of the bytes; empty when openssl failed.
    std::string sign(std::string_view bytes) const;

private:
    TemporaryFolder folder_;
    std::string publicKey_;
};

} // namespace quillabode::testing
