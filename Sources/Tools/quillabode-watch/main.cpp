// quillabode-watch: prints what the developer watch sees, as JSON.
//
//   quillabode-watch                one sample: listeners (no CPU figures yet)
//   quillabode-watch --cpu 2        two samples two seconds apart: CPU figures too
//   quillabode-watch --time 50      times 50 samples and prints their median and spread (no JSON)

#include "DevWatch/DevWatchKind.hpp"
#include "DevWatch/DevWatchSampler.hpp"
#include "Foundation/CommandLine.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <time.h>
#include <vector>

using namespace quillabode;

namespace {

constexpr std::string_view usageText = "usage: quillabode-watch [--cpu SECONDS | --time COUNT]\n"
                                       "  Prints the listening processes the developer watch sees, as JSON.\n"
                                       "  --cpu SECONDS  two samples that far apart, with processor figures\n"
                                       "  --time COUNT   times that many samples and prints their median and spread\n";

int usage() { return CommandLine::printUsage(usageText, false); }

// The switch has no default, so a compiler that warns about unhandled enumerators points out a
// case added later. The return after it serves only a value outside the listed cases.
std::string kindName(const DevWatchKind& kind) {
    switch (kind.kind) {
    case DevWatchKind::Case::appHelper: return "appHelper";
    case DevWatchKind::Case::devServer: return "devServer";
    case DevWatchKind::Case::database: return "database";
    case DevWatchKind::Case::tool: return "tool";
    case DevWatchKind::Case::system: return "system";
    }
    return "tool";
}

// The part that listeners and usages have in common; main adds the keys of each kind to the
// returned object. The list becomes a JSON object because each element is a pair that starts with
// a string.
nlohmann::json processJSON(const DevWatchProcess& process) {
    return {{"pid", process.identity.pid},
            {"uid", process.identity.uid},
            {"startedAtMicroseconds", process.identity.startedAtMicroseconds},
            {"name", process.name},
            {"executablePath", process.executablePath},
            {"workingDirectory", process.workingDirectory}};
}

// Processor time used so far by the whole process, all threads together; only the difference of
// two calls is of use. 1 s and 250,000,000 ns give 1000 + 250 = 1250 ms.
double processorMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Needs a count of at least 1, which main ensures: the summary reads the first and last elements
// of both lists.
int timeSamples(long count) {
    DevWatchSampler sampler;
    // Wall time waits for the processor on a busy machine; processor time (user and system) is the
    // sample's own cost.
    std::vector<double> wall;
    std::vector<double> processor;
    std::size_t listeners = 0;
    for (long i = 0; i < count; ++i) {
        // The wall clock starts first and is read last, so its span encloses the processor span.
        const auto start = std::chrono::steady_clock::now();
        const double startProcessor = processorMilliseconds();
        // Overwritten in each round, so the printed number of listeners is that of the last
        // sample.
        listeners = sampler.sample().listeners.size();
        processor.push_back(processorMilliseconds() - startProcessor);
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Sorts the caller's list in place, since minimum, maximum and shares are all read by
    // position; the order of sampling is lost.
    const auto describe = [](std::vector<double>& milliseconds) {
        std::sort(milliseconds.begin(), milliseconds.end());
        // Picks an existing sample, without averaging neighbours. Of 50 samples, 0.5 gives index
        // 25 and 0.9 gives 45; of 10, 0.9 gives index 9, the same as the maximum. The cap keeps
        // the index inside the list.
        const auto at = [&](double share) {
            return milliseconds[std::min(milliseconds.size() - 1,
                                         static_cast<std::size_t>(share * static_cast<double>(milliseconds.size())))];
        };
        std::printf("min %.2f ms median %.2f ms p90 %.2f ms max %.2f ms", milliseconds.front(), at(0.5), at(0.9),
                    milliseconds.back());
    };
    std::printf("samples %ld listeners %zu wall ", count, listeners);
    describe(wall);
    std::printf(" | processor ");
    describe(processor);
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    double cpuSeconds = 0;
    long timeCount = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (const int status = CommandLine::answer(argument, "quillabode-watch", usageText); status >= 0) return status;
        if ((argument == "--cpu" || argument == "--time") && i + 1 < argc) {
            char* end = nullptr;
            const double value = std::strtod(argv[++i], &end);
            // strtod also accepts "nan", which would pass both range checks because every
            // comparison with it is false, so isfinite has to refuse it. The upper limit holds for
            // seconds and count alike.
            if (*end != '\0' || !std::isfinite(value) || value <= 0 || value > 3600) return usage();
            if (argument == "--cpu")
                cpuSeconds = value;
            else
                timeCount = static_cast<long>(value);
        } else {
            return usage();
        }
    }
    // Timing wins when both options are given, and no JSON is printed then.
    if (timeCount > 0) return timeSamples(timeCount);

    DevWatchSampler sampler;
    auto snapshot = sampler.sample();
    // Processor figures need two samples from the same sampler, as they describe the time between
    // them. The second snapshot replaces the first, so listeners and usages both show the later
    // moment.
    if (cpuSeconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(cpuSeconds));
        snapshot = sampler.sample();
    }
    // Loaded once and lent to both classify and httpURL, so that a listener's kind and its address
    // are judged by the same list of apps.
    const auto apps = DevWatchDesktopApps::loadInstalled();

    nlohmann::json listeners = nlohmann::json::array();
    for (const auto& listener : snapshot.listeners) {
        auto entry = processJSON(listener.process);
        entry["port"] = listener.port;
        const auto kind = DevWatchKind::classify(listener.process, &apps);
        entry["kind"] = kindName(kind);
        // "app" and "url" appear only where they apply, so a consumer can't count on either key.
        if (kind.kind == DevWatchKind::Case::appHelper) entry["app"] = kind.app;
        if (const auto url = DevWatchKind::httpURL(listener, &apps)) entry["url"] = *url;
        listeners.push_back(std::move(entry));
    }
    nlohmann::json usages = nlohmann::json::array();
    for (const auto& usage : snapshot.usages) {
        auto entry = processJSON(usage.process);
        entry["cpuPercent"] = usage.cpuPercent;
        usages.push_back(std::move(entry));
    }
    // Unlike those optional keys, systemCPUPercent is always present and is null when the snapshot
    // has no figure.
    const nlohmann::json document{
        {"sampledAt", snapshot.sampledAt},
        {"systemCPUPercent", snapshot.systemCPUPercent ? nlohmann::json(*snapshot.systemCPUPercent) : nlohmann::json()},
        {"enumerationSucceeded", snapshot.enumerationSucceeded},
        {"listeners", std::move(listeners)},
        {"usages", std::move(usages)},
    };
    // Names come from other programs and need not be UTF-8.
    std::puts(document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    // The JSON is printed even when the enumeration failed; a script can tell from the status or
    // from enumerationSucceeded.
    return snapshot.enumerationSucceeded ? 0 : 1;
}
