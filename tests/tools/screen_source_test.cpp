/*
 * Checks the text form of screens: a source text is parsed into a ScreenSource of window records
 * and images, whose fields are compared with the text or which CompileScreenSource turns into file
 * bytes. One test reads those bytes back through ScreenFile and compares the result with what was
 * parsed. The order is fixed, since compiling works on the source that a successful parse filled.
 * Both steps report into one errors vector, and the error cases match its first entry against a
 * file, a line and a message.
 */
#include "tools/screen_source.h"

#include <gtest/gtest.h>

#include "shell/screen_file/screen_records.h"
#include "tools/screen_compiler.h"

namespace {

constexpr char EVERY_CLASS[] = R"src(# every class of the table
window MAIN_TEST {
  metrics 8 16 640 480
  number 9  region 0 0 79 24  help 20010  window-flags 0x4000  compare DirectoryCompare
  UIW_BORDER
  UIW_MAXIMIZE_BUTTON
  UIW_MINIMIZE_BUTTON
  UIW_TITLE { text "Trevalon Keystage(TM)" }
  UIW_SYSTEM_BUTTON { UIW_POP_UP_MENU { UIW_POP_UP_ITEM CLOSE_ITEM { text "&Close" value -11 } } }
  UIW_PULL_DOWN_MENU MENU_BAR {
    UIW_PULL_DOWN_ITEM FILE_MENU { text "&File"
      UIW_POP_UP_MENU { UIW_POP_UP_ITEM EXIT_ITEM { text "E&xit" value 15011 item-flags 4 } }
    }
  }
  UIW_PROMPT RAID_PRM_1 { region 1 1 20 1 text "Name \"quoted\"" object-flags 0x400 status-flags 2 }
  UIW_STRING PASSWORD { max 8 text "abc" flags 0x100 words 1 2 function FilterCallback user-function FilenameCallback }
  UIW_DATE TODAY { text "01-01-1999" date-flags 3 range "1990..2030" }
  UIW_BIGNUM RATE { max 3 text "30" number-flags 5 range "0..100" }
  UIW_TEXT LOGTEXT { max 100 text "line one\nline two" window-flags 2 UIW_SCROLL_BAR }
  UIW_ICON DRIVE { icon HD flags 1 text "Drive" }
  UIW_BUTTON OK_BUTTON { text "~OK" bitmap OK.ICO value 14001 second-value 2 flags 0x30 user-function OkFunction }
  UIW_SCROLL_BAR HSCROLL_OBJECT { scroll 0 100 5 flags 8 user-function HScrollBack }
  UIW_GROUP POLICY { text "Write policy" UIW_PROMPT }
  UIW_COMBO_BOX SERVERS { UIW_VT_LIST SERVER_LIST { window-flags 0x800 UIW_STRING ONE { text "Local_Serv" } } }
  UIW_VT_LIST CHANNELVT_1 { compare DirectoryCompare }
  UIW_WINDOW INNER
  UIW_POP_UP_MENU LOOSE
}
bitmap OK.ICO {
  .A.
  A2F
}
icon HD {
  01
}
)src";

