// Which reported changes of a watched folder re-list it, how a burst becomes one update, and the
// event's payload.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "lib/folders/folder_changes.h"

namespace pellory {
namespace {

using namespace std::chrono_literals;

// Tests the pieces behind one folder update without a real watcher: a predicate over one event and
// its two names, a timer that merges changes, a bounded log of renames, and the JSON writer that
// takes pairs of the kind the log holds. The timer is given its time points by the caller, so
// nothing here sleeps. It also has to be told when an update went out, or it stays in the same
// burst. In the table, either name of a rename can make it count: ".tmp123" to "a.png" does, ".x"
// to ".y" does not.
TEST(FolderChanges, OnlyChangesThatCanAlterTheListingCount) {
  struct Case {
    FolderEvent event;
    const char* name;
    const char* other;
    bool counts;
  };
  const Case cases[] = {
      {FolderEvent::Created, "a.png", "", true},
      {FolderEvent::Created, "A.JPG", "", true},
      {FolderEvent::Created, ".hidden.png", "", true},  // images are listed whatever their name
      {FolderEvent::Created, "sub", "", true},          // may be a sub-folder
      {FolderEvent::Created, ".cache", "", false},      // a hidden folder never shows
      {FolderEvent::Deleted, "notes", "", true},
      {FolderEvent::Deleted, ".a.png.swp", "", false},
      {FolderEvent::Renamed, ".tmp123", "a.png", true},  // written elsewhere, renamed into place
      {FolderEvent::Renamed, "a.png", ".trash", true},
      {FolderEvent::Renamed, ".x", ".y", false},
      {FolderEvent::Changed, "a.png", "", true},  // its size shows
      {FolderEvent::Changed, "notes.txt", "", false},
      {FolderEvent::Changed, "sub", "", false},
      {FolderEvent::ChangesDone, "b.webp", "", true},
      {FolderEvent::Attributes, "a.png", "", false},
      {FolderEvent::FolderGone, "", "", true},
      {FolderEvent::Created, "", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(affects_listing(c.event, c.name, c.other), c.counts)
        << static_cast<int>(c.event) << " " << c.name << " " << c.other;
  }
}

TEST(FolderChanges, ABurstIsOneUpdateAfterAQuietMomentOrAtTheLatestAfterTheLongestWait) {
  const WatchClock::time_point t0{};
  ChangeBurst burst;
  EXPECT_FALSE(burst.due());
  burst.add(t0);
  EXPECT_EQ(burst.due(), t0 + ChangeBurst::kQuiet);
  // A change every 50 ms keeps moving the quiet moment, up to the longest wait.
  for (std::chrono::milliseconds t = 50ms; t < 3s; t += 50ms) burst.add(t0 + t);
  // The loop stops below 3 s, so the last change came at 2950 ms, and the quiet time is counted
  // from there, not from the first change.
  EXPECT_EQ(burst.due(), t0 + 2950ms + ChangeBurst::kQuiet);
  // Goes on to just under a second past the longest wait. The last change plus the quiet time
  // would then lie beyond the limit, so the expected time is the limit, counted from the first
  // change.
  for (std::chrono::milliseconds t = 3s; t < ChangeBurst::kLongest + 1s; t += 50ms) {
    burst.add(t0 + t);
  }
  EXPECT_EQ(burst.due(), t0 + ChangeBurst::kLongest);
  // Ends the burst. If the old start were kept, the change added two seconds past the limit below
  // would be due at a moment already gone by.
  burst.sent();
  EXPECT_FALSE(burst.due());
  const auto later = t0 + ChangeBurst::kLongest + 2s;
  burst.add(later);
  EXPECT_EQ(burst.due(), later + ChangeBurst::kQuiet) << "the next change starts a new burst";
  static_assert(ChangeBurst::kQuiet >= 150ms && ChangeBurst::kQuiet <= 300ms);
}

TEST(FolderChanges, RenamesKeepTheirOrderAndTheLatestOnesWhenTooMany) {
  RenameLog log;
  for (std::size_t i = 0; i < RenameLog::kMax + 3; ++i) {
    // Each entry starts where the one before ended. With three more than fit, the entries from 0,
    // 1 and 2 are dropped, so the oldest one left starts at "/d/3".
    log.add("/d/" + std::to_string(i), "/d/" + std::to_string(i + 1));
  }
  ASSERT_EQ(log.pairs().size(), RenameLog::kMax);
  EXPECT_EQ(log.pairs().front().first, "/d/3");
  EXPECT_EQ(log.pairs().back().second, "/d/" + std::to_string(RenameLog::kMax + 3));
  log.clear();
  EXPECT_TRUE(log.pairs().empty());
}

TEST(FolderChanges, ThePayloadIsJsonWithTheFolderAndTheRenamesInOrder) {
  // A quote, a backslash and two-byte UTF-8 letters: the first two must be escaped in JSON, and
  // all must come back unchanged after parsing.
  const std::vector<std::pair<std::string, std::string>> renamed = {
      {"/d/\"q\".png", "/d/\xc3\xa9t\xc3\xa9\\.png"}, {"/d/a.png", "/d/b.png"}};
  // The empty list comes first: "renamed" must then still be there as an empty array, since its
  // size is read below.
  for (const auto& pairs : {std::vector<std::pair<std::string, std::string>>{}, renamed}) {
    const std::string text = folder_changed_json("/d/x \"y\"", pairs);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError()) << text;
    EXPECT_STREQ(doc["dir"].GetString(), "/d/x \"y\"");
    ASSERT_EQ(doc["renamed"].Size(), pairs.size());
    for (rapidjson::SizeType i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(doc["renamed"][i]["from"].GetString(), pairs[i].first);
      EXPECT_EQ(doc["renamed"][i]["to"].GetString(), pairs[i].second);
    }
  }
}

}  // namespace
}  // namespace pellory
