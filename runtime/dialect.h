// The dialect in one table: every statement keyword with the words it takes,
// what it leaves for the next statement and a help text, and every name the
// evaluator or the runtime knows before a program starts. The executor's
// dispatch, `vorna check`, the trace and editor help all read it from here,
// so a keyword added to the language is added here and nowhere else.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vorna::dialect {

// Which handler a keyword runs. Keywords that share a handler (RANDOMIZE and
// RANDOMISE, BREAK and EXIT, POINT and PIXEL, STOP and END, the four inert
// words) share an id.
enum class StatementId : std::uint8_t {
  kColon,
  kRandomize,
  kRun,
  kBreak,
  kOpen,
  kClose,
  kRead,
  kWrite,
  kShell,
  kCls,
  kInk,
  kPaper,
  kDim,
  kPrint,
  kLet,
  kInput,
  kIf,
  kScreen,
  kBeep,
  kInert,
  kLine,
  kRectangle,
  kCircle,
  kPoint,
  kGotoXY,
  kStop,
};

// The dispatch first looks a word up among the opening keywords (at most
// one handler runs); then the word the handler left, or the word itself, is
// tested against the closing keywords in their stage order, each stage
// taking the word the previous one left.
enum class Group : std::uint8_t { kOpening, kClosing };

// How many words a statement takes, which decides what the next statement
// starts with.
enum class Takes : std::uint8_t {
  kNothing,         // the keyword alone: the next word starts a statement
  kOneWord,         // one word after the keyword
  kToEnd,           // every word to the end of the statement
  kSeparatedItems,  // up to `items` items, separated by `separator`
  kThroughBracket,  // words up to the one that closes the "[" of the name
  kSkipsFollowing,  // nothing, and the words after it are skipped as unknown
};

struct Statement {
  std::string_view keyword;
  StatementId id;
  Group group;
  std::uint8_t stage;  // closing keywords: the order they are tested in
  Takes takes;
  std::uint8_t items;       // kSeparatedItems: how many
  char separator;           // kSeparatedItems: "," or ";"
  std::string_view form;    // the words it takes, as a user writes them
  std::string_view leaves;  // what is left for the next statement
  std::string_view help;    // one paragraph for hover texts and `--help`
};

