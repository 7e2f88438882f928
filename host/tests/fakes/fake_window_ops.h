// A WindowOps that keeps windows in memory and records every call in order, for the tests of
// new windows, of the hand-off and of the page's window services. Safe to call from several
// threads.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/windows/window_ops.h"

namespace pellory::testing {

class FakeWindowOps : public WindowOps {
 public:
  // Focus answer per open window: true, false, or an error.
  enum class Focus { No, Yes, Fails };

  void open(const std::string& label, Focus focus = Focus::No) {
    std::lock_guard lock(mutex_);
    windows_[label] = focus;
  }

  // Calls whose name is in this set answer an error (create answers create_error).
  std::set<std::string> failing;
  std::string create_error = "failed to create window";
  Point centred{320, 130};  // where the shell places a new window, physical pixels
  // Full-screen state per label (a label not here is not full screen). set_fullscreen only
  // records the request, as a real window reaches the state later.
  std::map<std::string, bool> fullscreen;
  std::function<void(const WindowConfig&)> on_create;  // runs inside create, before recording
  // False: a created window is recorded but not kept among the open ones (closed at once).
  bool keep_created_open = true;

  void close(const std::string& label) {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
  }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<WindowConfig> created() {
    std::lock_guard lock(mutex_);
    return created_;
  }

  std::vector<std::string> labels() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("labels");
    std::vector<std::string> out;
    for (const auto& [label, focus] : windows_) out.push_back(label);
    return out;
  }
  Result<bool> is_focused(std::string_view label) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("is_focused " + std::string(label));
    auto it = windows_.find(std::string(label));
    if (it == windows_.end() || it->second == Focus::Fails) return Error{"focus query failed"};
    return it->second == Focus::Yes;
  }
  Result<void> restore(std::string_view label) override {
    return act("restore " + std::string(label), "restore");
  }
  Result<void> focus(std::string_view label) override {
    return act("focus " + std::string(label), "focus");
  }
  Result<void> emit_to(std::string_view label, std::string_view event,
                       std::string_view json_payload) override {
    return act("emit_to " + std::string(label) + " " + std::string(event) + " " +
                   std::string(json_payload),
               "emit_to");
  }
  Result<void> create(const WindowConfig& config) override {
    if (on_create) on_create(config);
    std::lock_guard lock(mutex_);
    calls_.push_back("create " + config.label);
    if (failing.count("create")) return Error{create_error};
    created_.push_back(config);
    if (keep_created_open) windows_[config.label] = Focus::No;
    positions_[config.label] = centred;
    return {};
  }
  Result<Point> outer_position(std::string_view label) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("outer_position " + std::string(label));
    if (failing.count("outer_position")) return Error{"no position"};
    return positions_.at(std::string(label));
  }
  Result<void> set_outer_position(std::string_view label, Point physical) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("set_outer_position " + std::string(label) + " " + std::to_string(physical.x) +
                     "," + std::to_string(physical.y));
    if (failing.count("set_outer_position")) return Error{"cannot move"};
    positions_[std::string(label)] = physical;
    return {};
  }
  Result<void> set_title(std::string_view label, std::string_view title) override {
    return act("set_title " + std::string(label) + " " + std::string(title), "set_title");
  }
  Result<bool> is_fullscreen(std::string_view label) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("is_fullscreen " + std::string(label));
    if (failing.count("is_fullscreen")) return Error{"no such window"};
    auto it = fullscreen.find(std::string(label));
    return it != fullscreen.end() && it->second;
  }
  Result<void> set_fullscreen(std::string_view label, bool on) override {
    return act("set_fullscreen " + std::string(label) + (on ? " on" : " off"), "set_fullscreen");
  }

 private:
  Result<void> act(std::string call, const std::string& name) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    if (failing.count(name)) return Error{name + " failed"};
    return {};
  }

  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<WindowConfig> created_;
  std::map<std::string, Focus> windows_;
  std::map<std::string, Point> positions_;
};

}  // namespace pellory::testing
