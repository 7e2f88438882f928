/*
 * Checks the services a page can call by name, from the JSON text of the arguments to the text of
 * the answer. A `Page` passes each call to the real `shell_services()` table together with a fake
 * window layer and a fake host, and both fakes log what reaches them as plain strings. The tests
 * then compare those logs and the collected answers in full and in order, so an extra, missing or
 * repeated effect fails as well. Nothing here waits for real time: a delayed answer comes when a
 * test runs the host's stored timers or reports a full-screen change through its `waits`.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_window_ops.h"
#include "lib/base/json_string.h"
#include "lib/channel/shell_services.h"
#include "temp_tree.h"

namespace pellory {
namespace {

using testing::FakeWindowOps;

// Records what the services asked of the page's host; timers run when the test says so.
class FakeServiceHost : public ServiceHost {
 public:
  // One line of text for each request, in order of arrival. The tests compare these lines
  // literally, so a changed word or space in an override below has to be changed in the
  // expectations too.
  std::vector<std::string> calls;
  // Delay in milliseconds and callback of each timer asked for. They stay here until `run_timers`,
  // so a test decides whether the timeout or the window's change comes first.
  std::vector<std::pair<unsigned, std::function<void()>>> timers;
  // The production class and not a fake: a test plays the window by calling `changed` on it, and
  // reads `waiting` to see that no call is left behind.
  FullscreenWaits waits;

  void subscribe(const std::string& event) override { calls.push_back("subscribe " + event); }
  void unsubscribe(std::string_view event) override {
    calls.push_back("unsubscribe " + std::string(event));
  }
  // Replies before it returns, so the answer is already in the page when `call` comes back. The
  // options are logged as the raw text received, which shows whether the service altered them.
  void open_file_dialog(std::string_view options_json, ServiceReply reply) override {
    calls.push_back("dialog " + std::string(options_json));
    reply(std::string("\"/picked.png\""));
  }
  // The stamp is added only when there is one. A line ending after the image, such as "shown /p
  // (none)", therefore proves that no stamp was passed on.
  void set_shown(const std::optional<std::string>& dir, const std::optional<std::string>& image,
                 std::optional<std::int64_t> stamp) override {
    calls.push_back("shown " + dir.value_or("(none)") + " " + image.value_or("(none)") +
                    (stamp ? " " + std::to_string(*stamp) : std::string()));
  }
  // Logs one line per key, so an empty list leaves no trace and looks the same as no call at all.
  void withdraw_thumbnails(const std::vector<std::string>& keys) override {
    for (const auto& key : keys) calls.push_back("withdraw " + key);
  }
  void stage_ready() override { calls.push_back("stage ready"); }
  FullscreenWaits& fullscreen_waits() override { return waits; }
  void after(unsigned ms, std::function<void()> fn) override {
    timers.emplace_back(ms, std::move(fn));
  }
  void image_info(const std::string& path, ServiceReply reply) override {
    calls.push_back("info " + path);
    reply(std::string("{}"));
  }
  void copy_image(const std::string& path, ServiceReply reply) override {
    calls.push_back("copy image " + path);
    reply(std::string("null"));
  }
  // Takes no reply, unlike its neighbours: the "ok null" a page gets for copying text comes from
  // the service itself.
  void copy_text(const std::string& text) override { calls.push_back("copy text " + text); }
  void show_in_folder(const std::string& path, ServiceReply reply) override {
    calls.push_back("show " + path);
    reply(std::string("null"));
  }
  void send_to_others(std::string_view event, std::string_view json_payload) override {
    calls.push_back("others " + std::string(event) + " " + std::string(json_payload));
  }
  // The list is moved out before the callbacks run. A callback that calls `after` then adds to the
  // emptied list, not to the one being walked, and its timer waits for the next run.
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
  // Filled by the reply given to each call, possibly long after that call returned. A service that
  // answers twice shows up as an extra entry.
  std::vector<std::string> answers;

  // "main" is the default label of `call`, so it has to exist first. A test that calls under
  // another label opens that window itself.
  Page() { windows.open("main"); }

  // The version text contains quotes on purpose: `app.getVersion` must escape them to answer with
  // valid JSON, here "0.4.0 \"beta\"" inside its own quotes.
  void call(std::string_view name, std::string_view args, std::string_view label = "main") {
    ServiceContext context{windows, host, label, "0.4.0 \"beta\""};
    // The reply keeps a pointer to this page and may be stored in `host` until a timer or a state
    // change. The page must therefore stay at its address while an answer is outstanding, neither
    // moved nor copied away.
    shell_services().call(name, args, context, [this](Result<std::string> answer) {
      // Only a success gets the "ok " prefix and an error is kept bare, so a failure text cannot
      // pass for a value.
      answers.push_back(answer ? "ok " + answer.value() : answer.error());
    });
  }
};

// The answer texts are compared word for word, with the argument and the service named in them.
// For `window.setShown` a string or null is accepted, so its text differs from that of a required
// string.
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
      {"window.setShown", R"({"dir":"/a","stamp":1765000000})",
       "invalid argument \"stamp\" of window.setShown: expected a string or null"},
      {"dialog.open", "\"x\"", "invalid arguments of dialog.open: expected an object"},
      {"thumbnails.abandon", R"({"urls":["pellory-file://localhost/%2Fa.jpg?w=80&h=80"]})",
       "invalid argument \"urls\" of thumbnails.abandon: expected a string"},
      // Not in the table: refused like any service the permission set does not offer.
      {"window.setSize", R"({"width":1})", "not allowed: window.setSize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    // A fresh page for each row, so that the empty logs below speak for this row alone.
    Page page;
    page.call(c.name, c.args);
    EXPECT_EQ(page.answers, std::vector<std::string>{c.answer});
    EXPECT_TRUE(page.host.calls.empty());
    // The constructor has already opened "main", yet the log must be empty: opening a window in
    // the fake is not logged as a call.
    EXPECT_TRUE(page.windows.calls().empty());
  }
}

TEST(ShellServices, EachServiceReachesItsSeamForTheCallingWindow) {
  Page page;
  page.windows.open("viewer-2");
  // Called under a label other than the default one. The title must land on "viewer-2" although
  // "main" is open too, which shows that the window is taken from the context.
  page.call("window.setTitle", R"({"title":"a.png — Pellory"})", "viewer-2");
  page.call("event.listen", R"({"event":"folder-changed"})");
  page.call("event.unlisten", R"({"event":"folder-changed"})");
  page.call("window.setShown", R"({"dir":"/p","image":null})");
  // Members left out count as null: both come out as "(none)", and the call is still accepted.
  page.call("window.setShown", R"({})");
  // The stamp travels as a string because 1765000000123456789 is above 2^53, about 9.007e15, where
  // a JavaScript number no longer holds every integer. It still fits a signed 64-bit integer.
  page.call("window.setShown", R"({"dir":"/p","image":null,"stamp":"1765000000123456789"})");
  // The token is only a hint: text that is no token counts as none.
  page.call("window.setShown", R"({"dir":"/p","image":null,"stamp":"12x"})");
  // All digits, but above the signed 64-bit maximum of 9223372036854775807. The stamp is dropped,
  // not clamped, and the folder is reported all the same.
  page.call("window.setShown", R"({"dir":"/p","image":null,"stamp":"99999999999999999999"})");
  page.call("dialog.open", R"({"multiple":false})");
  page.call("app.getVersion", "{}");
  page.call("window.stageReady", "{}");
  // The whole window log holds one entry for eleven calls, so the other ten did not touch the
  // window layer.
  EXPECT_EQ(page.windows.calls(), std::vector<std::string>{"set_title viewer-2 a.png — Pellory"});
  EXPECT_EQ(page.host.calls, (std::vector<std::string>{
                                 "subscribe folder-changed",
                                 "unsubscribe folder-changed",
                                 "shown /p (none)",
                                 "shown (none) (none)",
                                 "shown /p (none) 1765000000123456789",
                                 "shown /p (none)",
                                 "shown /p (none)",
                                 R"(dialog {"multiple":false})",
                                 "stage ready",
                             }));
  // One answer per call in call order. Services with nothing to return answer the JSON null, while
  // the dialog and the version answer a JSON string with its quotes.
  EXPECT_EQ(page.answers,
            (std::vector<std::string>{"ok null", "ok null", "ok null", "ok null", "ok null",
                                      "ok null", "ok null", "ok null", R"(ok "/picked.png")",
                                      R"(ok "0.4.0 \"beta\"")", "ok null"}));
}

TEST(ShellServices, AbandonedThumbnailUrlsReachThePagesHostAsRequestKeys) {
  // The calling page's own host withdraws them (its web view's requests only: ThumbnailQueue);
  // what is not a thumbnail request is passed over, not refused.
  Page page;
  // The URLs come as one string with a newline between them; the doubled backslash leaves the JSON
  // escape for the parser to decode. Empty lines are skipped and the last URL needs no newline
  // after it. A key is the box followed by the decoded path, so "%2Fp%2Fd.jpg?h=84&w=84" becomes
  // "84x84 /p/d.jpg", whatever the order of the sides.
  page.call("thumbnails.abandon",
            "{\"urls\":\""
            "pellory-file://localhost/%2Fp%2Fa.jpg?w=80&h=80\\n"
            "pellory-file://localhost/%2Fp%2Fb.jpg\\n"                // an original
            "pellory-file://localhost/%2Fp%2Fc.jpg?w=1920&h=1080\\n"  // the picture
            "pellory-file://localhost/%2Fp%2Fd.jpg?h=84&w=84\\n"
            "\\n"
            "https://example.com/%2Fp%2Fe.jpg?w=80&h=80\\n"
            "pellory-file://localhost/%2Fp%2Ff.jpg?w=80&h=80\"}");
  // An empty list, and below it a list without any thumbnail, are still answered with success.
  // Neither adds a line to the host's log.
  page.call("thumbnails.abandon", R"({"urls":""})");
  page.call("thumbnails.abandon", R"({"urls":"pellory-file://localhost/%2Fp%2Fb.jpg"})");
  EXPECT_EQ(page.host.calls,
            (std::vector<std::string>{"withdraw 80x80 /p/a.jpg", "withdraw 84x84 /p/d.jpg",
                                      "withdraw 80x80 /p/f.jpg"}));
  EXPECT_EQ(page.answers, (std::vector<std::string>{"ok null", "ok null", "ok null"}));
}

TEST(ShellServices, WindowFailuresPassThrough) {
  Page page;
  // Names the window operations that are to fail. `set_fullscreen` is not among them, so the third
  // call below can fail only at its first step, the reading of the present state.
  page.windows.failing = {"set_title", "is_fullscreen"};
  page.call("window.setTitle", R"({"title":"t"})");
  page.call("window.isFullscreen", "{}");
  page.call("window.setFullscreen", R"({"on":true})");
  EXPECT_EQ(page.answers,
            (std::vector<std::string>{"set_title failed", "no such window", "no such window"}));
  // The failed reading ended the call before a timeout was armed. A timer left here could later
  // answer the same call again.
  EXPECT_TRUE(page.host.timers.empty());
}

TEST(ShellServices, IsFullscreenAnswersTheWindowsState) {
  Page page;
  page.windows.open("viewer-1");
  // Only the viewer is set, and "main" keeps the fake's default of false. The two answers differ,
  // so a service that ignored the label would fail.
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
    // The present state is read first and already matches. A request for it might bring no change
    // event, and the call would then end in the timeout.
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
    // A change to the opposite state must leave the call waiting.
    page.host.waits.changed(false);
    EXPECT_TRUE(page.answers.empty());
    page.host.waits.changed(true);
    // The call is already answered, so the late timer, and then the repeated change below, must
    // find nothing to do.
    page.host.run_timers();
    page.host.waits.changed(true);
    EXPECT_EQ(page.answers, std::vector<std::string>{"ok null"});
    // An answered wait is also removed, not just marked as done, so the list does not grow with
    // every call.
    EXPECT_EQ(page.host.waits.waiting(), 0u);
  }
  {
    SCOPED_TRACE("the timeout comes first; the late state does not answer again");
    Page page;
    // Starts in full screen, because asking for "off" in a plain window would be answered at once
    // and never reach the timeout.
    page.windows.fullscreen["main"] = true;
    page.call("window.setFullscreen", R"({"on":false})");
    EXPECT_EQ(page.windows.calls().back(), "set_fullscreen main off");
    // Stands for the timeout running out. The change that follows comes too late and must not add
    // a success to the error already given.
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
    // A single change settles every wait for that state, so the second call neither replaces the
    // first nor needs a change of its own.
    page.host.waits.changed(true);
    EXPECT_EQ(page.answers, (std::vector<std::string>{"ok null", "ok null"}));
  }
  {
    SCOPED_TRACE("the request fails: its text, once");
    Page page;
    // Reading the state still works here and only the request is refused, which is the step after
    // the one that fails in `WindowFailuresPassThrough`.
    page.windows.failing = {"set_fullscreen"};
    page.call("window.setFullscreen", R"({"on":true})");
    // Both possible sources of a second answer are set off after the failure. The list must still
    // hold the one error.
    page.host.run_timers();
    page.host.waits.changed(true);
    EXPECT_EQ(page.answers, std::vector<std::string>{"set_fullscreen failed"});
  }
}

// The file services reach the host only for a path that names a regular file now: a folder, a
// pipe (which would hang a reader), a link to nothing, a missing or empty path are refused
// before anything is read, copied or shown.
TEST(ShellServices, FileServicesTakeOnlyAnExistingRegularFile) {
  testing::TempTree tree;
  // The name has spaces, a semicolon and a tilde, which a shell would interpret. The host must
  // receive it unchanged, as one path.
  const std::string photo = tree.file("a photo; rm -rf ~.jpg", "\xFF\xD8\xFF");
  const std::string linked = tree.link(photo, "linked.jpg");
  // Folder and pipe carry a picture's extension, so only a look at the file system can tell them
  // from a photo.
  const std::string folder = tree.dir("folder.jpg");
  const std::string pipe = tree.fifo("pipe.jpg");
  // "gone.jpg" is never created: the link itself exists, but following it leads nowhere.
  const std::string dangling = tree.link(tree.path("gone.jpg"), "dangling.jpg");
  const std::string services[] = {"image.info", "clipboard.copyImage", "clipboard.copyPath",
                                  "file.showInFolder"};
  // These arrays run in step with `services`, so a new service needs an entry at the same index in
  // all three. The line for `clipboard.copyPath` is "copy text ", since a path is copied as plain
  // text.
  const std::string expected_call[] = {"info ", "copy image ", "copy text ", "show "};
  const std::string expected_answer[] = {"ok {}", "ok null", "ok null", "ok null"};
  for (std::size_t i = 0; i < std::size(services); ++i) {
    SCOPED_TRACE(services[i]);
    for (const std::string& good : {photo, linked}) {
      Page page;
      page.call(services[i], "{\"path\":" + json_string(good) + "}");
      // For the link the host gets the link's own path, not that of the photo it points to: the
      // check follows links but does not rewrite the path.
      EXPECT_EQ(page.host.calls, std::vector<std::string>{expected_call[i] + good});
      EXPECT_EQ(page.answers, std::vector<std::string>{expected_answer[i]});
    }
    // The empty path is refused with the same text, which then simply ends after the colon and
    // space.
    for (const std::string& bad :
         {folder, pipe, dangling, tree.path("missing.jpg"), std::string()}) {
      SCOPED_TRACE(bad);
      Page page;
      page.call(services[i], "{\"path\":" + json_string(bad) + "}");
      EXPECT_TRUE(page.host.calls.empty());
      EXPECT_EQ(page.answers, std::vector<std::string>{"not a file: " + bad});
    }
    Page page;
    // A path of the wrong type fails in the argument check, before the file system is asked, hence
    // the other error text.
    page.call(services[i], R"({"path":7})");
    EXPECT_EQ(page.answers, std::vector<std::string>{"invalid argument \"path\" of " + services[i] +
                                                     ": expected a string"});
  }
}

// What one window tells the linked others goes out rewritten: the sender's own label, only the
// members of its kind, numbers checked. Anything else is refused and sent to nobody.
TEST(ShellServices, LinkSendPassesOnlyCheckedViewChangesTaggedWithTheSender) {
  struct Case {
    const char* args;
    const char* sent;  // the payload the others get; nullptr: refused with `error`
    const char* error;
  };
  // Coordinates may lie outside 0 to 1, as -0.5 and 1.5 do, but 1e300 is refused; `rel` and
  // `scale` must be above zero. These numbers go out as decimals, so 2 becomes 2.0, while `by`
  // stays whole and is limited in size: 100000 is refused. `sent` is optional, yet checked even
  // for "fit", which ignores a `scale`.
  const Case cases[] = {
      {R"({"kind":"zoom","ax":0.5,"ay":0.25,"px":0.1,"py":0.9,"rel":2,"scale":0.75,"sent":5})",
       R"({"from":"viewer-1","kind":"zoom","ax":0.5,"ay":0.25,"px":0.1,"py":0.9,"rel":2.0,)"
       R"("scale":0.75,"sent":5.0})",
       nullptr},
      // A page cannot choose whom it claims to be, nor smuggle members through.
      {R"({"kind":"pan","from":"main","ax":0,"ay":0,"px":-0.5,"py":1.5,"rel":1,"scale":1,"x":"<b>"})",
       R"({"from":"viewer-1","kind":"pan","ax":0.0,"ay":0.0,"px":-0.5,"py":1.5,"rel":1.0,)"
       R"("scale":1.0})",
       nullptr},
      {R"({"kind":"fit","scale":3})", R"({"from":"viewer-1","kind":"fit"})", nullptr},
      {R"({"kind":"actual","ax":0.5,"ay":0.5,"px":0.5,"py":0.5,"rel":4,"scale":1})",
       R"({"from":"viewer-1","kind":"actual","ax":0.5,"ay":0.5,"px":0.5,"py":0.5,"rel":4.0,)"
       R"("scale":1.0})",
       nullptr},
      {R"({"kind":"actual"})", nullptr, "invalid argument \"ax\" of link.send: expected a number"},
      {R"({"kind":"step","by":-1})", R"({"from":"viewer-1","kind":"step","by":-1})", nullptr},
      {R"({"kind":"link","on":false})", R"({"from":"viewer-1","kind":"link","on":false})", nullptr},
      {R"({"kind":"rotate"})", nullptr,
       "invalid argument \"kind\" of link.send: expected zoom, pan, fit, actual, step or link"},
      {R"({"kind":1})", nullptr, "invalid argument \"kind\" of link.send: expected a string"},
      {R"({"kind":"zoom","ax":0.5,"ay":0.5,"px":0.5,"py":0.5,"rel":0,"scale":1})", nullptr,
       "invalid argument \"rel\" of link.send: expected a number above zero"},
      {R"({"kind":"zoom","ax":0.5,"ay":0.5,"px":0.5,"rel":1,"scale":1})", nullptr,
       "invalid argument \"py\" of link.send: expected a number"},
      {R"({"kind":"pan","ax":1e300,"ay":0.5,"px":0.5,"py":0.5,"rel":1,"scale":1})", nullptr,
       "invalid argument \"ax\" of link.send: expected a number"},
      {R"({"kind":"pan","ax":"0.5","ay":0.5,"px":0.5,"py":0.5,"rel":1,"scale":1})", nullptr,
       "invalid argument \"ax\" of link.send: expected a number"},
      {R"({"kind":"zoom","ax":0.5,"ay":0.5,"px":0.5,"py":0.5,"rel":1,"scale":-2})", nullptr,
       "invalid argument \"scale\" of link.send: expected a number above zero"},
      {R"({"kind":"step","by":0})", nullptr,
       "invalid argument \"by\" of link.send: expected a whole number, not zero"},
      {R"({"kind":"step","by":1.5})", nullptr,
       "invalid argument \"by\" of link.send: expected a whole number, not zero"},
      {R"({"kind":"step","by":100000})", nullptr,
       "invalid argument \"by\" of link.send: expected a whole number, not zero"},
      {R"({"kind":"link","on":1})", nullptr,
       "invalid argument \"on\" of link.send: expected true or false"},
      {R"({"kind":"fit","sent":"now"})", nullptr,
       "invalid argument \"sent\" of link.send: expected a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Page page;
    page.windows.open("viewer-1");
    // The label given here is what must appear as "from", also in the row whose arguments claim to
    // be "main".
    page.call("link.send", c.args, "viewer-1");
    // The payload is compared as text, so the order of its members and the form of its numbers are
    // part of what is checked.
    if (c.sent != nullptr) {
      EXPECT_EQ(page.host.calls,
                std::vector<std::string>{std::string("others view-link ") + c.sent});
      EXPECT_EQ(page.answers, std::vector<std::string>{"ok null"});
    } else {
      // Checked apart from the answer: an error alone would not show that the other windows were
      // spared.
      EXPECT_TRUE(page.host.calls.empty());
      EXPECT_EQ(page.answers, std::vector<std::string>{c.error});
    }
  }
}

}  // namespace
}  // namespace pellory
