// Watches the folder a window shows (GIO's file monitor: inotify here) and reports each burst of
// changes that can alter its listing once, after the folder has been quiet for a moment. Needs
// only GIO and the thread's main loop. UI thread only.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lib/folders/folder_changes.h"
#include "shell/gobject_ptr.h"

namespace pellory::shell {

class FolderWatch {
 public:
  // The watched folder and the renames seen within it during the burst, in order (full paths).
  using Notify = std::function<void(
      const std::string& dir, const std::vector<std::pair<std::string, std::string>>& renamed)>;

  // Starts watching `dir`. A folder that cannot be watched (no inotify, say) is not an error: the
  // window just does not follow it; watching() says so. GIO watches a missing folder too.
  FolderWatch(std::string dir, Notify notify);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  const std::string& dir() const { return dir_; }
  bool watching() const { return monitor_ != nullptr; }
  // The folder changed before the watch began, in a way the watch cannot name: reported like a
  // change seen now (one update, after the quiet), with no renames.
  void changed_unseen();

 private:
  static void on_changed(GFileMonitor* monitor, GFile* file, GFile* other, GFileMonitorEvent event,
                         gpointer self);
  static gboolean on_timer(gpointer self);
  void note(FolderEvent event, GFile* file, GFile* other);
  void arm();

  std::string dir_;
  Notify notify_;
  GObjectPtr<GFile> folder_;
  GObjectPtr<GFileMonitor> monitor_;
  ChangeBurst burst_;
  RenameLog renames_;
  guint timer_ = 0;
};

}  // namespace pellory::shell
