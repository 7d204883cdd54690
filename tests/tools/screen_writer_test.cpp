/*
 * Builds screen records and files in memory and reads them back, to show that the reader returns
 * what the encoder and ScreenFileWriter put in. Make fills a record with sample values, Menu nests
 * such records, and EveryClassWindow assembles them into one large window. The round trip encodes
 * that window once, adds the same bytes to a fresh writer for each file layout, and calls Build
 * before the reader opens the result. The last test gives the encoder and the writer input they
 * must refuse.
 */
#include "tools/screen_file_writer.h"

#include <gtest/gtest.h>

#include "shell/screen_file/screen_bitmap.h"
#include "shell/screen_file/screen_format.h"
#include "shell/screen_file/screen_records.h"
#include "tools/screen_record_writer.h"

namespace {

using C = ScreenClass;

// Gives the common fields values other than zero, so that a field dropped on the way shows up in
// the comparison. The id is used only for a class that has the common part; for the others it is
// ignored and common keeps its defaults.
ScreenObjectRecord Make(ScreenClass cls, const std::string& id = "") {
  ScreenObjectRecord r;
  r.classId = cls;
  if (ScreenClassHasCommon(cls)) {
    r.common.stringId = id;
    r.common.numberId = static_cast<uint16_t>(static_cast<int>(cls) & 0xFF);
    r.common.objectFlags = 0x0400;
    r.common.statusFlags = 0x0008;
    r.common.left = 1;
    // Negative, so that a lost sign would show; the same goes for -768, -5 and -3 further down.
    r.common.top = -2;
    r.common.right = 30;
    r.common.bottom = 4;
    r.common.helpContext = 77;
    r.common.word1 = 0xBEEF;
    r.common.word2 = 0x0101;
    r.common.firstFunction = "FilterCallback";
    r.common.userFunction = "OkFunction";
  }
  return r;
}

// Returns a menu with one item, which in turn holds an empty submenu in inner. The ids derive from
// the argument: SYSMENU gives SYSMENU_ITEM and SYSMENU_SUB. Keep the argument short, because an id
// of 33 characters is refused by the encoder.
ScreenObjectRecord Menu(ScreenClass cls, const std::string& id) {
  ScreenObjectRecord m = Make(cls, id);
  ScreenObjectRecord item = Make(C::UIW_POP_UP_ITEM, id + "_ITEM");
  item.text = "&Rebuild";
  item.value = 21011;
  item.subFlags = 0x0004;
  item.inner.push_back(Make(C::UIW_POP_UP_MENU, id + "_SUB"));
  m.children.push_back(std::move(item));
  m.windowFlags = 0x0020;
  return m;
}

// A top-level window with one object of every class, and texts long enough that the object
// needs the double-indirect blocks.
ScreenObjectRecord EveryClassWindow() {
  ScreenObjectRecord w = Make(C::UIW_WINDOW, "EVERY_CLASS");
  w.hasDisplayMetrics = true;
  w.displayMetrics = {8, 16, 1024, -768};
  w.windowFlags = 0x4000;
  w.compareFunction = "DirectoryCompare";
  // push_back copies the named records below, so each must be complete before it is added; a later
  // change to title, say, would not reach the window.
  auto& k = w.children;
  k.push_back(Make(C::UIW_BORDER));
  k.push_back(Make(C::UIW_MAXIMIZE_BUTTON));
  k.push_back(Make(C::UIW_MINIMIZE_BUTTON));
  ScreenObjectRecord title = Make(C::UIW_TITLE);
  title.text = "Every class";
  k.push_back(title);
  ScreenObjectRecord sys = Make(C::UIW_SYSTEM_BUTTON);
  sys.inner.push_back(Menu(C::UIW_POP_UP_MENU, "SYSMENU"));
  k.push_back(sys);
  ScreenObjectRecord sysNoMenu = Make(C::UIW_SYSTEM_BUTTON);
  // The second system button carries this flag and leaves inner empty, so both forms, with and
  // without a menu, are covered.
  sysNoMenu.classFlags = SYSTEM_BUTTON_NO_MENU;
  k.push_back(sysNoMenu);
  ScreenObjectRecord button = Make(C::UIW_BUTTON, "OK_BUTTON");
  button.classFlags = 0x30;
  button.value = 14001;
  button.secondValue = -5;
  button.text = "~OK";
  button.imageName = "OK.ICO";
  k.push_back(button);
  ScreenObjectRecord str = Make(C::UIW_STRING, "PASSWORD");
  str.classFlags = 0x0100;
  str.maxLength = 8;
  str.text = "secret";
  k.push_back(str);
  ScreenObjectRecord date = Make(C::UIW_DATE, "DATE");
  // Exactly the length of the text, while PASSWORD above has 6 characters of a possible 8. A text
  // longer than its maximum would make the encoder refuse the whole window.
  date.maxLength = 10;
  date.text = "01-02-1999";
  date.subFlags = 0x11;
  date.range = "1990..2020";
  k.push_back(date);
  ScreenObjectRecord big = Make(C::UIW_BIGNUM, "RATE");
  big.maxLength = 3;
  big.text = "30";
  big.subFlags = 0x22;
  big.range = "0..100";
  k.push_back(big);
  ScreenObjectRecord icon = Make(C::UIW_ICON, "ICON");
  icon.classFlags = 0x3;
  icon.text = "Drive";
  icon.imageName = "hdbig0";
  k.push_back(icon);
  ScreenObjectRecord prompt = Make(C::UIW_PROMPT, "RAID_PRM_HELP");
  prompt.text = "Help text";
  k.push_back(prompt);
  ScreenObjectRecord text = Make(C::UIW_TEXT, "LOGTEXT");
  text.maxLength = 32000;
  // These 32000 characters alone stay below the 38400 bytes the round trip asks for. The 12000 of
  // MORE_TEXT bring the sum to 44000, so neither text can be shortened much.
  text.text = std::string(32000, 'L');
  text.windowFlags = 0x0200;
  text.children.push_back(Make(C::UIW_SCROLL_BAR, "TEXT_SCROLL"));
  k.push_back(text);
  ScreenObjectRecord text2 = Make(C::UIW_TEXT, "MORE_TEXT");
  text2.maxLength = 12000;
  text2.text = std::string(12000, 'M');
  k.push_back(text2);
  ScreenObjectRecord scroll = Make(C::UIW_SCROLL_BAR, "HSCROLL_OBJECT");
  scroll.classFlags = 0x8;
  scroll.scroll = {0, 100, -3};
  // Replaces the OkFunction that Make had set.
  scroll.common.userFunction = "HScrollBack";
  k.push_back(scroll);
  ScreenObjectRecord group = Make(C::UIW_GROUP, "GROUP");
  group.text = "Policy";
  group.children.push_back(Make(C::UIW_PROMPT, "IN_GROUP"));
  k.push_back(group);
  ScreenObjectRecord pulldown = Make(C::UIW_PULL_DOWN_MENU, "MENU_BAR");
  ScreenObjectRecord pdi = Make(C::UIW_PULL_DOWN_ITEM, "FILE_MENU");
  pdi.text = "&File";
  // Nesting alternates: the bar lists its items in children, and the item holds its menu in inner.
  // The combo box below is the reverse, with the list in inner and the strings in the list's
  // children.
  pdi.inner.push_back(Menu(C::UIW_POP_UP_MENU, "FILE_POPUP"));
  pulldown.children.push_back(pdi);
  k.push_back(pulldown);
  ScreenObjectRecord combo = Make(C::UIW_COMBO_BOX, "SERVERS");
  ScreenObjectRecord list = Make(C::UIW_VT_LIST, "SERVER_LIST");
  list.windowFlags = 0x0800;
  list.children.push_back(Make(C::UIW_STRING, "ONE"));
  combo.inner.push_back(list);
  k.push_back(combo);
  ScreenObjectRecord vt = Make(C::UIW_VT_LIST, "CHANNELVT_1");
  vt.compareFunction = "DirectoryCompare";
  k.push_back(vt);
  k.push_back(Make(C::UIW_WINDOW, "CHILD_WINDOW"));
  k.push_back(Menu(C::UIW_POP_UP_MENU, "LOOSE_MENU"));
  return w;
}

TEST(ScreenWriterRoundTrip, EveryClassComesBackFieldForFieldUnderEveryLayout) {
  const ScreenObjectRecord w = EveryClassWindow();
  std::vector<uint8_t> record;
  std::string why;
  ASSERT_TRUE(EncodeScreenRecord(w, record, &why)) << why;
  // 150 blocks of 256 bytes are 38400 bytes. Without this check a smaller window would still pass,
  // but the double-indirect blocks would go untested.
  ASSERT_GT(record.size(), 150u * 256u);  // reaches the double-indirect blocks

  struct Layout {
    const char* what;
    ScreenFileWriter::Options options;
    size_t extraObjects;  // 1400 reach the group table at header offset 252
  } layouts[] = {
      {"plain 3.2", {}, 0},
      {"version 3.0", {3, 0, 0, false}, 0},
      {"wide inode numbers", {3, 2, 0, true}, 0},
      {"inodes through the group table", {}, 1400},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    ScreenFileWriter writer(l.options);
    // The fillers H0, H1 and so on go in before the window. Each holds one byte, the low eight
    // bits of its index.
    for (size_t i = 0; i < l.extraObjects; ++i)
      ASSERT_TRUE(writer.AddObject("~UI_HELP", "H" + std::to_string(i), 0, {static_cast<uint8_t>(i)}));
    ASSERT_TRUE(writer.AddObject("~UIW_WINDOW", "EVERY_CLASS", 1007, record, &why)) << why;
    ScreenBitmap logo{2, 2, {0, 255, 20, 15}};
    ASSERT_TRUE(writer.AddObject("~UI_BITMAP", "LOGO", 21, EncodeScreenBitmap(logo)));
    std::vector<uint8_t> file;
    ASSERT_TRUE(writer.Build(file, &why)) << why;

    ScreenFile reader;
    ASSERT_EQ(reader.OpenBytes(file), ScreenStatus::OK);
    ScreenObjectRecord back;
    // The window was added under ~UIW_WINDOW, but the path gives only a file name and the window's
    // name; finding the directory is left to ReadScreenWindow.
    ASSERT_EQ(ReadScreenWindow(reader, "RAIDSCRN.DAT~EVERY_CLASS", back, &why), ScreenStatus::OK) << why;
    EXPECT_TRUE(back == w);
    ScreenBitmap logoBack;
    ASSERT_EQ(ReadScreenBitmap(reader, "~UI_BITMAP~LOGO", logoBack), ScreenStatus::OK);
    EXPECT_EQ(logoBack, logo);
    if (l.extraObjects) {
      std::vector<uint8_t> bytes;
      // H1399 is the last filler, and 1399 less 5 times 256 leaves 119, the byte expected next.
      ASSERT_EQ(reader.OpenObject("~UI_HELP~H1399", bytes), ScreenStatus::OK) << reader.LastError();
      EXPECT_EQ(bytes, (std::vector<uint8_t>{static_cast<uint8_t>(1399 & 0xFF)}));
    }
  }
}

TEST(ScreenWriterRoundTrip, WritesSixteenBitStringsTheReaderKeepsTheLowBytesOf) {
  std::vector<uint8_t> bytes;
  EncodeScreenString("Trevalon", bytes, /*wide=*/true);
  // Two bytes in front, then 8 characters of two bytes each.
  EXPECT_EQ(bytes.size(), 2u + 16u);
  ScreenByteReader r(bytes);
  std::string s;
  // The reader is not told that the string is wide, so it must find that out from the bytes.
  ASSERT_EQ(r.ReadString(s, 32), ScreenStatus::OK);
  EXPECT_EQ(s, "Trevalon");
}

TEST(ScreenWriterErrors, RefusesWhatTheFormatCannotHold) {
  std::string why;
  ScreenFileWriter writer;
  EXPECT_TRUE(writer.AddObject("~UIW_WINDOW", "A", 1007, {}));
  EXPECT_FALSE(writer.AddObject("~UIW_WINDOW", "A", 1007, {}, &why));  // taken
  EXPECT_FALSE(writer.AddObject("~UIW_WINDOW", std::string(65, 'N'), 1007, {}, &why));
  EXPECT_FALSE(writer.AddObject("~UIW_WINDOW~A", "B", 1007, {}, &why));  // A is an object

  ScreenObjectRecord tooLong = Make(C::UIW_STRING, "S");
  tooLong.maxLength = 2;
  tooLong.text = "abc";
  std::vector<uint8_t> out;
  EXPECT_FALSE(EncodeScreenRecord(tooLong, out, &why));
  ScreenObjectRecord longId = Make(C::UIW_WINDOW, std::string(33, 'I'));
  EXPECT_FALSE(EncodeScreenRecord(longId, out, &why));
  // The round trip accepts a child window without metrics, so the flag set on this child is what
  // must cause the refusal.
  ScreenObjectRecord metricsBelow = Make(C::UIW_WINDOW, "W");
  metricsBelow.children.push_back(Make(C::UIW_WINDOW, "C"));
  metricsBelow.children.back().hasDisplayMetrics = true;
  EXPECT_FALSE(EncodeScreenRecord(metricsBelow, out, &why));

  ScreenFileWriter full;
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(full.AddObject("~UI_HELP", "X" + std::to_string(i), 0, std::vector<uint8_t>(256 * 220)));
  std::vector<uint8_t> file;
  EXPECT_FALSE(full.Build(file, &why));  // more than 65536 blocks
  // Ties the failure to the block limit, so that Build failing for another reason does not pass.
  EXPECT_NE(why.find("65536"), std::string::npos);
}

}  // namespace