TEST(ScreenSourceTest, ParsesEveryClassWithItsFields) {
  ScreenSource src;
  std::vector<std::string> errors;
  // A failed ASSERT returns from the test, so the lines below never index into an empty vector.
  // The message reads errors[0] only when there is one.
  ASSERT_TRUE(ParseScreenSource(EVERY_CLASS, "every.scr", src, errors)) << (errors.empty() ? "" : errors[0]);
  ASSERT_EQ(src.windows.size(), 1u);
  const ScreenObjectRecord& w = src.windows[0].record;
  EXPECT_EQ(src.windows[0].name, "MAIN_TEST");
  EXPECT_EQ(src.windows[0].where, "every.scr:2");
  EXPECT_EQ(w.common.stringId, "MAIN_TEST");
  EXPECT_TRUE(w.hasDisplayMetrics);
  EXPECT_EQ(w.displayMetrics, (std::array<int32_t, 4>{8, 16, 640, 480}));
  EXPECT_EQ(w.common.helpContext, 20010);
  EXPECT_EQ(w.windowFlags, 0x4000);
  // Properties such as metrics and region add no child, so index 0 is UIW_BORDER and index 18 is
  // the menu LOOSE.
  ASSERT_EQ(w.children.size(), 19u);

  const ScreenObjectRecord& sys = w.children[4];
  ASSERT_NE(sys.Inner(), nullptr);
  EXPECT_EQ(sys.Inner()->children[0].value, -11);
  // The path is the bar, its item FILE_MENU, the menu inside that item, then EXIT_ITEM. Bars and
  // menus keep their items in children, while an item keeps its one menu behind Inner().
  const ScreenObjectRecord& exitItem = w.children[5].children[0].Inner()->children[0];
  EXPECT_EQ(exitItem.common.stringId, "EXIT_ITEM");
  EXPECT_EQ(exitItem.subFlags, 4);
  ASSERT_NE(exitItem.Inner(), nullptr);  // an item always carries its (here empty) menu
  EXPECT_EQ(w.children[6].text, "Name \"quoted\"");
  EXPECT_EQ(w.children[6].common.objectFlags, 0x400);
  const ScreenObjectRecord& pw = w.children[7];
  EXPECT_EQ(pw.maxLength, 8);
  EXPECT_EQ(pw.common.word2, 2);
  EXPECT_EQ(pw.common.firstFunction, "FilterCallback");
  EXPECT_EQ(w.children[8].maxLength, 10);  // no max: the text's length
  EXPECT_EQ(w.children[10].text, "line one\nline two");
  EXPECT_EQ(w.children[10].children.size(), 1u);
  EXPECT_EQ(w.children[11].imageName, "HD");
  EXPECT_EQ(w.children[12].secondValue, 2);
  EXPECT_EQ(w.children[13].scroll, (std::array<int16_t, 3>{0, 100, 5}));
  // A combo box likewise keeps its list behind Inner(), not in children.
  EXPECT_EQ(w.children[15].Inner()->windowFlags, 0x800);

  ASSERT_EQ(src.images.size(), 2u);
  // Width 3, height 2, then the pixels row by row. A dot becomes 255 and a hex digit its value, so
  // .A. gives 255, 10, 255 and A2F gives 10, 2, 15.
  EXPECT_EQ(src.images[0].bitmap, (ScreenBitmap{3, 2, {255, 10, 255, 10, 2, 15}}));
  EXPECT_TRUE(src.images[1].icon);
}

TEST(ScreenSourceTest, CompiledSourceReadsBackAsParsed) {
  ScreenSource src;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseScreenSource(EVERY_CLASS, "every.scr", src, errors));
  std::vector<uint8_t> file;
  ASSERT_TRUE(CompileScreenSource(src, file, errors)) << (errors.empty() ? "" : errors[0]);
  ScreenFile reader;
  ASSERT_EQ(reader.OpenBytes(file), ScreenStatus::OK);
  ScreenObjectRecord back;
  std::string why;
  ASSERT_EQ(ReadScreenWindow(reader, "RAIDSCRN.DAT~MAIN_TEST", back, &why), ScreenStatus::OK) << why;
  EXPECT_TRUE(back == src.windows[0].record);
  // Makes ~UI_ICON the current directory, so that the icon can be asked for as plain HD.
  ASSERT_EQ(reader.ChangeDirectory("~UI_ICON"), ScreenStatus::OK);
  ScreenBitmap icon;
  ASSERT_EQ(ReadScreenBitmap(reader, "HD", icon), ScreenStatus::OK);
  // Index 1 is HD, the second image in the source: its single row 01 makes 2 by 1 pixels with the
  // values 0 and 1.
  EXPECT_EQ(icon, src.images[1].bitmap);
}

