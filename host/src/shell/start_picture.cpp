#include "shell/start_picture.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "lib/stage_layout.h"
#include "shell/gobject_ptr.h"
#include "shell/rendition_ahead.h"
#include "shell/scheme_trace.h"
#include "shell/window.h"

namespace pellory::shell {

namespace {

constexpr const char* kDataKey = "pellory-start-picture";

// A page that never says its stage is ready (a failure we do not see) is covered this long at
// most. Under load the page's picture follows the host's by seconds (2.4 s at a load of 24 on
// two cores); ending much earlier would leave an empty stage between the two.
constexpr guint kShownAtMostMs = 8000;

// A page held back for the picture starts loading this long after the offer at the latest. The
// picture normally shows well before (a 12 MP PNG decodes in about half a second).
constexpr guint kPageHeldAtMostMs = 1500;

struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

struct StartPicture {
  WebKitWebView* view = nullptr;
  GtkWidget* toplevel = nullptr;
  StageFrame frame;
  int asked = 0;  // requests made so far: an answer to an older one is dropped
  bool ended = false;
  ImageSize placed_for;  // the view's size in CSS pixels at the latest request
  LayoutRect stage;
  LayoutRect place;  // where the page will draw it, CSS pixels of the view
  SurfacePtr surface;
  guint timer = 0;
  guint page_timer = 0;

  ~StartPicture() {
    if (timer != 0) g_source_remove(timer);
    if (page_timer != 0) g_source_remove(page_timer);
    if (toplevel != nullptr) {
      // The view went first, with the picture still up: the window must not call us later.
      g_signal_handlers_disconnect_by_data(toplevel, this);
      g_object_remove_weak_pointer(G_OBJECT(toplevel), reinterpret_cast<gpointer*>(&toplevel));
    }
  }
};

StartPicture* picture_of(WebKitWebView* view) {
  return static_cast<StartPicture*>(g_object_get_data(G_OBJECT(view), kDataKey));
}

// Keeps the view reachable from a worker's answer without keeping it alive.
struct WeakView {
  GWeakRef ref;
  explicit WeakView(WebKitWebView* view) { g_weak_ref_init(&ref, view); }
  ~WeakView() { g_weak_ref_clear(&ref); }
  WeakView(const WeakView&) = delete;
  WeakView& operator=(const WeakView&) = delete;
};

// The page waits while the picture is being made: its web process would take a core from the
// decode on a two-core machine, and it cannot show the image any sooner than the decode ends.
void release_page(StartPicture& p) {
  if (p.page_timer != 0) {
    g_source_remove(p.page_timer);
    p.page_timer = 0;
  }
  load_page(p.view);
}

// Once the frame that painted the picture is out.
void release_page_after_frame(StartPicture& p) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) {
        auto* view = static_cast<WebKitWebView*>(data);
        if (StartPicture* q = picture_of(view)) {
          release_page(*q);
        } else {
          load_page(view);
        }
        return G_SOURCE_REMOVE;
      },
      g_object_ref(p.view), g_object_unref);
}

void end(StartPicture& p, const char* why) {
  if (p.ended) return;
  p.ended = true;
  release_page(p);
  g_signal_handlers_disconnect_by_data(p.view, &p);
  if (p.toplevel != nullptr) g_signal_handlers_disconnect_by_data(p.toplevel, &p);
  if (p.timer != 0) {
    g_source_remove(p.timer);
    p.timer = 0;
  }
  const bool shown = p.surface != nullptr;
  p.surface.reset();  // the pixels go now, not with the view
  if (shown) gtk_widget_queue_draw(GTK_WIDGET(p.view));
  scheme_trace(shown ? "start-picture-ended" : "start-picture-dropped", why);
}

