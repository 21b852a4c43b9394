#pragma once

#include "Foundation/MainThread.hpp"
#include "Platform/QtMainThread.hpp"

#include "TestSupport.hpp"

#include <filesystem>
#include <string>

namespace quillabode::testing {

/// A sign-in tool that records its command line and account, then exits as its mode file says ("hang" never
/// exits).
inline void installSignInTool(const std::filesystem::path& home, const std::string& mode) {
    writeText(home / "code/brindlemoor/auth.js",
              "import fs from 'node:fs';\n"
              "const dir = new URL('.', import.meta.url).pathname;\n"
              "fs.writeFileSync(dir + 'argv.json', JSON.stringify({argv: process.argv.slice(2), "
              "account: process.env.GTASKS_ACCOUNT}));\n"
              "const mode = fs.readFileSync(dir + 'mode', 'utf8');\n"
              "if (mode === 'hang') setInterval(() => {}, 1000); else process.exit(Number(mode));\n");
    writeText(home / "code/brindlemoor/mode", mode);
}

/// The tool's end reaches the main thread through Qt's event loop while the test lives.
struct PosterInstalled {
    PosterInstalled() { installQtMainThread(); }
    ~PosterInstalled() { MainThread::setPoster(nullptr); }
};

} // namespace quillabode::testing
