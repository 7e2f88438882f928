#include "lib/folders/list_requests.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace pellory {

using Clock = std::chrono::steady_clock;

struct ListRequests::State {
  ListFn list;
  PostJob post;
  Clock::duration fresh_for;
  StampFn stamp;

  std::mutex mutex;
  // Per window: the number of its latest request and the replies waiting for that one.
  struct Window {
    std::uint64_t latest = 0;
    std::vector<CommandReply> waiting;
  };
  std::map<std::string, Window, std::less<>> windows;

  // The prelisting, until a request takes it.
  struct Prelisted {
    std::string path;
    std::optional<Result<std::string>> answer;  // empty while it runs
    Clock::time_point finished;
    std::optional<std::int64_t> stamp;  // the folder's token before the listing began
  };
  std::optional<Prelisted> prelisted;
  std::uint64_t prelist_runs = 0;  // tells a finishing prelisting whether it is still the one
  std::condition_variable prelisted_done;

  bool current(const std::string& label, std::uint64_t number) {
    auto it = windows.find(label);
    return it != windows.end() && it->second.latest == number;
  }

  // The prelisting's answer for `path` when it has (or will have) a fresh one; it is used up
  // either way, so a later request lists the folder as it is then.
  std::optional<Result<std::string>> take_prelisted(const std::string& path) {
    std::unique_lock lock(mutex);
    if (!prelisted) return std::nullopt;
    if (prelisted->path != path) {
      prelisted.reset();
      prelisted_done.notify_all();
      return std::nullopt;
    }
    prelisted_done.wait(lock, [&] { return !prelisted || prelisted->answer.has_value(); });
    if (!prelisted) return std::nullopt;
    std::optional<Result<std::string>> answer;
    const bool fresh = Clock::now() - prelisted->finished <= fresh_for;
    std::optional<std::int64_t> was = prelisted->stamp;
    lock.unlock();  // reading the token is a system call: not under the lock
    // A file made, deleted or renamed since: the page would list what is not there.
    const bool unchanged = !stamp || (was && stamp(path) == was);
    lock.lock();
    if (!prelisted) return std::nullopt;
    if (fresh && unchanged) answer = std::move(prelisted->answer);
    prelisted.reset();
    return answer;
  }
};

ListRequests::ListRequests(ListFn list, PostJob post, std::chrono::milliseconds fresh_for,
                           StampFn stamp)
    : state_(std::make_shared<State>()) {
  state_->list = std::move(list);
  state_->post = std::move(post);
  state_->fresh_for = fresh_for;
  state_->stamp = std::move(stamp);
}

void ListRequests::request(const std::string& label, std::string path, CommandReply reply) {
  std::uint64_t number = 0;
  {
    std::lock_guard lock(state_->mutex);
    State::Window& window = state_->windows[label];
    number = ++window.latest;
    window.waiting.push_back(std::move(reply));
  }
  state_->post([state = state_, label, number, path = std::move(path)] {
    {
      // Superseded before it started: the newer request answers for it; list nothing.
      std::lock_guard lock(state->mutex);
      if (!state->current(label, number)) return;
    }
    std::optional<Result<std::string>> answer = state->take_prelisted(path);
    if (!answer) answer = state->list(path);

    std::vector<CommandReply> replies;
    {
      std::lock_guard lock(state->mutex);
      if (!state->current(label, number)) return;  // a newer request will answer them all
      // The entry stays: its number must keep growing, or a request stuck on a slow mount
      // could later pass for a new one.
      replies = std::move(state->windows.find(label)->second.waiting);
      state->windows.find(label)->second.waiting.clear();
    }
    for (CommandReply& r : replies) r(*answer);
  });
}

void ListRequests::prelist(std::string path) {
  std::uint64_t run = 0;
  {
    std::lock_guard lock(state_->mutex);
    run = ++state_->prelist_runs;
    state_->prelisted = State::Prelisted{path, std::nullopt, {}, std::nullopt};
  }
  state_->post([state = state_, run, path = std::move(path)] {
    // Read before listing: a change while the listing runs makes the two differ later.
    std::optional<std::int64_t> stamp;
    if (state->stamp) stamp = state->stamp(path);
    Result<std::string> answer = state->list(path);
    {
      std::lock_guard lock(state->mutex);
      if (state->prelist_runs != run || !state->prelisted) return;  // dropped or replaced
      state->prelisted->answer = std::move(answer);
      state->prelisted->finished = Clock::now();
      state->prelisted->stamp = stamp;
    }
    state->prelisted_done.notify_all();
  });
}

}  // namespace pellory
