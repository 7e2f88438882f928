#include "shell/scheme_trace.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <string>

#if PELLORY_TEST_HOOKS

namespace pellory::shell {

namespace {

int& trace_fd() {
  static int fd = -1;
  return fd;
}

}  // namespace

void open_scheme_trace() {
  if (trace_fd() >= 0) return;
  const char* path = g_getenv("PELLORY_SCHEME_LOG");
  if (path == nullptr || *path == '\0') return;
  // Kept open for the life of the process; appends so that several processes can share a log.
  trace_fd() = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

bool scheme_trace_on() {
  return trace_fd() >= 0;
}

void scheme_trace(std::string_view event, std::string_view detail) {
  if (trace_fd() < 0) return;
  const gint64 us = g_get_real_time();
  std::string line = std::to_string(us / 1'000'000) + '.';
  const std::string frac = std::to_string(us % 1'000'000);
  line.append(6 - frac.size(), '0');
  line += frac;
  line += ' ';
  line += event;
  line += ' ';
  line += detail;
  line += '\n';
  // One write per line: O_APPEND keeps lines from threads and processes whole.
  [[maybe_unused]] const ssize_t n = write(trace_fd(), line.data(), line.size());
}

}  // namespace pellory::shell

#endif  // PELLORY_TEST_HOOKS
