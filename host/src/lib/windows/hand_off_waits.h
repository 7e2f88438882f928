// Later launches that wait for the page they went to. A launch handed to a window when every
// window slot is taken may be refused: with "open in a new window" its page asks for one more
// window and gets none. The launch must not end as if it had succeeded, so it waits here until
// that page decides: it opened the file in place, or it asked for the new window and got one,
// or was refused. No GTK; UI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellory {

// How a later launch ends: nullopt when its file went where it was asked to, else the text of
// the refusal, which the launching process prints before it exits with a failure. Called once.
using LaunchAnswer = std::function<void(std::optional<std::string> refusal)>;

class HandOffWaits {
 public:
  // A window is owed no more answers than this; an older one goes as handed over when a newer
  // one would pass it (a page that never decides must not gather launches without end).
  static constexpr std::size_t kPerWindow = 8;

  // `answer` waits for the page of `label` to decide about `path`.
  void wait(std::string label, std::string path, LaunchAnswer answer);

  // The page of `label` decided about `path`: opened (nullopt) or refused (the text). Answers
  // every launch of that file waiting for that window, oldest first.
  void decided(std::string_view label, std::string_view path,
               const std::optional<std::string>& refusal);

  std::size_t size() const { return waits_.size(); }

 private:
  struct Wait {
    std::string label;
    std::string path;
    LaunchAnswer answer;
  };
  std::vector<Wait> waits_;
};

}  // namespace pellory
