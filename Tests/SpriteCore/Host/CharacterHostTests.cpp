/*
 * Drives a CharacterHost with runtimes that only record their calls, then compares the log, the
 * returned result and the host's state with what is expected. Fixture turns short text commands
 * into host calls, so that a table of cases and a random generator can share one interpreter. The
 * table pins exact behaviour, while the random run checks rules that must hold after any sequence.
 * The last two tests cover DeferredRuntime, which puts off making the real runtime until it is
 * first needed.
 */
#include "Host/CharacterHost.hpp"

#include <gtest/gtest.h>
#include <random>
#include <sstream>

using namespace quillabode;

namespace {

/// Every runtime writes "prepare:x", "activate:x" or "deactivate:x" into one shared log.
class RecordingRuntime final : public CharacterRuntime {
public:
    // The log is kept by reference, so it must outlive the runtime. Sharing one log is what makes
    // the order of calls between different runtimes visible.
    RecordingRuntime(std::string id, std::vector<std::string>& log) : id_(std::move(id)), log_(log) {}
    void prepareForActivation() override { log_.push_back("prepare:" + id_); }
    void activate() override {
        log_.push_back("activate:" + id_);
        active = true;
    }
    void deactivate() override {
        log_.push_back("deactivate:" + id_);
        active = false;
    }
    // Public so that checkInvariants can compare it with what the host reports.
    bool active = false;

private:
    std::string id_;
    std::vector<std::string>& log_;
};

struct Fixture {
    // Declared first and therefore destroyed last, after the host and the runtimes that write to
    // it.
    std::vector<std::string> log;
    std::map<std::string, std::shared_ptr<RecordingRuntime>> runtimes;
    std::unique_ptr<CharacterHost> host;

    explicit Fixture(const std::vector<std::string>& ids = {"a", "b", "c", "d"}) {
        CharacterHost::Runtimes map;
        for (const auto& id : ids) {
            auto runtime = std::make_shared<RecordingRuntime>(id, log);
            // Kept here as well as in the host's map, since the checks need the concrete type to
            // read active.
            runtimes[id] = runtime;
            map[id] = runtime;
        }
        host = std::make_unique<CharacterHost>(std::move(map));
    }

    /// Runs one operation written as text ("add a", "swap a b", "restore a,g,b g", "visible 1",
    /// "shutdown") and answers its result as text ("1", "0" or "-").
    std::string run(const std::string& operation) {
        // Words that are absent leave their strings empty, so "shutdown" runs with both operands
        // empty.
        std::istringstream in(operation);
        std::string verb, first, second;
        in >> verb >> first >> second;
        auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
        // Succeeds only for an id on screen and calls no runtime.
        if (verb == "focus") return flag(host->focus(first));
        // Refuses an id that is already on screen, has no runtime or would be a fourth. A newcomer
        // takes the focus, and its runtime is called only if the host is visible.
        if (verb == "add") return flag(host->add(first));
        // When the focused id goes, the last remaining one takes the focus: [a,b,c] with focus on
        // a becomes [b,c] with focus on c. Removing the only id also hides the host.
        if (verb == "remove") return flag(host->remove(first));
        // The new id takes the old one's position and the focus, so swapping a for c in [a,b]
        // gives [c,b]. Swapping an id for itself only focuses it.
        if (verb == "swap") return flag(host->swap(first, second));
        // Also shows a hidden host, which is why "select a" is the usual way for a case to start
        // with one visible character. An id already on screen just gets the focus; otherwise it
        // replaces the focused one, or is added if the host is empty.
        if (verb == "select") return flag(host->select(first));
        // Repeating the current visibility makes no calls, and an empty host stays hidden when
        // asked to show.
        if (verb == "visible") {
            host->setVisible(first == "1");
            return "-";
        }
        // Deactivates what is shown but keeps the set and the focus, so a later "visible 1" brings
        // the same characters back.
        if (verb == "shutdown") {
            host->shutdown();
            return "-";
        }
        if (verb == "restore") {
            std::vector<std::string> ids;
            // A dash stands for an empty list: getline then finds nothing and ids stays empty.
            std::istringstream list(first == "-" ? "" : first);
            for (std::string id; std::getline(list, id, ',');)
                ids.push_back(id);
            // Restore deactivates the shown characters first, even those that return, then shows
            // the new set. Ids without a runtime are dropped, and a missing or dropped focus falls
            // to the last one: "restore a,g,b g" ends as [a,b] with focus on b.
            host->restore(OnScreenSet(ids),
                          second.empty() || second == "-" ? std::nullopt : std::optional<std::string>(second));
            return "-";
        }
        // Records a failure without throwing, so a mistyped command in a setup list, whose results
        // are ignored, still fails the test.
        ADD_FAILURE() << "unknown operation " << operation;
        return "?";
    }

