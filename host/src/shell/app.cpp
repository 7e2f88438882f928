#include "shell/app.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fs/storage_keeper.h"
#include "lib/app/web_view_rules.h"
#include "shell/dom_key.h"
#include "shell/early_input.h"
#include "shell/file_scheme.h"
#include "shell/gl_probe.h"
#include "shell/launch_answer.h"
#include "shell/page_scheme.h"
#include "shell/scheme_trace.h"
#include "shell/session_bus_env.h"
#include "shell/start_picture.h"
#include "shell/window.h"
#include "shell/window_icon.h"

namespace pellory::shell {

namespace {

// How long a start waits for another one to be registered on the session bus (a few tens of
// milliseconds as a rule).
constexpr std::chrono::milliseconds kStartLockWait{2000};

// The user's locale as the page's navigator.languages; without this the page sees nothing
// useful (under LANG=C it would see "C").
void set_languages(WebKitWebContext* context) {
  std::vector<std::string> names;
  for (const gchar* const* n = g_get_language_names(); *n != nullptr; ++n) names.emplace_back(*n);
  std::vector<std::string> tags = preferred_languages(names);
  std::vector<const gchar*> list;
  for (const std::string& t : tags) list.push_back(t.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

// The largest monitor in device pixels: a window, and so the page's stage, is never larger.
ImageSize largest_screen() {
  GdkDisplay* display = gdk_display_get_default();
  ImageSize out{};
  const int n = display != nullptr ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    out.width = std::max(out.width, area.width * scale);
    out.height = std::max(out.height, area.height * scale);
  }
  return out;
}

// Local storage (the page's settings) persists under $XDG_DATA_HOME/<identifier>.
WebKitWebContext* make_web_context(const std::string& identifier) {
  GCharPtr data(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  GCharPtr cache(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
  GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager.get());
  set_languages(context);
  return context;
}

// The arguments' own bytes: a file name that is not UTF-8 still names its file. The hand-off
// decides what of it the page can be sent.
std::vector<std::string> own_arguments(int argc, char** argv) {
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
  return out;
}

std::vector<std::string> arguments_of(GApplicationCommandLine* line) {
  int argc = 0;
  GStrvPtr argv(g_application_command_line_get_arguments(line, &argc));
  return own_arguments(argc, argv.get());
}

}  // namespace

GtkAppBuilder::GtkAppBuilder(int argc, char** argv)
    : argc_(argc), argv_(argv), shell_(std::make_unique<ShellContext>()), ops_(*shell_) {
  shell_->handle = this;
  shell_->images = make_image_service();
}

GtkAppBuilder::~GtkAppBuilder() = default;

void GtkAppBuilder::single_instance(SecondLaunchHandler handler) {
  second_launch_ = std::move(handler);
}

void GtkAppBuilder::file_dialog() {
  shell_->file_dialog = true;
}

void GtkAppBuilder::manage(std::type_index type, std::shared_ptr<void> state) {
  state_.put(type, std::move(state));
}

void GtkAppBuilder::commands(CommandHandler handler) {
  shell_->commands = std::move(handler);
}

void GtkAppBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
}

void GtkAppBuilder::early_step(EarlyStep step) {
  early_ = std::move(step);
}

Result<void> GtkAppBuilder::build(AppContext context) {
  shell_->app = std::move(context);
  const std::string& id = shell_->app.identifier;
  // The program name is the first half of every window's WM_CLASS.
  g_set_prgname(id.c_str());
  // Every window's WM_CLASS is ("app.pellory.imageviewer", "app.pellory.imageviewer"); the
  // desktop entry's StartupWMClass names it so the desktop groups our windows. GTK would derive
  // a capitalised class; --class sets it before GTK makes its first window (the group leader).
  std::string prog = id;
  std::string class_arg = "--class=" + id;
  char* args[] = {prog.data(), class_arg.data(), nullptr};
  int argc = 2;
  char** argv = args;
  open_scheme_trace();
  scheme_trace("build", "");
  avoid_bus_autolaunch();
  if (!gtk_init_check(&argc, &argv)) return Error{"cannot open the display"};
  scheme_trace("gtk-ready", "");
  if (!g_application_id_is_valid(id.c_str())) {
    return Error{"invalid application identifier \"" + id + "\""};
  }
  // Without the single-instance facility every start is a program of its own.
  auto flags = GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE |
                                 (second_launch_ ? 0 : G_APPLICATION_NON_UNIQUE));
  app_.reset(gtk_application_new(id.c_str(), flags));
  g_signal_connect(app_.get(), "command-line", G_CALLBACK(on_command_line), this);
  ops_.set_application(app_.get());

  screen_ = largest_screen();

  // The start-up image's decode is the longest step before the first picture. A start that holds
  // the instance lock is first for sure and begins it now; asking the session bus takes tens of
  // milliseconds more. Starts made at the same moment go through the start lock one at a time,
  // registering before they let go of it, so the one holding the instance lock is the one the bus
  // names first and a later launch never decodes. A start lock held too long (a start stuck on
  // the bus) only costs the early decode. Without the single-instance facility every start is
  // first.
  std::optional<FileLock> starting;
  if (second_launch_) starting = FileLock::take_within(start_lock_path(id), kStartLockWait);
  bool early_begun = false;
  if (early_ && (!second_launch_ ||
                 (starting && (instance_lock_ = FileLock::try_take(instance_lock_path(id)))))) {
    GCharPtr cwd(g_get_current_dir());
    early_(Launch{own_arguments(argc_, argv_), cwd.get()});
    early_begun = true;
    scheme_trace("early-before-bus", "");
  }

