#include "lib/app/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

#include "fs/fs.h"
#include "lib/app/app_config.h"
#include "lib/app/start_next.h"
#include "lib/base/os_error.h"
#include "lib/channel/commands.h"
#include "lib/folders/listing.h"
#include "lib/folders/listing_json.h"
#include "lib/windows/hand_off.h"
#include "lib/windows/pending.h"
#include "lib/windows/window_seq.h"

namespace pellory {

namespace {

// pthread_attr_t with its destroy call tied to scope.
class ThreadAttr {
 public:
  ThreadAttr() : rc_(pthread_attr_init(&attr_)) {}
  ~ThreadAttr() {
    if (rc_ == 0) pthread_attr_destroy(&attr_);
  }
  ThreadAttr(const ThreadAttr&) = delete;
  ThreadAttr& operator=(const ThreadAttr&) = delete;

  int init_error() const { return rc_; }
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_;
  int rc_;
};

void* run_work(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

void register_parts(AppBuilder& builder, std::shared_ptr<ListRequests> lists,
                    std::shared_ptr<StartupPrep> prep) {
  // The order is fixed. The handlers look Pending up when they run, not now: the registry is
  // registered after the single-instance facility and is always there once the loop runs.
  // Launches handed to a window that may refuse them, until its page decides.
  auto waits = std::make_shared<HandOffWaits>();
  builder.single_instance([waits](AppHandle& app, const std::vector<std::string>& argv,
                                  const std::string& cwd, LaunchAnswer answer) {
    if (Pending* pending = app.state().get<Pending>()) {
      on_second_launch(app.windows(), *pending, argv, cwd, *waits, std::move(answer));
    } else if (answer) {
      answer(std::nullopt);
    }
  });
  builder.file_dialog();
  builder.manage(std::make_shared<Pending>());
  builder.manage(std::make_shared<WindowSeq>());
  builder.commands(host_command_handler(std::move(lists), prep, waits));
  builder.setup(
      [prep](AppHandle& app, const std::vector<std::string>& argv, const std::string& cwd) {
        Pending* pending = app.state().get<Pending>();
        if (pending == nullptr) return;
        if (prep && prep->begun()) {
          // Worked out on a worker from the same command line; stored as soon as it is known,
          // before any startup_file waiting for it is answered.
          prep->when_known([pending](const std::optional<std::string>& file) {
            if (file) set_pending(pending, "main", *file);
          });
          return;
        }
        record_startup_file(*pending, argv, cwd);
      });
}

void register_parts(AppBuilder& builder) {
  static WorkerPool pool(kListingThreads);
  register_parts(builder, std::make_shared<ListRequests>(list_images, pool.poster()), nullptr);
}

AppContext make_context(std::span<const EmbeddedResource> page) {
  return AppContext{
      .version = std::string(config::version()),
      .identifier = std::string(config::kIdentifier),
      .main_window = config::main_window(),
      .page_scheme = std::string(config::kPageScheme),
      .background = config::kBackground,
      .csp = std::string(config::content_security_policy()),
      .page = PageResources(page),
      .permissions = {.windows = {"main", "viewer-*"},
                      .page_origin = std::string(config::kPageOrigin)},
  };
}

Result<void> run_on_thread(std::size_t stack_bytes, const std::function<void()>& work) {
  ThreadAttr attr;
  int rc = attr.init_error();
  if (rc == 0) rc = pthread_attr_setstacksize(attr.get(), stack_bytes);
  pthread_t thread;
  if (rc == 0) {
    rc = pthread_create(&thread, attr.get(), run_work,
                        const_cast<std::function<void()>*>(&work));  // NOLINT
  }
  // pthread answers errno codes on every system, so the C library has their message.
  if (rc != 0) return Error{os_error_text(std::strerror(rc), rc)};
  pthread_join(thread, nullptr);
  return {};
}

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

int start(AppBuilder& builder, std::span<const EmbeddedResource> page, std::size_t context_stack) {
  // Folder listings and the start-up preparation share one small pool of workers; it outlives
  // this function's callers through the jobs' own references.
  static WorkerPool pool(kListingThreads);
  // The start-up image's next in its folder is decoded once that folder's first listing tells
  // which file it is (list_images, with a look at the listing on its way).
  auto next = std::make_shared<StartNext>();
  ListFn list = [next](const std::string& path) -> Result<std::string> {
    auto listing = build_listing(path);
    if (!listing) return Error{listing.error()};
    next->listed(listing.value());
    return listing_json(listing.value());
  };
  auto lists = std::make_shared<ListRequests>(std::move(list), pool.poster(),
                                              std::chrono::seconds(5), fs::folder_stamp);
  auto prep = std::make_shared<StartupPrep>(pool.poster());
  register_parts(builder, lists, prep);

  std::optional<AppContext> context;
  Result<void> made = run_on_thread(context_stack, [&] { context = make_context(page); });
  if (!made) fatal("unable to create thread with 8MiB stack: " + made.error());

  // The start-up image is almost always named on the command line: its decode begins as soon
  // as the shell can take it, before the single-instance check and the folder's listing.
  builder.early_step([&builder, next](const Launch& launch) {
    std::optional<std::string> file = open_arg(launch.argv, launch.cwd);
    auto prepare = builder.image_preparer();
    if (!file || !prepare) return;
    prepare(*file);
    if (auto prepare_next = builder.next_image_preparer()) next->expect(*file, prepare_next);
  });
  Result<void> built = builder.build(std::move(*context));
  if (!built) {
    fatal(std::string(builder.shell_name()) + " 앱 초기화 실패: " + built.error());
  }
  // The window and the web view are made in run(); meanwhile a worker finds the start-up file
  // and lists its folder.
  if (std::optional<Launch> launch = builder.own_launch()) {
    prep->begin(std::move(launch->argv), std::move(launch->cwd), lists);
    // The page asks for the start-up image a second or so from now; its decode can start now.
    if (auto prepare = builder.image_preparer()) {
      prep->when_known([prepare](const std::optional<std::string>& file) {
        if (file) prepare(*file);
      });
    }
  }
  return builder.run();
}

}  // namespace pellory
