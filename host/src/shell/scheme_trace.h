// A timestamped line per local-file request, for benchmarks and end-to-end tests that need to
// see what the page asked for and when it was answered (a rendition or the original, how many
// bytes). Off unless PELLORY_SCHEME_LOG names a file; costs one check per request when off.
#pragma once

#include <string_view>

namespace pellory::shell {

// Reads PELLORY_SCHEME_LOG once; call before the first request.
void open_scheme_trace();

// One line: "<unix time, s with µs> <event> <detail>". Safe from any thread.
void scheme_trace(std::string_view event, std::string_view detail);

bool scheme_trace_on();

}  // namespace pellory::shell
