// The GTK application: single instance over the session bus, the web context shared by every
// window, the configured windows and the event loop. Implements the start-up's builder.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "images/decode_ahead.h"
#include "lib/app/app_builder.h"
#include "lib/pictures/image_sniff.h"
#include "shell/gobject_ptr.h"
#include "shell/gtk_window_ops.h"
#include "shell/instance_lock.h"
#include "shell/shell_context.h"

namespace pellory::shell {

class GtkAppBuilder : public AppBuilder, public AppHandle {
 public:
  GtkAppBuilder(int argc, char** argv);
  ~GtkAppBuilder() override;

  std::string_view shell_name() const override { return "pellory-gtk"; }
  void single_instance(SecondLaunchHandler handler) override;
  void file_dialog() override;
  void manage(std::type_index type, std::shared_ptr<void> state) override;
  using AppBuilder::manage;
  void commands(CommandHandler handler) override;
  void setup(SetupStep step) override;
  void early_step(EarlyStep step) override;
  Result<void> build(AppContext context) override;
  int run() override;
  std::optional<Launch> own_launch() const override;
  std::function<void(const std::string& path)> image_preparer() const override;
  std::function<void(const std::string& path)> next_image_preparer() const override;

  WindowOps& windows() override { return ops_; }
  AppState& state() override { return state_; }

 private:
  static int on_command_line(GApplication* app, GApplicationCommandLine* line, gpointer self);
  void handle_command_line(GApplicationCommandLine* line);
  // The web context every web view shares, with the page's schemes; made once.
  void make_web_context_now();
  // The start-up window, shown with the host's picture: its web view, and the picture moved to it.
  void fill_start_window(GtkWindow* window);
  // What begins a decode ahead (`begin`: the start-up image, or its next) of a file by path.
  std::function<void(const std::string& path)> preparer(
      void (images::DecodeAhead::*begin)(std::string, ImageSize)) const;

  int argc_;
  char** argv_;
  SecondLaunchHandler second_launch_;
  SetupStep setup_;
  EarlyStep early_;
  AppState state_;
  std::unique_ptr<ShellContext> shell_;
  GtkWindowOps ops_;
  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> web_context_;
  bool started_ = false;
  // Registered with the single-instance facility during build(); a remote instance only hands
  // its launch over and makes no web context.
  bool registered_ = false;
  bool remote_ = false;
  // Held from build() on when this start took it: it then knew itself first before the bus did.
  std::optional<FileLock> instance_lock_;
  // The largest screen in device pixels: no stage can be larger (set in build()).
  ImageSize screen_{};
};

}  // namespace pellory::shell
