// The process entry: the standard start, then run_app.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backend/src/run_app.h"
#include "shell/exit_signals.h"

namespace {

// Any of the three standard streams that is closed is reopened on /dev/null, so that no file
// the program opens later becomes "standard output" by accident.
void reopen_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) {
      int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
  }
}

}  // namespace

int main() {
  shell::take_exit_signals_early();
  reopen_closed_standard_streams();
  signal(SIGPIPE, SIG_IGN);
  // The main thread is not renamed: on Linux its name is the process's, by which pgrep,
  // killall and task managers find the program.
  // Threads share one heap besides the main thread's, set before the first thread starts: one
  // heap per thread (WebKit's, GIO's, Mesa's, the workers') is about a megabyte of pages
  // for a program that allocates little off the main thread.
  mallopt(M_ARENA_MAX, 2);
  quillbox::run_app();
}
