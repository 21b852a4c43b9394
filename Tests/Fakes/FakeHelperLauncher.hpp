/*
 * Hands out process objects that run nothing and keeps them in start order. A test finds one
 * through started or streams(), then calls write() and exit() to fire the handlers the caller
 * passed to start().
 */
#pragma once

#include "NowPlaying/NowPlayingHelperLauncher.hpp"

#include <memory>
#include <string>
#include <vector>

namespace quillabode::testing {

/// A launcher whose processes the test drives: it says when they write and when they end.
class FakeHelperLauncher final : public NowPlayingHelperLauncher {
public:
    struct Process final : NowPlayingHelperProcess {
        ProcessRequest request;
        Handlers handlers;
        bool running = true;
        bool terminated = false;
        // Only notes the wish: the process counts as running until the test calls exit().
        void terminate() override { terminated = true; }
        bool isRunning() const override { return running; }
        void write(const std::string& text) { handlers.output(text); }
        void exit() {
            running = false;
            handlers.exited();
        }
    };

    std::shared_ptr<NowPlayingHelperProcess> start(ProcessRequest request, Handlers handlers) override {
        // A refused start leaves no entry in started.
        if (refuse) return nullptr;
        auto process = std::make_shared<Process>();
        process->request = std::move(request);
        process->handlers = std::move(handlers);
        // Lets write() call the handler unchecked even if the caller gave none.
        if (!process->handlers.output) process->handlers.output = [](std::string) {};
        started.push_back(process);
        return process;
    }
    void shutdown() override {}

    std::vector<std::shared_ptr<Process>> streams() const {
        std::vector<std::shared_ptr<Process>> found;
        // The empty check comes first because front() needs at least one argument.
        for (const auto& process : started)
            if (!process->request.arguments.empty() && process->request.arguments.front() == "stream")
                found.push_back(process);
        return found;
    }

    bool refuse = false;
    std::vector<std::shared_ptr<Process>> started;
};

} // namespace quillabode::testing
