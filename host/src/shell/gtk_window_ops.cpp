/*
 * Carries out window requests addressed by label. Each such method looks its window up anew
 * through get and passes a failed lookup on as its own error. Positions cross this interface in
 * physical pixels and are converted to GTK's logical ones with the window's scale factor. Events
 * go to the window's web view or, while it has none, wait in before_view.
 */
#include "shell/gtk_window_ops.h"

#include <gdk/gdkwayland.h>

#include <cmath>

#include "shell/events.h"
#include "shell/window.h"

namespace pellory::shell {

namespace {

// A Wayland client neither learns nor chooses where its windows are: the compositor places them.
bool compositor_places_windows(GtkWindow* window) {
  // Asked of the window's display at run time, since the same program may run on X11, where
  // positions can be read and set.
  return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
}

constexpr const char* kNoPosition = "the compositor places windows on Wayland";

}  // namespace

Result<ShellWindow*> GtkWindowOps::get(std::string_view label) {
  if (ShellWindow* w = shell_.find(label)) return w;
  return Error{"no open window is labelled \"" + std::string(label) + "\""};
}

std::vector<std::string> GtkWindowOps::labels() {
  std::vector<std::string> out;
  for (const ShellWindow& w : shell_.windows) out.push_back(w.label);
  return out;
}

Result<bool> GtkWindowOps::is_focused(std::string_view label) {
  auto w = get(label);
  if (!w) return Error{w.error()};
  return static_cast<bool>(gtk_window_is_active(w.value()->window));
}

Result<void> GtkWindowOps::restore(std::string_view label) {
  auto w = get(label);
  if (!w) return Error{w.error()};
  gtk_window_deiconify(w.value()->window);
  return {};
}

Result<void> GtkWindowOps::focus(std::string_view label) {
  auto w = get(label);
  if (!w) return Error{w.error()};
  gtk_window_present(w.value()->window);
  return {};
}

Result<void> GtkWindowOps::emit_to(std::string_view label, std::string_view event,
                                   std::string_view json_payload) {
  auto w = get(label);
  if (!w) return Error{w.error()};
  if (w.value()->view == nullptr) {
    // The start-up window before its web view: held with the window, for the page to come.
    if (!w.value()->before_view.hold(std::string(event), std::string(json_payload))) {
      return Error{"the window holds too many events for a page it does not have yet"};
    }
    return {};
  }
  return send_or_hold(w.value()->view, event, json_payload);
}

Result<void> GtkWindowOps::create(const WindowConfig& config) {
  // app_ stays null until set_application is called, so a window asked for earlier is refused
  // here.
  if (app_ == nullptr) return Error{"the application is not running"};
  auto made = create_window(shell_, app_, config);
  if (!made) return Error{made.error()};
  return {};
}

Result<Point> GtkWindowOps::outer_position(std::string_view label) {
  auto w = get(label);
  if (!w) return Error{w.error()};
  // GTK would answer 0,0; a caller that stepped from it would ask for a place it never gets.
  if (compositor_places_windows(w.value()->window)) return Error{kNoPosition};
  int x = 0, y = 0;
  // A move is only a request to the window manager, and until it is carried out GTK may still
  // report the old place. Answering with the position asked for lets a caller step on from its own
  // last move.
  if (const auto& asked = w.value()->requested_position) {
    x = asked->x, y = asked->y;
  } else {
    gtk_window_get_position(w.value()->window, &x, &y);
  }
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.value()->window));
  // At scale 2 a logical 100,50 is answered as 200,100.
  return Point{x * scale, y * scale};
}

Result<void> GtkWindowOps::set_outer_position(std::string_view label, Point physical) {
  auto w = get(label);
  if (!w) return Error{w.error()};
  // Not recorded as asked for either: the configure event that would clear it never comes.
  if (compositor_places_windows(w.value()->window)) return Error{kNoPosition};
  // A double, so that the division keeps its fraction for lround: 301 at scale 2 is 150.5 and
  // becomes 151, which reads back as 302.
  double scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.value()->window));
  GdkPoint logical = {static_cast<int>(std::lround(physical.x / scale)),
                      static_cast<int>(std::lround(physical.y / scale))};
  w.value()->requested_position = logical;
  gtk_window_move(w.value()->window, logical.x, logical.y);
  return {};
}

Result<void> GtkWindowOps::set_title(std::string_view label, std::string_view title) {
  auto w = get(label);
  if (!w) return Error{w.error()};
  // A string_view need not end in a zero byte, which GTK's C string needs, hence the copy.
  gtk_window_set_title(w.value()->window, std::string(title).c_str());
  return {};
}

Result<bool> GtkWindowOps::is_fullscreen(std::string_view label) {
  auto w = get(label);
  if (!w) return Error{w.error()};
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.value()->window));
  // There is no GdkWindow before the widget is realized, which counts as not fullscreen. The state
  // follows the window system, so it can lag behind set_fullscreen.
  return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<void> GtkWindowOps::set_fullscreen(std::string_view label, bool on) {
  auto w = get(label);
  if (!w) return Error{w.error()};
  if (on) {
    gtk_window_fullscreen(w.value()->window);
  } else {
    gtk_window_unfullscreen(w.value()->window);
  }
  return {};
}

}  // namespace pellory::shell