    std::string state() const {
        std::string text;
        for (const auto& id : host->onScreen().ids())
            text += (text.empty() ? "" : ",") + id;
        // Gives texts such as "[a,b] focus=b shown", with a dash when nothing has the focus.
        return "[" + text + "] focus=" + host->activeID().value_or("-") + (host->isVisible() ? " shown" : " hidden");
    }

    /// The four invariants hold after every operation.
    void checkInvariants() const {
        const auto& ids = host->onScreen().ids();
        for (const auto& id : ids)
            EXPECT_TRUE(host->isAvailable(id)) << id;
        // Focus exists exactly when the set is not empty; the next check makes sure it points into
        // the set.
        EXPECT_EQ(host->activeID().has_value(), !ids.empty());
        if (host->activeID()) {
            EXPECT_TRUE(host->onScreen().contains(*host->activeID()));
        }
        if (host->isVisible()) {
            EXPECT_FALSE(ids.empty());
        }
        // Goes through every runtime, not just those on screen, so one left running after a
        // removal or while the host is hidden is caught too.
        for (const auto& [id, runtime] : runtimes)
            EXPECT_EQ(runtime->active, host->isVisible() && host->onScreen().contains(id)) << id << " " << state();
    }
};

// One row of the operation table. The setup brings a fresh host into the starting state, and calls
// lists only what the tested operation itself causes.
struct Case {
    const char* name;
    std::vector<std::string> setup; // operations run first; their log is discarded
    std::string operation;          // the operation under test
    std::string result;             // its result: "1", "0" or "-"
    std::vector<std::string> calls; // the exact runtime calls it makes
    std::string state;              // the host afterwards
};

// Calls are compared in order. Activation goes through the set from first to last, with each
// prepare directly before its own activate, and a visible swap deactivates the old character
// before preparing the new one. An empty calls list is a claim as well: the operation must not
// touch any runtime.
const std::vector<Case> cases = {
    {"add to an empty hidden host records only", {}, "add a", "1", {}, "[a] focus=a hidden"},
    {"add while visible shows the newcomer",
     {"select a"},
     "add b",
     "1",
     {"prepare:b", "activate:b"},
     "[a,b] focus=b shown"},
    {"add of an on-screen id keeps the focus", {"select a", "add b"}, "add a", "0", {}, "[a,b] focus=b shown"},
    {"add to a full set", {"select a", "add b", "add c"}, "add d", "0", {}, "[a,b,c] focus=c shown"},
    {"add of an id without runtime", {"select a"}, "add zz", "0", {}, "[a] focus=a shown"},
    {"showing after a hidden add shows all in order",
     {"add a", "add b"},
     "visible 1",
     "-",
     {"prepare:a", "activate:a", "prepare:b", "activate:b"},
     "[a,b] focus=b shown"},
    {"remove of the focused id passes focus to the last",
     {"select a", "add b", "add c", "focus a"},
     "remove a",
     "1",
     {"deactivate:a"},
     "[b,c] focus=c shown"},
    {"remove of an unfocused id keeps the focus",
     {"select a", "add b", "add c", "focus a"},
     "remove b",
     "1",
     {"deactivate:b"},
     "[a,c] focus=a shown"},
    {"remove of the only id empties and hides", {"select a"}, "remove a", "1", {"deactivate:a"}, "[] focus=- hidden"},
    {"showing an emptied host does nothing", {"select a", "remove a"}, "visible 1", "-", {}, "[] focus=- hidden"},
    {"remove while hidden calls nothing",
     {"select a", "add b", "visible 0"},
     "remove a",
     "1",
     {},
     "[b] focus=b hidden"},
    {"remove of an absent id", {"select a"}, "remove b", "0", {}, "[a] focus=a shown"},
    {"swap for itself focuses without calls", {"select a", "add b"}, "swap a a", "1", {}, "[a,b] focus=a shown"},
    {"swap onto an on-screen id is refused", {"select a", "add b"}, "swap a b", "0", {}, "[a,b] focus=b shown"},
    {"swap while visible hides old then shows new",
     {"select a", "add b"},
     "swap a c",
     "1",
     {"deactivate:a", "prepare:c", "activate:c"},
     "[c,b] focus=c shown"},
    {"swap of an absent old id", {"select a"}, "swap b c", "0", {}, "[a] focus=a shown"},
    {"swap to an id without runtime", {"select a"}, "swap a zz", "0", {}, "[a] focus=a shown"},
    {"select replaces the focused character",
     {"select a"},
     "select b",
     "1",
     {"deactivate:a", "prepare:b", "activate:b"},
     "[b] focus=b shown"},
    {"select of an on-screen id while hidden shows all",
     {"select a", "add b", "visible 0"},
     "select a",
     "1",
     {"prepare:a", "activate:a", "prepare:b", "activate:b"},
     "[a,b] focus=a shown"},
    {"select while hidden swaps silently then shows all",
     {"select a", "add b", "visible 0"},
     "select c",
     "1",
     {"prepare:a", "activate:a", "prepare:c", "activate:c"},
     "[a,c] focus=c shown"},
    {"select on an empty host adds and shows", {}, "select a", "1", {"prepare:a", "activate:a"}, "[a] focus=a shown"},
    {"select of an id without runtime", {"select a"}, "select zz", "0", {}, "[a] focus=a shown"},
    {"select of the focused id while shown", {"select a"}, "select a", "1", {}, "[a] focus=a shown"},
    {"showing twice calls each runtime once",
     {"select a", "add b", "visible 0", "visible 1"},
     "visible 1",
     "-",
     {},
     "[a,b] focus=b shown"},
    {"hiding hides in order",
     {"select a", "add b"},
     "visible 0",
     "-",
     {"deactivate:a", "deactivate:b"},
     "[a,b] focus=b hidden"},
    {"hiding a hidden host calls nothing", {"add a"}, "visible 0", "-", {}, "[a] focus=a hidden"},
    {"restore of the shown set cycles every runtime",
     {"restore a,b -"},
     "restore a,b -",
     "-",
     {"deactivate:a", "deactivate:b", "prepare:a", "activate:a", "prepare:b", "activate:b"},
     "[a,b] focus=b shown"},
    {"restore drops ids without runtime and refocuses the last",
     {},
     "restore a,g,b g",
     "-",
     {"prepare:a", "activate:a", "prepare:b", "activate:b"},
     "[a,b] focus=b shown"},
    {"restore keeps an on-screen focus that is not last",
     {},
     "restore a,b,c a",
     "-",
     {"prepare:a", "activate:a", "prepare:b", "activate:b", "prepare:c", "activate:c"},
     "[a,b,c] focus=a shown"},
    {"restore of unknown ids leaves the host empty",
     {"select a"},
     "restore g,h a",
     "-",
     {"deactivate:a"},
     "[] focus=- hidden"},
    {"restore while hidden shows without deactivating",
     {"add a"},
     "restore b -",
     "-",
     {"prepare:b", "activate:b"},
     "[b] focus=b shown"},
    {"shutdown keeps the set and focus",
     {"select a", "add b", "focus a"},
     "shutdown",
     "-",
     {"deactivate:a", "deactivate:b"},
     "[a,b] focus=a hidden"},
    {"showing after shutdown brings the same set back",
     {"select a", "add b", "shutdown"},
     "visible 1",
     "-",
     {"prepare:a", "activate:a", "prepare:b", "activate:b"},
     "[a,b] focus=b shown"},
    {"shutdown of a hidden host calls nothing", {"add a"}, "shutdown", "-", {}, "[a] focus=a hidden"},
    {"focus of an on-screen id calls nothing", {"select a", "add b"}, "focus a", "1", {}, "[a,b] focus=a shown"},
    {"focus of an id off screen", {"select a"}, "focus b", "0", {}, "[a] focus=a shown"},
};

} // namespace

