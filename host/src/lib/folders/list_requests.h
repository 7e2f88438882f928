// list_images off the UI thread: each window's listing runs on a worker and is answered from
// there; a newer request of the same window supersedes an older one still running.
//
// Superseding: the older request is answered too, never dropped (the page awaits it), but with
// the newer request's answer, delivered just before the newer's own. The page thus never shows
// a folder the user has already left, whatever order the workers finish in; and a newer request
// never waits for an older one stuck on a slow mount.
//
// The start-up file's folder may be listed before the page asks (prelist): the first request
// for that same path takes that listing if it is still fresh (or waits for it if it is still
// running) instead of listing again, unless the folder changed since that listing began.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/app/app_builder.h"
#include "lib/base/result.h"
#include "lib/base/worker_pool.h"

namespace pellory {

// Listings running at once; more wait for a free worker (or are dropped when superseded first).
inline constexpr std::size_t kListingThreads = 8;

// The listing itself: list_images in the program, a stand-in in tests.
using ListFn = std::function<Result<std::string>(const std::string& path)>;
// A token of the folder that lists `path`, which changes when its entries do (fs::folder_stamp in
// the program); nullopt when it cannot be had, which counts as changed.
using StampFn = std::function<std::optional<std::int64_t>(const std::string& path)>;

class ListRequests {
 public:
  // `fresh_for`: how long after it finished a prelisting still answers for its path; with
  // `stamp`, only while the folder's token is the one read before the prelisting began.
  ListRequests(ListFn list, PostJob post,
               std::chrono::milliseconds fresh_for = std::chrono::seconds(5), StampFn stamp = {});

  // Lists `path` for window `label` on a worker and calls `reply` from there. Replies to one
  // window come in the order of its requests.
  void request(const std::string& label, std::string path, CommandReply reply);

  // Lists `path` now, on a worker, for the first request that asks for the same path.
  void prelist(std::string path);

  struct State;  // shared with the jobs still running

 private:
  std::shared_ptr<State> state_;
};

}  // namespace pellory
