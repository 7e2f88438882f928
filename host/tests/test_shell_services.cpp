#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_window_ops.h"
#include "lib/shell_services.h"

namespace pellory {
namespace {

using testing::FakeWindowOps;

// Records what the services asked of the page's host; timers run when the test says so.
class FakeServiceHost : public ServiceHost {
 public:
  std::vector<std::string> calls;
  std::vector<std::pair<unsigned, std::function<void()>>> timers;
  FullscreenWaits waits;

  void subscribe(const std::string& event) override { calls.push_back("subscribe " + event); }
  void unsubscribe(std::string_view event) override {
    calls.push_back("unsubscribe " + std::string(event));
  }
  void open_file_dialog(std::string_view options_json, ServiceReply reply) override {
    calls.push_back("dialog " + std::string(options_json));
    reply(std::string("\"/picked.png\""));
  }
  void set_shown(const std::optional<std::string>& dir,
                 const std::optional<std::string>& image) override {
    calls.push_back("shown " + dir.value_or("(none)") + " " + image.value_or("(none)"));
  }
  void withdraw_thumbnails(const std::vector<std::string>& keys) override {
    for (const auto& key : keys) calls.push_back("withdraw " + key);
  }
  void stage_ready() override { calls.push_back("stage ready"); }
  FullscreenWaits& fullscreen_waits() override { return waits; }
  void after(unsigned ms, std::function<void()> fn) override {
    timers.emplace_back(ms, std::move(fn));
  }
  void run_timers() {
    auto due = std::move(timers);
    timers.clear();
    for (auto& [ms, fn] : due) fn();
  }
};

// One page's view of the services: every answer it got, in order.
struct Page {
  FakeWindowOps windows;
  FakeServiceHost host;
  std::vector<std::string> answers;

  Page() { windows.open("main"); }

