#include "shell/start_picture.h"

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/windows/page_step_keys.h"
#include "lib/windows/stage_layout.h"
#include "shell/gobject_ptr.h"
#include "shell/scheme_trace.h"

namespace pellory::shell {

namespace {

constexpr const char* kDataKey = "pellory-start-picture";

// A page that never says its stage is ready (a failure we do not see) is covered this long at
// most. Under load the page's picture follows the host's by seconds (2.4 s at a load of 24 on
// two cores); ending much earlier would leave an empty stage between the two.
constexpr guint kShownAtMostMs = 8000;

// What waits for the picture goes on this long after the offer at the latest. The picture
// normally shows well before (a 12 MP PNG decodes in about half a second).
constexpr guint kHeldAtMostMs = 1500;

struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

using images::AheadPicture;

struct StartPicture {
  images::DecodeAhead* ahead = nullptr;  // gives the pixels
  GtkWidget* widget = nullptr;  // drawn on: the web view, or its window before the view exists
  GtkWidget* toplevel = nullptr;
  std::function<void()> release;  // what waits for the picture; run once
  StageFrame frame;
  std::string product;                 // the program's name, the second half of the page's title
  std::vector<std::string> next_keys;  // the page's keys for its step to the next image
  bool stepped = false;                // such a key came: the picture is the next image's
  // The next image shrunk for this stage once the start-up photo shows, so that a key shows it at
  // once; the page's rendition of the same box is then made from the same shrink.
  bool next_planned = false;  // to be asked once the frame showing the start-up photo is out
  bool next_asked = false;
  bool next_answered = false;
  std::optional<AheadPicture> next_ready;
  ImageSize next_ready_for;  // placed_for when it was asked
  int asked = 0;             // requests made so far: an answer to an older one is dropped
  bool ended = false;
  ImageSize placed_for;  // the view's size in CSS pixels at the latest request
  LayoutRect stage;
  LayoutRect place;   // where the page will draw it, CSS pixels of the view
  ImageSize natural;  // the picture's size as shown, once it is up
  SurfacePtr surface;
  guint timer = 0;
  guint release_timer = 0;

