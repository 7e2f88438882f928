#include "shell/dnd.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/channel/page_path.h"
#include "shell/events.h"

namespace pellory::shell {

namespace {

GdkAtom uri_list() {
  return gdk_atom_intern_static_string("text/uri-list");
}

void emit(PageChannel& channel, const char* type, const std::vector<std::string>* paths,
          bool with_position) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("type");
  w.String(type);
  if (paths != nullptr) {
    w.Key("paths");
    w.StartArray();
    for (const std::string& p : *paths)
      w.String(p.c_str(), static_cast<rapidjson::SizeType>(p.size()));
    w.EndArray();
  }
  if (with_position) {
    // GTK reports logical pixels; the page is told physical ones.
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(channel.view));
    w.Key("position");
    w.StartObject();
    w.Key("x");
    w.Int(channel.drag.x * scale);
    w.Key("y");
    w.Int(channel.drag.y * scale);
    w.EndObject();
  }
  w.EndObject();
  (void)deliver_event(channel.view, kDragDropEvent,
                      std::string_view(buffer.GetString(), buffer.GetSize()));
}

std::vector<std::string> paths_of(GtkSelectionData* data) {
  std::vector<std::string> paths;
  GStrvPtr uris(gtk_selection_data_get_uris(data));
  if (!uris) return paths;
  for (gchar** uri = uris.get(); *uri != nullptr; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (!path) continue;  // not a local file
    // Resolved like the listing's entries (a folder reached through a link, too), so that the
    // page finds the dropped file in the listing of its folder.
    if (std::optional<std::string> sent = page_path(path.get())) paths.push_back(std::move(*sent));
  }
  return paths;
}

void request_paths(PageChannel& channel, GdkDragContext* context, guint time) {
  ++channel.drag.requests;
  gtk_drag_get_data(GTK_WIDGET(channel.view), context, uri_list(), time);
}

void reset(DragState& drag) {
  drag.inside = false;
  drag.dropping = false;
  drag.requests = 0;
  if (drag.leave_source != 0) {
    g_source_remove(drag.leave_source);
    drag.leave_source = 0;
  }
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                   gpointer data) {
  auto& channel = *static_cast<PageChannel*>(data);
  g_signal_stop_emission_by_name(widget, "drag-motion");
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  channel.drag.x = x;
  channel.drag.y = y;
  if (channel.drag.leave_source != 0) {
    // Back in before the pending leave was told: the drag never left.
    g_source_remove(channel.drag.leave_source);
    channel.drag.leave_source = 0;
  }
  if (!channel.drag.inside) {
    channel.drag.inside = true;
    request_paths(channel, context, time);  // "enter" goes out with the paths
  } else if (channel.drag.requests == 0) {
    emit(channel, "over", nullptr, true);
  }
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto& channel = *static_cast<PageChannel*>(data);
  g_signal_stop_emission_by_name(widget, "drag-leave");
  if (!channel.drag.inside || channel.drag.leave_source != 0) return;
  // GTK sends drag-leave right before drag-drop: tell "leave" only when no drop follows.
  channel.drag.leave_source = g_idle_add(
      [](gpointer data) -> gboolean {
        auto& channel = *static_cast<PageChannel*>(data);
        channel.drag.leave_source = 0;
        if (channel.drag.inside && !channel.drag.dropping) {
          channel.drag.inside = false;
          // A request the source never answered must not hold up the next drag's events.
          channel.drag.requests = 0;
          emit(channel, "leave", nullptr, false);
        }
        return G_SOURCE_REMOVE;
      },
      &channel);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                 gpointer data) {
  auto& channel = *static_cast<PageChannel*>(data);
  g_signal_stop_emission_by_name(widget, "drag-drop");
  if (channel.drag.leave_source != 0) {
    g_source_remove(channel.drag.leave_source);
    channel.drag.leave_source = 0;
  }
  channel.drag.inside = true;
  channel.drag.dropping = true;
  channel.drag.x = x;
  channel.drag.y = y;
  request_paths(channel, context, time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
             guint, guint time, gpointer data) {
  auto& channel = *static_cast<PageChannel*>(data);
  // WebKit asks for drag data on its own too; only answers to our requests are ours.
  if (channel.drag.requests == 0 || gtk_selection_data_get_target(selection) != uri_list()) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  --channel.drag.requests;
  const std::vector<std::string> paths = paths_of(selection);
  if (channel.drag.dropping) {
    emit(channel, "drop", &paths, true);
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset(channel.drag);
  } else if (channel.drag.inside && channel.drag.requests == 0) {
    emit(channel, "enter", &paths, true);
  }
}

}  // namespace

void install_drag_drop(PageChannel& channel) {
  GtkWidget* view = GTK_WIDGET(channel.view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), &channel);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), &channel);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), &channel);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), &channel);
}

}  // namespace pellory::shell
