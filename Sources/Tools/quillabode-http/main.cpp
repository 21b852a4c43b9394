// The network helper: sends one HTTP request, read as a JSON document on standard input, and writes the response
// the same way on standard output. The application starts one for each request of its long-running services,
// so that the network and TLS libraries are loaded in this short-lived process and never in the application.
#include "Foundation/CommandLine.hpp"
#include "Foundation/HttpExchange.hpp"
#include "Platform/QtHttpClient.hpp"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

using namespace quillabode;

namespace {

constexpr std::string_view usage = "usage: quillabode-http\n"
                                   "Sends the HTTP request read on standard input and writes its response on\n"
                                   "standard output, both as Quillabode's JSON exchange documents.\n"
                                   "  --help             show this and exit\n"
                                   "  --version          show the version and exit\n";

/// Requests are small; a larger input is not one of ours.
constexpr std::size_t maximumRequestBytes = 16 * 1024 * 1024;

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (const int status = CommandLine::answer(argv[1], "quillabode-http", usage); status >= 0) return status;
        return CommandLine::printUsage(usage, false);
    }
    // A reader that went away is told by the write's failure.
    std::signal(SIGPIPE, SIG_IGN);
    std::string input;
    char buffer[65536];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        input.append(buffer, read);
        if (input.size() > maximumRequestBytes) {
            std::fputs("quillabode-http: the request is too large\n", stderr);
            return 2;
        }
    }
    const auto request = HttpExchange::decodeRequest(input);
    if (!request) {
        std::fputs("quillabode-http: the request is not readable\n", stderr);
        return 2;
    }
    QCoreApplication application(argc, argv);
    QtHttpClient client;
    int status = 1;
    client.send(*request, [&status](HttpResponse response) {
        const std::string answer = HttpExchange::encode(response);
        status =
            std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size() && std::fflush(stdout) == 0 ? 0 : 1;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return status;
}