inline constexpr Statement kStatements[] = {
    {":", StatementId::kColon, Group::kOpening, 0, Takes::kNothing, 0, 0, ":",
     "every word after it",
     "Does nothing. Reads like a statement separator, but statements that read to the end of the "
     "line take it and the words after it as part of their argument."},
    {"RANDOMIZE", StatementId::kRandomize, Group::kOpening, 0, Takes::kNothing, 0, 0, "RANDOMIZE",
     "every word after it",
     "Seeds RANDOM from the clock, so RANDOM gives different numbers on every run. Without it "
     "RANDOM gives the same numbers every run."},
    {"RANDOMISE", StatementId::kRandomize, Group::kOpening, 0, Takes::kNothing, 0, 0, "RANDOMISE",
     "every word after it", "Another spelling of RANDOMIZE: seeds RANDOM from the clock."},
    {"RUN", StatementId::kRun, Group::kOpening, 0, Takes::kToEnd, 0, 0, "RUN name$", "nothing",
     "Runs the statement held in a text variable as a statement of its own. With IF it lets a "
     "program choose what to do next, and a statement that RUNs itself repeats (at most 64 "
     "nested statements)."},
    {"BREAK", StatementId::kBreak, Group::kOpening, 0, Takes::kNothing, 0, 0, "BREAK",
     "every word after it",
     "Stores 1 in QUIT[REPINDEX] (the element named by the rounded value of REPINDEX) and does "
     "nothing else."},
    {"EXIT", StatementId::kBreak, Group::kOpening, 0, Takes::kNothing, 0, 0, "EXIT",
     "every word after it", "Another spelling of BREAK: stores 1 in QUIT[REPINDEX]."},
    {"OPEN", StatementId::kOpen, Group::kOpening, 0, Takes::kToEnd, 0, 0,
     "OPEN text FOR INPUT AS ch | OPEN text FOR OUTPUT AS ch", "nothing",
     "Opens a file on channel ch (a number 0 to 47, written as a number: variables are not "
     "replaced in it). FOR INPUT opens an existing file for reading; any other word creates the "
     "file anew for writing. The empty name is standard input or output."},
    {"CLOSE", StatementId::kClose, Group::kOpening, 0, Takes::kToEnd, 0, 0, "CLOSE ch", "nothing",
     "Closes channel ch and completes its file. Channels still open at the end of the program are "
     "closed too."},
    {"READ", StatementId::kRead, Group::kOpening, 0, Takes::kSeparatedItems, 2, ',',
     "READ ch , name", "the words after the name",
     "Reads one line of the file open FOR INPUT on channel ch into a variable: for a $ name the "
     "line up to its CR, for a number the first word of the next non-empty line. At the end of "
     "the file a text reads as empty and a number as 0."},
    {"WRITE", StatementId::kWrite, Group::kOpening, 0, Takes::kSeparatedItems, 2, ',',
     "WRITE ch , name", "the words after the name",
     "Writes the value of one variable (not an expression) as one line ending in CR LF to the "
     "file open for writing on channel ch."},
    {"SHELL", StatementId::kShell, Group::kOpening, 0, Takes::kToEnd, 0, 0, "SHELL words ...",
     "nothing",
     "Runs the rest of the statement as a command through $COMSPEC (or /bin/sh) and waits. "
     "Unquoted words arrive upper case; each quoted word reaches the command as one literal "
     "word."},
    {"CLS", StatementId::kCls, Group::kOpening, 0, Takes::kNothing, 0, 0, "CLS",
     "every word after it",
     "Clears the screen (text or graphics) in the current PAPER colour and puts the cursor at "
     "the top left."},
    {"INK", StatementId::kInk, Group::kOpening, 0, Takes::kOneWord, 0, 0, "INK expr",
     "the words after its one word",
     "Sets the text and drawing colour (0 to 15; add FLASHING for blinking text). The colour is "
     "one word: INK RED+FLASHING."},
    {"PAPER", StatementId::kPaper, Group::kOpening, 0, Takes::kOneWord, 0, 0, "PAPER expr",
     "the words after its one word",
     "Sets the background colour for what is written or cleared afterwards. The colour is one "
     "word."},
    {"DIM", StatementId::kDim, Group::kOpening, 0, Takes::kThroughBracket, 0, 0, "DIM name[size]",
     "the words after the closing ]",
     "Creates the variables name[1] to name[size], each 0 (or empty for a $ name). Every element "
     "counts against the 151 variables the store holds."},
    {"PRINT", StatementId::kPrint, Group::kOpening, 0, Takes::kSeparatedItems, 5, ';',
     "PRINT item ; item ...", "the words after its fifth item",
     "Writes up to five items at the cursor, each followed by a blank, and ends the line. Whole "
     "numbers are right-aligned in 7 columns, other numbers have 5 decimals. PRINT alone writes "
     "an empty line."},
    {"LET", StatementId::kLet, Group::kOpening, 0, Takes::kToEnd, 0, 0,
     "LET name = expr | LET name$ = text", "nothing",
     "Stores the value of an expression in a variable, creating it the first time. LET name = "
     "EVAL \"expr\" works out the expression inside a text; LET name$ = INKEY$ waits for a key. "
     "Assignment needs LET: X = 7 alone does nothing."},
    {"INPUT", StatementId::kInput, Group::kOpening, 0, Takes::kToEnd, 0, 0,
     "INPUT name | INPUT \"prompt\" , name", "nothing",
     "Writes the prompt and lets the user edit a line, then stores it in the variable: worked "
     "out as a text expression for a $ name (upper case outside quotes), else as a number."},
    {"IF", StatementId::kIf, Group::kOpening, 0, Takes::kToEnd, 0, 0,
     "IF item op item THEN statement [ELSE statement]", "nothing",
     "Compares two items with =, <>, <, >, <= or >= (as texts when the left side is a text "
     "expression, else as numbers) and runs the statement after THEN when the comparison holds, "
     "else the one after ELSE. Without THEN the statement fails; without an operator neither "
     "part runs."},
    {"SCREEN", StatementId::kScreen, Group::kOpening, 0, Takes::kOneWord, 0, 0, "SCREEN mode",
     "the words after its one word",
     "SCREEN 11 (VGAHI) switches to 640 x 480 graphics in 16 colours; SCREEN 3 (TEXT) switches "
     "back to a cleared text screen."},
    {"BEEP", StatementId::kBeep, Group::kOpening, 0, Takes::kToEnd, 0, 0,
     "BEEP hertz , milliseconds", "nothing",
     "Sounds the speaker at the frequency and waits the duration; 18 Hz and below are silent but "
     "still wait."},
    {"FOR", StatementId::kInert, Group::kOpening, 0, Takes::kSkipsFollowing, 0, 0, "FOR ...",
     "every word after it, skipped",
     "Accepted and ignored: there are no loops. Repeat a statement held in a text with RUN and "
     "IF."},
    {"NEXT", StatementId::kInert, Group::kOpening, 0, Takes::kSkipsFollowing, 0, 0, "NEXT ...",
     "every word after it, skipped", "Accepted and ignored: there are no loops."},
    {"GOSUB", StatementId::kInert, Group::kOpening, 0, Takes::kSkipsFollowing, 0, 0, "GOSUB ...",
     "every word after it, skipped",
     "Accepted and ignored: there are no subroutines. RUN a statement held in a text instead."},
    {"RETURN", StatementId::kInert, Group::kOpening, 0, Takes::kSkipsFollowing, 0, 0, "RETURN ...",
     "every word after it, skipped", "Accepted and ignored: there are no subroutines."},
    {"LINE", StatementId::kLine, Group::kOpening, 0, Takes::kSeparatedItems, 4, ',',
     "LINE x1 , y1 , x2 , y2", "the words after a \",\" behind the fourth number",
     "Draws a line in the INK colour in graphics mode (nothing in text mode). Positions are "
     "pixels from 0, 0 at the top left; off the screen is clipped."},
    {"RECTANGLE", StatementId::kRectangle, Group::kClosing, 0, Takes::kSeparatedItems, 4, ',',
     "RECTANGLE x1 , y1 , x2 , y2", "the words after a \",\" behind the fourth number",
     "Draws the outline of a rectangle in the INK colour in graphics mode."},
    {"CIRCLE", StatementId::kCircle, Group::kClosing, 1, Takes::kSeparatedItems, 3, ',',
     "CIRCLE x , y , radius", "the words after a \",\" behind the radius",
     "Draws a circle in the INK colour in graphics mode."},
    {"POINT", StatementId::kPoint, Group::kClosing, 2, Takes::kSeparatedItems, 2, ',',
     "POINT x , y", "the words after a \",\" behind the second number",
     "Sets one pixel in the INK colour in graphics mode."},
    {"PIXEL", StatementId::kPoint, Group::kClosing, 2, Takes::kSeparatedItems, 2, ',',
     "PIXEL x , y", "the words after a \",\" behind the second number",
     "Another spelling of POINT: sets one pixel."},
    {"GOTOXY", StatementId::kGotoXY, Group::kClosing, 3, Takes::kSeparatedItems, 2, ',',
     "GOTOXY column , row", "the words after a \",\" behind the row",
     "Moves the cursor (from 1, 1 at the top left); a place outside the screen leaves it where "
     "it was."},
    {"STOP", StatementId::kStop, Group::kClosing, 4, Takes::kNothing, 0, 0, "STOP", "nothing",
     "Ends the program at once with status 0 and puts back the screen as it was before the "
     "program cleared it."},
    {"END", StatementId::kStop, Group::kClosing, 4, Takes::kNothing, 0, 0, "END", "nothing",
     "Another spelling of STOP: ends the program."},
};

