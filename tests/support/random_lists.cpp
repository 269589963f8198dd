// Random statement lists (see random_lists.h). Each list draws a small set of
// names from families that trip the name replacement (prefixes of one
// another, function names inside them, 22 characters and more, predefined
// names), so that its statements keep meeting the same variables.
#include "tests/support/random_lists.h"

#include <initializer_list>
#include <string_view>

namespace vorna::testing {
namespace {

constexpr std::size_t kMaxStatement = 255;

// Numeric names, in families whose members contain one another or a
// function's name; predefined names (values not in the stored number form);
// names of 21, 22 (the most that counts), 23 and 28 characters, and one that
// agrees with the 22 in its 22 characters; a name that starts with a digit
// and one that is no plain word (either can match inside other words).
// clang-format off
constexpr const char* kNumericNames[] = {
    "V", "V1", "V12", "V1X", "V1_2", "X", "X1", "XX", "PIE", "LENGTH", "SINE", "EXPO", "N", "N2",
    "COUNT", "ERRORS", "E", "E1", "A1B2", "_U", "MEDIEVAL", "QUIT[1]", "REPINDEX",
    "RED", "TEXT", "WHITE", "BLUE", "VGAHI", "FLASHING", "MCGA_SEGMENT", "KEYPRESSED",
    "ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQRSTUVW",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ12", "ABCDEFGHIJKLMNOPQRSTUVX", "1V", "A.B",
};
// clang-format on
constexpr const char* kTextNames[] = {
    "A$", "A$B", "A$1", "S$", "NAME$", "T1$", "V1$", "LONGTEXTNAMEFORTESTING$$", "B$", "$",
};
// Names never stored: they stop an expression where they stand.
constexpr const char* kUnstoredNames[] = {"NEVER", "Y", "Q9", "UNSET$"};
constexpr const char* kArrays[] = {"Q", "AR", "T$"};

constexpr const char* kFunctions[] = {"SIN", "COS", "TAN", "ATAN", "ABS",  "SQRT", "LOG",
                                      "LN",  "EXP", "NOT", "ASIN", "ACOS", "COT",  "RANDOM"};
constexpr const char* kUnknownFunctions[] = {"SQR", "INT", "MOD", "SGN", "VAL", "FN"};
constexpr const char* kSignRuns[] = {"-", "+", "--", "-+", "+-", "---", "+ -", "- -", "++"};
constexpr const char* kComparisons[] = {"=", "<", ">", "<=", ">=", "<>"};
// Quoted texts: names inside them, the spaced-out , : ; and [, and texts
// that a READ into a numeric variable takes a word of.
// clang-format off
constexpr const char* kQuotedTexts[] = {
    "HELLO", "hello", "V1 IS", "A$ here", "a,b", "x:y;z", "see [1]", "", " lead", "Mixed Case",
    "V12V1", "RED", "1+2", "2*3", "V1", "ERROR", "LEN", "A$", "PI", "ABCDEFGHIJKLMNOPQRSTUVW",
    "(x)", "N2 N", "e1", "1E3", " -5 x", "-", "+.5", "1,5", "EVAL 2", "0.50",
};
// clang-format on
constexpr const char* kUnknownWords[] = {"PRNT", "X", "=", "7", "GOTO", "10", "@#", "LETX", "REM"};

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string LowerOutsideQuotes(std::string s) {
  bool quoted = false;
  for (char& c : s) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Joins the parts in order. The draws for them must be made left to right
// on every compiler: the elements of a braced list are evaluated in order,
// the operands of + are not.
std::string Cat(std::initializer_list<std::string> parts) {
  std::string s;
  for (const std::string& part : parts) s += part;
  return s;
}

struct Generator {
  explicit Generator(std::uint64_t seed) : r(seed) {
    const int numeric = r.Between(3, 7);
    for (int i = 0; i < numeric; ++i) numbers.emplace_back(r.Pick(kNumericNames));
    // A family member beside a chosen name: V1 is much likelier to meet V12.
    numbers.emplace_back(numbers.front() + std::string(r.Chance(50) ? "1" : "X"));
    const int text_count = r.Between(1, 3);
    for (int i = 0; i < text_count; ++i) texts.emplace_back(r.Pick(kTextNames));
  }

  // "", " " or two blanks: words are joined again, blanks must not matter.
  std::string Blank() {
    const std::uint64_t b = r.Below(20);
    return b < 13 ? "" : b < 19 ? " " : "  ";
  }

  // LET's "=" is a word of its own: without a blank beside it the statement
  // fails ("= expected."), which a few should.
  std::string AroundEquals() {
    const std::uint64_t b = r.Below(40);
    return b == 0 ? "" : b < 34 ? " " : "  ";
  }

  std::string NumericName() {
    if (r.Chance(4)) return r.Pick(kUnstoredNames);
    return r.Pick(numbers);
  }
  std::string TextName() {
    if (r.Chance(3)) return "UNSET$";
    if (r.Chance(3)) return "INKEY$";  // NUL until a LET takes a key
    return r.Pick(texts);
  }

  std::string Index() {
    switch (r.Below(8)) {
      case 0:
        return NumericName();
      case 1:
        return NumericName() + "+1";
      case 2:
        return r.Pick({"-1", "0", "2.5", "2.4999", "1E1", "3.5", "99"});
      default:
        return std::to_string(r.Between(1, 6));
    }
  }
  std::string Element(const std::string& array) { return array + "[" + Index() + "]"; }

  std::string Number() {
    switch (r.Below(22)) {
      case 0:
        return std::to_string(r.Between(0, 99999));
      case 1:
        return Cat({std::to_string(r.Between(0, 9)), ".", std::to_string(r.Between(0, 99))});
      case 2:
        return "." + std::to_string(r.Between(0, 999));
      case 3:
        return std::to_string(r.Between(0, 99)) + ".";
      case 4:
        return Cat({std::to_string(r.Between(1, 9)), "E", std::to_string(r.Between(0, 12))});
      case 5:
        return Cat({std::to_string(r.Between(1, 9)), ".", std::to_string(r.Between(0, 9)), "E-",
                    std::to_string(r.Between(1, 12))});
      case 6:
        return r.Pick({"1e+2", "1E+02", "2.5e-3", "1E38", "1.7E38", "3E38", "1E-38", "2.9E-39",
                       "1E-40", "1E39"});
      case 7:
        return r.Pick({"123456789012", "99999999999", "0.000000001", "0.0000000005",
                       "12345.678901234", "4294967296", "2147483648", "65536"});
      case 8:
        return r.Pick({"007", "0", "0.0", "00.50", "1.2500000000E+01", "1.2.3", "1E", "1E+", ".",
                       "0E0", "5E-0"});
      default:
        return std::to_string(r.Between(0, 20));
    }
  }

  std::string Function(int depth) {
    if (r.Chance(6)) return Cat({r.Pick(kUnknownFunctions), "(", Numeric(depth + 1), ")"});
    const std::string f = r.Pick(kFunctions);
    if (f == "SQRT" || f == "LOG" || f == "LN") {
      // Mostly in range: a run-time error ends the list.
      return f + "(" + (r.Chance(92) ? "ABS(" + Numeric(depth + 1) + ")+1" : Numeric(depth + 1)) +
             ")";
    }
    if (f == "EXP") {
      const int most = r.Chance(95) ? 20 : 100;
      return f + "(" + std::to_string(r.Between(-5, most)) + ")";
    }
    if (f == "ASIN" || f == "ACOS")
      return f + "(" + r.Pick({"0.5", "-1", "1", "0", ".25", "V1"}) + ")";
    if (f == "RANDOM") return f + "(" + std::to_string(r.Between(1, 100)) + ")";
    if (f == "COT") return f + "(" + std::to_string(r.Between(1, 3)) + ")";
    return Cat({f, Blank(), "(", Numeric(depth + 1), ")"});
  }

  std::string Atom(int depth) {
    const std::uint64_t k = r.Below(100);
    if (k < 30) return Number();
    if (k < 55) return NumericName();
    if (k < 62) return Element(r.Pick({"Q", "AR"}));
    if (k < 72 && depth < 4) return Function(depth);
    if (k < 76) return r.Pick({"PI", "2PI", "3PI", "PI2", "ERROR"});
    if (k < 80)
      return r.Pick({"LEN(\"ABC\")", "ASC(\"A\")", "LEN(A$)", "ASC(\"\")", "LEN(\"\")", "ASC(S$)",
                     "LEN(\"V1 IS\")"});
    if (k < 86) return std::to_string(r.Between(0, 7)) + "!";
    if (k < 94 && depth < 4) return Cat({"(", Blank(), Numeric(depth + 1), Blank(), ")"});
    // Signs before a factorial make it one of a negative number, which ends
    // the list: mostly a number or a name follows them.
    const std::string signed_atom =
        r.Chance(75) ? (r.Chance(50) ? Number() : NumericName()) : Atom(depth + 1);
    return std::string(r.Pick(kSignRuns)) + signed_atom;
  }

  // An expression of names, numbers, + - * / and sign runs only: the kind
  // a shortcut can work out without the text (and the kind most lists
  // are made of).
  std::string SimpleOperand() {
    const std::uint64_t k = r.Below(100);
    if (k < 50) return r.Pick(numbers);
    if (k < 95) return Number();
    return r.Pick(kUnstoredNames);
  }
  std::string Simple() {
    std::string e = r.Chance(20) ? r.Pick(kSignRuns) : "";
    e += SimpleOperand();
    const int terms = r.Between(0, 5);
    for (int i = 0; i < terms; ++i) {
      e += Blank();
      const char* op = r.Pick({"+", "-", "*", "/", "+", "-", "*", "+-", "--", "*-", "/-", "-+"});
      e += op;
      e += Blank();
      // Mostly a divisor that is not 0: division by zero ends the list.
      e += op[0] == '/' && r.Chance(80) ? std::to_string(r.Between(1, 9)) : SimpleOperand();
    }
    return e;
  }

  std::string Numeric(int depth = 0) {
    if (depth == 0 && r.Chance(35)) return Simple();
    std::string e = r.Chance(12) ? r.Pick(kSignRuns) : "";
    e += Atom(depth);
    const int terms = depth > 3 ? 0 : r.Between(0, depth == 0 ? 4 : 2);
    for (int i = 0; i < terms; ++i) {
      const std::uint64_t k = r.Below(100);
      std::string op;
      std::string right;
      if (k < 28) {
        op = "+";
      } else if (k < 52) {
        op = "-";
      } else if (k < 70) {
        op = "*";
      } else if (k < 80) {
        op = "/";
        // Mostly a divisor that is not 0: division by zero ends the list.
        right = r.Chance(95) ? Cat({std::to_string(r.Between(1, 9)), r.Chance(30) ? ".5" : ""})
                             : Atom(depth + 1);
      } else if (k < 88) {
        op = "^";
        // Mostly whole exponents: 0 to a negative power or a negative number
        // to a fractional one ends the list.
        right = r.Chance(85) ? r.Pick({"2", "3", "0", "1", "2^2", "(1+1)"})
                             : r.Pick({"-1", "0.5", "-2", ".5"});
      } else if (k < 91) {
        // Bitwise operators take whole numbers of 32 bits: a small right side.
        op = r.Pick({"&", "|"});
        right = std::to_string(r.Between(0, 15));
      } else if (k < 97) {
        op = r.Pick({"+-", "--", "*-", "/-", "-+", "*+"});
        right = std::to_string(r.Between(1, 9));
      } else {
        op = r.Pick({"+*", "**", "*/", "^^", "!"});  // faulty runs of operators
      }
      if (right.empty()) right = Atom(depth + 1);
      e.append(Blank()).append(op).append(Blank()).append(right);
    }
    if (depth == 0 && r.Chance(5)) e += r.Pick({")", "(", "+", "(2", " 2"});  // a fault at the end
    return e;
  }

  std::string Quoted() {
    if (r.Chance(15)) return Cat({"\"", r.Pick(numbers), r.Chance(50) ? " IS" : "", "\""});
    return "\"" + std::string(r.Pick(kQuotedTexts)) + "\"";
  }

  std::string Text(int depth = 0) {
    const std::uint64_t k = r.Below(100);
    if (k < 30) return Quoted();
    if (k < 48) return TextName();
    if (k < 52) return Element("T$");
    if (k < 56) return r.Pick({"hello", "V1", "WORD", "Some words", "X1+1"});  // unquoted
    if (k < 60)
      return r.Pick({"LEFT$ \"ABC\",2", "LEFT$(\"ABC\" 2)", "MID$(\"AB\",1)", "CHR$ 65",
                     "LEFT$(\"AB\",)", "UCASE$("});  // faulty calls
    if (depth > 2) return Quoted();
    const std::string inner = Text(depth + 1);
    switch (r.Below(7)) {
      case 0:
        return "LEFT$(" + inner + "," + std::to_string(r.Between(-1, 6)) + ")";
      case 1:
        return Cat({"RIGHT$(", inner, Blank(), ",", std::to_string(r.Between(0, 6)), ")"});
      case 2:
        return Cat({"MID$(", inner, ",", std::to_string(r.Between(0, 4)), ",",
                    std::to_string(r.Between(0, 4)), ")"});
      case 3:
        return "CHR$(" + std::to_string(r.Between(32, 126)) + ")";
      case 4:
        return "CONCAT$(" + inner + "," + Text(depth + 1) + ")";
      case 5:
        return "UCASE$(" + inner + ")";
      default:
        return "LCASE$(" + inner + ")";
    }
  }

  std::string Item() {
    if (r.Chance(15)) return "";
    return r.Chance(60) ? Numeric() : Text();
  }

  std::string Channel() {
    if (r.Chance(90)) return std::to_string(r.Between(0, 4));
    return r.Pick({"47", "48", "-1", "99", "V1", "1.5", "", "A"});
  }
  std::string FileName() { return std::string("\"") + r.Pick(kListFiles) + "\""; }

  std::string Let() {
    switch (r.Below(10)) {
      case 0:
        // LET A$ = INKEY$ too: it takes a key, and with none queued or
        // standard input at its end that reads as Enter at once.
        return Cat({"LET ", TextName(), AroundEquals(), "=", AroundEquals(), Text()});
      case 1: {
        std::string e = Numeric();
        if (e.find('"') != std::string::npos) e = Number();
        return Cat(
            {"LET ", NumericName(), " = EVAL ", r.Chance(80) ? "\"" + e + "\"" : TextName()});
      }
      case 2:
        return Cat({"LET ", Element(r.Pick(kArrays)), " = ", r.Chance(50) ? Numeric() : Text()});
      case 3:
        return Cat({"LET ", TextName(), " = ", Numeric()});  // digits as a text
      case 4:
        return Cat({"LET ", NumericName(), " = ", Numeric(), Blank(), r.Pick(kComparisons), Blank(),
                    Numeric()});
      default:
        return Cat({"LET ", NumericName(), AroundEquals(), "=", AroundEquals(), Numeric()});
    }
  }

  std::string Print() {
    std::string s = "PRINT";
    const int items = r.Between(0, 7);
    for (int i = 0; i < items; ++i) {
      s += i == 0 ? " " : Cat({Blank(), ";", Blank()});
      s += Item();
    }
    return s;
  }

  std::string If(int depth) {
    std::string s = "IF ";
    const bool text = r.Chance(35);
    s += text ? Text() : Numeric();
    if (r.Chance(95)) s += Cat({Blank(), " ", r.Pick(kComparisons), " ", Blank()});
    s += text ? Text() : Numeric();
    if (r.Chance(93)) s += " THEN";
    s += " " + Statement(depth + 1);
    if (r.Chance(50)) s += " ELSE " + Statement(depth + 1);
    return s;
  }

  std::string Files() {
    switch (r.Below(7)) {
      case 0:
      case 1:
        return Cat({"OPEN ", FileName(), " FOR ", r.Pick({"OUTPUT", "OUTPUT", "INPUT", "APPEND"}),
                    " AS ", Channel()});
      case 2:
        return Cat({"WRITE ", Channel(), " , ", r.Chance(70) ? NumericName() : TextName()});
      case 3:
        return Cat({"READ ", Channel(), " , ", r.Chance(50) ? NumericName() : TextName()});
      case 4:
        return "CLOSE " + Channel();
      case 5:
        return Cat({"OPEN ", FileName(), r.Chance(50) ? " FOR" : " INPUT AS 1"});  // faulty
      default:
        return Cat({"WRITE ", Channel(), " , ", Element(r.Pick(kArrays))});
    }
  }

  // A statement near or over the cut: long sums and texts, and commas that
  // the reading spaces out past 255 characters.
  std::string Long() {
    const std::size_t target = static_cast<std::size_t>(r.Between(200, 300));
    std::string s;
    switch (r.Below(4)) {
      case 3: {
        // Names whose values, put in, make the text about 255 characters
        // long: the text path cuts it there.
        s = Cat({"LET ", NumericName(), " = ", r.Pick(numbers)});
        const std::size_t names = static_cast<std::size_t>(r.Between(10, 18));
        for (std::size_t i = 0; i < names; ++i)
          s += Cat({r.Pick({"+", "-", "*"}), r.Pick(numbers)});
        break;
      }
      case 0:
        s = Cat({"LET ", NumericName(), " = ", Numeric()});
        while (s.size() < target) s += Cat({r.Pick({"+", "-", "*"}), Atom(2)});
        break;
      case 1:
        s = "PRINT \"";
        while (s.size() < target) s += r.Pick({"a,b", "V1 ", "x;", "word ", ":", "[1]", "RED "});
        s += "\" ; " + NumericName();
        break;
      default:
        s = "LET " + TextName() + " = \"";
        while (s.size() < target) s += r.Pick({"abc", ",", " ", "V12", "DEF"});
        s += "\"";
        break;
    }
    if (s.size() > kMaxStatement) s.resize(kMaxStatement);
    return s;
  }

  // A place on the 640 x 480 screen, mostly on it.
  std::string Coordinate() {
    if (r.Chance(30)) return Simple();
    return std::to_string(r.Between(-20, 660));
  }

  // Graphics mode on and off, and drawing (which does nothing in text
  // mode): the frame buffer is compared too.
  std::string Graphics() {
    switch (r.Below(8)) {
      case 0:
        return r.Pick({"SCREEN VGAHI", "SCREEN 11", "SCREEN VGAHI", "SCREEN TEXT", "SCREEN 3"});
      case 1:
        return Cat({"RECTANGLE ", Coordinate(), " , ", Coordinate(), " , ", Coordinate(), " , ",
                    Coordinate()});
      case 2:
        return Cat({"CIRCLE ", Coordinate(), " , ", Coordinate(), " , ",
                    r.Chance(80) ? std::to_string(r.Between(0, 200)) : Simple()});
      case 3:
        return Cat({r.Pick({"POINT ", "PIXEL "}), Coordinate(), " , ", Coordinate()});
      default:
        return Cat(
            {"LINE ", Coordinate(), " , ", Coordinate(), " , ", Coordinate(), " , ", Coordinate()});
    }
  }

  std::string Statement(int depth = 0) {
    const std::uint64_t k = r.Below(100);
    if (k < 30) return Let();
    if (k < 45) return Print();
    if (k < 53 && depth < 2) return If(depth);
    if (k < 63) return Files();
    if (k < 66)
      return Cat({"DIM ", r.Pick(kArrays), Blank(), "[",
                  r.Pick({"3", "5", "6", "0", "-1", "2.5", "V1", "1", "130"}), "]"});
    if (k < 69)
      return Cat({r.Pick({"INK ", "PAPER "}),
                  r.Pick({"RED+FLASHING", "14", "V1", "1E12", "BLUE", "-1", "3.5", "X1*2"})});
    if (k < 72) {
      // Positions beyond 32 bits end the list: mostly small ones.
      return Cat({"GOTOXY ", r.Chance(70) ? std::to_string(r.Between(-1, 82)) : Numeric(), " , ",
                  r.Chance(70) ? std::to_string(r.Between(-1, 27)) : Numeric()});
    }
    if (k < 74) return "CLS";
    if (k < 77) {
      // A statement kept in a text and run from there.
      const std::string name = r.Pick({"R$", "L$"});
      return r.Chance(50) ? "LET " + name + " = \"" +
                                r.Pick({"PRINT V1", "LET V1 = V1 + 1", "RUN L$", "IF 1 THEN RUN R$",
                                        "print \"\" ; 2"}) +
                                "\""
                          : "RUN " + name;
    }
    if (k < 85) {
      std::string s;
      const int words = r.Between(1, 4);
      for (int i = 0; i < words; ++i) s += std::string(i ? " " : "") + r.Pick(kUnknownWords);
      return s;
    }
    if (k < 88)
      return std::string(r.Pick({"LET = 5", "LET V1 5", "LET V1 =", "LET", "DIM Q 5",
                                 "IF V1 = 1 PRINT 2", "FOR I = 1 TO 5", "GOSUB 10", "BREAK", "EXIT",
                                 ":", "NEXT I", "PRINT ;;;;;;; 6"}));
    if (k < 90) return Graphics();
    if (k < 91) return r.Pick({"STOP", "END"});
    if (k < 92)
      return r.Pick({"LET V1 = 1/0", "PRINT 1/(V1-V1)", "PRINT 0^-1", "PRINT SQRT(-1)",
                     "PRINT 2^200", "PRINT 34!", "PRINT -1!"});  // run-time errors
    if (k < 97) return Long();
    return Cat({"PRINT ", Numeric(), " ; ", Text(), " ; ", Numeric()});
  }

  // The final touches: upper and lower case, blanks around the statement.
  std::string Dress(std::string s) {
    const std::uint64_t k = r.Below(100);
    if (k < 8)
      s = LowerOutsideQuotes(s);
    else if (k < 11)
      s = Lower(s);
    if (r.Chance(5)) s = "  " + s;
    if (r.Chance(5)) s += "   ";
    if (s.size() > kMaxStatement) s.resize(kMaxStatement);
    return s;
  }

  ListRandom r;
  std::vector<std::string> numbers;
  std::vector<std::string> texts;
};

}  // namespace

std::vector<std::string> RandomStatements(std::uint64_t seed) {
  Generator g(seed);
  std::vector<std::string> list;
  // Most names get a value first, so that expressions reach past them.
  for (const std::string& name : g.numbers) {
    if (g.r.Chance(80)) list.push_back("LET " + name + " = " + g.Number());
  }
  for (const std::string& name : g.texts) {
    if (g.r.Chance(70)) list.push_back("LET " + name + " = " + g.Quoted());
  }
  if (g.r.Chance(60)) list.push_back("DIM Q[" + std::to_string(g.r.Between(2, 6)) + "]");
  if (g.r.Chance(30)) list.push_back("DIM T$[3]");
  if (g.r.Chance(40)) {
    // A file written, closed and read back.
    const std::string file = g.FileName();
    list.push_back("OPEN " + file + " FOR OUTPUT AS 1");
    list.push_back("WRITE 1 , " + g.NumericName());
    list.push_back("WRITE 1 , " + g.TextName());
    list.push_back("CLOSE 1");
    list.push_back("OPEN " + file + " FOR INPUT AS 2");
    list.push_back("READ 2 , " + g.NumericName());
    // The text's line read as a number: its first word, whatever it is.
    list.push_back("READ 2 , " + g.NumericName());
  }
  // Some lists draw: in graphics mode PRINT writes into the frame buffer too.
  if (g.r.Chance(12)) list.emplace_back("SCREEN VGAHI");
  const int statements = g.r.Between(4, 24);
  for (int i = 0; i < statements; ++i) list.push_back(g.Dress(g.Statement()));
  return list;
}

std::string RandomList(std::uint64_t seed) {
  std::string text;
  for (const std::string& s : RandomStatements(seed)) text.append(s).push_back('\n');
  return text;
}

}  // namespace vorna::testing
