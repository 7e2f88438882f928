#include "shell/window.h"

#include <memory>
#include <string>

#include "lib/app/web_view_rules.h"
#include "lib/windows/pending.h"
#include "shell/channel.h"
#include "shell/early_input.h"
#include "shell/events.h"
#include "shell/gobject_ptr.h"
#include "shell/scheme_trace.h"
#include "shell/shown_state.h"

namespace pellory::shell {

namespace {

constexpr const char* kWindowName = "pellory-window";

// The window's own background shows before the web view has its first frame.
void install_window_style(const Rgb& c) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  char css[96];
  g_snprintf(css, sizeof css, "#%s { background-color: #%02x%02x%02x; }", kWindowName, c.r, c.g,
             c.b);
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                            GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The page never opens windows of its own; new windows come from the host only.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri == nullptr || !may_navigate(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// The window manager has applied the position we asked for: from now on X knows it.
gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* entry = static_cast<ShellWindow*>(data);
  if (entry->requested_position) {
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    if (x == entry->requested_position->x && y == entry->requested_position->y) {
      entry->requested_position.reset();
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

struct ViewData {
  ShellContext* shell;
  std::string label;
  std::string page_uri;
};

// The web process behind the page died (a crash in a decoder, killed, out of memory): the page
// comes back at once on the image it showed, through the same hand-over as a start-up file.
// Nothing is asked of the user and nothing is written to disk.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  // Ended on purpose by the program itself: not ours to undo.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* d = static_cast<ViewData*>(data);
  const Recovery recovery = shown_state(view).crashes.crashed(CrashClock::now());
  if (!recovery.reload) return;
  // Input while the page comes back waits for it, as at the window's start.
  hold_input_again(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  if (!recovery.reopen.empty() && d->shell->handle != nullptr) {
    set_pending(d->shell->handle->state().get<Pending>(), d->label, recovery.reopen);
  }
  // The page itself, not a reload: a process that died before the page's load was committed
  // leaves the view nothing to reload, and the window would stay blank.
  webkit_web_view_load_uri(view, d->page_uri.c_str());
}

struct DestroyData {
  ShellContext* shell;
  GtkWindow* window;
};

void on_destroy(GtkWidget*, gpointer data) {
  auto* d = static_cast<DestroyData*>(data);
  d->shell->windows.remove_if([&](const ShellWindow& w) { return w.window == d->window; });
}

void free_destroy_data(gpointer data, GClosure*) {
  std::unique_ptr<DestroyData> owned(static_cast<DestroyData*>(data));
}

WebKitWebView* make_web_view(ShellContext& shell, const std::string& label,
                             const std::string& page_uri) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context,
                                            "user-content-manager", content.get(), nullptr));
  const Rgb c = shell.app.background;
  GdkRGBA background = {c.r / 255.0, c.g / 255.0, c.b / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);
  if (shell.software_gl) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
      std::make_unique<ViewData>(ViewData{&shell, label, page_uri}).release(),
      [](gpointer data, GClosure*) { std::unique_ptr<ViewData>(static_cast<ViewData*>(data)); },
      GConnectFlags(0));
  install_page_services(view, content.get(), label, shell);
  return view;
}

// The trace says when a window gains or loses the focus as this program sees it: a later launch
// goes to the focused window, and tests wait for this rather than guess how long it takes.
void on_active_changed(GObject* object, GParamSpec*, gpointer data) {
  auto* window = GTK_WINDOW(object);
  if (const ShellWindow* w = static_cast<ShellContext*>(data)->find_window(window)) {
    scheme_trace(gtk_window_is_active(window) ? "window-active" : "window-inactive", w->label);
  }
}

}  // namespace

GtkWindow* make_bare_window(ShellContext& shell, GtkApplication* app, const WindowConfig& config) {
  install_window_style(shell.app.background);
  GtkWidget* widget = gtk_application_window_new(app);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_widget_set_name(widget, kWindowName);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  GdkGeometry hints = {};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (config.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // Open from now on: a later launch finds it, and what it sends waits for the view.
  shell.windows.push_back({config.label, window, nullptr, {}, std::nullopt});
  g_signal_connect_data(widget, "destroy", G_CALLBACK(on_destroy),
                        std::make_unique<DestroyData>(DestroyData{&shell, window}).release(),
                        free_destroy_data, GConnectFlags(0));
  g_signal_connect(widget, "notify::is-active", G_CALLBACK(on_active_changed), &shell);
  hold_input(window);
  return window;
}

Result<ShellWindow*> fill_window(ShellContext& shell, GtkWindow* window,
                                 const WindowConfig& config) {
  ShellWindow* found = shell.find(config.label);
  if (found == nullptr || found->window != window || found->view != nullptr) {
    return Error{"a window labelled \"" + config.label + "\" is already open"};
  }
  if (shell.web_context == nullptr) return Error{"no web context to show a page in"};
  GtkWidget* widget = GTK_WIDGET(window);
  const std::string uri = shell.app.permissions.page_origin + "/" + config.page;
  WebKitWebView* view = make_web_view(shell, config.label, uri);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  hold_view_input(widget, GTK_WIDGET(view));
  ShellWindow& entry = *found;
  entry.view = view;
  // Sent while the window had no page: the page gets them as soon as it listens.
  for (HeldEvent& e : entry.before_view.take_all()) {
    (void)send_or_hold(view, e.name, e.json_payload);
  }

  webkit_web_view_load_uri(view, uri.c_str());
  if (config.centered) {
    // While unmapped, GTK reports the centred position it is about to ask for; new_window
    // reads the position right after creating the window, before the window manager placed it.
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    entry.requested_position = GdkPoint{x, y};
  }
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), &entry);
  gtk_widget_show_all(widget);
  // A window shown before its view came (the start-up window) gives the view no focus itself.
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return &entry;
}

Result<ShellWindow*> create_window(ShellContext& shell, GtkApplication* app,
                                   const WindowConfig& config) {
  if (shell.find(config.label) != nullptr) {
    return Error{"a window labelled \"" + config.label + "\" is already open"};
  }
  GtkWindow* window = make_bare_window(shell, app, config);
  auto made = fill_window(shell, window, config);
  if (!made) gtk_widget_destroy(GTK_WIDGET(window));
  return made;
}

}  // namespace pellory::shell
