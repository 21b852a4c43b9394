#pragma once

#include "Dodi/DodiShellQuoting.hpp"
#include "Foundation/AtomicFile.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillabode::testing {

/// What a shell command left behind.
struct ShellRun {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs the command line under /bin/sh (dash here) with the text on standard input, in the scratch folder.
inline ShellRun runShell(const std::filesystem::path& scratch, const std::string& commandLine,
                         const std::string& input = {}) {
    static int counter = 0;
    const auto base = scratch / ("run-" + std::to_string(++counter));
    writeFileAtomically(base.string() + ".in", input);
    const std::string line = "(" + commandLine + ") <" + DodiShellQuoting::quoted(base.string() + ".in") + " >" +
                             DodiShellQuoting::quoted(base.string() + ".out") + " 2>" +
                             DodiShellQuoting::quoted(base.string() + ".err");
    const int raw = std::system(line.c_str());
    ShellRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::error_code error;
    run.out = readWholeFile(base.string() + ".out", error).value_or("");
    run.err = readWholeFile(base.string() + ".err", error).value_or("");
    return run;
}

inline std::string agentsTool() { return QUILLABODE_AGENTS_TOOL; }
/// The program the installed scripts start.
inline std::string agentsHelper() { return QUILLABODE_AGENTS_HELPER; }

} // namespace quillabode::testing