// What a predefined name is to the evaluator.
enum class NameKind : std::uint8_t {
  kVariable,        // a variable stored before the first statement (value below)
  kKeyVariable,     // a variable refreshed before every word
  kFunction,        // a numeric function, written NAME(argument)
  kTextFunction,    // a text function, written NAME$(arguments)
  kExpressionWord,  // a word with a meaning inside an expression
};

struct Name {
  std::string_view name;
  NameKind kind;
  std::string_view value;  // kVariable: the text stored at start
  std::string_view help;
  std::uint8_t arguments = 0;  // functions: how many arguments, separated by ","
};

// The start variables in the order the runtime stores them; the two key
// variables follow on the first word. Their order fixes their slots.
inline constexpr Name kNames[] = {
    {"VGAHI", NameKind::kVariable, "11", "11: SCREEN VGAHI switches to 640 x 480 graphics."},
    {"TEXT", NameKind::kVariable, "3", "3: SCREEN TEXT switches back to the text screen."},
    {"FLASHING", NameKind::kVariable, "128", "128: add to an INK colour for blinking text."},
    {"BLACK", NameKind::kVariable, "0", "Colour 0."},
    {"BLUE", NameKind::kVariable, "1", "Colour 1."},
    {"GREEN", NameKind::kVariable, "2", "Colour 2."},
    {"CYAN", NameKind::kVariable, "3", "Colour 3."},
    {"RED", NameKind::kVariable, "4", "Colour 4."},
    {"MAGENTA", NameKind::kVariable, "5", "Colour 5."},
    {"BROWN", NameKind::kVariable, "6", "Colour 6."},
    {"LIGHTGRAY", NameKind::kVariable, "7", "Colour 7, the text colour at start."},
    {"DARKGRAY", NameKind::kVariable, "8", "Colour 8."},
    {"LIGHTBLUE", NameKind::kVariable, "9", "Colour 9."},
    {"LIGHTGREEN", NameKind::kVariable, "10", "Colour 10."},
    {"LIGHTCYAN", NameKind::kVariable, "11", "Colour 11."},
    {"LIGHTRED", NameKind::kVariable, "12", "Colour 12."},
    {"LIGHTMAGENTA", NameKind::kVariable, "13", "Colour 13."},
    {"YELLOW", NameKind::kVariable, "14", "Colour 14."},
    {"WHITE", NameKind::kVariable, "15", "Colour 15."},
    {"MCGA_SEGMENT", NameKind::kVariable, "40960", "40960: the segment of graphics memory."},
    {"TXT_SEGMENT", NameKind::kVariable, "47104", "47104: the segment of the text screen."},
    {"INKEY$", NameKind::kKeyVariable, "",
     "The last key taken by the check before every word (NUL before any). LET K$ = INKEY$ waits "
     "for a key."},
    {"KEYPRESSED", NameKind::kKeyVariable, "",
     "1 when a key was waiting at the current word, else 0."},
    {"SIN", NameKind::kFunction, "", "SIN(x): the sine of x radians.", 1},
    {"COS", NameKind::kFunction, "", "COS(x): the cosine of x radians.", 1},
    {"TAN", NameKind::kFunction, "", "TAN(x): the tangent of x radians.", 1},
    {"COT", NameKind::kFunction, "", "COT(x): the cotangent of x radians; COT(0) is error 200.", 1},
    {"ATAN", NameKind::kFunction, "", "ATAN(x): the arc tangent, in radians.", 1},
    {"ASIN", NameKind::kFunction, "", "ASIN(x): the arc sine of x from -1 to 1, in radians.", 1},
    {"ACOS", NameKind::kFunction, "", "ACOS(x): the arc cosine of x from -1 to 1, in radians.", 1},
    {"ABS", NameKind::kFunction, "", "ABS(x): x without its sign.", 1},
    {"SQRT", NameKind::kFunction, "", "SQRT(x): the square root; below 0 is error 207.", 1},
    {"LOG", NameKind::kFunction, "", "LOG(x): the logarithm to base 10; 0 or below is error 207.",
     1},
    {"LN", NameKind::kFunction, "", "LN(x): the natural logarithm; 0 or below is error 207.", 1},
    {"EXP", NameKind::kFunction, "", "EXP(x): e to the power x; about 88.03 or more is error 205.",
     1},
    {"NOT", NameKind::kFunction, "", "NOT(x): the bitwise complement of x rounded: NOT(0) is -1.",
     1},
    {"RANDOM", NameKind::kFunction, "",
     "RANDOM(n): a whole number from 0 to n-1, the same numbers every run unless RANDOMIZE ran.",
     1},
    {"ASC", NameKind::kFunction, "", "ASC(\"A\"): the code of the first character of the text.", 1},
    {"LEN", NameKind::kFunction, "", "LEN(\"ABC\"): the number of characters of the text.", 1},
    {"PI", NameKind::kExpressionWord, "", "3.141592654."},
    {"AND", NameKind::kExpressionWord, "", "The same as & (bitwise and)."},
    {"OR", NameKind::kExpressionWord, "", "The same as | (bitwise or)."},
    {"EVAL", NameKind::kExpressionWord, "",
     "LET name = EVAL \"expr\": works out the expression inside the text."},
    {"ERROR", NameKind::kExpressionWord, "", "A numeric expression that holds ERROR is 0."},
    {"LEFT$", NameKind::kTextFunction, "", "LEFT$(text,n): the first n characters.", 2},
    {"RIGHT$", NameKind::kTextFunction, "", "RIGHT$(text,n): the last n characters.", 2},
    {"MID$", NameKind::kTextFunction, "",
     "MID$(text,start,n): n characters from position start (from 1).", 3},
    {"CHR$", NameKind::kTextFunction, "", "CHR$(n): the character with code n.", 1},
    {"CONCAT$", NameKind::kTextFunction, "", "CONCAT$(a,b): the two texts joined.", 2},
    {"UCASE$", NameKind::kTextFunction, "", "UCASE$(text): the text in upper case.", 1},
    {"LCASE$", NameKind::kTextFunction, "", "LCASE$(text): the text in lower case.", 1},
};