  void call(std::string_view name, std::string_view args, std::string_view label = "main") {
    ServiceContext context{windows, host, label, "0.4.0 \"beta\""};
    shell_services().call(name, args, context, [this](Result<std::string> answer) {
      answers.push_back(answer ? "ok " + answer.value() : answer.error());
    });
  }
};

TEST(ShellServices, MalformedArgumentsAreRefusedWithTheChannelsTextAndRunNothing) {
  struct Case {
    const char* name;
    const char* args;
    const char* answer;
  };
  const Case cases[] = {
      {"window.setTitle", "[]", "invalid arguments of window.setTitle: expected an object"},
      {"window.setTitle", R"({"title":)",
       "invalid arguments of window.setTitle: expected an object"},
      // A missing string is as invalid as a wrong one here (the commands say "missing").
      {"window.setTitle", "{}", "invalid argument \"title\" of window.setTitle: expected a string"},
      {"window.setTitle", R"({"title":null})",
       "invalid argument \"title\" of window.setTitle: expected a string"},
      {"event.listen", R"({"event":7})",
       "invalid argument \"event\" of event.listen: expected a string"},
      {"event.unlisten", "{}", "invalid argument \"event\" of event.unlisten: expected a string"},
      {"window.setFullscreen", "{}",
       "invalid argument \"on\" of window.setFullscreen: expected true or false"},
      {"window.setFullscreen", R"({"on":"true"})",
       "invalid argument \"on\" of window.setFullscreen: expected true or false"},
      {"window.setFullscreen", R"({"on":1})",
       "invalid argument \"on\" of window.setFullscreen: expected true or false"},
      {"window.setShown", R"({"dir":3})",
       "invalid argument \"dir\" of window.setShown: expected a string or null"},
      {"window.setShown", R"({"dir":"/a","image":["/a/b.png"]})",
       "invalid argument \"image\" of window.setShown: expected a string or null"},
      {"dialog.open", "\"x\"", "invalid arguments of dialog.open: expected an object"},
      {"thumbnails.abandon", R"({"urls":["pellory-file://localhost/%2Fa.jpg?w=80&h=80"]})",
       "invalid argument \"urls\" of thumbnails.abandon: expected a string"},
      // Not in the table: refused like any service the permission set does not offer.
      {"window.setSize", R"({"width":1})", "not allowed: window.setSize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    Page page;
    page.call(c.name, c.args);
    EXPECT_EQ(page.answers, std::vector<std::string>{c.answer});
    EXPECT_TRUE(page.host.calls.empty());
    EXPECT_TRUE(page.windows.calls().empty());
  }
}

TEST(ShellServices, EachServiceReachesItsSeamForTheCallingWindow) {
  Page page;
  page.windows.open("viewer-2");
  page.call("window.setTitle", R"({"title":"a.png — Pellory"})", "viewer-2");
  page.call("event.listen", R"({"event":"folder-changed"})");
  page.call("event.unlisten", R"({"event":"folder-changed"})");
  page.call("window.setShown", R"({"dir":"/p","image":null})");
  page.call("window.setShown", R"({})");
  page.call("dialog.open", R"({"multiple":false})");
  page.call("app.getVersion", "{}");
  page.call("window.stageReady", "{}");
  EXPECT_EQ(page.windows.calls(), std::vector<std::string>{"set_title viewer-2 a.png — Pellory"});
  EXPECT_EQ(page.host.calls, (std::vector<std::string>{
                                 "subscribe folder-changed",
                                 "unsubscribe folder-changed",
                                 "shown /p (none)",
                                 "shown (none) (none)",
                                 R"(dialog {"multiple":false})",
                                 "stage ready",
                             }));
  EXPECT_EQ(page.answers,
            (std::vector<std::string>{"ok null", "ok null", "ok null", "ok null", "ok null",
                                      R"(ok "/picked.png")", R"(ok "0.4.0 \"beta\"")", "ok null"}));
}

TEST(ShellServices, AbandonedThumbnailUrlsReachThePagesHostAsRequestKeys) {
  // The calling page's own host withdraws them (its web view's requests only: ThumbnailQueue);
  // what is not a thumbnail request is passed over, not refused.
  Page page;
  page.call("thumbnails.abandon",
            "{\"urls\":\""
            "pellory-file://localhost/%2Fp%2Fa.jpg?w=80&h=80\\n"
            "pellory-file://localhost/%2Fp%2Fb.jpg\\n"                // an original
            "pellory-file://localhost/%2Fp%2Fc.jpg?w=1920&h=1080\\n"  // the picture
            "pellory-file://localhost/%2Fp%2Fd.jpg?h=84&w=84\\n"
            "\\n"
            "https://example.com/%2Fp%2Fe.jpg?w=80&h=80\\n"
            "pellory-file://localhost/%2Fp%2Ff.jpg?w=80&h=80\"}");
  page.call("thumbnails.abandon", R"({"urls":""})");
  page.call("thumbnails.abandon", R"({"urls":"pellory-file://localhost/%2Fp%2Fb.jpg"})");
  EXPECT_EQ(page.host.calls,
            (std::vector<std::string>{"withdraw 80x80 /p/a.jpg", "withdraw 84x84 /p/d.jpg",
                                      "withdraw 80x80 /p/f.jpg"}));
  EXPECT_EQ(page.answers, (std::vector<std::string>{"ok null", "ok null", "ok null"}));
}

TEST(ShellServices, WindowFailuresPassThrough) {
  Page page;
  page.windows.failing = {"set_title", "is_fullscreen"};
  page.call("window.setTitle", R"({"title":"t"})");
  page.call("window.isFullscreen", "{}");
  page.call("window.setFullscreen", R"({"on":true})");
  EXPECT_EQ(page.answers,
            (std::vector<std::string>{"set_title failed", "no such window", "no such window"}));
  EXPECT_TRUE(page.host.timers.empty());
}

TEST(ShellServices, IsFullscreenAnswersTheWindowsState) {
  Page page;
  page.windows.open("viewer-1");
  page.windows.fullscreen["viewer-1"] = true;
  page.call("window.isFullscreen", "{}");
  page.call("window.isFullscreen", "{}", "viewer-1");
  EXPECT_EQ(page.answers, (std::vector<std::string>{"ok false", "ok true"}));
}

// window.setFullscreen answers once the window reached the state, or fails once when it does
// not in time; never twice, and never for the other state.
TEST(ShellServices, SetFullscreenWaitsForTheStateOrTheTimeout) {
  {
    SCOPED_TRACE("already there: answered at once, nothing asked, no timer");
    Page page;
    page.windows.fullscreen["main"] = true;
    page.call("window.setFullscreen", R"({"on":true})");
    EXPECT_EQ(page.answers, std::vector<std::string>{"ok null"});
    EXPECT_EQ(page.windows.calls(), std::vector<std::string>{"is_fullscreen main"});
    EXPECT_TRUE(page.host.timers.empty());
  }
  {
    SCOPED_TRACE("the state comes first; the other state does not answer; the timer is late");
    Page page;
    page.call("window.setFullscreen", R"({"on":true})");
    EXPECT_EQ(page.windows.calls().back(), "set_fullscreen main on");
    ASSERT_EQ(page.host.timers.size(), 1u);
    EXPECT_EQ(page.host.timers[0].first, FullscreenWaits::kTimeoutMs);
    page.host.waits.changed(false);
    EXPECT_TRUE(page.answers.empty());
    page.host.waits.changed(true);
    page.host.run_timers();
    page.host.waits.changed(true);
    EXPECT_EQ(page.answers, std::vector<std::string>{"ok null"});
    EXPECT_EQ(page.host.waits.waiting(), 0u);
  }
  {
    SCOPED_TRACE("the timeout comes first; the late state does not answer again");
    Page page;
    page.windows.fullscreen["main"] = true;
    page.call("window.setFullscreen", R"({"on":false})");
    EXPECT_EQ(page.windows.calls().back(), "set_fullscreen main off");
    page.host.run_timers();
    page.host.waits.changed(false);
    EXPECT_EQ(page.answers,
              std::vector<std::string>{"the window did not change its full-screen state"});
    EXPECT_EQ(page.host.waits.waiting(), 0u);
  }
  {
    SCOPED_TRACE("two calls wait together and are answered together");
    Page page;
    page.call("window.setFullscreen", R"({"on":true})");
    page.call("window.setFullscreen", R"({"on":true})");
    page.host.waits.changed(true);
    EXPECT_EQ(page.answers, (std::vector<std::string>{"ok null", "ok null"}));
  }
  {
    SCOPED_TRACE("the request fails: its text, once");
    Page page;
    page.windows.failing = {"set_fullscreen"};
    page.call("window.setFullscreen", R"({"on":true})");
    page.host.run_timers();
    page.host.waits.changed(true);
    EXPECT_EQ(page.answers, std::vector<std::string>{"set_fullscreen failed"});
  }
}

}  // namespace
}  // namespace pellory
