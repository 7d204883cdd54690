// SERVER.DES as files give it: the count against the lines, lines read 31 characters at a
// time, missing fields and bad numbers.
#include "shell/servers/server_list_file.h"

#include <gtest/gtest.h>

#include "tests/shell/shell_fixture.h"

namespace {

// Joins servers as name:number:type with commas, so one string compares a whole list, its order
// included; an empty list gives "". Numbers are printed from their parsed value, so "00" shows as
// 0 and "+5" as 5.
std::string Names(const ServerList& servers) {
  std::string out;
  for (const ServerRecord& s : servers) out += std::string(out.empty() ? "" : ",") + s.name + ":" + std::to_string(s.number) + ":" + s.type;
  return out;
}

TEST(ServerListFileTest, ServersAreReadAsTheCountAndTheLinesAllow) {
  struct Case {
    const char* why;
    std::string text;
    const char* servers;
  };
  // With " 1 LOCAL" behind it the line is 48 characters: 31 in the first piece, 17 in the second.
  // Both use up the count of 2, so server z is never reached.
  const std::string longName(40, 'n');
  const Case cases[] = {
      {"two servers", "2\nLocal_Serv 00 LOCAL\nSecond 7 LOCAL\n", "Local_Serv:0:LOCAL,Second:7:LOCAL"},
      {"lines after the count are ignored", "2\na 1 LOCAL\nb 2 LOCAL\nc 3 LOCAL\n", "a:1:LOCAL,b:2:LOCAL"},
      {"a count above the lines", "99\na 1 LOCAL\n", "a:1:LOCAL"},
      {"no count", "a 1 LOCAL\n", ""},
      {"a count that is no number", "two\na 1 LOCAL\n", ""},
      {"a negative count", "-1\na 1 LOCAL\n", ""},
      {"a count beyond 32 bits", "99999999999\na 1 LOCAL\n", ""},
      {"an empty file", "", ""},
      {"a missing field is skipped", "3\na 1\nb 2 LOCAL\n\n", "b:2:LOCAL"},
      {"a bad number is skipped", "3\na x1 LOCAL\nb 2147483648 LOCAL\nc -2147483648 LOCAL\n", "c:-2147483648:LOCAL"},
      {"extra words and blanks", "1\r\n  a\t+5  LOCAL  more\r\n", "a:5:LOCAL"},
      // 40 characters are two pieces: the first has one word, the second is "nnnnnnnnn 1 LOCAL".
      {"a long line counts as two", "2\n" + longName + " 1 LOCAL\nz 9 LOCAL\n", "nnnnnnnnn:1:LOCAL"},
      {"a zero byte ends what a line says", std::string("2\na 1 LOCAL\0junk\nb 2 LOCAL\n", 26), "a:1:LOCAL,b:2:LOCAL"},
  };
  // The text is passed as a std::string because one case holds a zero byte; its explicit length of
  // 26 keeps what follows the zero and leaves off only the final newline.
  for (const Case& c : cases) EXPECT_EQ(Names(ParseServerList(c.text)), c.servers) << c.why;
}

TEST(ServerListFileTest, FieldsAreBoundedAndAMissingFileIsNone) {
  // Fields too long are cut to 31 characters, not refused, and stay terminated: the comparison
  // reads up to the zero.
  ServerRecord record = MakeServerRecord(std::string(50, 'x'), 3, std::string(50, 'y'));
  EXPECT_EQ(std::string(record.name), std::string(31, 'x'));
  EXPECT_EQ(std::string(record.type), std::string(31, 'y'));
  EXPECT_EQ(Names(BuiltInServerList()), "Local_Serv:0:LOCAL");

  shelltest::ScratchDirectory scratch;
  // A missing file gives no value at all, which a caller can tell from a file that lists no
  // servers.
  EXPECT_FALSE(ReadServerFile(scratch / "SERVER.DES").has_value());
  shelltest::WriteFile(scratch / "SERVER.DES", "1\nLocal_Serv 00 LOCAL\n");
  std::optional<ServerList> read = ReadServerFile(scratch / "SERVER.DES");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(Names(*read), "Local_Serv:0:LOCAL");
}

}  // namespace
