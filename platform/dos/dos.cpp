// The command processor call for SHELL.
#include "platform/dos/dos.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/host/terminal.h"

namespace vorna::dos {

void RunCommandProcessor(std::string_view command) {
  const char* comspec = std::getenv("COMSPEC");
  const std::string processor = comspec != nullptr && *comspec != '\0' ? comspec : "/bin/sh";
  const std::string text(command);
  // The child gets the terminal as the shell left it; the screen is drawn
  // afresh afterwards.
  const bool presenting = host::Presenting();
  if (presenting) host::StopPresenting();
  host::LeaveRawMode();
  char* argv[] = {const_cast<char*>(processor.c_str()), const_cast<char*>("-c"),
                  const_cast<char*>(text.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, processor.c_str(), nullptr, nullptr, argv, environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (isatty(0)) host::EnterRawMode(0);
  if (presenting) host::StartPresenting(1);
}

}  // namespace vorna::dos
