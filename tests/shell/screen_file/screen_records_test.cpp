/*
 * Builds compiled window records byte by byte and checks what the reader makes of them, both
 * well-formed and damaged. The append helpers write one field after another into a byte vector,
 * and TopWindow wraps joined children in a window record that goes straight to ParseScreenWindow.
 * The tests that read by name put such records into a ScreenImage first, open it as a ScreenFile
 * and call ReadScreenWindow. The helpers take counts and lengths as given and never check them,
 * which is how the tests produce records that contradict themselves.
 */
#include "shell/screen_file/screen_records.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/shell/screen_file/screen_image.h"

namespace {

// The defaults give the plainest valid common part, so Common{} can stand for an object nobody
// looks at. TopWindow fills the fields by position, so reordering them changes what it writes.
struct Common {
  uint16_t number = 0;
  std::string id;
  bool wideId = false;
  uint16_t objectFlags = 0, statusFlags = 0;
  int16_t region[4] = {0, 0, 0, 0};
  int16_t help = 0;
  std::string first, user;
};

Common Named(uint16_t number, const std::string& id, bool wide = false) {
  Common c;
  c.number = number;
  c.id = id;
  c.wideId = wide;
  return c;
}

// Field order and widths here are the format the reader is held to; a field moved or dropped
// shifts everything after it.
void AppendCommon(std::vector<uint8_t>& v, const Common& c) {
  Append16(v, c.number);
  // Only the id can be wide. The two function names at the end are written with AppendString
  // whatever wideId says.
  c.wideId ? AppendWideString(v, c.id) : AppendString(v, c.id);
  Append16(v, c.objectFlags);
  Append16(v, c.statusFlags);
  for (int16_t r : c.region) Append16(v, static_cast<uint16_t>(r));
  Append16(v, static_cast<uint16_t>(c.help));
  // Two different values, so that word1 and word2 read in the wrong order would show.
  Append16(v, 0x1111);
  Append16(v, 0x2222);
  AppendString(v, c.first);
  AppendString(v, c.user);
}

// A top-level window record around `children` (class id and record bytes, already joined).
std::vector<uint8_t> TopWindow(int16_t count, const std::vector<uint8_t>& children, const std::string& id = "SAMPLE") {
  std::vector<uint8_t> v;
  // The metrics come first, with no class id before them; children are the other way round, with a
  // class id and no metrics.
  for (uint32_t m : {8u, 16u, 640u, 480u}) Append32(v, m);
  AppendCommon(v, Common{7, id, false, 0x0400, 0x1000, {1, 2, 30, 10}, 5, "OkFunction", "NextFunction"});
  // Written as told, not counted from `children`: TopWindow(30000, {}) claims 30000 children and
  // holds none.
  Append16(v, static_cast<uint16_t>(count));
  v.insert(v.end(), children.begin(), children.end());
  // The window's own flags and compare function follow its children, so they come out right only
  // if each child was read to its exact end.
  Append16(v, 0x1234);
  AppendString(v, "DirectoryCompare");
  return v;
}

// `wide` covers both the id and the text, so one prompt tests 16-bit reading in the common part
// and in the class's own part.
void AppendPrompt(std::vector<uint8_t>& v, const std::string& id, const std::string& text, bool wide = false) {
  Append16(v, 11);
  AppendCommon(v, Named(0, id, wide));
  wide ? AppendWideString(v, text) : AppendString(v, text);
}

// `max` and `text` are independent: 4 with "guest" gives a five-character text over its limit, and
// -1 gives a length that cannot be valid.
void AppendStringField(std::vector<uint8_t>& v, int16_t max, const std::string& text) {
  Append16(v, 13);
  AppendCommon(v, Named(3, "NAME_FIELD"));
  Append16(v, 0x0040);
  Append16(v, static_cast<uint16_t>(max));
  AppendString(v, text);
}

TEST(ScreenRecords, ReadsAHandMadeWindowWithItsCommonPartAndChildrenInFileOrder) {
  std::vector<uint8_t> children;
  AppendPrompt(children, "PRM", "Hello", /*wide=*/true);
  AppendStringField(children, 20, "guest");
  // After this bare class id the next bytes are already the window's 0x1234 flags, so a reader
  // expecting a record here would go wrong.
  Append16(children, 1);  // UIW_BORDER: no record
  ScreenObjectRecord w;
  std::string why;
  ASSERT_EQ(ParseScreenWindow(TopWindow(3, children), w, &why), ScreenStatus::OK) << why;

  EXPECT_EQ(w.classId, ScreenClass::UIW_WINDOW);
  EXPECT_TRUE(w.hasDisplayMetrics);
  EXPECT_EQ(w.displayMetrics, (std::array<int32_t, 4>{8, 16, 640, 480}));
  EXPECT_EQ(w.common.numberId, 7);
  EXPECT_EQ(w.common.stringId, "SAMPLE");
  EXPECT_EQ(w.common.objectFlags, 0x0400);
  EXPECT_EQ(w.common.statusFlags, 0x1000);
  // The region was written as {1, 2, 30, 10}; its third value is the right edge.
  EXPECT_EQ(w.common.right, 30);
  EXPECT_EQ(w.common.helpContext, 5);
  EXPECT_EQ(w.common.word1, 0x1111);
  EXPECT_EQ(w.common.word2, 0x2222);
  EXPECT_EQ(w.common.firstFunction, "OkFunction");
  EXPECT_EQ(w.common.userFunction, "NextFunction");
  EXPECT_EQ(w.windowFlags, 0x1234);
  EXPECT_EQ(w.compareFunction, "DirectoryCompare");

  ASSERT_EQ(w.children.size(), 3u);
  EXPECT_EQ(w.children[0].classId, ScreenClass::UIW_PROMPT);
  EXPECT_EQ(w.children[0].common.stringId, "PRM");  // 16-bit characters, low bytes kept
  EXPECT_EQ(w.children[0].text, "Hello");
  EXPECT_EQ(w.children[1].classId, ScreenClass::UIW_STRING);
  EXPECT_EQ(w.children[1].classFlags, 0x0040);
  EXPECT_EQ(w.children[1].maxLength, 20);
  EXPECT_EQ(w.children[1].text, "guest");
  EXPECT_EQ(w.children[2].classId, ScreenClass::UIW_BORDER);
  EXPECT_FALSE(w.children[2].hasDisplayMetrics);
}

TEST(ScreenRecords, AnUnknownClassIdStopsTheChildrenAndKeepsThoseReadBefore) {
  std::vector<uint8_t> children;
  AppendPrompt(children, "FIRST", "one");
  // A child carries no length, so an unknown class cannot be stepped over: the prompt after 99 is
  // out of reach although the count says 3.
  Append16(children, 99);
  AppendPrompt(children, "AFTER", "never read");
  ScreenObjectRecord w;
  std::string why;
  EXPECT_EQ(ParseScreenWindow(TopWindow(3, children), w, &why), ScreenStatus::UNKNOWN_CLASS);
  ASSERT_EQ(w.children.size(), 1u);
  EXPECT_EQ(w.children[0].common.stringId, "FIRST");
  EXPECT_NE(why.find("99"), std::string::npos) << why;
}

// Builds from the inside out: each turn wraps the previous group in a new one. NestedGroups(2) is
// a window holding a group that holds a group.
std::vector<uint8_t> NestedGroups(int depth) {
  // UIW_GROUP = W (no metrics below the top), string text.
  std::vector<uint8_t> inner;
  for (int i = 0; i < depth; ++i) {
    std::vector<uint8_t> g;
    Append16(g, 23);
    AppendCommon(g, Common{});
    // Only the first, innermost group has nothing inside it and so a count of 0.
    Append16(g, inner.empty() ? 0 : 1);
    g.insert(g.end(), inner.begin(), inner.end());
    // Flags and compare function close the window part; the group's own text comes after them.
    Append16(g, 0);
    AppendString(g, "");
    AppendString(g, "group");
    inner = std::move(g);
  }
  return TopWindow(1, inner);
}

TEST(ScreenRecords, DamagedRecordsGiveAStatus) {
  std::vector<uint8_t> longId, overMax, negativeMax, borders;
  AppendPrompt(longId, std::string(33, 'P'), "x");
  AppendStringField(overMax, 4, "guest");
  AppendStringField(negativeMax, -1, "");
  // These borders alone fill the limit; the window around them makes one object more.
  for (size_t i = 0; i < MAX_SCREEN_OBJECTS; ++i) Append16(borders, 1);
  std::vector<uint8_t> truncated = TopWindow(0, {});
  // The cut falls inside the last string, after the zero child count, so the fault met is missing
  // bytes and not a bad count.
  truncated.resize(truncated.size() - 5);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ScreenStatus expected;
  } cases[] = {
      {"string id over 32 characters", TopWindow(1, longId), ScreenStatus::STRING_TOO_LONG},
      {"text over its maximum length", TopWindow(1, overMax), ScreenStatus::STRING_TOO_LONG},
      {"negative maximum length", TopWindow(1, negativeMax), ScreenStatus::BAD_COUNT},
      {"negative child count", TopWindow(-1, {}), ScreenStatus::BAD_COUNT},
      {"more children than bytes", TopWindow(30000, {}), ScreenStatus::BAD_COUNT},
      {"record cut short", truncated, ScreenStatus::TRUNCATED},
      {"empty object", {}, ScreenStatus::TRUNCATED},
      {"nesting within the limit", NestedGroups(MAX_SCREEN_NESTING), ScreenStatus::OK},
      {"nesting past the limit", NestedGroups(MAX_SCREEN_NESTING + 1), ScreenStatus::TOO_DEEP},
      {"objects past the limit", TopWindow(static_cast<int16_t>(MAX_SCREEN_OBJECTS), borders),
       ScreenStatus::TOO_MANY_OBJECTS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenObjectRecord w;
    std::string why;
    EXPECT_EQ(ParseScreenWindow(c.bytes, w, &why), c.expected) << why;
    // Both directions are checked: a failure must explain itself, and a success must leave the
    // message empty.
    EXPECT_EQ(why.empty(), c.expected == ScreenStatus::OK) << why;
  }
}

// Windows nested as deep as the reader allows, each claiming 32767 children it does not
// have: the object is 68 KB, so every claim passes the check against the bytes left. What
// the reader holds must follow the children it reads, not the counts it is told, and it
// must answer with a status rather than throw. Run in a child under a 300 MB address-space
// limit, so that a reader that reserved the claims would fail there and only there.
TEST(ScreenRecords, ClaimedChildCountsTakeNoMemoryUnderAnAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory, so no address-space limit can be set";
#endif
  constexpr int16_t kClaimed = 32767;
  std::vector<uint8_t> object;
  for (uint32_t m : {8u, 16u, 640u, 480u}) Append32(object, m);
  // The bound is inclusive: with the top window at depth 0 this makes MAX_SCREEN_NESTING + 1
  // windows, the same depth NestedGroups(MAX_SCREEN_NESTING) reaches.
  for (int depth = 0; depth <= MAX_SCREEN_NESTING; ++depth) {
    if (depth > 0) Append16(object, 1007);  // the child is a UIW_WINDOW
    AppendCommon(object, Common{});
    Append16(object, static_cast<uint16_t>(kClaimed));
  }
  // A child takes at least its two-byte class id, so 65534 bytes are just enough for the deepest
  // claim of 32767 to look possible.
  object.resize(object.size() + 2 * kClaimed, 0);  // class id 0 ends the deepest window's children
  ScreenImage image;
  std::vector<uint8_t> root, windows;
  // An entry's first number says where its content is: UIW_WINDOW is directory 1, and NESTED in it
  // is object 2.
  AppendEntry(root, 1, 0, "UIW_WINDOW");
  AppendEntry(windows, 2, 1007, "NESTED");
  image.Directory(0, root);
  image.Directory(1, windows);
  image.LargeObject(2, 1, object);
  ScreenFile file;
  ASSERT_EQ(file.OpenBytes(image.bytes), ScreenStatus::OK);

  // A limit set in this process would bind all later tests, so a child takes it. The child must
  // leave through _exit on every path, or it would go on running the parent's tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{300u << 20, 300u << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
    ScreenObjectRecord w;
    ScreenStatus s = ScreenStatus::OK;
    try {
      s = ReadScreenWindow(file, "RAIDSCRN.DAT~NESTED", w);
    } catch (...) {
      _exit(11);
    }
    // Class id 0 is what stops the reading, so this status shows that the reader got to the
    // deepest window.
    if (s != ScreenStatus::UNKNOWN_CLASS) _exit(12);
    const ScreenObjectRecord* deepest = &w;
    // Each window but the deepest must hold exactly the one child that was really there, even
    // though reading ended in a failure.
    for (int depth = 0; depth < MAX_SCREEN_NESTING; ++depth) {
      if (deepest->children.size() != 1) _exit(13);
      deepest = &deepest->children[0];
    }
    _exit(deepest->children.empty() ? 0 : 14);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the reader died (signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no limit, 11 threw, 12 wrong status, 13-14 wrong records";
}

// Root: UIW_WINDOW (1) with W, OTHER (2) with W2.
ScreenFile& WindowFile(ScreenFile& file) {
  ScreenImage image;
  std::vector<uint8_t> root, windows, other;
  AppendEntry(root, 1, 0, "UIW_WINDOW");
  AppendEntry(root, 2, 0, "OTHER");
  AppendEntry(windows, 3, 1007, "W");
  AppendEntry(other, 4, 1007, "W2");
  image.Directory(0, root);
  image.Directory(1, windows);
  image.Directory(2, other);
  image.Object(3, 1, TopWindow(0, {}, "IN_WINDOWS"));
  image.Object(4, 1, TopWindow(0, {}, "IN_OTHER"));
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function has
  // to return the file.
  EXPECT_EQ(file.OpenBytes(image.bytes), ScreenStatus::OK);
  return file;
}

TEST(ScreenRecords, BuildsWindowsByKitNameFallingBackToTheWindowDirectory) {
  ScreenFile file;
  WindowFile(file);
  struct Case {
    const char* name;
    ScreenStatus expected;
    const char* stringId;
  } cases[] = {
      {"RAIDSCRN.DAT~W", ScreenStatus::OK, "IN_WINDOWS"},
      {"RAIDSCRN.DAT~NO_SUCH_DIRECTORY~W", ScreenStatus::OK, "IN_WINDOWS"},
      {"RAIDSCRN.DAT~OTHER~W2", ScreenStatus::OK, "IN_OTHER"},
      {"RAIDSCRN.DAT~OTHER~W", ScreenStatus::NOT_FOUND, ""},  // the directory exists: no fallback
      {"RAIDSCRN.DAT~MISSING", ScreenStatus::NOT_FOUND, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenObjectRecord w;
    std::string why;
    EXPECT_EQ(ReadScreenWindow(file, c.name, w, &why), c.expected) << why;
    // A failed lookup must also leave the fresh record's id empty.
    EXPECT_EQ(w.common.stringId, c.stringId);
  }
  // Building a window leaves the current directory alone.
  std::vector<uint8_t> bytes;
  // OTHER is an entry of the root, so this path would miss if the reads above had left the file
  // inside UIW_WINDOW.
  EXPECT_EQ(file.OpenObject("OTHER~W2", bytes), ScreenStatus::OK);
}

}  // namespace
