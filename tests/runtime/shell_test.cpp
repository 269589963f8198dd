// SHELL: the command line the command processor gets, and values read from
// files that must never run a command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/internal.h"
#include "tests/runtime/runtime_fixture.h"

namespace vorna::runtime {
namespace {

TEST(ShellCommandLineTest, QuotedRunsAndValueCharactersBecomeLiteralWords) {
  struct Case {
    const char* name;
    std::string text;
    std::string literal;  // '1' marks a character from a text value
    std::string line;
  };
  const Case cases[] = {
      {"plain words stand", " DIR /W ", "", " DIR /W "},
      {"quoted run", " ECHO \"a b\" ", "", " ECHO 'a b' "},
      {"no expansion inside", " \"echo\" \"$(id) `id` $HOME\" ", "", " 'echo' '$(id) `id` $HOME' "},
      {"single quote inside", " ECHO \"it's\" ", "", " ECHO 'it'\\''s' "},
      {"unclosed quote is closed", " ECHO \"abc", "", " ECHO 'abc'"},
      {"empty quotes", " ECHO \"\" ", "", " ECHO '' "},
      {"program's own operators", " LS | SORT > OUT ", "", " LS | SORT > OUT "},
      {"value quote does not end the run", " \"a\"b\" ", "00010000", " 'a\"b' "},
      {"value characters outside quotes", " ECHO \"\"x;y\"\" ", "0000000001", " ECHO ''x';'y'' "},
      {"value quote outside quotes", " ECHO a\"b ", "00000001", " ECHO a'\"'b "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string literal = c.literal;
    for (char& m : literal) m = m == '1' ? 1 : 0;
    EXPECT_EQ(ShellCommandLine(c.text, literal), c.line);
  }
}

class ShellTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    unsetenv("COMSPEC");
  }
  bool Exists(const std::string& name) const {
    return access((dir() + "/" + name).c_str(), F_OK) == 0;
  }
};

// Lines read from a file reach the command as text, whatever they hold.
TEST_F(ShellTest, ValuesReadFromAFileRunNoCommand) {
  WriteFile("data.txt",
            "`touch back`$(touch paren)\r\n"
            "x\" ; touch quote ; \"y\r\n"
            "a;touch semi|touch pipe&touch amp\r\n");
  Exec("OPEN \"data.txt\" FOR INPUT AS 1");
  Exec("READ 1 , A$");
  Exec("READ 1 , B$");
  Exec("READ 1 , C$");
  Exec("SHELL \"echo\" A$ > ONE");
  Exec("SHELL \"echo\" B$ > TWO");
  Exec("SHELL \"echo\" \"C$\" > THREE");
  Exec("SHELL \"echo\" C$ > FOUR");
  for (const char* made : {"back", "paren", "quote", "semi", "pipe", "amp"}) {
    EXPECT_FALSE(Exists(made)) << made;
  }
  EXPECT_EQ(ReadFile("ONE"), "`touch back`$(touch paren)\n");
  EXPECT_EQ(ReadFile("TWO"), "x\" ; touch quote ; \"y\n");
  EXPECT_EQ(ReadFile("THREE"), "a;touch semi|touch pipe&touch amp\n");
  EXPECT_EQ(ReadFile("FOUR"), "a;touch semi|touch pipe&touch amp\n");
}

// The program's own command text still runs as a command, through COMSPEC
// when it is set.
TEST_F(ShellTest, ProgramTextRunsThroughTheCommandProcessor) {
  Exec("LET N = 7");
  Exec("SHELL \"echo\" N \"$HOME\" > OUT ; \"echo\" done >> OUT");
  EXPECT_EQ(ReadFile("OUT"), "7.0000000000E+00 $HOME\nDONE\n");
  setenv("COMSPEC", "/bin/bash", 1);
  Exec("SHELL \"echo\" \"via comspec\" > VIA");
  unsetenv("COMSPEC");
  EXPECT_EQ(ReadFile("VIA"), "via comspec\n");
}

}  // namespace
}  // namespace vorna::runtime
