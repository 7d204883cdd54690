/*
 * Checks how an operation code and its two words become a message box. A recording dialog takes
 * the place of the real one and keeps the arguments, which are then compared with a table of
 * notices. Codes without a notice must show nothing, and titles must cope with extreme words.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "engine/logs/operation_notices.h"

namespace {

// The optional strings keep a null pointer distinct from an empty text. For the second and third
// line just their presence is kept, as the notices use one line.
struct ShownMessage {
  UI_WINDOW_MANAGER* owner;
  std::optional<std::string> title;
  uint8_t kind;
  int okCode, cancelCode;
  uint8_t centre;
  std::optional<std::string> sound;
  std::string line1;
  bool line2, line3;
};

class RecordingDialog : public MessageDialog {
public:
  int ShowMessage(UI_WINDOW_MANAGER* owner, const char* title, uint8_t kind, int okCode, int cancelCode,
                  uint8_t centre, const char* sound, const char* line1, const char* line2,
                  const char* line3) override {
    // Copies the texts, so the record does not depend on how long the caller's strings live.
    shown.push_back({owner, title ? std::optional<std::string>(title) : std::nullopt, kind, okCode, cancelCode, centre,
                     sound ? std::optional<std::string>(sound) : std::nullopt, line1 ? line1 : "<null>",
                     line2 != nullptr, line3 != nullptr});
    // Answers as if the user had pressed OK.
    return okCode;
  }
  std::vector<ShownMessage> shown;
};

// A made-up address that is compared but not dereferenced here; it shows that the owner is handed
// through.
UI_WINDOW_MANAGER* const kOwner = reinterpret_cast<UI_WINDOW_MANAGER*>(0x1000);

// How the words are read depends on the code. Some pack the drive into w1, with the channel less
// one in the high half: 0x1F gives channel 1 + 1 = 2, target 15. Abort notices for a rebuild take
// w1 + 1 and w2, so 2 and 9 give channel 3, target 9. Diagnostics aborted and the rewind, erase
// and eject errors use both words unchanged. Logical drives are shown as w1 + 1.
TEST(OperationNotices, EachNoticeShowsItsTitleAndRow) {
  struct Case {
    int code, w1, w2;
    const char* title;  // null: the default caption
    const char* text;
    uint8_t kind;
  };
  const Case cases[] = {
      {EV_ERR_START_DEVICE, 0x23, 0, "Channel - 3 Target - 3", "!!! Error on starting device !!!", MSGKIND_EXCLAMATION},
      {EV_ERR_REBUILD, 0x1F, 0, "Channel - 2 Target - 15", "!!! Error on Rebuilding device !!!", MSGKIND_EXCLAMATION},
      {EV_ERR_ABORT_REBUILD, 0, 5, "Channel - 1 Target - 5", "!!! Failed to Abort !!!", MSGKIND_ASTERISK},
      {EV_REBUILD_ABORTED, 2, 9, "Channel - 3 Target - 9", "!!! Rebuild Process has successfully aborted.",
       MSGKIND_ASTERISK},
      {EV_ERR_INITIALIZE, 0, 0, "Logical Drive 1", "Failed to Initialize Logical Drive", MSGKIND_ASTERISK},
      {EV_ERR_CHECK_CONSISTENCY, 7, 0, "Logical Drive 8", "Cannot proceed with Check Consistency.", MSGKIND_ASTERISK},
      {EV_ERR_FLUSH_CACHE, 3, 4, nullptr, "Failed to Flush Cache", MSGKIND_ASTERISK},
      {EV_ERR_READ_LOGFILE, 0, 0, nullptr, "Failed to Read Logfile", MSGKIND_ASTERISK},
      {EV_ERR_CLEAR_LOGFILE, 0, 0, nullptr, "Failed to Clear LogFile.", MSGKIND_ASTERISK},
      {EV_DIAGNOSTICS_ABORTED, 1, 4, "Channel - 1 Target - 4", "!!! Diagnostics is successfully aborted.",
       MSGKIND_ASTERISK},
      {EV_ERR_DIAGNOSTICS, 0x10, 0, "Channel - 2 Target - 0", "!!! Physical Drive Diagnostic Error !!!",
       MSGKIND_EXCLAMATION},
      {EV_INCONSISTENCIES_CURED, 2, 0, "Logical Drive 3", "Some inconsistencies cured", MSGKIND_ASTERISK},
      {EV_ERR_REWIND, 0, 6, "Channel - 0 Target - 6", "Rewind Error has been detected.", MSGKIND_EXCLAMATION},
      {EV_ERR_ERASE, 2, 1, "Channel - 2 Target - 1", "Erase Error has been detected.", MSGKIND_EXCLAMATION},
      {EV_ERR_EJECT, 1, 0, "Channel - 1 Target - 0", "Eject Error has been detected.", MSGKIND_EXCLAMATION},
      {EV_ERR_RECONSTRUCT_SOURCE, 4, 0, "Logical Drive 5", "Source Drive has failed on re-construction.", MSGKIND_HAND},
      {EV_ERR_RECONSTRUCT_TARGET, 5, 0, "Logical Drive 6", "Destination Drive has failed on re-construction.",
       MSGKIND_HAND},
  };
  for (const auto& c : cases) {
    RecordingDialog dialog;
    ASSERT_TRUE(ShowOperationMessage(dialog, kOwner, c.code, c.w1, c.w2)) << c.code;
    // Fatal, because the next line takes the first entry; it also rules out a second box for one
    // code.
    ASSERT_EQ(dialog.shown.size(), 1u) << c.code;
    const auto& m = dialog.shown[0];
    EXPECT_EQ(m.owner, kOwner);
    // A null title asks for the default caption. Flush Cache gets words 3 and 4 and must still
    // show no title made from them.
    if (c.title == nullptr) {
      EXPECT_FALSE(m.title.has_value()) << c.code;
    } else {
      EXPECT_EQ(m.title.value_or("<null>"), c.title) << c.code;
    }
    EXPECT_EQ(m.line1, c.text) << c.code;
    EXPECT_EQ(m.kind, c.kind) << c.code;
    EXPECT_EQ(m.okCode, 14001);
    EXPECT_EQ(m.cancelCode, 0);
    EXPECT_EQ(m.centre, 1);
    EXPECT_EQ(m.sound.value_or("<null>"), "") << "the row's empty sound name, not silence";
    EXPECT_FALSE(m.line2);
    EXPECT_FALSE(m.line3);
  }
}

TEST(OperationNotices, OtherCodesAreIgnored) {
  RecordingDialog dialog;
  // 14001 is the code of the OK button in these boxes, not a notice.
  for (int code : {0, 27500, 27512, 27519, 14001}) EXPECT_FALSE(ShowOperationMessage(dialog, kOwner, code, 1, 2));
  EXPECT_TRUE(dialog.shown.empty());
}

TEST(OperationNotices, TitlesHoldAnyWordThePosterGives) {
  OperationNoticeMessage message;
  ASSERT_TRUE(DescribeOperationNotice(EV_ERR_REWIND, INT_MIN, INT_MAX, &message));
  EXPECT_EQ(message.title, "Channel - -2147483648 Target - 2147483647");
  // The drive number is w1 + 1, which for INT_MAX no longer fits an int; the title must show
  // 2147483648 and not a wrapped negative number.
  ASSERT_TRUE(DescribeOperationNotice(EV_ERR_INITIALIZE, INT_MAX, 0, &message));
  EXPECT_EQ(message.title, "Logical Drive 2147483648");
  EXPECT_EQ(message.messageRow, 35);
}

}  // namespace
