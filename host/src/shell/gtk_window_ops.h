// The host's window and event services, carried out on GTK windows.
#pragma once

#include <gtk/gtk.h>

#include "lib/windows/window_ops.h"
#include "shell/shell_context.h"

namespace pellory::shell {

// Serves WindowOps from the windows in shell_, found by label through get, whose error the callers
// return. shell_ is held by reference, so the context must outlive this object. Only create uses
// app_, and it fails until set_application has supplied one.
class GtkWindowOps : public WindowOps {
 public:
  explicit GtkWindowOps(ShellContext& shell) : shell_(shell) {}
  // Stores the bare pointer without taking a reference, so the application must stay alive for as
  // long as create may be called.
  void set_application(GtkApplication* app) { app_ = app; }

  std::vector<std::string> labels() override;
  Result<bool> is_focused(std::string_view label) override;
  Result<void> restore(std::string_view label) override;
  Result<void> focus(std::string_view label) override;
  Result<void> emit_to(std::string_view label, std::string_view event,
                       std::string_view json_payload) override;
  Result<void> create(const WindowConfig& config) override;
  // GTK speaks logical pixels; these convert with the window's scale factor.
  Result<Point> outer_position(std::string_view label) override;
  Result<void> set_outer_position(std::string_view label, Point physical) override;
  Result<void> set_title(std::string_view label, std::string_view title) override;
  Result<bool> is_fullscreen(std::string_view label) override;
  Result<void> set_fullscreen(std::string_view label, bool on) override;

 private:
  Result<ShellWindow*> get(std::string_view label);

  ShellContext& shell_;
  GtkApplication* app_ = nullptr;
};

}  // namespace pellory::shell
