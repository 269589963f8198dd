// `vorna test` run as a user runs it, on a small case folder: a case passes,
// each kind of difference (transcript, screen, status, a file) fails with a
// diff that names it, a malformed case is refused with FILE:LINE, --update
// writes expectations that then pass, -k selects, --junit writes XML that
// an XML parser reads.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/machine_fixture.h"

namespace vorna::testing {
namespace {

namespace fs = std::filesystem;

// A guest book: reads a name (INPUT), greets, beeps, writes a file.
constexpr const char* kList =
    "PRINT \"Guest\"\n"
    "INPUT \"Name\" , N$\n"
    "BEEP 440 , 50\n"
    "PRINT\n"
    "PRINT \"Hello\" ; N$\n"
    "OPEN \"book.txt\" FOR OUTPUT AS 1\n"
    "WRITE 1 , N$\n"
    "CLOSE 1\n";

class VornaTestVerb : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    fs::create_directories(Cases());
    Put("guest.bas", kList);
    Put("guest.keys", "\"Ada\"\n");
  }

  fs::path Cases() const { return fs::path(dir()) / "cases"; }
  void Put(const std::string& name, const std::string& content) const {
    fs::create_directories((Cases() / name).parent_path());
    std::ofstream(Cases() / name, std::ios::binary) << content;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Cases() / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  ProgramResult Test(const std::vector<std::string>& args) const {
    return RunBuiltProgram("vorna", args, "", dir());
  }
  static std::string LastLine(const std::string& out) {
    const std::size_t end = out.find_last_not_of('\n');
    const std::size_t start = out.rfind('\n', end);
    return out.substr(start == std::string::npos ? 0 : start + 1, end - start);
  }
};

TEST_F(VornaTestVerb, UpdateWritesExpectationsThatPass) {
  const ProgramResult update = Test({"test", "--update", "cases"});
  ASSERT_EQ(update.status, 0) << update.out << update.err;
  EXPECT_NE(Get("guest.out").find("Hello Ada"), std::string::npos) << Get("guest.out");
  EXPECT_NE(Get("guest.screen").find("Name \"Ada\""), std::string::npos);
  EXPECT_EQ(Get("guest.files/book.txt"), "Ada\r\n");
  EXPECT_FALSE(fs::exists(Cases() / "guest.status"));  // status 0 needs no file
  // A copy of the file left beside the list (a run by hand) does not hide
  // the run's own writing of it.
  Put("book.txt", "Ada\r\n");
  const ProgramResult run = Test({"test", "cases"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "ok   cases/guest\n1 passed, 0 failed\n");
}

TEST_F(VornaTestVerb, EachDifferenceFailsWithItsDiff) {
  ASSERT_EQ(Test({"test", "--update", "cases"}).status, 0);
  const std::string out = Get("guest.out");
  const std::string screen = Get("guest.screen");
  struct Row {
    const char* part;
    const char* file;
    std::string content;
    std::vector<std::string> shown;  // lines the report must carry
  };
  const std::vector<Row> rows = {
      {"transcript",
       "guest.out",
       out.substr(0, out.rfind("Hello Ada")) + "Hello Bob\n",
       {"FAIL cases/guest (transcript)", "--- cases/guest.out", "-Hello Bob", "+Hello Ada"}},
      {"screen",
       "guest.screen",
       "Guest\n",
       {"FAIL cases/guest (screen)", "--- cases/guest.screen", "+Name \"Ada\""}},
      {"status", "guest.status", "3\n", {"FAIL cases/guest (status)", "exit status 0, expected 3"}},
      {"file",
       "guest.files/book.txt",
       "Bob\r\n",
       {"FAIL cases/guest (book.txt)", "--- cases/guest.files/book.txt", "-Bob\r", "+Ada\r"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.part);
    const std::string saved = Get(r.file);
    Put(r.file, r.content);
    const ProgramResult run = Test({"test", "cases"});
    EXPECT_EQ(run.status, 1);
    for (const std::string& line : r.shown) {
      EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << line << "\n" << run.out;
    }
    EXPECT_EQ(LastLine(run.out), "0 passed, 1 failed");
    if (saved.empty()) {
      fs::remove(Cases() / r.file);
    } else {
      Put(r.file, saved);
    }
  }
  // A file the run writes that is not among the expected ones.
  fs::rename(Cases() / "guest.files/book.txt", Cases() / "guest.files/other.txt");
  const ProgramResult run = Test({"test", "cases"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("other.txt: not written by the run"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("book.txt: written by the run, not expected"), std::string::npos);
}

TEST_F(VornaTestVerb, MalformedCaseIsRefusedWithItsPlace) {
  Put("guest.out", "");
  struct Row {
    const char* file;
    const char* content;
    const char* message;
  };
  const Row rows[] = {
      {"guest.keys", "Ada\n{F13}\n", "cases/guest.keys:2: unknown key {F13}\n"},
      {"guest.keys", "{ALT+KP+\n",
       "cases/guest.keys:1: '{' without its '}' (write {{ for a '{')\n"},
      {"guest.status", "zero\n", "cases/guest.status:1: not an exit status (0 to 255)\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.content);
    const std::string saved = Get(r.file);
    Put(r.file, r.content);
    const ProgramResult run = Test({"test", "cases"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, r.message);
    if (saved.empty()) {
      fs::remove(Cases() / r.file);
    } else {
      Put(r.file, saved);
    }
  }
}

TEST_F(VornaTestVerb, PatternSelectsAndJunitIsWellFormedXml) {
  Put("other.bas", "PRINT \"other\"\n");
  ASSERT_EQ(Test({"test", "--update", "cases"}).status, 0);
  Put("guest.out", "something else\n");
  const ProgramResult only = Test({"test", "-k", "oth", "cases"});
  EXPECT_EQ(only.status, 0);
  EXPECT_EQ(LastLine(only.out), "1 passed, 0 failed");
  const ProgramResult both = Test({"test", "-j", "2", "--junit", "results.xml", "cases"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(LastLine(both.out), "1 passed, 1 failed");
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 not installed: XML not parsed";
  const ProgramResult parsed =
      RunBuiltProgram("/usr/bin/python3",
                      {"-c",
                       "import xml.etree.ElementTree as E\n"
                       "s = E.parse('results.xml').getroot().find('testsuite')\n"
                       "print(s.get('tests'), s.get('failures'))\n"
                       "for c in s.findall('testcase'):\n"
                       "    f = c.find('failure')\n"
                       "    print(c.get('name'), 'failed' if f is not None else 'passed',\n"
                       "          '+Hello Ada' in (f.text if f is not None else ''))\n"},
                      "", dir());
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out, "2 1\nguest failed True\nother passed False\n");
}

}  // namespace
}  // namespace vorna::testing
