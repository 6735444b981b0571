// The last step of every way out of the process: standard streams flushed, then the end with
// `code`, without static destructors or atexit work that would meet threads still running.
#pragma once

namespace shell::gtk {

[[noreturn]] void end_process(int code);

}  // namespace shell::gtk
