/*
 * Turns an event code and its two words into one message window. A constant table holds, for each
 * notice code, the text, icon, message row and the way its title is built from the words.
 * DescribeOperationNotice finds the row and composes the title without showing anything;
 * ShowOperationMessage calls it and hands the result to the dialog. A code without a row yields
 * false, and the dialog is then not called.
 */
#include "engine/logs/operation_notices.h"

namespace {

constexpr int kOkCode = 14001;

// The same two words mean different things for different codes, so each table row names how its
// words are read. A row with the wrong form still shows a title, but for another device or drive.
enum class TitleForm {
  None,
  // Word 1 = 37 gives 37 / 16 + 1 = 3 and 37 % 16 = 5, so the title reads "Channel - 3 Target -
  // 5".
  DeviceIndex,          // word 1 = channel * 16 + target: "Channel - c+1 Target - t"
  ChannelTargetPlusOne,  // words 1, 2 = 0-based channel, target: channel shown plus 1
  ChannelTargetAsGiven,  // words 1, 2 shown as given
  LogicalDrive,         // word 1 = 0-based logical drive
};

// The text points at a string literal, so a message copied out of a row stays valid for the life
// of the program.
struct NoticeRow {
  int code;
  TitleForm title;
  int messageRow;
  const char* text;
  uint8_t kind;
};

// The search takes the first row with a matching code, so codes must be unique here, but their
// order does not matter.
constexpr NoticeRow kNotices[] = {
    {EV_ERR_START_DEVICE, TitleForm::DeviceIndex, 30, "!!! Error on starting device !!!", MSGKIND_EXCLAMATION},
    {EV_ERR_REBUILD, TitleForm::DeviceIndex, 31, "!!! Error on Rebuilding device !!!", MSGKIND_EXCLAMATION},
    {EV_ERR_ABORT_REBUILD, TitleForm::ChannelTargetPlusOne, 32, "!!! Failed to Abort !!!", MSGKIND_ASTERISK},
    {EV_REBUILD_ABORTED, TitleForm::ChannelTargetPlusOne, 33, "!!! Rebuild Process has successfully aborted.",
     MSGKIND_ASTERISK},
    {EV_ERR_INITIALIZE, TitleForm::LogicalDrive, 35, "Failed to Initialize Logical Drive", MSGKIND_ASTERISK},
    {EV_ERR_CHECK_CONSISTENCY, TitleForm::LogicalDrive, 36, "Cannot proceed with Check Consistency.",
     MSGKIND_ASTERISK},
    {EV_ERR_FLUSH_CACHE, TitleForm::None, 40, "Failed to Flush Cache", MSGKIND_ASTERISK},
    {EV_ERR_READ_LOGFILE, TitleForm::None, 41, "Failed to Read Logfile", MSGKIND_ASTERISK},
    {EV_ERR_CLEAR_LOGFILE, TitleForm::None, 44, "Failed to Clear LogFile.", MSGKIND_ASTERISK},
    {EV_DIAGNOSTICS_ABORTED, TitleForm::ChannelTargetAsGiven, 48, "!!! Diagnostics is successfully aborted.",
     MSGKIND_ASTERISK},
    {EV_ERR_DIAGNOSTICS, TitleForm::DeviceIndex, 51, "!!! Physical Drive Diagnostic Error !!!", MSGKIND_EXCLAMATION},
    {EV_INCONSISTENCIES_CURED, TitleForm::LogicalDrive, 73, "Some inconsistencies cured", MSGKIND_ASTERISK},
    {EV_ERR_REWIND, TitleForm::ChannelTargetAsGiven, 83, "Rewind Error has been detected.", MSGKIND_EXCLAMATION},
    {EV_ERR_ERASE, TitleForm::ChannelTargetAsGiven, 85, "Erase Error has been detected.", MSGKIND_EXCLAMATION},
    {EV_ERR_EJECT, TitleForm::ChannelTargetAsGiven, 84, "Eject Error has been detected.", MSGKIND_EXCLAMATION},
    {EV_ERR_RECONSTRUCT_SOURCE, TitleForm::LogicalDrive, 91, "Source Drive has failed on re-construction.",
     MSGKIND_HAND},
    {EV_ERR_RECONSTRUCT_TARGET, TitleForm::LogicalDrive, 92, "Destination Drive has failed on re-construction.",
     MSGKIND_HAND},
};

// The parameters are long long so that adding 1 to the largest int in a caller cannot overflow.
std::string ChannelTarget(long long channel, long long target) {
  return "Channel - " + std::to_string(channel) + " Target - " + std::to_string(target);
}

}  // namespace

// A null message is allowed and only asks whether the code is a notice. When the result is false,
// *message is left untouched.
bool DescribeOperationNotice(int code, int word1, int word2, OperationNoticeMessage* message) {
  for (const auto& row : kNotices) {
    if (row.code != code) continue;
    OperationNoticeMessage out;
    out.messageRow = row.messageRow;
    out.text = row.text;
    out.kind = row.kind;
    // Composed without a fixed buffer: any word from the poster fits.
    long long w1 = word1, w2 = word2;
    switch (row.title) {
      case TitleForm::None: break;
      case TitleForm::DeviceIndex: out.title = ChannelTarget(w1 / 16 + 1, w1 % 16); break;
      case TitleForm::ChannelTargetPlusOne: out.title = ChannelTarget(w1 + 1, w2); break;
      case TitleForm::ChannelTargetAsGiven: out.title = ChannelTarget(w1, w2); break;
      case TitleForm::LogicalDrive: out.title = "Logical Drive " + std::to_string(w1 + 1); break;
    }
    out.hasTitle = row.title != TitleForm::None;
    if (message != nullptr) *message = std::move(out);
    return true;
  }
  return false;
}

bool ShowOperationMessage(MessageDialog& dialog, UI_WINDOW_MANAGER* windowManager, int code, int word1, int word2) {
  OperationNoticeMessage message;
  if (!DescribeOperationNotice(code, word1, word2, &message)) return false;
  // The title and text pointers need to last only for this call, which the local message outlives.
  // The button code is dropped: true means that the code was a notice, not that a certain button
  // was pressed.
  dialog.ShowMessage(windowManager, message.hasTitle ? message.title.c_str() : nullptr, message.kind, kOkCode, 0, 1,
                     message.sound, message.text, nullptr, nullptr);
  return true;
}
