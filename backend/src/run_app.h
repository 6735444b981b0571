#pragma once

namespace quillbox {

// Assembles the application on the shell's builder and hands the main thread to the event
// loop. Never returns: the process ends with the requested exit code, or with 101 after a
// fatal start-up error reported on standard error.
[[noreturn]] void run_app();

}  // namespace quillbox
