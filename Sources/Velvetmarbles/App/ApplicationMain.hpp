#pragma once

namespace quillabode {

/// The program: the application object, the single-instance check, the controller as its delegate,
/// and the event loop. Returns the process's exit status.
int runApplication(int argc, char* argv[]);

} // namespace quillabode
