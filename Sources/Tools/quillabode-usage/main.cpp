// quillabode-usage HOME: runs the meter's usage reader over a home folder until it has caught up with every log,
// refreshing back to back, then prints what the meter shows and the sums of the records it keeps, as JSON.

#include "Dodi/DodiGauge.hpp"
#include "Dodi/DodiPresentation.hpp"
#include "Dodi/DodiUsageReader.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/CommandLine.hpp"
#include "Foundation/Json.hpp"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

using namespace quillabode;

namespace {

constexpr std::string_view usageText =
    "usage: quillabode-usage HOME [--cache FILE] [--all-records] [--now ISO8601] [--plan pro|max5x|max20x]\n"
    "                        [--budget TOKENS] [--time-zone ZONE] [--scan-bytes BYTES]\n"
    "  Reads the coding agents' logs under HOME until caught up and prints the meter's figures as JSON.\n"
    "  --cache FILE    keep the reader's state in FILE (none by default; the app's own cache is untouched)\n"
    "  --all-records   keep every record instead of folding those before this week into hours, so that\n"
    "                  the printed sums cover the whole logs\n"
    "  --scan-bytes N  the read budget of one refresh (the application's is 8 MiB)\n";

// Gives main the exit status for arguments it can't use, so each refusal below is a plain return.
int usage() { return CommandLine::printUsage(usageText, false); }

} // namespace

int main(int argc, char** argv) {
    // This pass over all arguments comes before the HOME check, so an argument that
    // CommandLine::answer handles works without a folder. A negative status leaves the argument to
    // the parsing below.
    for (int i = 1; i < argc; ++i) {
        if (const int status = CommandLine::answer(argv[i], "quillabode-usage", usageText); status >= 0) return status;
    }
    // A home folder whose name begins with a dash is given as ./-name.
    if (argc < 2 || argv[1][0] == '-') return usage();
    std::filesystem::path home = argv[1];
    std::optional<std::filesystem::path> cache;
    bool allRecords = false;
    // Read once, so that every refresh and the "updated" text work from the same moment.
    Date now = SystemClock().now();
    DodiPreferences preferences;
    std::optional<TimeZone> zone;
    std::uint64_t scanBytes = DodiUsageReader::defaultMaximumScanBytes;
    for (int i = 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        // An option that needs a value but stands last matches no branch below and ends in
        // usage(): for HOME --cache, argc is 3 and i is 2, so hasValue is false.
        const bool hasValue = i + 1 < argc;
        if (option == "--all-records") {
            allRecords = true;
        } else if (option == "--cache" && hasValue) {
            cache = argv[++i];
        } else if (option == "--now" && hasValue) {
            const auto parsed = parseISO8601(argv[++i]);
            if (!parsed) return usage();
            now = *parsed;
        } else if (option == "--plan" && hasValue) {
            const auto plan = dodiPlanFromString(argv[++i]);
            if (!plan) return usage();
            preferences.selectPlan(*plan);
        } else if (option == "--budget" && hasValue) {
            char* end = nullptr;
            const long long budget = std::strtoll(argv[++i], &end, 10);
            // strtoll stops at the first character it can't use, so end tells whether the whole
            // text was a number: 500k stops at the k and is refused.
            if (!end || *end != '\0') return usage();
            preferences.setCustomBudget(budget);
        } else if (option == "--scan-bytes" && hasValue) {
            char* end = nullptr;
            const unsigned long long bytes = std::strtoull(argv[++i], &end, 10);
            // A refresh needs bytes to spend if the loop below is to catch up. The zero test also
            // refuses an empty value, for which strtoull returns 0 with end already on the
            // terminator.
            if (!end || *end != '\0' || bytes == 0) return usage();
            scanBytes = bytes;
        } else if (option == "--time-zone" && hasValue) {
            zone = TimeZone::named(argv[++i]);
            if (!zone) return usage();
        } else {
            return usage();
        }
    }

    DodiUsageReader reader(home, cache, zone ? DodiUsageCalendar(*zone) : DodiUsageCalendar::current());
    // Both settings have to be in place before the first refresh, which already works by them.
    reader.foldsOldRecords = !allRecords;
    reader.maximumScanBytes = scanBytes;
    DodiUsageSnapshot snapshot;
    int refreshes = 0;
    // Each refresh reads up to its budget, so at 8 MiB, 20 MiB of unread logs take about three
    // rounds. The body runs before the test because a fresh snapshot says nothing about the logs
    // yet.
    do {
        snapshot = reader.refresh(now, preferences);
        ++refreshes;
    } while (snapshot.isLoading);

    auto formatting = DodiPresentation::Formatting::current();
    // The reader's calendar got the same zone above; the wording has to follow it, or figures and
    // times would belong to different zones.
    if (zone) formatting.timeZone = zone->identifier();
    OrderedJson out = OrderedJson::object();
    out["home"] = reader.home().string();
    out["snapshot"] = snapshot.toJson();
    OrderedJson rows = OrderedJson::array();
    for (const auto& row : DodiPresentation::rows(snapshot, formatting)) {
        rows.push_back(
            OrderedJson{{"name", row.name}, {"value", row.value}, {"usage", row.usage}, {"window", row.window}});
    }
    out["rows"] = rows;
    out["accessibility"] = DodiPresentation::accessibility(snapshot, formatting);
    out["updated"] = snapshot.updatedDescription(now);
    const DodiGauge gauge(snapshot);
    OrderedJson gaugeJson = OrderedJson::object();
    gaugeJson["light"] = std::string(toString(gauge.light));
    // A missing value leaves its key out instead of printing null, so a consumer has to test for
    // it.
    if (gauge.tankFraction) gaugeJson["tankFraction"] = *gauge.tankFraction;
    if (gauge.digits) gaugeJson["digits"] = *gauge.digits;
    out["gauge"] = gaugeJson;
    // These sums come from the reader's records, not from the snapshot, and are taken after the
    // loop because earlier they would cover only the logs read so far.
    const auto totals = reader.totals();
    out["totals"] = OrderedJson{{"records", totals.records},
                                {"input", totals.counts.input},
                                {"output", totals.counts.output},
                                {"cacheCreation", totals.counts.cacheCreation},
                                {"cacheRead", totals.counts.cacheRead}};
    out["refreshes"] = refreshes;
    out["bytesRead"] = reader.bytesRead();
    out["filesOpened"] = reader.openCount();
    std::cout << out.dump(2) << "\n";
    // std::_Exit flushes no stream, so the text has to go out here. A failed write also shows in
    // the stream's state by now and turns the exit status into 1.
    std::cout.flush();
    // What the reader holds goes with the process: freeing its records one by one would only add to the time.
    std::_Exit(std::cout ? 0 : 1);
}