TEST(CharacterHost, OperationTable) {
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        Fixture fixture;
        for (const auto& step : item.setup)
            fixture.run(step);
        // Drops the calls made by the setup, so that the comparison sees only those of the
        // operation under test.
        fixture.log.clear();
        EXPECT_EQ(fixture.run(item.operation), item.result);
        EXPECT_EQ(fixture.log, item.calls);
        EXPECT_EQ(fixture.state(), item.state);
        fixture.checkInvariants();
    }
}

TEST(CharacterHost, StartsEmptyAndHidden) {
    Fixture fixture;
    EXPECT_EQ(fixture.state(), "[] focus=- hidden");
    // Availability depends on having a runtime, not on being on screen.
    EXPECT_TRUE(fixture.host->isAvailable("a"));
    EXPECT_FALSE(fixture.host->isAvailable("zz"));
}

TEST(CharacterHost, RandomSequencesKeepTheInvariants) {
    // "zz" has no runtime, so refusals occur as well. Five real ids against room for three also
    // lead to full sets.
    const std::vector<std::string> ids = {"a", "b", "c", "d", "e", "zz"};
    // A fixed seed keeps failures repeatable. The numbers are reduced with % because the standard
    // distributions may give different values in different libraries.
    std::mt19937 random(20240611);
    for (int round = 0; round < 40; ++round) {
        Fixture fixture({"a", "b", "c", "d", "e"});
        for (int step = 0; step < 60; ++step) {
            // Draws with repetition, so a swap can name the same id twice and a restore can list
            // duplicates.
            auto pick = [&] { return ids[random() % ids.size()]; };
            std::string operation;
            switch (random() % 8) {
            case 0: operation = "focus " + pick(); break;
            case 1: operation = "add " + pick(); break;
            case 2: operation = "remove " + pick(); break;
            case 3: operation = "swap " + pick() + " " + pick(); break;
            case 4: operation = "select " + pick(); break;
            case 5: operation = std::string("visible ") + (random() % 2 ? "1" : "0"); break;
            case 6: operation = "shutdown"; break;
            default: operation = "restore " + pick() + "," + pick() + "," + pick() + " " + pick(); break;
            }
            fixture.run(operation);
            SCOPED_TRACE(operation);
            fixture.checkInvariants();
            // A runtime is never activated twice in a row, nor deactivated while inactive.
            std::map<std::string, bool> active;
            // Replays the log of the whole round after each step, since it is not cleared in
            // between. For "prepare:a" the colon is at 7, which gives the verb "prepare" and the
            // id "a".
            for (std::size_t i = 0; i < fixture.log.size(); ++i) {
                const auto& entry = fixture.log[i];
                const auto colon = entry.find(':');
                const auto verb = entry.substr(0, colon);
                const auto id = entry.substr(colon + 1);
                if (verb == "activate") {
                    EXPECT_FALSE(active[id]) << entry;
                }
                // An id not seen before reads as false from the map, so a deactivate without an
                // earlier activate fails here.
                if (verb == "deactivate") {
                    EXPECT_TRUE(active[id]) << entry;
                }
                if (verb == "prepare") {
                    // Has to stop the test before the next entry is read past the end of the log.
                    // A prepare must be followed at once by the activate of the same id.
                    ASSERT_LT(i + 1, fixture.log.size());
                    EXPECT_EQ(fixture.log[i + 1], "activate:" + id);
                } else {
                    // Reached for activate and deactivate only; a prepare does not change whether
                    // the runtime counts as active.
                    active[id] = verb == "activate";
                }
            }
        }
    }
}