  ~StartPicture() {
    if (timer != 0) g_source_remove(timer);
    if (release_timer != 0) g_source_remove(release_timer);
    if (toplevel != nullptr) {
      // The view went first, with the picture still up: the window must not call us later.
      g_signal_handlers_disconnect_by_data(toplevel, this);
      g_object_remove_weak_pointer(G_OBJECT(toplevel), reinterpret_cast<gpointer*>(&toplevel));
    }
  }
};

StartPicture* picture_of(GtkWidget* widget) {
  return static_cast<StartPicture*>(g_object_get_data(G_OBJECT(widget), kDataKey));
}

// The picture of a window, held by the window itself or, once moved, by its web view.
StartPicture* picture_in(GtkWidget* window) {
  if (StartPicture* p = picture_of(window)) return p;
  GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  return child != nullptr ? picture_of(child) : nullptr;
}

// Keeps the widget reachable from a worker's answer without keeping it alive.
struct WeakWidget {
  GWeakRef ref;
  explicit WeakWidget(GtkWidget* widget) { g_weak_ref_init(&ref, widget); }
  ~WeakWidget() { g_weak_ref_clear(&ref); }
  WeakWidget(const WeakWidget&) = delete;
  WeakWidget& operator=(const WeakWidget&) = delete;
};

// What waits for the picture (the page, or the web view itself) goes on. It waits because on a
// two-core machine the web processes, or the web context, would take a core from the decode, and
// the page cannot show the image any sooner than the decode ends anyway. `p` may be gone after.
void release(StartPicture& p) {
  if (p.release_timer != 0) {
    g_source_remove(p.release_timer);
    p.release_timer = 0;
  }
  if (auto go = std::exchange(p.release, nullptr)) go();
}

// Once the frame that painted the picture is out.
void release_after_frame(StartPicture& p) {
  if (p.release_timer != 0) {
    g_source_remove(p.release_timer);
    p.release_timer = 0;
  }
  if (!p.release) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) {
        if (StartPicture* q = picture_of(static_cast<GtkWidget*>(data))) release(*q);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(p.widget), g_object_unref);
}

void end(StartPicture& p, const char* why) {
  if (p.ended) return;
  p.ended = true;
  g_signal_handlers_disconnect_by_data(p.widget, &p);
  if (p.toplevel != nullptr) g_signal_handlers_disconnect_by_data(p.toplevel, &p);
  if (p.timer != 0) {
    g_source_remove(p.timer);
    p.timer = 0;
  }
  const bool shown = p.surface != nullptr;
  p.surface.reset();  // the pixels go now, not with the view
  p.next_ready.reset();
  if (shown) gtk_widget_queue_draw(p.widget);
  scheme_trace(shown ? "start-picture-ended" : "start-picture-dropped", why);
  release(p);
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

// Ends the picture at the latest this long after it first showed.
void limit(StartPicture& p) {
  if (p.timer != 0) return;
  p.timer = g_timeout_add(
      kShownAtMostMs,
      [](gpointer data) {
        auto& q = *static_cast<StartPicture*>(data);
        q.timer = 0;
        end(q, "time");
        return G_SOURCE_REMOVE;
      },
      &p);
}

void show(GtkWidget* widget, int asked_for, std::optional<AheadPicture> picture);
void ask(StartPicture& p, ImageSize view_size);

// The next image for the stage the start-up photo has now, shrunk while no key asks for it yet.
// Answered to the window: the picture may have moved to the web view meanwhile.
void ask_next_ahead(StartPicture& p) {
  p.next_asked = true;
  GtkWidget* window = p.toplevel != nullptr ? p.toplevel : p.widget;
  const ImageSize made_for = p.placed_for;
  auto weak = std::make_shared<WeakWidget>(window);
  const ImageSize box = stage_box(p.stage, gtk_widget_get_scale_factor(p.widget));
  p.ahead->next_picture(box, [weak, made_for](std::optional<AheadPicture> picture) {
    GObjectPtr<GtkWidget> window(static_cast<GtkWidget*>(g_weak_ref_get(&weak->ref)));
    StartPicture* q = window ? picture_in(window.get()) : nullptr;
    if (q == nullptr || q->ended) return;
    q->next_answered = true;
    if (!picture) return;  // a key keeps the start-up photo until the page shows the next
    if (!q->stepped) {
      q->next_ready = std::move(picture);
      q->next_ready_for = made_for;
    } else if (q->placed_for == made_for) {
      show(q->widget, q->asked, std::move(picture));  // the key came first
    } else {
      ask(*q, q->placed_for);  // and the window changed size since
    }
  });
}

void show(GtkWidget* widget, int asked_for, std::optional<AheadPicture> picture) {
  StartPicture* p = picture_of(widget);
  // Ended, or made for a size the view no longer has: a newer request is on its way.
  if (p == nullptr || p->ended || asked_for != p->asked) return;
  // A sharper copy for a new size that cannot come (the page took the decode): the one up,
  // fitted again already, stays.
  if (!picture) return p->surface ? void() : end(*p, "no picture");
  p->natural = picture->natural;
  p->place = fitted_on(p->stage, picture->natural);
  if (p->place.width <= 0 || p->place.height <= 0) return end(*p, "no room");
  auto surface = opaque_surface(picture->pixels);
  if (!surface) return end(*p, "not opaque");
  picture->pixels = {};  // the surface holds them now
  p->surface = std::move(*surface);
  gtk_widget_queue_draw(widget);
  limit(*p);
  // The title the page gives it, from the same first frame.
  if (p->toplevel != nullptr && !p->product.empty()) {
    GCharPtr name(g_path_get_basename(picture->path.c_str()));
    if (g_utf8_validate(name.get(), -1, nullptr)) {
      const std::string title = std::string(name.get()) + " — " + p->product;
      gtk_window_set_title(GTK_WINDOW(p->toplevel), title.c_str());
    }
  }
  scheme_trace("start-picture-shown", picture->path);
}

// Asks for the picture for the view's size now.
void ask(StartPicture& p, ImageSize view_size) {
  const int asked_for = ++p.asked;
  p.placed_for = view_size;
  p.stage = stage_in(view_size, p.frame);
  const ImageSize box = stage_box(p.stage, gtk_widget_get_scale_factor(p.widget));
  if (box.width < 1 || box.height < 1) return end(p, "no stage");
  auto weak = std::make_shared<WeakWidget>(p.widget);
  auto reply = [weak, asked_for](std::optional<AheadPicture> picture) {
    GObjectPtr<GtkWidget> widget(static_cast<GtkWidget*>(g_weak_ref_get(&weak->ref)));
    if (widget) show(widget.get(), asked_for, std::move(picture));
  };
  if (p.stepped) {
    p.ahead->next_picture(box, std::move(reply));
  } else {
    p.ahead->picture(box, std::move(reply));
  }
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
  if (!p.stepped && !p.next_planned && !p.next_keys.empty()) {
    // Once this frame is out: asked while it was drawn, the shrink took a core from the first
    // pixels. Before what waits for the picture (release_after_frame), which holds this thread.
    p.next_planned = true;
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) {
          StartPicture* q = picture_in(static_cast<GtkWidget*>(data));
          if (q != nullptr && !q->ended && !q->stepped && !q->next_asked) ask_next_ahead(*q);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(p.widget), g_object_unref);
  }
  if (p.release) {
    scheme_trace("start-picture-painted", "");
    release_after_frame(p);
  }
  return FALSE;
}

void on_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto& p = *static_cast<StartPicture*>(data);
  const ImageSize now{allocation->width, allocation->height};
  if (p.asked == 0 || now == p.placed_for) return;
  if (p.surface) {
    // Shown: fitted again to the new stage at once, as the page fits its picture, and a copy
    // made for that size asked for, which takes its place when it comes.
    p.place = fitted_on(stage_in(now, p.frame), p.natural);
    if (p.place.width <= 0 || p.place.height <= 0) return end(p, "no room");
    gtk_widget_queue_draw(p.widget);
    scheme_trace("start-picture-refitted", "");
  }
  // Not shown yet (the window manager sized the window after it mapped): ask again.
  ask(p, now);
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

// A picture for `widget`, held by it, with every signal that ends it connected.
StartPicture* attach(GtkWidget* widget) {
  auto owned = std::make_unique<StartPicture>();
  StartPicture* p = owned.get();
  p->widget = widget;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (GTK_IS_WINDOW(top)) {
    p->toplevel = top;
    g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&p->toplevel));
  }
  g_object_set_data_full(G_OBJECT(widget), kDataKey, owned.release(), [](gpointer data) {
    std::unique_ptr<StartPicture> drop(static_cast<StartPicture*>(data));
  });
  g_signal_connect(widget, "size-allocate", G_CALLBACK(on_size_allocate), p);
  g_signal_connect_after(widget, "draw", G_CALLBACK(on_draw), p);
  if (WEBKIT_IS_WEB_VIEW(widget)) {
    g_signal_connect(widget, "load-failed", G_CALLBACK(on_load_failed), p);
    g_signal_connect(widget, "web-process-terminated", G_CALLBACK(on_terminated), p);
  }
  if (p->toplevel != nullptr) {
    // Input does not end it: the window keeps input until the page takes it, and what the page
    // then does with it shows once the page paints, which ends the picture.
    g_signal_connect(p->toplevel, "window-state-event", G_CALLBACK(on_window_state), p);
  }
  return p;
}

}  // namespace

