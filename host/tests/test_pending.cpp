// The pending-file registry, the startup_file answer and the window counter.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <limits>
#include <string>

#include "lib/app/startup_file.h"
#include "lib/windows/pending.h"
#include "lib/windows/window_seq.h"

namespace pellory {
namespace {

// take() reads and removes in one step, so whoever asks first for a label gets the path and a
// later ask finds nothing.
TEST(Pending, EntryIsTakenOnce) {
  Pending pending;
  set_pending(&pending, "main", "/photos/a.png");
  EXPECT_EQ(pending.take("main"), "/photos/a.png");
  EXPECT_EQ(pending.take("main"), std::nullopt);
}

// One slot for each label, not a queue: the empty second take shows that the first path was not
// kept behind the newer one.
TEST(Pending, StoringAgainReplacesThePath) {
  Pending pending;
  set_pending(&pending, "main", "/photos/first.png");
  set_pending(&pending, "main", "/photos/second.png");
  EXPECT_EQ(pending.take("main"), "/photos/second.png");
  EXPECT_EQ(pending.take("main"), std::nullopt);
}

TEST(Pending, LabelsAreIndependent) {
  Pending pending;
  set_pending(&pending, "main", "/m.png");
  set_pending(&pending, "viewer-1", "/v1.png");
  EXPECT_EQ(pending.take("viewer-2"), std::nullopt);  // no entry: changes nothing
  EXPECT_EQ(pending.take("viewer-1"), "/v1.png");
  EXPECT_EQ(pending.take("viewer-1"), std::nullopt);
  EXPECT_EQ(pending.take("main"), "/m.png");
}

// A null registry makes the call do nothing, and the path is lost without a sign to the caller.
// Entries in another registry stay as they were.
TEST(Pending, MissingRegistryDropsThePath) {
  set_pending(nullptr, "main", "/m.png");  // must neither crash nor throw
  Pending pending;
  set_pending(&pending, "main", "/kept.png");
  set_pending(nullptr, "main", "/dropped.png");
  EXPECT_EQ(pending.take("main"), "/kept.png");
}

// startup_file answers JSON text: the path survives any character a file name can hold.
TEST(StartupFile, AnswersThePathAsJsonOnceThenNull) {
  const std::string paths[] = {
      "/photos/a.png",           "/photos/say \"cheese\".jpg",
      "/photos/back\\slash.png", "/photos/tab\there\nnewline.png",
      "/фото/日本 ü.webp",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Pending pending;
    set_pending(&pending, "viewer-3", path);
    const std::string answer = startup_file(pending, "viewer-3");
    rapidjson::Document parsed;
    // Parsed back instead of compared as text, so any valid way of escaping passes here; the exact
    // spelling is pinned by the next test.
    parsed.Parse(answer.c_str(), answer.size());
    ASSERT_FALSE(parsed.HasParseError()) << answer;
    ASSERT_TRUE(parsed.IsString()) << answer;
    EXPECT_EQ(std::string(parsed.GetString(), parsed.GetStringLength()), path);
    EXPECT_EQ(startup_file(pending, "viewer-3"), "null");
  }
}

TEST(StartupFile, ExactTextOfAnAnswer) {
  Pending pending;
  set_pending(&pending, "main", "/a \"b\"\\c.png");
  // The path is /a "b"\c.png: both quotes and the backslash gain a backslash, the slash stays
  // bare, and the whole is quoted.
  EXPECT_EQ(startup_file(pending, "main"), R"("/a \"b\"\\c.png")");
  // A label that never had an entry answers the same unquoted JSON null as one already taken.
  EXPECT_EQ(startup_file(pending, "viewer-1"), "null");
}

TEST(WindowSeq, CountsFromOneAndWrapsAfterTheLargestValue) {
  WindowSeq seq;
  EXPECT_EQ(seq.next(), 1u);
  EXPECT_EQ(seq.next(), 2u);

  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  // The constructor takes the last number given out, not the next one: starting from kMax - 1, the
  // first call answers kMax. Unsigned arithmetic then wraps to 0, a number a fresh counter, which
  // begins at 1, does not give at its start.
  WindowSeq near_end(kMax - 1);
  EXPECT_EQ(near_end.next(), kMax);
  EXPECT_EQ(near_end.next(), 0u);
  EXPECT_EQ(near_end.next(), 1u);
}

}  // namespace
}  // namespace pellory
