/*
 * Keeps one child of the language-model tool alive and matches its result lines to the questions
 * sent to it. ask() hands a task to the serial queue, which starts a child if none runs, stores
 * the callback in pending_ and writes the question. Output comes back through consume(), and
 * finish() posts the answer. launch_ tells children apart and turn_ tells questions apart, so
 * output from an old child and an outdated time limit are ignored.
 */
#include "Orlek/Brain.hpp"

#include "Orlek/ScriptRunner.hpp"

#include <future>
#include <map>

namespace quillabode::orlek {

namespace {

// Overwrites the first entry for the name or appends one. The "=" in the prefix stops HOME from
// matching a longer name that begins with it.
void setVariable(std::vector<std::string>& entries, const std::string& name, const std::string& value) {
    const std::string prefix = name + "=";
    for (auto& entry : entries)
        if (entry.compare(0, prefix.size(), prefix) == 0) {
            entry = prefix + value;
            return;
        }
    entries.push_back(prefix + value);
}

} // namespace

std::vector<std::string> brainEnvironment(const Config& config, const std::vector<std::string>& inherited) {
    static const char* const kept[] = {"HOME",
                                       "USER",
                                       "LOGNAME",
                                       "TMPDIR",
                                       "LANG",
                                       "LC_ALL",
                                       "HTTP_PROXY",
                                       "HTTPS_PROXY",
                                       "NO_PROXY",
                                       "SSL_CERT_FILE",
                                       "NODE_EXTRA_CA_CERTS"};
    std::vector<std::string> entries;
    // Names outside this list are not inherited. The first entry wins when a name occurs twice,
    // and an absent one is left out.
    for (const char* name : kept) {
        const std::string prefix = std::string(name) + "=";
        for (const auto& entry : inherited)
            if (entry.compare(0, prefix.size(), prefix) == 0) {
                entries.push_back(entry);
                break;
            }
    }
    // Set after the copy so that the configured HOME replaces the inherited one.
    setVariable(entries, "HOME", config.home().string());
    setVariable(entries, "PWD", (config.root() / "brain").string());
    setVariable(entries, "TERM", "dumb");
    if (config.effort() == "low") setVariable(entries, "MAX_THINKING_TOKENS", "0");
    setVariable(entries, "PATH",
                config.node().parent_path().string() + ":/usr/bin:/bin:/usr/local/bin:/opt/homebrew/bin");
    return entries;
}

ChildLaunch brainLaunch(const Config& config, const std::string& prompt, const std::vector<std::string>& inherited) {
    ChildLaunch launch;
    launch.executable = config.claude();
    // Model and effort are fixed here for the child's life, so a changed setting takes effect only
    // with the next launch.
    launch.arguments = {"-p",
                        "--input-format",
                        "stream-json",
                        "--output-format",
                        "stream-json",
                        "--verbose",
                        "--model",
                        config.model(),
                        "--effort",
                        config.effort(),
                        "--setting-sources",
                        "",
                        "--tools",
                        "",
                        "--strict-mcp-config",
                        "--system-prompt",
                        prompt};
    launch.workingDirectory = config.root() / "brain";
    launch.environment = brainEnvironment(config, inherited);
    launch.errorLog = config.root() / "brain/stderr.log";
    return launch;
}

double brainTimeout(const Config& config) {
    static const std::map<std::string, double> seconds{
        {"low", 40}, {"medium", 60}, {"high", 90}, {"xhigh", 120}, {"max", 150}};
    const auto found = seconds.find(config.effort());
    return found == seconds.end() ? 40 : found->second;
}

Brain::Brain(std::string prompt, const Config& config, InternLog& log, Scheduler& scheduler, MainThread::Poster poster)
    : prompt_(std::move(prompt)), config_(config), log_(log), scheduler_(scheduler), poster_(std::move(poster)) {}

// stop() only asks the child to end. Destroying the retired children joins their watcher threads,
// which must happen here: those threads post to queue_, and queue_ is destroyed before retired_.
Brain::~Brain() {
    stop();
    std::promise<void> done;
    queue_.async([this, &done] {
        retired_.clear();
        done.set_value();
    });
    done.get_future().wait();
}

// The task can borrow work and done by reference because this call waits for it. Called from the
// queue itself it would wait for ever, so queue tasks call startLocked() and retire() directly.
void Brain::onQueue(std::function<void()> work) {
    std::promise<void> done;
    queue_.async([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

void Brain::start() {
    onQueue([this] { startLocked(); });
}

// Destroying a child joins its watcher thread, which could block the queue for the whole grace
// period, so children still running are kept for a later launch to clear.
void Brain::pruneRetired() {
    std::erase_if(retired_, [](const auto& child) { return !child->isRunning(); });
}

void Brain::startLocked() {
    if (process_ && process_->isRunning()) return;
    pruneRetired();
    // Committed to launch_ only on success. Early output still finds it set, because its task
    // waits behind this one on the queue.
    const std::uint64_t launch = launch_ + 1;
    ChildProcess::Handlers handlers;
    handlers.output = [this, launch](std::string bytes) {
        queue_.async([this, launch, bytes = std::move(bytes)] { consume(launch, bytes); });
    };
    // The handlers run on the watcher thread, so they only queue work. The end of an older child
    // must not fail a question put to a newer one.
    handlers.ended = [this, launch] {
        queue_.async([this, launch] {
            if (process_ && launch_ == launch) finish(std::nullopt);
        });
    };
    std::string error;
    const auto model = config_.model();
    const auto effort = config_.effort();
    auto child = ChildProcess::launch(brainLaunch(config_, prompt_, currentEnvironment()), std::move(handlers), error);
    {
        std::lock_guard lock(failureLock_);
        if (child)
            startFailure_.reset();
        else
            startFailure_ = error;
    }
    if (!child) {
        log_.log("brain failed to start: " + error);
        return;
    }
    if (process_) retired_.push_back(std::move(process_));
    process_ = std::move(child);
    launch_ = launch;
    // Half a line from the old child would otherwise be joined to the first line of the new one.
    buffer_.clear();
    unanswered_ = 0;
    log_.log("brain started pid=" + std::to_string(process_->pid()) + " (" + model + ", effort " + effort + ")");
}

void Brain::consume(std::uint64_t launch, const std::string& bytes) {
    if (!process_ || launch_ != launch) return;
    buffer_.append(bytes);
    // A chunk may hold several lines or end in the middle of one.
    while (auto line = buffer_.next()) {
        const StreamLine read = readStreamLine(*line);
        if (!read.endsTurn) continue;
        // The result of a question that was given up on belongs to nobody waiting now.
        if (unanswered_ > 0) {
            // If B supersedes A on the same child, the count is 1: the first result is A's and is
            // dropped, the next one answers B.
            --unanswered_;
            continue;
        }
        finish(read.answer);
    }
}

void Brain::finish(std::optional<std::string> text) {
    if (!pending_) return;
    // Emptying pending_ before posting keeps it to one call per question: a second finish() finds
    // nothing. The explicit nullptr is needed because a moved-from function has an unspecified
    // state.
    Answer answer = std::move(pending_);
    pending_ = nullptr;
    if (text && text->empty()) text.reset();
    poster_([answer = std::move(answer), text = std::move(text)] { answer(text); });
}

void Brain::ask(std::string question, double timeout, Answer answer) {
    auto line = encodeQuestion(question);
    // A question that cannot be encoded fails alone; one already waiting keeps its place and its
    // time limit.
    if (!line) {
        poster_([answer = std::move(answer)] { answer(std::nullopt); });
        return;
    }
    // Carries the turn number to the time limit. It stays 0 when there is no child to ask; real
    // numbers begin at 1.
    auto asked = std::make_shared<std::atomic<std::uint64_t>>(0);
    queue_.async([this, line = std::move(*line), answer = std::move(answer), asked]() mutable {
        startLocked();
        if (!process_) {
            poster_([answer = std::move(answer)] { answer(std::nullopt); });
            return;
        }
        // The question it supersedes will still get its own result line, which must not answer this one.
        if (pending_) ++unanswered_;
        finish(std::nullopt);
        pending_ = std::move(answer);
        asked->store(++turn_);
        // Without this, a question that did not reach the child would wait for its time limit.
        if (!process_->write(line)) finish(std::nullopt);
    });
    // The limit counts from the call, so launching a child uses up part of it. Its check is queued
    // behind the question's own task.
    timeLimit_ = scheduler_.after(timeout, [this, asked] {
        queue_.async([this, asked] {
            if (asked->load() == 0 || turn_ != asked->load() || !pending_) return;
            // A child that missed its time limit may answer much later; a fresh one answers the next question.
            finish(std::nullopt);
            retire();
        });
    });
}

void Brain::retire() {
    // A time limit still running for the old turn no longer matches.
    ++turn_;
    if (process_) {
        process_->terminate();
        // terminate() does not wait for the end, so the object is kept for now. The empty process_
        // makes the next ask() launch a new child.
        retired_.push_back(std::move(process_));
    }
    finish(std::nullopt);
    buffer_.clear();
    unanswered_ = 0;
}

void Brain::stop() {
    onQueue([this] { retire(); });
}

// The separate lock lets a caller read this without waiting for the queue, which a launch or a
// slow write may hold up.
std::optional<std::string> Brain::startFailure() const {
    std::lock_guard lock(failureLock_);
    return startFailure_;
}

std::optional<pid_t> Brain::pid() const {
    std::optional<pid_t> pid;
    const_cast<Brain*>(this)->onQueue([this, &pid] {
        if (process_ && process_->isRunning()) pid = process_->pid();
    });
    return pid;
}

} // namespace quillabode::orlek
