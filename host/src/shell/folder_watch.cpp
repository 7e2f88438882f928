/*
 * Turns a folder monitor's stream of events into one callback per burst. on_changed translates
 * GIO's event, note drops what leaves the listing as it was and logs renames, and arm keeps at
 * most one timer running towards the moment burst_ calls due. on_timer then either waits again or
 * hands the folder and its renames to notify_. Signal and timer both carry a raw `this`, so the
 * destructor has to detach both.
 */
#include "shell/folder_watch.h"

#include <chrono>
#include <optional>

namespace pellory::shell {

namespace {

// A move across the folder's edge counts as an entry appearing or vanishing; only one within the
// folder is a rename. No value means the event is ignored.
std::optional<FolderEvent> kind_of(GFileMonitorEvent event) {
  switch (event) {
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
      return FolderEvent::Created;
    case G_FILE_MONITOR_EVENT_DELETED:
    case G_FILE_MONITOR_EVENT_MOVED_OUT:
      return FolderEvent::Deleted;
    case G_FILE_MONITOR_EVENT_RENAMED:
      return FolderEvent::Renamed;
    case G_FILE_MONITOR_EVENT_CHANGED:
      return FolderEvent::Changed;
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
      return FolderEvent::ChangesDone;
    case G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED:
      return FolderEvent::Attributes;
    case G_FILE_MONITOR_EVENT_PRE_UNMOUNT:
    case G_FILE_MONITOR_EVENT_UNMOUNTED:
      return FolderEvent::FolderGone;
    default:
      // MOVED is not sent with G_FILE_MONITOR_WATCH_MOVES.
      return std::nullopt;
  }
}

std::string path_of(GFile* file) {
  GCharPtr path(file != nullptr ? g_file_get_path(file) : nullptr);
  return path ? std::string(path.get()) : std::string();
}

std::string name_of(GFile* file) {
  GCharPtr name(file != nullptr ? g_file_get_basename(file) : nullptr);
  return name ? std::string(name.get()) : std::string();
}

}  // namespace

FolderWatch::FolderWatch(std::string dir, Notify notify)
    : dir_(std::move(dir)), notify_(std::move(notify)) {
  folder_.reset(g_file_new_for_path(dir_.c_str()));
  GError* error = nullptr;
  GFileMonitor* monitor =
      g_file_monitor_directory(folder_.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
  // Without a monitor watching() is false, yet changed_unseen still reports, as it needs only the
  // timer.
  if (monitor == nullptr) {
    g_clear_error(&error);
    return;
  }
  monitor_.reset(monitor);
  g_signal_connect(monitor, "changed", G_CALLBACK(on_changed), this);
}

FolderWatch::~FolderWatch() {
  if (timer_ != 0) g_source_remove(timer_);
  if (monitor_) {
    g_signal_handlers_disconnect_by_data(monitor_.get(), this);
    g_file_monitor_cancel(monitor_.get());
  }
}

void FolderWatch::on_changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event,
                             gpointer self) {
  auto kind = kind_of(event);
  if (!kind) return;
  static_cast<FolderWatch*>(self)->note(*kind, file, other);
}

void FolderWatch::note(FolderEvent event, GFile* file, GFile* other) {
  // The folder itself deleted or moved away: reported on the folder, not on an entry.
  const bool self = file != nullptr && g_file_equal(file, folder_.get());
  // Done before the listing check and the rename log, so a rename of the folder itself is not
  // logged as one of its entries.
  if (self && event != FolderEvent::Changed && event != FolderEvent::Attributes &&
      event != FolderEvent::ChangesDone) {
    event = FolderEvent::FolderGone;
  }
  const std::string name = self ? std::string() : name_of(file);
  const std::string other_name = event == FolderEvent::Renamed ? name_of(other) : std::string();
  if (!affects_listing(event, name, other_name)) return;
  if (event == FolderEvent::Renamed) {
    std::string from = path_of(file), to = path_of(other);
    // The page gets texts; a name that is not UTF-8 is never listed anyway.
    if (g_utf8_validate(from.c_str(), -1, nullptr) && g_utf8_validate(to.c_str(), -1, nullptr)) {
      renames_.add(std::move(from), std::move(to));
    }
  }
  // Reached even when a rename was kept out of renames_: notify_ still runs, without that pair.
  burst_.add(WatchClock::now());
  arm();
}

void FolderWatch::changed_unseen() {
  burst_.add(WatchClock::now());
  arm();
}

void FolderWatch::arm() {
  if (timer_ != 0) return;  // the running timer looks again when it fires
  auto due = burst_.due();
  if (!due) return;
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(*due - WatchClock::now()).count();
  // The cast drops fractions: 250.7 ms left becomes 250, so the timer may fire early, and on_timer
  // then arms again. A due time already past gives 0 instead of wrapping to a huge guint.
  timer_ = g_timeout_add(static_cast<guint>(wait > 0 ? wait : 0), on_timer, this);
}

gboolean FolderWatch::on_timer(gpointer data) {
  auto* self = static_cast<FolderWatch*>(data);
  // GLib drops this source on return. A stale id would make arm do nothing and the destructor
  // remove a source that is gone.
  self->timer_ = 0;
  auto due = self->burst_.due();
  if (!due) return G_SOURCE_REMOVE;
  if (*due > WatchClock::now()) {
    // More changes came in meanwhile: wait for the quiet they moved.
    self->arm();
    return G_SOURCE_REMOVE;
  }
  self->burst_.sent();
  // A copy, taken so that burst and log are both reset before notify_ runs; a change noted during
  // the callback starts a new burst.
  const auto renamed = self->renames_.pairs();
  self->renames_.clear();
  self->notify_(self->dir_, renamed);
  return G_SOURCE_REMOVE;
}

}  // namespace pellory::shell
