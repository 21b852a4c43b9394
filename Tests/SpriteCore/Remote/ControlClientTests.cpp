#include "Foundation/Base64.hpp"
#include "Remote/ControlClient.hpp"
#include "Remote/RemoteConfig.hpp"

#include "TestSigner.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace quillabode;
using quillabode::testing::TestSigner;

namespace {

const std::string url = "https://api.test/app/config.json";
const std::string payload = R"({"v":1,"characters":{"zozed":{"enabled":false}},"news":[],"min_app":"1"})";

/// Answers each address from a table, as a transport that stops at the cap would; records every request.
struct ScriptedTransport {
    std::map<std::string, ControlResponse> answers;
    std::vector<ControlRequest> requests;

    ControlClient::Send send() {
        return [this](ControlRequest request, std::function<void(ControlResponse)> completion) {
            requests.push_back(request);
            auto found = answers.find(request.url);
            ControlResponse response =
                found != answers.end() ? found->second : ControlResponse{true, "refused", 0, {}, false};
            if (response.body.size() > request.maxBodyBytes) {
                response.body.resize(request.maxBodyBytes + 1);
                response.tooLarge = true;
            }
            completion(response);
        };
    }
};

ControlResponse ok(std::string body) { return ControlResponse{false, {}, 200, std::move(body), false}; }

ControlClient::Outcome fetch(ScriptedTransport& transport, const std::string& key, const std::string& address = url) {
    std::optional<ControlClient::Outcome> outcome;
    ControlClient(transport.send(), key).fetchConfig(address, Date{500}, [&](ControlClient::Outcome result) {
        EXPECT_FALSE(outcome) << "completed twice";
        outcome = std::move(result);
    });
    EXPECT_TRUE(outcome);
    return outcome.value_or(ControlClient::Outcome{});
}

} // namespace

TEST(ControlClient, FetchesVerifiesAndReturnsTheDocumentAsReceived) {
    const TestSigner signer;
    ScriptedTransport transport;
    const auto signature = signer.sign(payload);
    transport.answers[url] = ok(payload);
    transport.answers[url + ".sig"] = ok("  " + Base64::encode(signature) + "\r\n");

    const auto outcome = fetch(transport, signer.publicKey());
    ASSERT_TRUE(outcome.cache) << outcome.failure;
    EXPECT_EQ(outcome.cache->document, (SignedDocument{payload, signature}));
    EXPECT_EQ(outcome.cache->fetchedAt, Date{500});
    ASSERT_EQ(transport.requests.size(), 2u);
    EXPECT_EQ(transport.requests[0].maxBodyBytes, 1048576u);
    EXPECT_EQ(transport.requests[1].url, url + ".sig");
    EXPECT_EQ(transport.requests[1].maxBodyBytes, 1024u);
    EXPECT_EQ(transport.requests[0].timeout, 20);
}

TEST(ControlClient, BodiesAreLimitedToTheirCapsExactly) {
    const TestSigner signer;
    // A document of exactly 1 MiB: the payload padded with spaces, which the signature covers.
    std::string large = payload;
    large.resize(1048576, ' ');
    ScriptedTransport transport;
    transport.answers[url] = ok(large);
    transport.answers[url + ".sig"] = ok(Base64::encode(signer.sign(large)));
    EXPECT_TRUE(fetch(transport, signer.publicKey()).cache);

    transport.answers[url] = ok(large + " ");
    const auto over = fetch(transport, signer.publicKey());
    EXPECT_FALSE(over.cache);
    EXPECT_NE(over.failure.find("invalid response"), std::string::npos) << over.failure;

    // A signature body of 1,024 bytes is read; one of 1,025 is not.
    transport.answers[url] = ok(payload);
    const auto text = Base64::encode(signer.sign(payload));
    transport.answers[url + ".sig"] = ok(text + std::string(1024 - text.size(), '\n'));
    EXPECT_TRUE(fetch(transport, signer.publicKey()).cache);
    transport.answers[url + ".sig"] = ok(text + std::string(1025 - text.size(), '\n'));
    EXPECT_FALSE(fetch(transport, signer.publicKey()).cache);
}

TEST(ControlClient, UnusableAnswersFailWithoutAVerifiedDocument) {
    const TestSigner signer;
    const auto signature = Base64::encode(signer.sign(payload));
    struct Case {
        const char* name;
        ControlResponse document, signature;
        const char* failure;
    };
    const Case cases[] = {
        {"500", {false, {}, 500, payload, false}, ok(signature), "status 500"},
        {"304", {false, {}, 304, {}, false}, ok(signature), "status 304"},
        {"302", {false, {}, 302, {}, false}, ok(signature), "status 302"},
        {"no answer", {true, "timed out", 0, {}, false}, ok(signature), "timed out"},
        {"signature 301", ok(payload), {false, {}, 301, {}, false}, "status 301"},
        {"signature not Base64", ok(payload), ok("****"), "not Base64"},
        {"signature Base64 with a line break inside", ok(payload),
         ok(signature.substr(0, 40) + "\n" + signature.substr(40)), "not Base64"},
        {"signature not UTF-8", ok(payload), ok("\xff\xfe"), "not Base64"},
        {"signature of the wrong length", ok(payload), ok(Base64::encode("short")), "invalid signature"},
        {"payload changed", ok(payload + " "), ok(signature), "invalid signature"},
    };
    for (const auto& c : cases) {
        ScriptedTransport transport;
        transport.answers[url] = c.document;
        transport.answers[url + ".sig"] = c.signature;
        const auto outcome = fetch(transport, signer.publicKey());
        EXPECT_FALSE(outcome.cache) << c.name;
        EXPECT_NE(outcome.failure.find(c.failure), std::string::npos) << c.name << ": " << outcome.failure;
        // A failed document request asks for no signature.
        if (c.document.failed || c.document.status != 200) {
            EXPECT_EQ(transport.requests.size(), 1u) << c.name;
        }
    }
}

TEST(ControlClient, TheSignatureAddressExtendsTheDocumentAddressAsText) {
    ScriptedTransport transport;
    transport.answers["https://api.test/app/config.json?x=1"] = ok(payload);
    (void)fetch(transport, std::string(32, 'k'), "https://api.test/app/config.json?x=1");
    ASSERT_EQ(transport.requests.size(), 2u);
    EXPECT_EQ(transport.requests[1].url, "https://api.test/app/config.json?x=1.sig");
}