TEST(DeferredRuntime, MakesItsRuntimeOnTheFirstActivationAndOnlyOnce) {
    std::vector<std::string> log;
    int made = 0;
    // The factory captures made and log by reference, so the test can count how often it runs.
    auto deferred = std::make_shared<DeferredRuntime>([&]() -> std::shared_ptr<CharacterRuntime> {
        ++made;
        return std::make_shared<RecordingRuntime>("a", log);
    });
    CharacterHost host({{"a", deferred}});
    // Leaving before it ever came: nothing to make, nothing to tell.
    deferred->deactivate();
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(deferred->isMade());

    // Restoring shows the character, and prepare comes first. Its entry in the log means the real
    // runtime was made in time to receive that call too.
    host.restore(OnScreenSet({"a"}), std::string("a"));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"prepare:a", "activate:a"}));
    host.setVisible(false);
    host.setVisible(true);
    EXPECT_EQ(made, 1);
    // Hiding and showing add three entries to the first two, all from the same runtime, as made is
    // still 1.
    EXPECT_EQ(log, (std::vector<std::string>{"prepare:a", "activate:a", "deactivate:a", "prepare:a", "activate:a"}));
}

TEST(DeferredRuntime, AFactoryThatMakesNothingLeavesItInert) {
    int asked = 0;
    DeferredRuntime deferred([&]() -> std::shared_ptr<CharacterRuntime> {
        ++asked;
        return nullptr;
    });
    deferred.prepareForActivation();
    deferred.activate();
    deferred.deactivate();
    // One request for three calls: the empty answer is remembered, so activate does not ask again
    // after prepareForActivation got nothing.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(deferred.isMade());
}