TEST(ScreenSourceTest, TheKitsOwnIconsNeedNoImage) {
  for (const char* name : {"EXCLAMATION", "QUESTION", "HAND", "ASTERISK"}) {
    SCOPED_TRACE(name);
    ScreenSource src;
    std::vector<std::string> errors;
    std::vector<uint8_t> file;
    // The text has no icon block, yet it must compile for these four names. The error cases below
    // show the limits: an icon called WARNING is refused, and so is HAND when a button wants it as
    // a bitmap.
    std::string text = std::string("window W {\n UIW_ICON WARNING_ICON { region 2 1 6 3  icon ") + name + " }\n}";
    EXPECT_TRUE(ParseScreenSource(text, "t.scr", src, errors) && CompileScreenSource(src, file, errors))
        << (errors.empty() ? "" : errors[0]);
  }
}

TEST(ScreenSourceTest, ErrorsNameTheFileAndLine) {
  // Expected line numbers count every line end, blank lines included: number 70000 stands after
  // two of them and is reported at t.scr:3.
  struct Case {
    const char* what;
    const char* text;
    const char* error;  // expected prefix of the first error
  } cases[] = {
      {"unknown property", "window W {\n  colour 3\n}", "t.scr:2: unknown property or class 'colour'"},
      {"property of another class", "window W {\n UIW_PROMPT P { max 3 }\n}", "t.scr:2: UIW_PROMPT has no 'max'"},
      {"not a number", "window W {\n region 1 2 x 4\n}", "t.scr:2: 'x' is not a number"},
      {"number out of range", "window W {\n\n number 70000\n}", "t.scr:3: 70000 is outside 0..65535"},
      {"text over its maximum", "window W {\n UIW_STRING S { max 2 text \"abc\" }\n}", "t.scr:2: text of 3"},
      {"string id over 32", "window W {\n UIW_PROMPT AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n}", "t.scr:2: string id longer"},
      {"string not closed", "window W {\n UIW_TITLE { text \"open\n }\n}", "t.scr:2: string not closed"},
      {"unclosed window", "window W {\n UIW_BORDER\n", "t.scr:3: expected a property or an object, found the end"},
      {"ragged bitmap", "bitmap B {\n 012\n 01\n}", "t.scr:3: row of 2 pixels in a bitmap 3 wide"},
      {"bad pixel", "bitmap B {\n 0G\n}", "t.scr:2: 'G' is not a pixel"},
      {"wrong inner class", "window W {\n UIW_COMBO_BOX C {\n  UIW_POP_UP_MENU\n }\n}",
       "t.scr:3: UIW_COMBO_BOX cannot hold a UIW_POP_UP_MENU"},
      {"child of a leaf", "window W {\n UIW_BUTTON B { UIW_PROMPT }\n}", "t.scr:2: UIW_BUTTON cannot hold"},
      {"metrics below the top", "window W {\n UIW_WINDOW C { metrics 1 2 3 4 }\n}", "t.scr:2: only a window"},
      {"missing bitmap", "window W {\n UIW_BUTTON B { bitmap NOPE }\n}", "t.scr:2: no bitmap NOPE is defined"},
      {"a system icon's name as a bitmap", "window W {\n UIW_BUTTON B { bitmap HAND }\n}", "t.scr:2: no bitmap HAND"},
      {"an icon of no such name", "window W {\n UIW_ICON I { icon WARNING }\n}", "t.scr:2: no icon WARNING is defined"},
      {"duplicate window", "window W { }\nwindow W { }", "t.scr:2: window W already defined at t.scr:1"},
      {"stray word", "windows W { }", "t.scr:1: expected 'window', 'bitmap' or 'icon'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenSource src;
    std::vector<std::string> errors;
    std::vector<uint8_t> file;
    // A case passes whichever step refuses it. Compiling is skipped when parsing fails, so
    // errors[0] then comes from the parser.
    const bool ok = ParseScreenSource(c.text, "t.scr", src, errors) && CompileScreenSource(src, file, errors);
    EXPECT_FALSE(ok);
    ASSERT_FALSE(errors.empty());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The rest of the message may vary.
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
  }
}

}  // namespace
