// The start-up file worked out on a worker as soon as this process knows it is the program's
// first instance, and its folder listed right after, while the shell is still making the window
// and the web view: by the time the page asks, both answers are ready.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/base/worker_pool.h"
#include "lib/folders/list_requests.h"

namespace pellory {

class StartupPrep {
 public:
  explicit StartupPrep(PostJob post);

  // On a worker: what the command line opens (open_arg against `cwd`), then its folder's listing
  // as `lists`' prelisting. Only the first call counts.
  void begin(std::vector<std::string> argv, std::string cwd, std::shared_ptr<ListRequests> lists);
  bool begun() const;

  // Runs `then` with the start-up image (nullopt: none) once it is known: at once, on the
  // caller's thread, when it already is; else on the worker, in the order of the calls.
  using Then = std::function<void(const std::optional<std::string>& file)>;
  void when_known(Then then);

  struct State;  // shared with the worker

 private:
  std::shared_ptr<State> state_;
};

}  // namespace pellory
