/*
 * Brings the application up: registers its parts, makes the context on a thread with a chosen
 * stack size, builds, and then runs the loop, whose result is the exit value of start. The order
 * matters, since the build consumes the finished context. A failure to make the thread or to build
 * ends the process through fatal.
 */
#include "lib/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "lib/app_config.h"
#include "lib/commands.h"
#include "lib/hand_off.h"
#include "lib/pending.h"
#include "lib/window_seq.h"

namespace pellory {

namespace {

std::string system_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// pthread_attr_t with its destroy call tied to scope.
class ThreadAttr {
 public:
  ThreadAttr() : rc_(pthread_attr_init(&attr_)) {}
  ~ThreadAttr() {
    if (rc_ == 0) pthread_attr_destroy(&attr_);
  }
  // A copy would destroy the same attributes a second time.
  ThreadAttr(const ThreadAttr&) = delete;
  ThreadAttr& operator=(const ThreadAttr&) = delete;

  int init_error() const { return rc_; }
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_;
  int rc_;
};

// `arg` points at the caller's function and is not owned here; it stays valid because
// run_on_thread joins before it returns.
void* run_work(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

void register_parts(AppBuilder& builder) {
  // The order is fixed. The handlers look Pending up when they run, not now: the registry is
  // registered after the single-instance facility and is always there once the loop runs.
  builder.single_instance(
      [](AppHandle& app, const std::vector<std::string>& argv, const std::string& cwd) {
        if (Pending* pending = app.state().get<Pending>()) {
          on_second_launch(app.windows(), *pending, argv, cwd);
        }
      });
  builder.file_dialog();
  builder.manage(std::make_shared<Pending>());
  builder.manage(std::make_shared<WindowSeq>());
  builder.commands(host_command_handler());
  builder.setup([](AppHandle& app, const std::vector<std::string>& argv, const std::string& cwd) {
    // Stores the file or folder named on the command line as pending for the window "main";
    // without one nothing is recorded.
    if (Pending* pending = app.state().get<Pending>()) record_startup_file(*pending, argv, cwd);
  });
}

AppContext make_context(std::span<const EmbeddedResource> page) {
  return AppContext{
      .product_name = std::string(config::kProductName),
      .version = std::string(config::kVersion),
      .identifier = std::string(config::kIdentifier),
      .main_window = config::main_window(),
      .csp = std::string(config::content_security_policy()),
      .page = PageResources(page),
      .permissions = {.windows = {"main", "viewer-*"},
                      .page_origin = std::string(config::kPageOrigin)},
  };
}

Result<void> run_on_thread(std::size_t stack_bytes, const std::function<void()>& work) {
  ThreadAttr attr;
  // The pthread calls return their error code instead of setting errno. Each step runs only if rc
  // is still 0, so the first failure is the one reported, and `thread` is joined only when it was
  // created.
  int rc = attr.init_error();
  if (rc == 0) rc = pthread_attr_setstacksize(attr.get(), stack_bytes);
  pthread_t thread;
  if (rc == 0) {
    rc = pthread_create(&thread, attr.get(), run_work,
                        const_cast<std::function<void()>*>(&work));  // NOLINT
  }
  if (rc != 0) return Error{system_error(rc)};
  pthread_join(thread, nullptr);
  return {};
}

void fatal(std::string_view message) {
  // A string_view need not end in a null byte, so its length is passed as the precision.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

int start(AppBuilder& builder, std::span<const EmbeddedResource> page, std::size_t context_stack) {
  register_parts(builder);

  std::optional<AppContext> context;
  Result<void> made = run_on_thread(context_stack, [&] { context = make_context(page); });
  if (!made) fatal("unable to create thread with 8MiB stack: " + made.error());

  // `context` is filled by now: a successful run_on_thread has joined the thread, and fatal does
  // not return after a failed one.
  Result<void> built = builder.build(std::move(*context));
  if (!built) {
    fatal(std::string(builder.shell_name()) + " 앱 초기화 실패: " + built.error());
  }
  return builder.run();
}

}  // namespace pellory