void offer_start_picture(GtkWidget* target, const AppContext& app, images::DecodeAhead& ahead,
                         std::function<void()> then) {
  if (picture_of(target) != nullptr) return;  // offered already: that offer lets things go on
  const PageResponse css = app.page.serve("/style.css", "");
  const auto frame = css.status == 200 ? stage_frame_from_css(css.body) : std::nullopt;
  if (!frame) {
    if (then) then();
    return;
  }
  StartPicture* p = attach(target);
  p->ahead = &ahead;
  p->frame = *frame;
  p->product = app.main_window.title;
  const PageResponse keys = app.page.serve("/keys.js", "");
  if (keys.status == 200) p->next_keys = next_step_keys(keys.body);
  p->release = std::move(then);
  if (p->release) {
    p->release_timer = g_timeout_add(
        kHeldAtMostMs,
        [](gpointer data) {
          auto& q = *static_cast<StartPicture*>(data);
          q.release_timer = 0;
          scheme_trace("start-picture-released", "time");
          release(q);
          return G_SOURCE_REMOVE;
        },
        p);
  }
}

bool move_start_picture(GtkWidget* from, WebKitWebView* to) {
  StartPicture* old = picture_of(from);
  if (old == nullptr || old->ended || picture_of(GTK_WIDGET(to)) != nullptr) return false;
  StartPicture* p = attach(GTK_WIDGET(to));
  p->ahead = old->ahead;
  p->frame = old->frame;
  p->product = old->product;
  p->next_keys = std::move(old->next_keys);
  p->stepped = old->stepped;
  p->next_planned = old->next_planned;
  p->next_asked = old->next_asked;
  p->next_answered = old->next_answered;
  p->next_ready = std::move(old->next_ready);
  p->next_ready_for = old->next_ready_for;
  if (old->surface) {
    p->asked = old->asked;
    p->placed_for = old->placed_for;
    p->stage = old->stage;
    p->place = old->place;
    p->natural = old->natural;
    p->surface = std::move(old->surface);
    limit(*p);
    gtk_widget_queue_draw(GTK_WIDGET(to));
  }
  // Not shown yet (the window waited no longer for it): the view's first draw asks again, and
  // an answer to the window's request finds no picture there and is dropped. The old one goes
  // without a redraw either way.
  old->ended = true;
  g_object_set_data(G_OBJECT(from), kDataKey, nullptr);
  return true;
}

bool step_start_picture(GtkWidget* window, std::string_view key) {
  StartPicture* p = picture_in(window);
  // Only over the start-up photo on screen: before it shows, the key waits for the page as any.
  if (p == nullptr || p->ended || p->stepped || !p->surface) return false;
  bool bound = false;
  for (const std::string& k : p->next_keys) bound = bound || k == key;
  if (!bound) return false;
  p->stepped = true;
  scheme_trace("start-picture-stepped", key);
  // The start-up photo stays until the next one is ready, and stays if it never comes.
  if (p->next_ready && p->next_ready_for == p->placed_for) {
    show(p->widget, p->asked, std::exchange(p->next_ready, std::nullopt));
  } else if (!p->next_asked || p->next_answered) {
    ask(*p, p->placed_for);
  }  // else the answer on its way shows it
  return true;
}

void end_start_picture(WebKitWebView* view, const char* why) {
  if (StartPicture* p = picture_of(GTK_WIDGET(view))) end(*p, why);
}

}  // namespace pellory::shell
