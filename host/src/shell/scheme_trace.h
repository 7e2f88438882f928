// A timestamped line per local-file request, for benchmarks and end-to-end tests that need to
// see what the page asked for and when it was answered (a rendition or the original, how many
// bytes). Test builds only (PELLORY_TEST_HOOKS): there it is off unless PELLORY_SCHEME_LOG names
// a file and costs one check per request; elsewhere every call compiles to nothing and the
// program reads no such variable.
#pragma once

#include <string_view>

// Set to 0 or 1 by the build for everything that links the shell.
#ifndef PELLORY_TEST_HOOKS
#error "PELLORY_TEST_HOOKS is not set: link the target with pellory_shell"
#endif

namespace pellory::shell {

#if PELLORY_TEST_HOOKS

// Reads PELLORY_SCHEME_LOG once; call before the first request.
void open_scheme_trace();

// One line: "<unix time, s with µs> <event> <detail>". Safe from any thread.
void scheme_trace(std::string_view event, std::string_view detail);

bool scheme_trace_on();

#else

inline void open_scheme_trace() {}
inline void scheme_trace(std::string_view /*event*/, std::string_view /*detail*/) {}
inline bool scheme_trace_on() {
  return false;
}

#endif

}  // namespace pellory::shell
