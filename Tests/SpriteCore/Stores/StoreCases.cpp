/*
 * Builds the table of stores that the shared file tests run over, wrapping each store's own way of
 * loading, saving and decoding in the functions of StoreCase. Opening a case loads the file first
 * and then returns a function that saves a state with a given number in it. The number travels in
 * an ordinary field of each store's state, and numberIn reads it back from the raw bytes through
 * the store's decoder or, for the settings, the JSON reader. Load failures pass through
 * problemLoading, except for the settings store, which reports them through checkFile.
 */
#include "StoreCases.hpp"

#include "Breathing/BreathingSessionStore.hpp"
#include "Focus/FocusTimerStore.hpp"
#include "Foundation/AtomicFile.hpp"
#include "Foundation/SettingsStore.hpp"
#include "Foundation/TimeZone.hpp"
#include "Ledger/VerivuStore.hpp"

#include "ManualScheduler.hpp"

#include <memory>

namespace quillabode::testing {

namespace fs = std::filesystem;

namespace {

// One fixed moment for the loads and saves that take a time, so results do not depend on the
// clock.
const Date now = Date::fromUnix(1'746'700'000);

// The system's reason when loading found the file there but could not read it.
std::optional<std::string> problemLoading(const std::function<void()>& load) {
    // Only FileError becomes a reason; another exception passes through and fails the test that
    // called.
    try {
        load();
    } catch (const FileError& error) {
        return error.code().message();
    }
    return std::nullopt;
}

StoreCase settingsCase() {
    return {"settings",
            "defaults.json",
            ".bad-",
            [](const fs::path& path) -> std::function<void(std::int64_t)> {
                // The store is given the scheduler by reference, so the save function below holds
                // both and keeps them alive as long as it exists.
                auto scheduler = std::make_shared<ManualScheduler>();
                auto store = std::make_shared<JsonSettingsStore>(path, *scheduler);
                return [scheduler, store](std::int64_t number) {
                    store->setInteger("counter", number);
                    // Writes now, so the number is in the file when the function returns without
                    // the scheduler having to run.
                    store->flush();
                };
            },
            [](const std::string& bytes) -> std::optional<std::int64_t> {
                const auto document = parseJson(bytes);
                if (!document || !document->is_object()) return std::nullopt;
                const Json* counter = json_read::member(*document, "counter");
                // A settings document without the counter is still a valid file, so it gives -1,
                // which differs both from nullopt and from the numbers the tests save.
                return counter ? json_read::int64(*counter) : std::int64_t{-1};
            },
            [](const fs::path& path) {
                ManualScheduler scheduler;
                JsonSettingsStore store(path, scheduler);
                const auto problem = store.checkFile();
                return problem ? std::optional<std::string>(problem->text) : std::nullopt;
            },
            false};
}

StoreCase focusTimerCase() {
    return {"focus timer",
            FocusTimerStore::fileName,
            FocusTimerStore::corruptSuffix,
            [](const fs::path& path) -> std::function<void(std::int64_t)> {
                // The store is copied into the save function, so it outlives this call.
                const FocusTimerStore store(path);
                (void)problemLoading([&] { (void)store.load(now); });
                return [store](std::int64_t number) {
                    // The number is kept as the count of completed focus sessions; the other
                    // fields are fixed and describe a paused timer with 1500 left, so nothing else
                    // changes between saves.
                    store.save(FocusTimer::fromStoredFields(TimerSettings{}, TimerPhase::focus, TimerStatus::paused,
                                                            1500, number, std::nullopt, 1500));
                };
            },
            [](const std::string& bytes) -> std::optional<std::int64_t> {
                const auto document = parseJson(bytes);
                const auto timer = document ? FocusTimerStore::decode(*document) : std::nullopt;
                if (!timer) return std::nullopt;
                return timer->completedFocusSessions();
            },
            [](const fs::path& path) { return problemLoading([&] { (void)FocusTimerStore(path).load(now); }); }};
}

StoreCase breathingCase() {
    return {"breathing session",
            BreathingSessionStore::fileName,
            BreathingSessionStore::corruptSuffix,
            [](const fs::path& path) -> std::function<void(std::int64_t)> {
                const BreathingSessionStore store(path);
                (void)problemLoading([&] { (void)store.load(); });
                return [store](std::int64_t number) {
                    // The number is kept as the accumulated seconds. It goes through a double,
                    // which holds whole numbers exactly up to 2^53, so the cast back in numberIn
                    // gives the same number.
                    const auto session = BreathingSession::fromStoredFields(
                        BreathingSettings(), BreathingStatus::paused, std::nullopt, static_cast<double>(number), 0);
                    store.save(session, now);
                };
            },
            [](const std::string& bytes) -> std::optional<std::int64_t> {
                const auto document = parseJson(bytes);
                const auto session = document ? BreathingSessionStore::decode(*document) : std::nullopt;
                if (!session) return std::nullopt;
                return static_cast<std::int64_t>(session->accumulatedSeconds());
            },
            [](const fs::path& path) { return problemLoading([&] { (void)BreathingSessionStore(path).load(); }); }};
}

StoreCase ledgerCase() {
    return {"ledger",
            VerivuStore::fileName,
            ".corrupt",
            [](const fs::path& path) -> std::function<void(std::int64_t)> {
                // Shared, so copies of the save function work on the one store that did the load,
                // along with anything it remembers from it.
                auto store = std::make_shared<VerivuStore>(path);
                (void)problemLoading([&] { (void)store->load(now, TimeZone::utc()); });
                return [store](std::int64_t number) {
                    // The number is kept as the ledger's last gap in days, beside empty lists and
                    // a fixed day.
                    store->save(VerivuLedger::fromStoredFields({}, {}, "2025-05-08", number, true, 30));
                };
            },
            [](const std::string& bytes) -> std::optional<std::int64_t> {
                const auto ledger = VerivuStore::decodeBytes(bytes);
                if (!ledger) return std::nullopt;
                return ledger->lastGapDays();
            },
            [](const fs::path& path) {
                return problemLoading([&] { (void)VerivuStore(path).load(now, TimeZone::utc()); });
            }};
}

} // namespace

const std::vector<StoreCase>& storeCases() {
    // Built at the first call and kept until the program ends, so callers may hold references to
    // the cases and their order stays the same.
    static const std::vector<StoreCase> cases = {settingsCase(), focusTimerCase(), breathingCase(), ledgerCase()};
    return cases;
}

} // namespace quillabode::testing
