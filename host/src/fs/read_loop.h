// The read loop of a directory enumeration, apart from the system calls so that its ending can
// be tested with a reader that keeps failing.
#pragma once

namespace pellory::fs {

// What one read of the next directory record gave.
enum class ReadStep { Entry, End, Failed };

// Calls `read_next` until the end. A failed read is skipped and the enumeration goes on, but a
// second failure in a row ends it: some file systems report the same error on every further
// read, and an enumeration must end. Returns the number of failures seen.
template <typename ReadNext>
int drain_directory(ReadNext&& read_next) {
  int failures = 0;
  bool failed_last = false;
  for (;;) {
    switch (read_next()) {
      case ReadStep::Entry:
        failed_last = false;
        break;
      case ReadStep::End:
        return failures;
      case ReadStep::Failed:
        ++failures;
        if (failed_last) return failures;
        failed_last = true;
        break;
    }
  }
}

}  // namespace pellory::fs
