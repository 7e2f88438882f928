#include "lib/channel/shell_services.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <utility>

#include "fs/fs.h"
#include "lib/base/json_string.h"
#include "lib/channel/permissions.h"
#include "lib/channel/view_link.h"
#include "lib/pictures/rendition_query.h"

namespace pellory {

namespace {

constexpr const char* kNull = "null";

// The folder token the page passes back as the listing gave it (decimal text); anything else is
// no token, which only costs the check it allows.
std::optional<std::int64_t> stamp_of(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text->data() + text->size();
  auto [at, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

void set_fullscreen(bool on, ServiceContext& context, const ServiceReply& reply) {
  Result<bool> now = context.windows.is_fullscreen(context.label);
  if (!now) return reply(Error{now.error()});
  if (now.value() == on) return reply(std::string(kNull));
  // Waiting before asking: a window may report its new state while it is being asked.
  std::shared_ptr<FullscreenWaits::Wait> wait = context.host.fullscreen_waits().add(on, reply);
  context.host.after(FullscreenWaits::kTimeoutMs, [wait] { wait->fail(kFullscreenTimeoutText); });
  if (auto asked = context.windows.set_fullscreen(context.label, on); !asked) {
    wait->fail(asked.error());
  }
}

// The file services take a path from the page: it must name a regular file that exists now.
// Nothing runs a command with it; this only keeps folders, devices and pipes away from the
// decoders and the file manager.
bool is_existing_file(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const std::optional<fs::Attributes> attributes = fs::attributes(path);
  return attributes && attributes->regular_file;
}

// A service of one "path" argument, run as `service(host, path, reply)` on an existing file.
template <typename F>
ServiceFn on_existing_file(F service) {
  return [service](const Args& args, ServiceContext& context, ServiceReply reply) {
    const std::string& path = args.text("path");
    if (!is_existing_file(path)) return reply(Error{not_a_file_text(path)});
    std::invoke(service, context.host, path, std::move(reply));
  };
}

ServiceTable make_shell_services() {
  ServiceTable table;
  table.add("app.getVersion", {}, [](const Args&, ServiceContext& context, ServiceReply reply) {
    reply(json_string(context.version));
  });
  table.add("dialog.open", {}, [](const Args& args, ServiceContext& context, ServiceReply reply) {
    context.host.open_file_dialog(args.source(), std::move(reply));
  });
  table.add("event.listen", {{"event", ArgKind::String}},
            [](const Args& args, ServiceContext& context, ServiceReply reply) {
              context.host.subscribe(args.text("event"));
              reply(std::string(kNull));
            });
  table.add("event.unlisten", {{"event", ArgKind::String}},
            [](const Args& args, ServiceContext& context, ServiceReply reply) {
              context.host.unsubscribe(args.text("event"));
              reply(std::string(kNull));
            });
  table.add("window.setTitle", {{"title", ArgKind::String}},
            [](const Args& args, ServiceContext& context, ServiceReply reply) {
              Result<void> set = context.windows.set_title(context.label, args.text("title"));
              reply(set ? Result<std::string>(std::string(kNull)) : Error{set.error()});
            });
  table.add("window.isFullscreen", {},
            [](const Args&, ServiceContext& context, ServiceReply reply) {
              Result<bool> now = context.windows.is_fullscreen(context.label);
              if (!now) return reply(Error{now.error()});
              reply(std::string(now.value() ? "true" : "false"));
            });
  table.add("window.setFullscreen", {{"on", ArgKind::Bool}},
            [](const Args& args, ServiceContext& context, ServiceReply reply) {
              set_fullscreen(args.flag("on"), context, reply);
            });
  table.add("window.setShown",
            {{"dir", ArgKind::StringOrNull},
             {"image", ArgKind::StringOrNull},
             {"stamp", ArgKind::StringOrNull}},
            [](const Args& args, ServiceContext& context, ServiceReply reply) {
              context.host.set_shown(args.get("dir"), args.get("image"),
                                     stamp_of(args.get("stamp")));
              reply(std::string(kNull));
            });
  // The list let go of these thumbnails (rows scrolled away before they came): URLs one per
  // line, as the page asked for them. Lines that are no thumbnail request are passed over.
  table.add("thumbnails.abandon", {{"urls", ArgKind::String}},
            [](const Args& args, ServiceContext& context, ServiceReply reply) {
              std::vector<std::string> keys;
              std::string_view rest = args.text("urls");
              while (!rest.empty()) {
                const std::size_t end = std::min(rest.find('\n'), rest.size());
                if (auto key = thumbnail_request_key(rest.substr(0, end))) {
                  keys.push_back(std::move(*key));
                }
                rest.remove_prefix(std::min(end + 1, rest.size()));
              }
              if (!keys.empty()) context.host.withdraw_thumbnails(keys);
              reply(std::string(kNull));
            });
  table.add("window.stageReady", {}, [](const Args&, ServiceContext& context, ServiceReply reply) {
    context.host.stage_ready();
    reply(std::string(kNull));
  });
  table.add("image.info", {{"path", ArgKind::String}}, on_existing_file(&ServiceHost::image_info));
  table.add("clipboard.copyImage", {{"path", ArgKind::String}},
            on_existing_file(&ServiceHost::copy_image));
  table.add("clipboard.copyPath", {{"path", ArgKind::String}},
            on_existing_file([](ServiceHost& host, const std::string& path, ServiceReply reply) {
              host.copy_text(path);
              reply(std::string(kNull));
            }));
  table.add("file.showInFolder", {{"path", ArgKind::String}},
            on_existing_file(&ServiceHost::show_in_folder));
  // The page's own numbers, checked and rewritten: the others get only what view_link allows,
  // tagged with the sender's label, which the page cannot choose.
  table.add("link.send", {{"kind", ArgKind::String}},
            [](const Args& args, ServiceContext& context, ServiceReply reply) {
              Result<std::string> payload = view_link_payload(args.source(), context.label);
              if (!payload) return reply(Error{payload.error()});
              context.host.send_to_others(kViewLinkEvent, payload.value());
              reply(std::string(kNull));
            });
  return table;
}

}  // namespace

void FullscreenWaits::Wait::fail(std::string_view text) {
  if (settled_) return;
  settled_ = true;
  reply_(Error{std::string(text)});
}

std::shared_ptr<FullscreenWaits::Wait> FullscreenWaits::add(bool on, ServiceReply reply) {
  auto wait = std::make_shared<Wait>(on, std::move(reply));
  waits_.push_back(wait);
  return wait;
}

void FullscreenWaits::changed(bool fullscreen) {
  // Answering may run the page's code, which may ask again: answer from a copy.
  std::vector<std::shared_ptr<Wait>> reached;
  std::erase_if(waits_, [&](const std::shared_ptr<Wait>& wait) {
    if (wait->settled_) return true;
    if (wait->on_ != fullscreen) return false;
    wait->settled_ = true;
    reached.push_back(wait);
    return true;
  });
  for (const auto& wait : reached) wait->reply_(std::string(kNull));
}

void ServiceTable::add(std::string name, std::vector<ArgSpec> args, ServiceFn fn) {
  services_.insert_or_assign(std::move(name), Service{std::move(args), std::move(fn)});
}

bool ServiceTable::has(std::string_view name) const {
  return services_.contains(name);
}

std::vector<std::string> ServiceTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, service] : services_) out.push_back(name);
  return out;
}

void ServiceTable::call(std::string_view name, std::string_view args_json, ServiceContext& context,
                        const ServiceReply& reply) const {
  auto it = services_.find(name);
  if (it == services_.end()) return reply(Error{not_allowed_text(name)});
  Result<Args> args = check_args(name, it->second.args, args_json, MissingArg::Invalid);
  if (!args) return reply(Error{args.error()});
  it->second.fn(args.value(), context, reply);
}

std::string not_a_file_text(std::string_view path) {
  return "not a file: " + std::string(path);
}

const ServiceTable& shell_services() {
  static const ServiceTable table = make_shell_services();
  return table;
}

}  // namespace pellory
