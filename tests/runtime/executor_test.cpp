// The statement executor: preparation, the word reader, ExpectWord, the
// keyword dispatch with its per-word keyboard polling, the error convention
// and the nesting bound.
#include <vector>

#include "platform/pc/keyboard.h"
#include "runtime/internal.h"
#include "runtime/words.h"
#include "tests/runtime/runtime_fixture.h"

namespace vorna::runtime {
namespace {

using ExecutorTest = RuntimeTest;

struct TextCase {
  const char* in;
  const char* out;
};

TEST(NormaliseStatementTest, PreparesTexts) {
  const TextCase cases[] = {
      {"print a [2];b", "PRINT A[2] ; B"},
      {"print \"Hello\"", "PRINT \"Hello\""},
      {"CLS:PRINT 1", "CLS : PRINT 1"},
      {"PRINT \"A,B\"", "PRINT \"A , B\""},  // quotes are not respected
      {"A  [ 2 ]", "A[ 2 ]"},
      {"\"x  [y\"", "\"x[y\""},
      {"A[1],B", "A[1] , B"},
      {"a ,[1]", "A  ,[1]"},
      {",", " , "},
      {"", ""},
      // Marks at the edges of the eight-character blocks the search reads.
      {"abcdefg,h", "ABCDEFG , H"},
      {"abcdefgh,i", "ABCDEFGH , I"},
      {"abcdefghijklmno [1]", "ABCDEFGHIJKLMNO[1]"},
      {"abcdefghijklmnopqrstuvw;", "ABCDEFGHIJKLMNOPQRSTUVW ; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(NormaliseStatement(Text255(c.in)).str(), c.out);
  }
}

TEST(NormaliseStatementTest, LongTextIsCutAndEnds) {
  std::string text(250, 'A');
  text += ",,,,,";
  const Text255 out = NormaliseStatement(Text255(text));
  EXPECT_EQ(out.size(), 255);
  EXPECT_EQ(out.str().substr(0, 253), std::string(250, 'A') + " , ");
  // Just fitting, and one character over.
  EXPECT_EQ(NormaliseStatement(Text255(std::string(252, 'A') + ",")).str(),
            std::string(252, 'A') + " , ");
  EXPECT_EQ(NormaliseStatement(Text255(std::string(253, 'A') + ",")).str(),
            std::string(253, 'A') + " ,");
}

std::vector<std::string> Words(const char* prepared) {
  State().scan.statement_text = Text255(prepared);
  State().scan.scan_position = 1;
  std::vector<std::string> words;
  for (;;) {
    const Text255 w = NextWord();
    if (w.empty()) break;
    words.push_back(w.str());
  }
  return words;
}

TEST(NextWordTest, SplitsWords) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V words;
  };
  const Case cases[] = {
      {"LET A = 5", {"LET", "A", "=", "5"}},
      // The one-character words split only straight behind each other or at
      // the start: after a blank "=5" stays one word.
      {"LET A =5", {"LET", "A", "=5"}},
      {"<=X", {"<", "=", "X"}},
      {"=A", {"=", "A"}},
      {"A=B", {"A=B"}},
      {"LET A$ = \"A B  C\"", {"LET", "A$", "=", "\"A B  C\""}},
      {"QUIT[23] , 5", {"QUIT[23]", ",", "5"}},
      {"READ 1 , X", {"READ", "1", ",", "X"}},
      {"   ", {}},
      {"\"open quote to the end", {"\"open quote to the end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Words(c.text), c.words);
  }
}

// Tools read whole lines as written: the same preparation and the same words
// as the executor, each with the column it was written at.
TEST(ReadWordsTest, SameWordsAsTheExecutorWithWrittenColumns) {
  struct WordAt {
    std::string text;
    int column;
    bool operator==(const WordAt&) const = default;
  };
  struct Case {
    const char* line;
    std::vector<WordAt> words;
  };
  const Case cases[] = {
      {"print a [2];b", {{"PRINT", 1}, {"A[2]", 7}, {";", 12}, {"B", 13}}},
      {"cls:print \"a,b\"", {{"CLS", 1}, {":", 4}, {"PRINT", 5}, {"\"a , b\"", 11}}},
      {"=x", {{"=", 1}, {"X", 2}}},
      {"a ,[1]", {{"A", 1}, {",[1]", 3}}},
      {"  if a<>b then x", {{"IF", 3}, {"A<>B", 6}, {"THEN", 11}, {"X", 16}}},
      {"print \"open", {{"PRINT", 1}, {"\"open", 7}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const PreparedLine prepared = PrepareLine(c.line);
    EXPECT_EQ(prepared.text, NormaliseStatement(Text255(c.line)).str());
    std::vector<WordAt> words;
    std::vector<std::string> texts;
    for (const LineWord& w : ReadWords(prepared)) {
      words.push_back({std::string(w.text), w.column});
      texts.emplace_back(w.text);
    }
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(texts, Words(prepared.text.c_str()));
  }
}

TEST_F(ExecutorTest, ExpectWordRecordsItsMessage) {
  State().scan.statement_text = Text255("= X");
  State().scan.scan_position = 1;
  EXPECT_TRUE(ExpectWord("="));
  EXPECT_FALSE(Failed());
  EXPECT_FALSE(ExpectWord("AS"));
  EXPECT_TRUE(Failed());
  EXPECT_EQ(Error(), "AS expected.");
}

// The word and the expected word compare in their upper-case forms.
TEST_F(ExecutorTest, ExpectWordComparesUpperCaseForms) {
  struct Case {
    const char* text;
    const char* expected;
    bool matches;
  };
  const Case cases[] = {{"as", "AS", true}, {"As", "aS", true},          {"=", "=", true},
                        {"<", "=", false},  {"\"as\"", "\"AS\"", false}, {"x", "=", false},
                        {"", "=", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    State().scan.statement_text = Text255(c.text);
    State().scan.scan_position = 1;
    EXPECT_EQ(ExpectWord(c.expected), c.matches);
  }
}

TEST_F(ExecutorTest, EmptyTextTouchesNothing) {
  Exec("");
  Exec("     ");
  EXPECT_EQ(State().variables.last_variable, 20);
}

TEST_F(ExecutorTest, FirstWordCreatesKeyboardVariables) {
  Exec("FOR I = 1 TO 10");
  EXPECT_EQ(State().variables.names[21].str(), "INKEY$");
  EXPECT_EQ(State().variables.names[22].str(), "KEYPRESSED");
  EXPECT_EQ(Var("INKEY$"), std::string(1, '\0'));
  EXPECT_EQ(Var("KEYPRESSED"), "0");
}

TEST_F(ExecutorTest, EveryWordConsumesOneWaitingKey) {
  PushKeys("ab");
  Exec("GOSUB 100");  // two words: both keys consumed, one each
  EXPECT_EQ(Var("INKEY$"), "b");
  EXPECT_EQ(Var("KEYPRESSED"), "1");
  PushKeys("c");
  Exec("RETURN X Y");  // the key goes with the first word, INKEY$ keeps it
  EXPECT_EQ(Var("INKEY$"), "c");
  EXPECT_EQ(Var("KEYPRESSED"), "0");
}

TEST_F(ExecutorTest, ExtendedKeyArrivesAsTwoCharacters) {
  PushExtended(pc::kScanUp);
  Exec("NEXT");
  EXPECT_EQ(Var("INKEY$"), std::string(1, '\0'));
  Exec("NEXT");
  EXPECT_EQ(Var("INKEY$"), "H");
}

TEST_F(ExecutorTest, KeywordsInAnyCaseAndUnknownWordsSkipped) {
  Exec("print 1");
  EXPECT_EQ(Row(1), "      1");
  Exec("PRINTX 2 FOO PRINT 3");  // PRINTX is no keyword; PRINT 3 still runs
  EXPECT_EQ(Row(2), "      3");
  Exec("X = 5");  // no LET: nothing assigned
  EXPECT_EQ(State().variables.last_variable, 22);
}

TEST_F(ExecutorTest, SeveralStatementsInOneText) {
  Exec("PRINT 7");
  Exec("CLS : PRINT 1");
  EXPECT_EQ(Row(1), "      1");
  Exec("CLS PRINT 2");
  EXPECT_EQ(Row(1), "      2");
  Exec(":");
  EXPECT_FALSE(Failed());
}

TEST_F(ExecutorTest, FailureDropsTheRestOfTheText) {
  Exec("LET = 5 PRINT 1");
  EXPECT_TRUE(Failed());
  EXPECT_EQ(Error(), "= expected.");
  EXPECT_EQ(Row(1), "");
}

TEST_F(ExecutorTest, ClosingKeywordTestedOnTheWordAHandlerReadLast) {
  // GOTOXY leaves the words after its "," to the dispatcher.
  Exec("GOTOXY 5 , 3 , PRINT 1");
  EXPECT_EQ(Row(3), "          1");
  // INK reads one word; when that word is END the program ends.
  SaveScreen();
  EXPECT_EQ(Exec("INK END"), 0);
}

TEST_F(ExecutorTest, RunOfATextThatRunsItselfStopsAtTheBound) {
  // A quoted literal holding "$" keeps its quotes; CONCAT$ builds the text.
  Exec("LET A$ = CONCAT$(\"RUN A\",\"$\")");
  EXPECT_EQ(Var("A$"), "RUN A$");
  EXPECT_EQ(Exec("RUN A$"), -1);
  EXPECT_TRUE(Failed());
  EXPECT_EQ(Error(), std::string(kNestingMessage));
  EXPECT_EQ(State().nesting_depth, 0);
  // The executor works normally afterwards.
  Exec("PRINT 9");
  EXPECT_EQ(Row(1), "      9");
}

TEST_F(ExecutorTest, RandomizeSeedsTheGenerator) {
  eval::Eval().random_seed = 0;
  Exec("RANDOMIZE");
  const std::uint32_t seed = eval::Eval().random_seed;
  EXPECT_LT(seed & 0xFF, 60u);           // minutes
  EXPECT_LT((seed >> 8) & 0xFF, 24u);    // hours
  EXPECT_LT((seed >> 16) & 0xFF, 100u);  // hundredths
  EXPECT_LT(seed >> 24, 62u);            // seconds
  Exec("RANDOMISE");
}

}  // namespace
}  // namespace vorna::runtime

namespace vorna::runtime {
namespace {

// Random lines over the characters that matter to preparation and word
// reading: quotes, the spaced marks, "[", blanks, both cases.
// Lines of `shortest` to `shortest` + 119 characters from `alphabet`.
std::vector<std::string> RandomLines(int count, std::size_t shortest = 0,
                                     std::string_view alphabet = "aZ \"\",;:[]=<>EVAL$1 .b") {
  std::vector<std::string> lines;
  std::uint64_t seed = 11;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>(seed >> 33);
  };
  for (int i = 0; i < count; ++i) {
    std::string line;
    const std::size_t length = shortest + next() % 120;
    for (std::size_t k = 0; k < length; ++k) line += alphabet[next() % alphabet.size()];
    lines.push_back(line);
  }
  return lines;
}

TEST(NormaliseStatementTest, AgreesWithThePreparationOneCharacterAtATime) {
  // Short lines with every mark, and long ones (up to the capacity, where
  // the last characters are taken one at a time) with few marks.
  std::vector<std::string> lines = RandomLines(20000);
  for (std::string& line : RandomLines(5000, 180, "aZ \"\"=<>EVAL$1 .b")) {
    line.resize(std::min<std::size_t>(line.size(), Text255::kCapacity));
    lines.push_back(line);
  }
  for (const std::string& line : lines) {
    const PreparedLine prepared = PrepareLine(line);
    if (prepared.text.size() > static_cast<std::size_t>(Text255::kCapacity)) continue;
    SCOPED_TRACE(line);
    ASSERT_EQ(NormaliseStatement(Text255(line)).str(), prepared.text);
  }
}

TEST(FindShortTest, FindsWhatTextFindFinds) {
  // Texts up to the capacity (the last places are looked at one at a
  // time), needles of one to five characters.
  std::vector<std::string> lines = RandomLines(3000);
  for (std::string& line : RandomLines(1000, 180)) {
    line.resize(std::min<std::size_t>(line.size(), Text255::kCapacity));
    lines.push_back(line);
  }
  const std::string_view needles[] = {"\"", "$", "EVAL", "THEN", "ELSE", "a", "E", "  ", "1 .b"};
  for (const std::string& line : lines) {
    const Text255 text(line);
    for (const std::string_view needle : needles) {
      ASSERT_EQ(FindShort(text, needle), text.Find(needle)) << line << " / " << needle;
    }
  }
}

TEST_F(ExecutorTest, FirstWordIsTheWordReadFirst) {
  for (const std::string& line : RandomLines(5000)) {
    SCOPED_TRACE(line);
    const Text255 prepared = NormaliseStatement(Text255(line));
    State().scan.statement_text = prepared;
    State().scan.scan_position = 1;
    Text255 expected;
    NextWord(expected);
    const auto expected_end = State().scan.scan_position;
    State().scan.scan_position = 1;
    Text255 first;
    FirstWord(first);
    EXPECT_EQ(first.str(), expected.str());
    EXPECT_EQ(State().scan.scan_position, expected_end);
  }
}

TEST_F(ExecutorTest, JoinedWordsAreTheWordsReadOneByOne) {
  // After the first word, as a statement's handler reads: joining in one
  // walk gives the words NextWord gives, and leaves the scan where it would.
  for (const std::string& line : RandomLines(5000)) {
    SCOPED_TRACE(line);
    const Text255 prepared = NormaliseStatement(Text255(line));
    const auto start = [&prepared] {
      State().scan.statement_text = prepared;
      State().scan.scan_position = 1;
      Text255 first;
      NextWord(first);
    };
    for (const std::string_view stop : {std::string_view(","), std::string_view("THEN")}) {
      start();
      Text255 expected;
      Text255 word;
      for (NextWord(word); !word.empty() && word.view() != stop; NextWord(word)) {
        expected.Append(word);
      }
      const auto expected_end = State().scan.scan_position;
      start();
      Text255 got_word;
      EXPECT_EQ(JoinWordsUntil(got_word, stop).str(), expected.str());
      EXPECT_EQ(got_word.str(), word.str());
      EXPECT_EQ(State().scan.scan_position, expected_end);
    }
    start();
    Text255 expected;
    Text255 word;
    do {
      NextWord(word);
      expected.Append(word);
    } while (!word.empty());
    const auto expected_end = State().scan.scan_position;
    start();
    EXPECT_EQ(JoinRemainingWords(word).str(), expected.str());
    EXPECT_EQ(State().scan.scan_position, expected_end);
  }
}

}  // namespace
}  // namespace vorna::runtime
