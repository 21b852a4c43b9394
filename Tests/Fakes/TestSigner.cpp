/*
 * Runs the openssl command to make a key pair in a temporary folder and to sign bytes with it. The
 * constructor must have written key.pem before sign() can work, and sign() reuses the same two
 * file names on each call.
 */
#include "TestSigner.hpp"

#include "Foundation/ProcessRunner.hpp"

namespace quillabode::testing {

namespace {

bool openssl(std::vector<std::string> arguments) {
    ProcessRequest request;
    request.executable = "openssl";
    request.searchPath = true;
    request.arguments = std::move(arguments);
    request.timeout = 60;
    return ProcessRunner::run(request).succeeded();
}

} // namespace

TestSigner::TestSigner() {
    const auto key = (folder_ / "key.pem").string();
    const auto publicKey = (folder_ / "public.der").string();
    if (!openssl({"genpkey", "-algorithm", "ed25519", "-out", key})) return;
    if (!openssl({"pkey", "-in", key, "-pubout", "-outform", "DER", "-out", publicKey})) return;
    const auto der = readText(publicKey);
    // The DER form ends with the 32 raw key bytes.
    if (der.size() == 44) publicKey_ = der.substr(12);
}

std::string TestSigner::sign(std::string_view bytes) const {
    const auto input = folder_ / "input";
    const auto output = folder_ / "signature";
    writeText(input, std::string(bytes));
    // Removes the previous signature, so that it cannot pass for the result of this call.
    std::filesystem::remove(output);
    if (!openssl({"pkeyutl", "-sign", "-rawin", "-inkey", (folder_ / "key.pem").string(), "-in", input.string(), "-out",
                  output.string()}))
        return {};
    return readText(output);
}

} // namespace quillabode::testing
