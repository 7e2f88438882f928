// The start-up file worked out on a worker, its folder prelisted, and the page's startup_file
// answered only once the file is known, after the setup step stored it.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_app.h"
#include "fakes/manual_jobs.h"
#include "lib/app/startup.h"
#include "lib/app/startup_prep.h"
#include "lib/channel/commands.h"
#include "lib/windows/pending.h"
#include "lib/windows/window_seq.h"
#include "temp_tree.h"

namespace pellory {
namespace {

using testing::FakeApp;
using testing::FakeBuilder;
using testing::ManualJobs;

// The host's parts as the shell would hold them, with a fake shell and manual workers.
class PrepFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tree_.root();
    image_ = (dir_ / "photo.png").string();
    std::ofstream(image_) << "x";
    lists_ = std::make_shared<ListRequests>(
        [this](const std::string& path) -> Result<std::string> {
          ++listed_[path];
          return "listing of " + path;
        },
        jobs_.poster(), std::chrono::hours(1));
    prep_ = std::make_shared<StartupPrep>(jobs_.poster());
    handler_ = host_command_handler(lists_, prep_);
  }

  void ask(const std::string& label, const std::string& name, const std::string& args) {
    handler_(app_, CommandCall{label, name, args}, [this, label](Result<std::string> r) {
      answers_.push_back(label + " " + (r ? r.value() : "error " + r.error()));
    });
  }

  testing::TempTree tree_;
  std::filesystem::path dir_;
  std::string image_;
  FakeApp app_;  // with the host's state, as start-up registers it
  ManualJobs jobs_;
  std::map<std::string, int> listed_;
  std::shared_ptr<ListRequests> lists_;
  std::shared_ptr<StartupPrep> prep_;
  CommandHandler handler_;
  std::vector<std::string> answers_;
};

TEST_F(PrepFixture, StartupFileWaitsForTheWorkerAndTheListingIsReadyBeforeThePageAsks) {
  prep_->begin({"/usr/bin/PelloryImageViewer", "photo.png"}, dir_.string(), lists_);
  // The setup step, as registered by the start-up, runs before any page request.
  prep_->when_known([this](const std::optional<std::string>& file) {
    if (file) set_pending(app_.state().get<Pending>(), "main", *file);
  });
  ask("main", "startup_file", "{}");
  EXPECT_TRUE(answers_.empty()) << "answered before the start-up file was known";

  jobs_.run_all();  // the worker: the file, then the prelisting
  const std::string quoted = "\"" + image_ + "\"";
  EXPECT_EQ(answers_, (std::vector<std::string>{"main " + quoted}));
  EXPECT_EQ(listed_[image_], 1) << "the folder was not listed before the page asked";

  ask("main", "list_images", R"({"path":)" + quoted + "}");
  jobs_.run_all();
  EXPECT_EQ(answers_.back(), "main listing of " + image_);
  EXPECT_EQ(listed_[image_], 1) << "listed again instead of answering from the prelisting";

  ask("main", "startup_file", "{}");  // handed over once
  EXPECT_EQ(answers_.back(), "main null");
}

TEST_F(PrepFixture, CallsMadeWhileTheWorkerAnswersKeepTheirOrder) {
  // A call that comes while the worker is still answering earlier ones must not overtake them:
  // here the first waiting call adds another, and a third comes after.
  std::vector<std::string> order;
  prep_->begin({"/usr/bin/PelloryImageViewer", image_}, "/", lists_);
  prep_->when_known([&](const std::optional<std::string>&) {
    order.push_back("first");
    prep_->when_known([&](const std::optional<std::string>&) { order.push_back("added"); });
  });
  prep_->when_known([&](const std::optional<std::string>&) { order.push_back("second"); });
  jobs_.run_all();
  prep_->when_known([&](const std::optional<std::string>& file) {
    order.push_back(file ? "after: " + *file : "after: none");
  });
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "added", "after: " + image_}));
}

// The start-up road of a folder argument: the worker works out the folder itself, and that is
// what the page is handed and lists.
TEST_F(PrepFixture, AFolderOnTheCommandLineIsHandedOverAndPrelisted) {
  prep_->begin({"/usr/bin/PelloryImageViewer", "."}, dir_.string(), lists_);
  prep_->when_known([this](const std::optional<std::string>& file) {
    if (file) set_pending(app_.state().get<Pending>(), "main", *file);
  });
  ask("main", "startup_file", "{}");
  jobs_.run_all();
  EXPECT_EQ(answers_, (std::vector<std::string>{"main \"" + dir_.string() + "\""}));
  EXPECT_EQ(listed_[dir_.string()], 1);
}

TEST_F(PrepFixture, NoImageOnTheCommandLineAnswersNullAndPrelistsNothing) {
  prep_->begin({"/usr/bin/PelloryImageViewer", "--", (dir_ / "missing.png").string()}, "/", lists_);
  ask("main", "startup_file", "{}");
  jobs_.run_all();
  EXPECT_EQ(answers_, (std::vector<std::string>{"main null"}));
  EXPECT_TRUE(listed_.empty());
}

TEST_F(PrepFixture, ListImagesArgumentsAreCheckedAtOnceAndListedLater) {
  ask("main", "list_images", "{}");
  ask("main", "list_images", R"({"path":7})");
  EXPECT_EQ(answers_,
            (std::vector<std::string>{
                "main error missing argument \"path\" of list_images",
                "main error invalid argument \"path\" of list_images: expected a string"}));
  ask("main", "list_images", R"({"path":"/x"})");
  EXPECT_EQ(answers_.size(), 2u) << "listed on the caller's thread";
  jobs_.run_all();
  EXPECT_EQ(answers_.back(), "main listing of /x");
}

// The start-up as a whole with a shell that knows its own launch: the preparation begins after
// build() and before run(), and the setup step takes the file from it.
TEST_F(PrepFixture, TheStartUpPreparesFromItsOwnLaunchAndAnswersThePage) {
  FakeBuilder b;
  b.launch = Launch{{"/usr/bin/PelloryImageViewer", "photo.png"}, dir_.string()};
  std::vector<std::string> answers;
  std::mutex mutex;
  std::condition_variable cv;
  b.during_run = [&] {
    b.setup_step(b, {"ignored: the launch was read before"}, "/");
    b.command_handler(b, CommandCall{"main", "startup_file", "{}"}, [&](Result<std::string> r) {
      std::lock_guard lock(mutex);
      answers.push_back(r ? r.value() : "error " + r.error());
      cv.notify_all();
    });
    std::unique_lock lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return !answers.empty(); });
  };
  start(b, {});
  EXPECT_EQ(answers, (std::vector<std::string>{"\"" + image_ + "\""}));
}

}  // namespace
}  // namespace pellory