// Opaque pixels as a surface cairo draws without conversion; nullopt when any pixel is not
// opaque (the page shows those over its checkerboard, which is not drawn here).
std::optional<SurfacePtr> opaque_surface(const Pixels& px) {
  if (px.channels != 3 && px.channels != 4) return std::nullopt;
  SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, px.width, px.height));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  const int stride = cairo_image_surface_get_stride(s.get());
  unsigned char* base = cairo_image_surface_get_data(s.get());
  const std::uint8_t* in = px.data.data();
  for (int y = 0; y < px.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < px.width; ++x, in += px.channels) {
      if (px.channels == 4 && in[3] != 255) return std::nullopt;
      row[x] = 0xff000000u | (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    }
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

void show(WebKitWebView* view, int asked_for, std::optional<AheadPicture> picture) {
  StartPicture* p = picture_of(view);
  // Ended, or made for a size the view no longer has: a newer request is on its way.
  if (p == nullptr || p->ended || asked_for != p->asked) return;
  if (!picture) return end(*p, "no picture");
  p->place = fitted_on(p->stage, picture->natural);
  if (p->place.width <= 0 || p->place.height <= 0) return end(*p, "no room");
  auto surface = opaque_surface(picture->pixels);
  if (!surface) return end(*p, "not opaque");
  picture->pixels = {};  // the surface holds them now
  p->surface = std::move(*surface);
  gtk_widget_queue_draw(GTK_WIDGET(view));
  p->timer = g_timeout_add(
      kShownAtMostMs,
      [](gpointer data) {
        auto& q = *static_cast<StartPicture*>(data);
        q.timer = 0;
        end(q, "time");
        return G_SOURCE_REMOVE;
      },
      p);
  scheme_trace("start-picture-shown", picture->path);
}

// Asks for the picture for the view's size now.
void ask(StartPicture& p, ImageSize view_size) {
  const int asked_for = ++p.asked;
  p.placed_for = view_size;
  p.stage = stage_in(view_size, p.frame);
  const ImageSize box = stage_box(p.stage, gtk_widget_get_scale_factor(GTK_WIDGET(p.view)));
  if (box.width < 1 || box.height < 1) return end(p, "no stage");
  auto weak = std::make_shared<WeakView>(p.view);
  picture_from_ahead(box, [weak, asked_for](std::optional<AheadPicture> picture) {
    GObjectPtr<WebKitWebView> view(static_cast<WebKitWebView*>(g_weak_ref_get(&weak->ref)));
    if (view) show(view.get(), asked_for, std::move(picture));
  });
}

ImageSize size_of(GtkWidget* widget) {
  return {gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto& p = *static_cast<StartPicture*>(data);
  // The first draw comes once the window is mapped at the size its window manager gave it.
  if (p.asked == 0) {
    scheme_trace("first-draw", "");
    ask(p, size_of(widget));
  }
  if (!p.surface) return FALSE;
  const int w = cairo_image_surface_get_width(p.surface.get());
  const int h = cairo_image_surface_get_height(p.surface.get());
  cairo_save(cr);
  // As the page draws its picture: the rendition stretched over the fitted place, edges and all.
  cairo_rectangle(cr, p.place.x, p.place.y, p.place.width, p.place.height);
  cairo_clip(cr);
  cairo_translate(cr, p.place.x, p.place.y);
  cairo_scale(cr, p.place.width / w, p.place.height / h);
  cairo_set_source_surface(cr, p.surface.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
  if (p.page_timer != 0) {
    scheme_trace("start-picture-painted", "");
    release_page_after_frame(p);
    g_source_remove(p.page_timer);
    p.page_timer = 0;
  }
  return FALSE;
}

void on_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto& p = *static_cast<StartPicture*>(data);
  const ImageSize now{allocation->width, allocation->height};
  if (p.asked == 0 || now == p.placed_for) return;
  // Shown: the page fits its picture again for the new size, and so would have to we.
  if (p.surface) return end(p, "resized");
  // Not shown yet (the window manager sized the window after it mapped): ask again.
  ask(p, now);
}

gboolean on_input(GtkWidget*, GdkEvent*, gpointer data) {
  end(*static_cast<StartPicture*>(data), "input");
  return FALSE;  // the page gets it as always
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
    end(*static_cast<StartPicture*>(data), "full screen");
  }
  return FALSE;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  end(*static_cast<StartPicture*>(data), "page failed");
  return FALSE;
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  end(*static_cast<StartPicture*>(data), "page ended");
}

}  // namespace

void offer_start_picture(WebKitWebView* view, const AppContext& app) {
  if (picture_of(view) != nullptr) return;  // offered already: that offer lets the page go
  const PageResponse css = app.page.serve("/style.css", "");
  const auto frame = css.status == 200 ? stage_frame_from_css(css.body) : std::nullopt;
  if (!frame) return load_page(view);
  auto owned = std::make_unique<StartPicture>();
  StartPicture* p = owned.get();
  p->view = view;
  p->frame = *frame;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top)) {
    p->toplevel = top;
    g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&p->toplevel));
  }
  g_object_set_data_full(G_OBJECT(view), kDataKey, owned.release(), [](gpointer data) {
    std::unique_ptr<StartPicture> drop(static_cast<StartPicture*>(data));
  });
  p->page_timer = g_timeout_add(
      kPageHeldAtMostMs,
      [](gpointer data) {
        auto& q = *static_cast<StartPicture*>(data);
        q.page_timer = 0;
        scheme_trace("start-picture-page-released", "time");
        load_page(q.view);
        return G_SOURCE_REMOVE;
      },
      p);
  g_signal_connect(view, "size-allocate", G_CALLBACK(on_size_allocate), p);
  g_signal_connect_after(view, "draw", G_CALLBACK(on_draw), p);
  // Before the view's own handlers, which take the events.
  for (const char* signal : {"button-press-event", "scroll-event", "touch-event"}) {
    g_signal_connect(view, signal, G_CALLBACK(on_input), p);
  }
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), p);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), p);
  if (p->toplevel != nullptr) {
    // Keys reach the window first, whichever widget has the focus.
    g_signal_connect(p->toplevel, "key-press-event", G_CALLBACK(on_input), p);
    g_signal_connect(p->toplevel, "window-state-event", G_CALLBACK(on_window_state), p);
  }
}

void end_start_picture(WebKitWebView* view, const char* why) {
  if (StartPicture* p = picture_of(view)) end(*p, why);
}

}  // namespace pellory::shell
