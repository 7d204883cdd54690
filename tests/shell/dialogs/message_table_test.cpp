// The message table against the rows the program names, and the engine's outcome notices,
// which carry their own copies of the rows' texts.
#include "shell/dialogs/message_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine/logs/operation_notices.h"

namespace {

// Holds the message table to an expected kind, sound and, for selected rows, exact text, then
// holds the engine's notices to the same table. Expected kinds are written as inclusive row
// ranges, which are expanded into sets: {12, 14} gives 12, 13 and 14, and a single row is written
// {42, 42}. A text or kind changed in the table therefore has to be changed in the engine's copy
// too, or the second test fails.
std::set<int> Rows(std::initializer_list<std::pair<int, int>> ranges) {
  std::set<int> rows;
  for (auto [first, last] : ranges)
    for (int r = first; r <= last; ++r) rows.insert(r);
  return rows;
}

TEST(MessageTableTest, KindsSoundsAndTheTextsTheProgramQuotes) {
  const std::set<int> exclamation =
      Rows({{1, 4}, {9, 10}, {12, 14}, {24, 26}, {30, 31}, {42, 42}, {51, 51}, {56, 56}, {83, 86}, {95, 99}});
  const std::set<int> question = Rows({{0, 0}, {11, 11}, {21, 23}, {37, 37}, {43, 43}, {57, 60}, {70, 70},
                                       {77, 80}, {82, 82}, {102, 105}, {112, 112}, {115, 116}});
  const std::set<int> hand = Rows({{53, 54}, {65, 65}, {81, 81}, {91, 92}, {94, 94}, {100, 101}});
  const char* const sounds[] = {"clears.wav", "cdrom.wav", "cancel.wav", "cc1.wav", "cc2.wav"};
  for (int row = 0; row < MESSAGE_TABLE_ROWS; ++row) {
    SCOPED_TRACE(row);
    const MessageEntry& e = MessageTable[row];
    ASSERT_NE(e.text, nullptr);
    ASSERT_NE(e.sound, nullptr);
    // The three sets do not overlap, so the order of the tests does not matter. A row in none of
    // them, such as 5, is expected to be an asterisk.
    uint8_t kind = exclamation.count(row)  ? MSGKIND_EXCLAMATION
                   : question.count(row) ? MSGKIND_QUESTION
                   : hand.count(row)     ? MSGKIND_HAND
                                         : MSGKIND_ASTERISK;
    EXPECT_EQ(e.kind, kind);
    // Rows 0 to 4 name a sound; the rest hold an empty string, not a null pointer.
    EXPECT_STREQ(e.sound, row < 5 ? sounds[row] : "");
  }
  // Leading blanks, double spaces and spelling count, since the texts are compared character by
  // character.
  const std::pair<int, const char*> texts[] = {
      {0, "Save Configuration ?"},
      {14, " !!! Error in System !!!"},
      {16, "   Failed to Read.      "},
      {42, "Incorrect or Illegal Password !!!"},
      {53, "Server not found,Program aborted!!!"},
      {54, "Failed to Open Server, Program aborted."},
      {64, "Hangup will terminate Trevalon Keystage(TM)."},
      {71, "Is not OPTIMAL and  REDUNDANT  !!!"},
      {86, "No Trevalon Adapter available."},
      {96, "Cannot connect server"},
      {101, "Minimum Server Version required %d.%02d"},
      {114, "Formatting in progress.Recontruction cannot start."},
      {118, "64k cannot be re-constructed"},
  };
  for (const auto& [row, text] : texts) EXPECT_STREQ(MessageTable[row].text, text) << row;
}

TEST(MessageTableTest, TheEnginesNoticesQuoteTheirRowsExactly) {
  int notices = 0;
  for (int code = 27501; code <= 27518; ++code) {
    OperationNoticeMessage message;
    // A code without a notice is skipped, not failed; the count below keeps such gaps in check: 18
    // codes are tried and 17 must answer.
    if (!DescribeOperationNotice(code, 0, 0, &message)) continue;
    ++notices;
    // The row is checked against the table's bounds before it is used as an index.
    ASSERT_GE(message.messageRow, 0);
    ASSERT_LT(message.messageRow, MESSAGE_TABLE_ROWS);
    EXPECT_STREQ(message.text, MessageTable[message.messageRow].text) << code;
    EXPECT_EQ(message.kind, MessageTable[message.messageRow].kind) << code;
  }
  EXPECT_EQ(notices, 17);
}

}  // namespace
