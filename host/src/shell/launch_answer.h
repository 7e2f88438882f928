// The answer to a later launch of the program. Its process waits on the session bus until the
// first instance lets go of its command line, and then exits with the status set on it.
#pragma once

#include <gio/gio.h>

#include "lib/windows/hand_off_waits.h"

namespace pellory::shell {

// How long a later launch waits for its answer at most; then it ends as handed over.
inline constexpr guint kLaunchAnswerAtMostMs = 10000;

// The answer for the later launch behind `line`: a refusal goes to that process's standard error
// and makes it fail; nullopt ends it with success. Only the first call (or the time limit)
// counts. UI thread.
LaunchAnswer launch_answer(GApplicationCommandLine* line);

}  // namespace pellory::shell