  // Registering now, not in run(), lets a later launch hand its file over before it pays for a
  // web context it would never use. A failure is left to run(), which reports it as before.
  registered_ = g_application_register(G_APPLICATION(app_.get()), nullptr, nullptr) != FALSE;
  starting.reset();
  remote_ = registered_ && g_application_get_is_remote(G_APPLICATION(app_.get())) != FALSE;
  scheme_trace("registered", "");
  if (early_ && !remote_ && !early_begun) {
    // Only once the session bus said this is the first instance: a later launch hands its file
    // over and ends, and a decode started for it would be work thrown away on every hand-off.
    GCharPtr cwd(g_get_current_dir());
    early_(Launch{own_arguments(argc_, argv_), cwd.get()});
  }
  return {};
}

int GtkAppBuilder::run() {
  if (!remote_) {
    install_default_window_icon();
    shell_->software_gl = software_gl_here();
    // With the start-up image decoding, the web context waits for its picture (see below).
    if (!shell_->images->ahead().may_have_picture()) make_web_context_now();
  }
  return g_application_run(G_APPLICATION(app_.get()), argc_, argv_);
}

void GtkAppBuilder::make_web_context_now() {
  if (web_context_) return;
  web_context_.reset(make_web_context(shell_->app.identifier));
  shell_->web_context = web_context_.get();
  register_page_scheme(web_context_.get(), *shell_);
  register_file_scheme(web_context_.get(), *shell_->images, shell_->app.permissions.page_origin);
  scheme_trace("context-made", "");
}

void GtkAppBuilder::fill_start_window(GtkWindow* window) {
  make_web_context_now();
  auto made = fill_window(*shell_, window, shell_->app.main_window);
  if (!made) {
    g_printerr("%s: setup failed: %s\n", std::string(shell_name()).c_str(), made.error().c_str());
    std::abort();
  }
  move_start_picture(GTK_WIDGET(window), made.value()->view);
}

std::optional<Launch> GtkAppBuilder::own_launch() const {
  if (!registered_ || remote_) return std::nullopt;
  GCharPtr cwd(g_get_current_dir());
  return Launch{own_arguments(argc_, argv_), cwd.get()};
}

std::function<void(const std::string& path)> GtkAppBuilder::image_preparer() const {
  return preparer(&images::DecodeAhead::start);
}

std::function<void(const std::string& path)> GtkAppBuilder::next_image_preparer() const {
  return preparer(&images::DecodeAhead::next);
}

std::function<void(const std::string& path)> GtkAppBuilder::preparer(
    void (images::DecodeAhead::*begin)(std::string, ImageSize)) const {
  if (remote_ || screen_.width < 1 || screen_.height < 1) return {};
  return [cover = screen_, images = shell_->images.get(), begin](const std::string& path) {
    // Only what the page asks a rendition of: SVG and GIF are drawn from the file.
    const ImageKind kind = kind_of_extension(path);
    if (kind == ImageKind::Unknown || kind == ImageKind::Svg || kind == ImageKind::Gif) return;
    (images->ahead().*begin)(path, cover);
  };
}

int GtkAppBuilder::on_command_line(GApplication*, GApplicationCommandLine* line, gpointer self) {
  static_cast<GtkAppBuilder*>(self)->handle_command_line(line);
  return 0;
}

void GtkAppBuilder::handle_command_line(GApplicationCommandLine* line) {
  std::vector<std::string> args = arguments_of(line);
  const gchar* cwd_text = g_application_command_line_get_cwd(line);
  std::string cwd = cwd_text != nullptr ? cwd_text : "";

  if (!started_) {
    // This process's own start: the configured windows first, then the setup step, both
    // before the loop serves any page request.
    started_ = true;
    // Before the first web view: nothing has the page's stored settings open yet.
    GCharPtr storage(g_build_filename(g_get_user_data_dir(), shell_->app.identifier.c_str(),
                                      "localstorage", nullptr));
    fs::keep_local_storage(storage.get());
    if (shell_->images->ahead().may_have_picture()) {
      // The start-up image is decoding (or decoded for a picture): its window shows first, alone,
      // and the host draws the picture in it. Making the web context takes a core for 100 ms or
      // more (two here), and the web view needs it; both come once the picture is up. The page
      // could not show the image any sooner than the decode ends anyway.
      GtkWindow* window = make_bare_window(*shell_, app_.get(), shell_->app.main_window);
      offer_start_picture(GTK_WIDGET(window), shell_->app, shell_->images->ahead(),
                          [this, window] { fill_start_window(window); });
      // "Next" pressed the moment the picture shows: the host shows the next picture, which it
      // decodes ahead anyway, while the page, a second away, still gets the key.
      on_first_held_key(window, [window](const GdkEventKey& key) {
        step_start_picture(GTK_WIDGET(window), plain_dom_key(key));
      });
      gtk_widget_show(GTK_WIDGET(window));
    } else {
      make_web_context_now();
      auto made = create_window(*shell_, app_.get(), shell_->app.main_window);
      if (!made) {
        g_printerr("%s: setup failed: %s\n", std::string(shell_name()).c_str(),
                   made.error().c_str());
        std::abort();
      }
    }
    if (setup_) setup_(*this, args, cwd);
    return;
  }
  // A later start of the program, handed over by the single-instance facility.
  if (second_launch_) second_launch_(*this, args, cwd, launch_answer(line));
}

}  // namespace pellory::shell
