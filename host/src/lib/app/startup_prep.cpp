#include "lib/app/startup_prep.h"

#include <mutex>
#include <utility>

#include "lib/windows/hand_off.h"

namespace pellory {

struct StartupPrep::State {
  PostJob post;
  std::mutex mutex;
  bool begun = false;
  bool known = false;
  std::optional<std::string> file;
  std::vector<Then> waiting;
};

StartupPrep::StartupPrep(PostJob post) : state_(std::make_shared<State>()) {
  state_->post = std::move(post);
}

void StartupPrep::begin(std::vector<std::string> argv, std::string cwd,
                        std::shared_ptr<ListRequests> lists) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->begun) return;
    state_->begun = true;
  }
  state_->post(
      [state = state_, argv = std::move(argv), cwd = std::move(cwd), lists = std::move(lists)] {
        std::optional<std::string> file = open_arg(argv, cwd);
        // Registered before anyone hears of the file, so the page's first list_images finds it.
        if (file && lists) lists->prelist(*file);
        {
          std::lock_guard lock(state->mutex);
          state->file = file;
        }
        // "Known" only once every waiting call has run: one made meanwhile must not overtake them
        // (the setup step stores the file before the page's startup_file takes it).
        for (;;) {
          std::vector<Then> batch;
          {
            std::lock_guard lock(state->mutex);
            if (state->waiting.empty()) {
              state->known = true;
              return;
            }
            batch = std::move(state->waiting);
            state->waiting.clear();
          }
          for (Then& then : batch) then(file);
        }
      });
}

bool StartupPrep::begun() const {
  std::lock_guard lock(state_->mutex);
  return state_->begun;
}

void StartupPrep::when_known(Then then) {
  std::optional<std::string> file;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->known) {
      state_->waiting.push_back(std::move(then));
      return;
    }
    file = state_->file;
  }
  then(file);
}

}  // namespace pellory
