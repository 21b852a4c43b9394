#include "Foundation/HttpExchange.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace quillabode;
using namespace std::string_literals;

TEST(HttpExchange, ARequestComesBackAsItWasSent) {
    HttpRequest request;
    request.method = "POST";
    request.url = "https://example.invalid/config?key=a%20b";
    request.headers = {{"content-type", "application/json"}, {"x-empty", ""}};
    request.body = "bytes\0and \xff\xfe not text"s;
    request.timeout = 12.5;
    request.followRedirects = true;
    request.maxBodyBytes = 1000;
    const auto back = HttpExchange::decodeRequest(HttpExchange::encode(request));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->method, request.method);
    EXPECT_EQ(back->url, request.url);
    EXPECT_EQ(back->headers, request.headers);
    EXPECT_EQ(back->body, request.body);
    EXPECT_EQ(back->timeout, 12.5);
    EXPECT_EQ(back->deadline, std::nullopt);
    EXPECT_EQ(back->wholeDeadline(), 12.5 + HttpRequest::deadlineMargin);
    EXPECT_TRUE(back->followRedirects);
    EXPECT_EQ(back->maxBodyBytes, 1000u);
    request.deadline = 3.5;
    EXPECT_EQ(HttpExchange::decodeRequest(HttpExchange::encode(request))->wholeDeadline(), 3.5);
    request.deadline.reset();

    // No time-out at all stays none.
    request.timeout = INFINITY;
    const auto unlimited = HttpExchange::decodeRequest(HttpExchange::encode(request));
    ASSERT_TRUE(unlimited);
    EXPECT_TRUE(std::isinf(unlimited->timeout));
}

TEST(HttpExchange, AResponseComesBackAsItWasSent) {
    for (const auto failure :
         {HttpResponse::Failure::none, HttpResponse::Failure::timedOut, HttpResponse::Failure::connection}) {
        HttpResponse response;
        response.status = failure == HttpResponse::Failure::none ? 404 : 0;
        response.body = "\0\x01body"s;
        response.failure = failure;
        response.errorDescription = "Host not found";
        response.tooLarge = true;
        const auto back = HttpExchange::decodeResponse(HttpExchange::encode(response));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->status, response.status);
        EXPECT_EQ(back->body, response.body);
        EXPECT_EQ(back->failure, failure);
        EXPECT_EQ(back->errorDescription, "Host not found");
        EXPECT_TRUE(back->tooLarge);
    }
}

TEST(HttpExchange, MalformedDocumentsAreRefused) {
    // "R0VU" is GET, "aHR0cDovL3g=" is http://x.
    for (const char* text : {
             "",
             "[]",
             R"({"url":"aHR0cDovL3g="})",                                         // no method
             R"({"method":"R0VU"})",                                              // no address
             R"({"method":"R0VU","url":"not base64!"})",                          // not Base64
             R"({"method":"R0VU","url":"aHR0cDovL3g=","timeout":0})",             // no time at all
             R"({"method":"R0VU","url":"aHR0cDovL3g=","timeout":"5"})",           // a string
             R"({"method":"R0VU","url":"aHR0cDovL3g=","deadline":-1})",           // a deadline already past
             R"({"method":"R0VU","url":"aHR0cDovL3g=","maxBodyBytes":-1})",       // negative
             R"({"method":"R0VU","url":"aHR0cDovL3g=","headers":[["R0VU"]]})",    // half a header
             R"({"method":"R0VU","url":"aHR0cDovL3g=","headers":[["","R0VU"]]})", // a nameless header
             R"({"method":"R0VU","url":"aHR0cDovL3g=","followRedirects":1})",     // not a Boolean
             R"({"method":"R0VU","url":"aHR0cDovL3g="} trailing)",
         })
        EXPECT_FALSE(HttpExchange::decodeRequest(text)) << text;
    EXPECT_TRUE(HttpExchange::decodeRequest(R"({"method":"R0VU","url":"aHR0cDovL3g="})"));

    for (const char* text : {
             "",
             R"({"failure":"none"})",                         // no status
             R"({"status":1000,"failure":"none"})",           // out of range
             R"({"status":200,"failure":"lost"})",            // no such failure
             R"({"status":200})",                             // no failure
             R"({"status":200,"failure":"none","body":"*"})", // not Base64
             R"({"status":200,"failure":"none","tooLarge":"yes"})",
         })
        EXPECT_FALSE(HttpExchange::decodeResponse(text)) << text;
    EXPECT_TRUE(HttpExchange::decodeResponse(R"({"status":200,"failure":"none"})"));
}
