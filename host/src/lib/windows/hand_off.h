// Files handed over by the desktop: the image named on the command line at start-up, and the
// one named by a later launch of the program, which the single-instance facility delivers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/windows/hand_off_waits.h"
#include "lib/windows/pending.h"
#include "lib/windows/window_ops.h"

namespace pellory {

// The first argument after args[0] that names an existing regular file (links followed) for
// which is_image holds, normalised; arguments beginning with "-" are options and skipped, up to
// a first "--", after which every argument is a file name.
// Relative arguments are resolved against `cwd` (the launch's own working directory).
std::optional<std::string> image_arg(const std::vector<std::string>& args, const std::string& cwd);

// What a launch opens: the image of image_arg; without one, the first argument that names an
// existing folder (links followed), as page_path gives it: an image whose name is not UTF-8 opens
// its folder, which says how many names it could not show. Arguments are the launch's own bytes,
// UTF-8 or not.
std::optional<std::string> open_arg(const std::vector<std::string>& args, const std::string& cwd);

// The event that hands a window the file of a later launch (payload: the path as a JSON string).
inline constexpr std::string_view kOpenFileEvent = "open-file";

// The set-up step: records what the command line opens (open_arg) for the window "main".
void record_startup_file(Pending& pending, const std::vector<std::string>& argv,
                         const std::string& cwd);

// A focused window, else "main" when open, else any open window, else none.
std::optional<std::string> target_window(WindowOps& ops);

// Handles one later launch: what it opens (open_arg) goes to one window as "open-file" after that
// window is restored and focused; with no window open it waits in the registry under "main".
void on_second_launch(WindowOps& ops, Pending& pending, const std::vector<std::string>& argv,
                      const std::string& cwd);

// The same, and the launch is answered: at once, unless its window might refuse the file (every
// window slot is taken, so a page set to open it in a new window gets none); then once that
// window's page has decided (`waits`).
void on_second_launch(WindowOps& ops, Pending& pending, const std::vector<std::string>& argv,
                      const std::string& cwd, HandOffWaits& waits, LaunchAnswer answer);

}  // namespace pellory
