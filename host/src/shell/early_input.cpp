#include "shell/early_input.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/windows/input_hold.h"
#include "shell/gobject_ptr.h"
#include "shell/scheme_trace.h"

namespace pellory::shell {

namespace {

constexpr const char* kDataKey = "pellory-early-input";

// A page that says nothing this long after its window began holding is not coming: what was
// kept goes to the view as it is. Under load a page has been seen to need 6 s.
constexpr guint kHeldAtMostMs = 15000;

struct EventFree {
  void operator()(GdkEvent* e) const { gdk_event_free(e); }
};
using EventPtr = std::unique_ptr<GdkEvent, EventFree>;

struct EarlyInput {
  GtkWidget* window = nullptr;
  InputHold<EventPtr> hold;
  guint timer = 0;
  guint replay = 0;
  GWeakRef view;  // where the kept events go; set by input_ready
  std::function<void(const GdkEventKey&)> first_key;
  bool other_kept = false;  // a key, button, notch or touch was kept

  EarlyInput() { g_weak_ref_init(&view, nullptr); }
  ~EarlyInput() {
    if (timer != 0) g_source_remove(timer);
    if (replay != 0) g_source_remove(replay);
    g_weak_ref_clear(&view);
  }
  EarlyInput(const EarlyInput&) = delete;
  EarlyInput& operator=(const EarlyInput&) = delete;
};

EarlyInput* input_of(GtkWidget* window) {
  return static_cast<EarlyInput*>(g_object_get_data(G_OBJECT(window), kDataKey));
}

std::optional<InputKind> kind_of(const GdkEvent* event) {
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
      return InputKind::Motion;
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      return InputKind::Other;
    default:
      return std::nullopt;  // crossing, focus, configure...: the window's own business
  }
}

// Pointer events that came before the view existed were on the window: they go to the view's
// own surface at the same place on screen.
void retarget(GdkEvent* event, GtkWidget* view) {
  GdkWindow* to = gtk_widget_get_window(view);
  if (to == nullptr || event->any.window == to || event->type == GDK_KEY_PRESS ||
      event->type == GDK_KEY_RELEASE) {
    return;
  }
  gdouble root_x = 0, root_y = 0;
  if (!gdk_event_get_root_coords(event, &root_x, &root_y)) return;
  gint ox = 0, oy = 0;
  gdk_window_get_origin(to, &ox, &oy);
  const gdouble x = root_x - ox, y = root_y - oy;
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
      event->motion.x = x;
      event->motion.y = y;
      break;
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      event->button.x = x;
      event->button.y = y;
      break;
    case GDK_SCROLL:
      event->scroll.x = x;
      event->scroll.y = y;
      break;
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      event->touch.x = x;
      event->touch.y = y;
      break;
    default:
      return;
  }
  // gdk_event_free drops the event's hold of its window.
  if (event->any.window != nullptr) g_object_unref(event->any.window);
  event->any.window = GDK_WINDOW(g_object_ref(to));
}

gboolean on_event(GtkWidget*, GdkEvent* event, gpointer data) {
  auto& in = *static_cast<EarlyInput*>(data);
  const std::optional<InputKind> kind = kind_of(event);
  if (!kind || !in.hold.holding()) return FALSE;
  // Once the kept events are on their way, newer ones must queue behind them.
  if (!in.hold.hold(EventPtr(gdk_event_copy(event)), *kind)) return FALSE;
  if (in.hold.size() == 1) scheme_trace("input-held", "");
  if (*kind == InputKind::Other && !std::exchange(in.other_kept, true) &&
      event->type == GDK_KEY_PRESS && in.first_key) {
    std::exchange(in.first_key, nullptr)(event->key);
  }
  return TRUE;
}

// Each kept event goes through GTK's own dispatch, as if it came now: the window's key handling
// hands keys to the focused view, pointer events go to the view's surface.
gboolean replay(gpointer data) {
  auto& in = *static_cast<EarlyInput*>(data);
  in.replay = 0;
  GObjectPtr<GtkWidget> view(static_cast<GtkWidget*>(g_weak_ref_get(&in.view)));
  std::vector<EventPtr> events = in.hold.release();
  if (!events.empty()) scheme_trace("input-released", std::to_string(events.size()).c_str());
  for (EventPtr& e : events) {
    if (view) retarget(e.get(), view.get());
    gtk_main_do_event(e.get());
  }
  return G_SOURCE_REMOVE;
}

void schedule_release(EarlyInput& in) {
  if (in.timer != 0) {
    g_source_remove(in.timer);
    in.timer = 0;
  }
  // Input stays held until the replay runs, so nothing newer overtakes what was kept.
  if (in.replay == 0) in.replay = g_idle_add_full(G_PRIORITY_HIGH, replay, &in, nullptr);
}

void arm_timer(EarlyInput& in) {
  if (in.timer != 0) g_source_remove(in.timer);
  in.timer = g_timeout_add(
      kHeldAtMostMs,
      [](gpointer data) {
        auto& q = *static_cast<EarlyInput*>(data);
        q.timer = 0;
        scheme_trace("input-held-too-long", "");
        schedule_release(q);
        return G_SOURCE_REMOVE;
      },
      &in);
}

}  // namespace

void hold_input(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  if (input_of(widget) != nullptr) return;
  auto owned = std::make_unique<EarlyInput>();
  EarlyInput* in = owned.get();
  in->window = widget;
  g_object_set_data_full(G_OBJECT(widget), kDataKey, owned.release(), [](gpointer data) {
    std::unique_ptr<EarlyInput> drop(static_cast<EarlyInput*>(data));
  });
  // A window without its view yet must select pointer input to get any.
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                    GDK_SMOOTH_SCROLL_MASK | GDK_TOUCH_MASK | GDK_KEY_PRESS_MASK |
                                    GDK_KEY_RELEASE_MASK);
  // "event" comes before the specific signals: keys reach the window before its focused view,
  // and pointer input on the window before there is a view.
  g_signal_connect(widget, "event", G_CALLBACK(on_event), in);
  arm_timer(*in);
}

void on_first_held_key(GtkWindow* window, std::function<void(const GdkEventKey&)> first) {
  EarlyInput* in = window != nullptr ? input_of(GTK_WIDGET(window)) : nullptr;
  if (in != nullptr && !in->other_kept) in->first_key = std::move(first);
}

void hold_view_input(GtkWidget* window, GtkWidget* view) {
  EarlyInput* in = window != nullptr ? input_of(window) : nullptr;
  if (in == nullptr) return;
  // Pointer input on the view goes to the view first; the window only sees what it leaves.
  // Tied to the view's life: the window's record outlives it.
  g_signal_connect(view, "event", G_CALLBACK(on_event), in);
}

void input_ready(GtkWidget* window, WebKitWebView* view) {
  EarlyInput* in = window != nullptr ? input_of(window) : nullptr;
  if (in == nullptr || !in->hold.holding()) return;
  g_weak_ref_set(&in->view, view);
  schedule_release(*in);
}

void hold_input_again(GtkWidget* window) {
  EarlyInput* in = window != nullptr ? input_of(window) : nullptr;
  if (in == nullptr) return;
  in->hold.hold_again();
  arm_timer(*in);
}

}  // namespace pellory::shell
