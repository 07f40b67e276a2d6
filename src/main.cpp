// Entry point: prepares the process and hands over to `run`.

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace {

// Standard input, output and error are reopened on /dev/null when the parent closed them, so
// that later files never take those numbers.
void reopen_closed_std_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  reopen_closed_std_streams();
  std::signal(SIGPIPE, SIG_IGN);
  ::prctl(PR_SET_NAME, "main", 0, 0, 0);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return vorlo::app::run(std::move(args));
}
