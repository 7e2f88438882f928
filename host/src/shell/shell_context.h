// What the shell's parts share while the application runs: the application context, the host's
// registered handlers, and the open windows. Lives as long as the application; UI thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "images/image_service.h"
#include "lib/app/app_builder.h"
#include "lib/app/app_context.h"
#include "lib/windows/held_events.h"

namespace pellory::shell {

// One open window: its GTK window and its web view (owned by the window). The start-up window is
// open, and takes events, before its web view exists: those wait in `before_view`.
struct ShellWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  HeldEvents before_view;
  // The frame position (logical pixels) we last asked for and the window manager has not
  // applied yet. Until it does, X still reports the old place (0,0 for a new window).
  std::optional<GdkPoint> requested_position;
};

struct ShellContext {
  AppContext app;
  // Window services and typed state, as the host's handlers see them.
  AppHandle* handle = nullptr;
  // The host's command handler; empty until registered: then every command is unknown.
  CommandHandler commands;
  // Whether the file-dialog facility was registered.
  bool file_dialog = false;
  // Shared by every web view: one data folder, one set of schemes.
  WebKitWebContext* web_context = nullptr;
  // Answers every window's image requests; made before the first window, so the start-up
  // image can decode while the windows are made.
  std::unique_ptr<images::ImageService> images;
  // GL is drawn by the CPU here: the web views run without hardware acceleration.
  bool software_gl = false;
  // A list, so a window's entry stays put while others come and go.
  std::list<ShellWindow> windows;

  // The open windows with this label (at most one: labels are unique).
  ShellWindow* find(std::string_view label) {
    for (ShellWindow& w : windows) {
      if (w.label == label) return &w;
    }
    return nullptr;
  }
  // The open window of this GTK window, if it is one of ours.
  const ShellWindow* find_window(const GtkWindow* window) const {
    for (const ShellWindow& w : windows) {
      if (w.window == window) return &w;
    }
    return nullptr;
  }
};

}  // namespace pellory::shell