// ---- Look-up ---------------------------------------------------------------------------
// A word is found with one hash and usually one compare: the dispatch looks
// every word of every statement up, so this sits on the hot path.

namespace detail {

inline constexpr std::size_t kSlots = 128;  // a power of two, well above the keyword count

constexpr std::size_t Hash(std::string_view w) {
  const auto first = static_cast<unsigned char>(w[0]);
  const auto last = static_cast<unsigned char>(w[w.size() - 1]);
  return (w.size() * 37u + first * 5u + last) & (kSlots - 1);
}

// Index + 1 of each keyword in kStatements, 0 for an empty slot; open
// addressing with the next slot on a collision.
constexpr std::array<std::uint8_t, kSlots> BuildStatementSlots() {
  std::array<std::uint8_t, kSlots> slots{};
  for (std::size_t i = 0; i < std::size(kStatements); ++i) {
    std::size_t h = Hash(kStatements[i].keyword);
    while (slots[h] != 0) h = (h + 1) & (kSlots - 1);
    slots[h] = static_cast<std::uint8_t>(i + 1);
  }
  return slots;
}

inline constexpr std::array<std::uint8_t, kSlots> kStatementSlots = BuildStatementSlots();

}  // namespace detail

// The statement a word (upper case, as prepared) starts, or nullptr.
constexpr const Statement* FindStatement(std::string_view word) {
  if (word.empty()) return nullptr;
  std::size_t h = detail::Hash(word);
  for (;;) {
    const std::uint8_t slot = detail::kStatementSlots[h];
    if (slot == 0) return nullptr;
    const Statement& s = kStatements[slot - 1];
    if (s.keyword == word) return &s;
    h = (h + 1) & (detail::kSlots - 1);
  }
}

// A predefined name (upper case), or nullptr. Not on the hot path.
constexpr const Name* FindName(std::string_view word) {
  for (const Name& n : kNames) {
    if (n.name == word) return &n;
  }
  return nullptr;
}

constexpr bool IsKeyword(std::string_view word) { return FindStatement(word) != nullptr; }

static_assert(FindStatement("PRINT")->id == StatementId::kPrint);
static_assert(FindStatement("PRINTX") == nullptr);

}  // namespace vorna::dialect
