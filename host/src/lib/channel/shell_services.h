// The shell services a page may call, under dotted names ("window.setTitle"): one table of
// name, argument declaration and handler. It is what the permission set offers, the argument
// check and the dispatch. The shell supplies the window seam and a ServiceHost per page.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/result.h"
#include "lib/channel/call_args.h"
#include "lib/windows/window_ops.h"

namespace pellory {

// The answer to a service call: JSON text or one failure text. Called once, possibly later.
using ServiceReply = std::function<void(Result<std::string> answer)>;

// The replies of window.setFullscreen that wait for their window to reach the asked state.
// Each is answered once: null when the state comes, a failure when it does not in time.
class FullscreenWaits {
 public:
  // A window that never reaches the asked state (no window manager, say) fails the call.
  static constexpr unsigned kTimeoutMs = 3000;

  class Wait {
   public:
    Wait(bool on, ServiceReply reply) : on_(on), reply_(std::move(reply)) {}
    // Answers the failure `text` unless already answered.
    void fail(std::string_view text);

   private:
    friend class FullscreenWaits;
    bool on_;
    ServiceReply reply_;
    bool settled_ = false;
  };

  // A reply waiting for the state `on`; the caller fails it when its request fails or its
  // time is up.
  std::shared_ptr<Wait> add(bool on, ServiceReply reply);
  // The window's full-screen state is now `fullscreen`: the waits for it are answered.
  void changed(bool fullscreen);
  std::size_t waiting() const { return waits_.size(); }

 private:
  std::vector<std::shared_ptr<Wait>> waits_;
};

inline constexpr std::string_view kFullscreenTimeoutText =
    "the window did not change its full-screen state";

// What the services reach besides the window seam, for the page of one window. The GTK shell
// implements it per web view; tests use a fake.
class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  // The page listens for `event` from now on / one of its listeners went.
  virtual void subscribe(const std::string& event) = 0;
  virtual void unsubscribe(std::string_view event) = 0;
  // The file-open dialog with the page's options (the argument object as JSON text).
  virtual void open_file_dialog(std::string_view options_json, ServiceReply reply) = 0;
  // What the page shows now (window.setShown), with the folder's token from the listing the page
  // shows (none: unknown), so that a watch that starts now can tell a change it missed.
  virtual void set_shown(const std::optional<std::string>& dir,
                         const std::optional<std::string>& image,
                         std::optional<std::int64_t> listed_stamp) = 0;
  // The page has painted what it opened first (its picture, an error or nothing): whatever the
  // host drew in its place until then goes (window.stageReady).
  virtual void stage_ready() = 0;
  // Withdraws the page's own thumbnail requests that still wait for a worker (keys as
  // thumbnail_request_key makes them); they fail, and the page ignores that.
  virtual void withdraw_thumbnails(const std::vector<std::string>& keys) = 0;
  // The full-screen waits of the page's window, whose state changes reach them from now on.
  virtual FullscreenWaits& fullscreen_waits() = 0;
  // Runs `fn` once, `ms` milliseconds from now, on the UI thread.
  virtual void after(unsigned ms, std::function<void()> fn) = 0;

  // The services below get `path` only once it names an existing regular file.
  // image_info_json's answer for the file, read off the UI thread.
  virtual void image_info(const std::string& path, ServiceReply reply) = 0;
  // The file's picture (as shown: its EXIF orientation applied) on the clipboard.
  virtual void copy_image(const std::string& path, ServiceReply reply) = 0;
  // A text on the clipboard.
  virtual void copy_text(const std::string& text) = 0;
  // The file selected in the desktop's file manager, or else its folder opened.
  virtual void show_in_folder(const std::string& path, ServiceReply reply) = 0;
  // `json_payload` to the pages of every other window that listens for `event`; a page that
  // does not is passed over, and nobody waits for anybody.
  virtual void send_to_others(std::string_view event, std::string_view json_payload) = 0;
};

// Who called, and what the services reach.
struct ServiceContext {
  WindowOps& windows;
  ServiceHost& host;
  std::string_view label;    // the window whose page called
  std::string_view version;  // the program's version, app.getVersion's answer
};

using ServiceFn =
    std::function<void(const Args& args, ServiceContext& context, ServiceReply reply)>;

class ServiceTable {
 public:
  // Registers a service; a name registered twice keeps the later handler.
  void add(std::string name, std::vector<ArgSpec> args, ServiceFn fn);
  bool has(std::string_view name) const;
  std::vector<std::string> names() const;

  // Checks the arguments against the service's declaration and runs it; a name not in the
  // table and malformed arguments are answered with the channel's text and run nothing.
  void call(std::string_view name, std::string_view args_json, ServiceContext& context,
            const ServiceReply& reply) const;

 private:
  struct Service {
    std::vector<ArgSpec> args;
    ServiceFn fn;
  };
  std::map<std::string, Service, std::less<>> services_;
};

// The program's services: app.getVersion, dialog.open, event.listen, event.unlisten,
// window.setTitle, window.isFullscreen, window.setFullscreen, window.setShown,
// window.stageReady, thumbnails.abandon, image.info, clipboard.copyImage, clipboard.copyPath,
// file.showInFolder and link.send.
const ServiceTable& shell_services();

// The refusal of a path that names no existing regular file.
std::string not_a_file_text(std::string_view path);

}  // namespace pellory
