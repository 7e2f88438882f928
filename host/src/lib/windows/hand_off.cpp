#include "lib/windows/hand_off.h"

#include <algorithm>

#include "fs/fs.h"
#include "lib/base/json_string.h"
#include "lib/channel/page_path.h"
#include "lib/folders/is_image.h"
#include "lib/folders/normalize_path.h"
#include "lib/windows/new_window.h"

namespace pellory {

namespace {

// The argument as a path the host can test. A second launch's relative argument means its own
// working directory, not ours: resolving it against ours would open the wrong file or none.
std::string resolve(const std::string& arg, const std::string& cwd) {
  if (cwd.empty() || arg.front() == '/') return arg;
  return fs::join(cwd, arg);
}

bool is_option(const std::string& arg) {
  return !arg.empty() && arg.front() == '-';
}

enum class Kind { Image, Folder };

// The first argument of that kind, resolved but not yet normalised. "--" ends the options, as
// everywhere on the command line: after it "-x.png" is a file.
std::optional<std::string> first_arg(Kind kind, const std::vector<std::string>& args,
                                     const std::string& cwd) {
  bool options = true;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (arg.empty() || (options && is_option(arg))) continue;
    std::string path = resolve(arg, cwd);
    std::optional<fs::Attributes> attributes = fs::attributes(path);
    if (!attributes) continue;
    if (kind == Kind::Image && attributes->regular_file && is_image(path)) return path;
    if (kind == Kind::Folder && attributes->directory) return path;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> image_arg(const std::vector<std::string>& args, const std::string& cwd) {
  std::optional<std::string> image = first_arg(Kind::Image, args, cwd);
  if (image) return normalize_path(*image);
  return std::nullopt;
}

std::optional<std::string> open_arg(const std::vector<std::string>& args, const std::string& cwd) {
  if (std::optional<std::string> image = first_arg(Kind::Image, args, cwd)) {
    return page_path(*image);
  }
  if (std::optional<std::string> folder = first_arg(Kind::Folder, args, cwd)) {
    return page_path(*folder);
  }
  return std::nullopt;
}

void record_startup_file(Pending& pending, const std::vector<std::string>& argv,
                         const std::string& cwd) {
  if (std::optional<std::string> file = open_arg(argv, cwd)) {
    set_pending(&pending, "main", std::move(*file));
  }
}

std::optional<std::string> target_window(WindowOps& ops) {
  std::vector<std::string> labels = ops.labels();
  for (const std::string& label : labels) {
    Result<bool> focused = ops.is_focused(label);
    if (focused && focused.value()) return label;
  }
  if (std::find(labels.begin(), labels.end(), "main") != labels.end()) return "main";
  if (!labels.empty()) return labels.front();
  return std::nullopt;
}

void on_second_launch(WindowOps& ops, Pending& pending, const std::vector<std::string>& argv,
                      const std::string& cwd) {
  HandOffWaits nobody;
  on_second_launch(ops, pending, argv, cwd, nobody, nullptr);
}

void on_second_launch(WindowOps& ops, Pending& pending, const std::vector<std::string>& argv,
                      const std::string& cwd, HandOffWaits& waits, LaunchAnswer answer) {
  std::optional<std::string> file = open_arg(argv, cwd);
  std::optional<std::string> window = target_window(ops);
  if (!window) {
    if (file) set_pending(&pending, "main", std::move(*file));
    if (answer) answer(std::nullopt);
    return;
  }
  // Each step is attempted whatever the one before it did; the page copes with a window that
  // did not come to the front.
  (void)ops.restore(*window);
  (void)ops.focus(*window);
  if (!file) {
    if (answer) answer(std::nullopt);
    return;
  }
  // Below the limit a new window is always made, and opening in place is never refused.
  const bool may_be_refused = ops.labels().size() >= kMaxOpenWindows;
  if (may_be_refused && answer) {
    waits.wait(*window, *file, std::move(answer));
    answer = nullptr;
  }
  if (Result<void> sent = ops.emit_to(*window, kOpenFileEvent, json_string(*file)); !sent) {
    // Nobody will decide about it: the launch is told what went wrong.
    waits.decided(*window, *file, sent.error());
    if (answer) answer(sent.error());
    return;
  }
  if (answer) answer(std::nullopt);
}

}  // namespace pellory
