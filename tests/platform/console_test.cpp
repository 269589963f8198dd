// The console library on a headless machine: attributes, the BIOS path,
// scrolling, the cursor rules, keys and tones.
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/terminal_port.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "tests/support/machine_fixture.h"

namespace vorna::console {
namespace {

class ConsoleTest : public vorna::testing::MachineTest {};

TEST_F(ConsoleTest, AttributeBitsFollowTheColourRules) {
  SetTextAttr(0x07);
  TextColor(14);
  EXPECT_EQ(TextAttr(), 0x0E);
  TextColor(4 + 128);  // red, blinking
  EXPECT_EQ(TextAttr(), 0x84);
  TextColor(4 + 16);  // any bit above 15 asks for blinking
  EXPECT_EQ(TextAttr(), 0x84);
  TextBackground(9);  // only the low three bits: blue
  EXPECT_EQ(TextAttr(), 0x94);
  TextColor(7);
  EXPECT_EQ(TextAttr(), 0x17);
}

TEST_F(ConsoleTest, StartAttributeIsTheCellUnderTheCursorWithoutBlink) {
  pc::TextMemory()[((4 - 1) * 80 + (9 - 1)) * 2 + 1] = 0x9E;
  pc::PokeByte(pc::kCursorPage0, 8);
  pc::PokeByte(pc::kCursorRow, 3);
  InitHeadless();
  EXPECT_EQ(TextAttr(), 0x1E);
  EXPECT_EQ(WhereX(), 9);
  EXPECT_EQ(WhereY(), 4);
}

TEST_F(ConsoleTest, BiosPathHandlesControlsWrapAndScroll) {
  SetDirectVideo(false);
  SetTextAttr(0x1F);
  Write("ab\bc\rX");
  EXPECT_EQ(Row(1), "Xc");
  EXPECT_EQ(AttrAt(1, 1), 0x1F);
  EXPECT_EQ(WhereX(), 2);
  GotoXY(79, 1);
  Write("123");  // wraps to the next row
  EXPECT_EQ(Row(1).substr(78), "12");
  EXPECT_EQ(Row(2), "3");
  GotoXY(1, 25);
  Write("bottom");
  WriteLine();
  EXPECT_EQ(Row(24), "bottom");  // scrolled up by one row
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(AttrAt(1, 25), 0x1F);  // the new row is blank in the current attribute
  EXPECT_EQ(Row(1), "3");
  EXPECT_EQ(WhereY(), 25);
}

// The scroll moves every cell of rows 2 to 25 (character and attribute) up
// one row and blanks the last in the current attribute.
TEST_F(ConsoleTest, ScrollMovesEveryCellUpOneRow) {
  std::uint8_t* const text = pc::TextMemory();
  for (int i = 0; i < pc::kTextBytes; ++i) text[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const std::vector<std::uint8_t> before(text, text + pc::kTextBytes);
  SetTextAttr(0x2E);
  GotoXY(1, 25);
  WriteLine();
  constexpr int kRow = pc::kTextColumns * 2;
  for (int i = 0; i < pc::kTextBytes - kRow; ++i) {
    ASSERT_EQ(text[i], before[static_cast<std::size_t>(i + kRow)]) << "byte " << i;
  }
  for (int column = 1; column <= pc::kTextColumns; ++column) {
    EXPECT_EQ(CharAt(column, 25), ' ');
    EXPECT_EQ(AttrAt(column, 25), 0x2E);
  }
}

TEST_F(ConsoleTest, CursorOutsideTheWindowIsIgnored) {
  GotoXY(10, 5);
  for (auto [c, r] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-3, -3}}) {
    GotoXY(c, r);
    EXPECT_EQ(WhereX(), 10);
    EXPECT_EQ(WhereY(), 5);
  }
  GotoXY(80, 25);
  EXPECT_EQ(WhereX(), 80);
}

TEST_F(ConsoleTest, ClrScrAndTextModeFill) {
  SetTextAttr(0x4E);
  Write("x");
  ClrScr();
  EXPECT_EQ(CharAt(1, 1), ' ');
  EXPECT_EQ(AttrAt(80, 25), 0x4E);
  EXPECT_EQ(WhereX(), 1);
  TextMode();
  EXPECT_EQ(AttrAt(80, 25), 0x07);
  EXPECT_EQ(pc::PeekByte(pc::kVideoMode), pc::kVideoModeText);
}

TEST_F(ConsoleTest, KeysExtendedAsZeroThenScan) {
  PushKeys("a");
  PushExtended(0x4B);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0x4B);
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(ReadKey(), 13);  // no more input: Enter
}

TEST_F(ConsoleTest, ReadLineEchoesAndEditsWithBackspace) {
  PushKeys("abx\bc\r");
  const Text255 line = ReadLine();
  EXPECT_EQ(line, "abc");
  EXPECT_EQ(Row(1), "abc");
  EXPECT_EQ(WhereX(), 4);
  EXPECT_EQ(WhereY(), 1);
}

TEST_F(ConsoleTest, CtrlCEndsTheProgramWhenBreakCheckIsOn) {
  EXPECT_EQ(vorna::testing::StatusOf([] { PushKey(3); }), 128 + SIGINT);
  EXPECT_EQ(Row(1), "^C");
  SetBreakCheck(false);
  EXPECT_EQ(vorna::testing::StatusOf([] { PushKey(3); }), -1);
  EXPECT_EQ(ReadKey(), 3);
}

TEST_F(ConsoleTest, TonesAreLoggedWithFrequencyAndDuration) {
  const std::string log = dir() + "/tones.log";
  setenv("VORNA_TONE_LOG", log.c_str(), 1);
  Sound(776);
  Delay(3);
  Delay(2);
  NoSound();
  Sound(18);  // too low: silent, nothing logged
  Delay(1);
  NoSound();
  unsetenv("VORNA_TONE_LOG");
  EXPECT_EQ(ReadFile("tones.log"), "776 5\n");
}

// Writing a text at once leaves the screen and the cursor as writing it a
// character at a time does: runs across the last column, control
// characters, scrolling, and both ways of writing (direct and BIOS).
TEST_F(ConsoleTest, TextAtOnceEqualsCharacterByCharacter) {
  std::mt19937 rng(3);
  const char kChars[] = "abcXYZ 09\r\n\b\a";
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int n = std::uniform_int_distribution<int>(0, 200)(rng); n > 0; --n) {
      text += kChars[std::uniform_int_distribution<std::size_t>(0, sizeof kChars - 2)(rng)];
    }
    const int column = std::uniform_int_distribution<int>(1, 80)(rng);
    const int row = std::uniform_int_distribution<int>(1, 25)(rng);
    const bool direct = round % 2 == 0;
    std::uint8_t by_char[4000];
    std::uint8_t at_once[4000];
    int end[2][2];
    for (int way = 0; way < 2; ++way) {
      ClrScr();
      SetDirectVideo(direct);
      GotoXY(column, row);
      if (way == 0) {
        for (char c : text) WriteChar(c);
      } else {
        Write(text);
      }
      CopyTextOut(way == 0 ? by_char : at_once);
      end[way][0] = WhereX();
      end[way][1] = WhereY();
    }
    ASSERT_EQ(std::memcmp(by_char, at_once, sizeof by_char), 0) << "round " << round;
    ASSERT_EQ(end[0][0], end[1][0]);
    ASSERT_EQ(end[0][1], end[1][1]);
  }
}

TEST_F(ConsoleTest, TextCopiesOutAndBack) {
  Write("keep");
  std::uint8_t saved[4000];
  CopyTextOut(saved);
  ClrScr();
  EXPECT_EQ(Row(1), "");
  CopyTextIn(saved);
  EXPECT_EQ(Row(1), "keep");
}

// A stand-in terminal: records what the console asks of it and hands out
// the bytes a test typed.
struct FakeTerminal {
  std::vector<std::string> calls;
  std::string typed;
  std::string first_row;  // of the last frame presented
  int cursor_column = 0;
  int tone_hz = 0;
  std::int64_t now_ns = 0;
  std::vector<int> waits_ms;  // the timeouts key waits were given
  bool presenting = false;
};
FakeTerminal* g_fake = nullptr;

TerminalPort FakePort() {
  TerminalPort p{};
  p.is_terminal = [](int) { return true; };
  p.can_present = [](int) { return true; };
  p.start_presenting = [](int fd) {
    g_fake->calls.push_back("start " + std::to_string(fd));
    return true;
  };
  p.present = [](const host::Frame& f, bool now) {
    g_fake->calls.push_back(now ? "present now" : "present");
    g_fake->first_row.clear();
    for (int c = 0; c < 80; ++c) g_fake->first_row += static_cast<char>(f.text[c * 2]);
    g_fake->first_row.erase(g_fake->first_row.find_last_not_of(' ') + 1);
    g_fake->cursor_column = f.cursor_column;
  };
  p.stop_presenting = [] { g_fake->calls.push_back("stop"); };
  p.presenting = [] { return g_fake->presenting; };
  p.hold_messages = [](int) { g_fake->calls.push_back("hold"); };
  p.show_held_messages = [] {};
  p.release_messages = [] { g_fake->calls.push_back("release"); };
  p.real_stderr = [] { return 7; };
  p.enter_raw_mode = [](int fd) {
    g_fake->calls.push_back("raw " + std::to_string(fd));
    return true;
  };
  p.leave_raw_mode = [] { g_fake->calls.push_back("cooked"); };
  // Waiting for keys that do not come lets the fake's time pass.
  p.wait_input = [](int timeout_ms) {
    g_fake->waits_ms.push_back(timeout_ms);
    if (!g_fake->typed.empty()) return 1;
    if (timeout_ms > 0) g_fake->now_ns += std::int64_t{timeout_ms} * 1'000'000;
    return 0;
  };
  p.read_input = [](std::uint8_t* out, std::size_t max) {
    const std::size_t n = std::min(max, g_fake->typed.size());
    std::memcpy(out, g_fake->typed.data(), n);
    g_fake->typed.erase(0, n);
    return static_cast<ssize_t>(n);
  };
  p.read_pending = [](std::uint8_t*, std::size_t) { return std::size_t{0}; };
  p.suspend = [] { g_fake->calls.push_back("suspend, tone " + std::to_string(g_fake->tone_hz)); };
  p.start_tone = [](int hz) { g_fake->tone_hz = hz; };
  p.stop_tone = [] { g_fake->tone_hz = 0; };
  p.now_ns = [] { return g_fake->now_ns; };
  p.sleep_ns = [](std::int64_t ns) { g_fake->now_ns += ns; };
  p.run_on_pty = [](char* const[], char* const[], int keys_fd, std::string_view typed_ahead,
                    const std::function<void(std::string_view)>& on_output) {
    g_fake->calls.push_back("child keys " + std::to_string(keys_fd) + " " +
                            std::string(typed_ahead));
    on_output("out\r\n");
    return 0;
  };
  return p;
}

TEST_F(ConsoleTest, TerminalPortCarriesFramesKeysTonesAndChildren) {
  FakeTerminal fake;
  g_fake = &fake;
  {
    const ScopedTerminalPort port(FakePort());
    Init();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"hold", "raw 0"}));
    ClrScr();  // needs the whole screen: presenting starts (see the next test)
    Write("hi");
    fake.typed = "a\x1b[A";     // a, then the up arrow
    EXPECT_EQ(ReadKey(), 'a');  // shows the screen before it waits
    EXPECT_EQ(fake.first_row, "hi");
    EXPECT_EQ(fake.cursor_column, 3);
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), pc::kScanUp);
    Sound(440);
    EXPECT_EQ(fake.tone_hz, 440);
    NoSound();
    EXPECT_EQ(fake.tone_hz, 0);
    // A child's output comes through the teletype; keys typed ahead are its.
    PushKey('x');
    PushKey('y');
    char arg0[] = "child";
    char* argv[] = {arg0, nullptr};
    char* envp[] = {nullptr};
    GotoXY(1, 2);
    EXPECT_EQ(RunChild(argv, envp), 0);
    EXPECT_EQ(Row(2), "out");
    EXPECT_NE(std::find(fake.calls.begin(), fake.calls.end(), "child keys 0 xy"), fake.calls.end());
    Shutdown();
  }
  g_fake = nullptr;
  // Presenting starts once, frames follow, and the end gives the terminal back.
  ASSERT_GE(fake.calls.size(), 7U);
  EXPECT_EQ(fake.calls[2], "start 1");
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "start 1"), 1);
  EXPECT_EQ(fake.calls[3], "present now");
  EXPECT_EQ(std::vector<std::string>(fake.calls.end() - 3, fake.calls.end()),
            (std::vector<std::string>{"stop", "release", "cooked"}));
  EXPECT_EQ(Terminal().present, &host::Present);  // the host's wiring is back
}

// A pause on a terminal: on the host's clock it waits for keys as long as it
// lasts; on the counting clock it takes the keys typed without waiting out
// its length (so a program that pauses until a key comes does not spin, it
// looks for keys 1 ms), and moves the clock on by exactly its length. Tones then stay
// silent, and their log is written the same on either clock.
TEST_F(ConsoleTest, PauseWaitsForKeysOnlyOnTheHostClock) {
  const std::string log = dir() + "/tones.log";
  setenv("VORNA_TONE_LOG", log.c_str(), 1);
  for (const bool counting : {false, true}) {
    SCOPED_TRACE(counting ? "counting clock" : "host clock");
    FakeTerminal fake;
    g_fake = &fake;
    TerminalPort p = FakePort();
    if (counting) p = CountingClockPort(p);
    const ScopedTerminalPort port(p);
    ScopedConsole console;
    Init();
    fake.typed = "k";
    const std::int64_t start = NowNs();
    Sound(440);
    EXPECT_EQ(fake.tone_hz, counting ? 0 : 440);
    Delay(120);
    NoSound();
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'k');
    // On the counting clock a pause looks for keys 1 ms at most (real time,
    // for a person) and does not wait out its length.
    const bool waited_long =
        std::any_of(fake.waits_ms.begin(), fake.waits_ms.end(), [](int ms) { return ms > 1; });
    EXPECT_EQ(waited_long, !counting);
    if (counting) {
      EXPECT_EQ(NowNs() - start, 120'000'000);
    } else {
      EXPECT_GE(fake.now_ns - start, 120'000'000);
    }
    Shutdown();
    g_fake = nullptr;
  }
  unsetenv("VORNA_TONE_LOG");
  EXPECT_EQ(ReadFile("tones.log"), "440 120\n440 120\n");
}

TEST(TimeChoiceTest, VirtualTimeOnATerminalOnlyWhenAskedForIt) {
  struct Row {
    const char* value;
    bool on_terminal;
    bool virtual_time;
  };
  const Row rows[] = {
      {nullptr, false, false},          {"real", false, false},
      {"virtual", false, true},         {"virtual", true, false},
      {"virtual-terminal", true, true}, {"virtual-terminal", false, true},
      {"VIRTUAL", false, false},        {"", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.value ? r.value : "(unset)") + (r.on_terminal ? " terminal" : ""));
    EXPECT_EQ(WantsVirtualTime(ParseTimeChoice(r.value), r.on_terminal), r.virtual_time);
  }
}

// On a terminal, output goes out as lines (on standard output) until the
// program first does something that needs the whole screen; only then is
// the machine's screen presented.
TEST_F(ConsoleTest, OnATerminalOutputIsLinesUntilTheWholeScreenIsNeeded) {
  const struct {
    const char* act;
    std::function<void()> run;
    bool whole_screen;
  } cases[] = {
      {"nothing", [] {}, false},
      {"GotoXY to where the cursor is", [] { GotoXY(WhereX(), WhereY()); }, false},
      {"the starting colour", [] { SetTextAttr(TextAttr()); }, false},
      {"GotoXY", [] { GotoXY(10, 10); }, true},
      {"ClrScr", [] { ClrScr(); }, true},
      {"TextColor", [] { TextColor(14); }, true},
      {"TextBackground", [] { TextBackground(1); }, true},
      {"TextMode", [] { TextMode(); }, true},
      {"a store into text memory", [] { NoteDirectStore(0xB800, 0); }, true},
      {"graphics mode", [] { pc::PokeByte(pc::kVideoMode, pc::kVideoModeGraphics); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.act);
    FakeTerminal fake;
    g_fake = &fake;
    pc::PokeByte(pc::kCursorPage0, 0);  // column 1
    {
      const ScopedTerminalPort port(FakePort());
      Init();
      ::testing::internal::CaptureStdout();
      WriteLine("one");
      Write("two");
      fake.typed = "k";
      EXPECT_EQ(ReadKey(), 'k');
      c.run();
      fake.typed = "k";
      EXPECT_EQ(ReadKey(), 'k');
      Shutdown();
      const std::string out = ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(out.rfind("one\ntwo", 0), 0u) << out;
    }
    g_fake = nullptr;
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "start 1"), c.whole_screen ? 1 : 0);
    pc::PokeByte(pc::kVideoMode, pc::kVideoModeText);
  }
}

// Output that is not a terminal is the transcript: each way of putting
// characters on a row (and of moving rows) leaves the whole row in it.
TEST_F(ConsoleTest, TranscriptRowsHoldWhatEveryWayOfWritingPutThere) {
  const struct {
    const char* way;
    std::function<void()> run;
    const char* transcript;
  } cases[] = {
      {"a run of characters", [] { Write("run"); }, "run\n"},
      {"one character at a time",
       [] {
         WriteChar('a');
         WriteChar('b');
       },
       "ab\n"},
      {"a run after one written before it",
       [] {
         GotoXY(60, 1);
         WriteChar('z');
         GotoXY(1, 1);
         Write("a");
       },
       "a                                                          z\n"},
      {"wrapping at the last column", [] { Write(std::string(79, 'x') + "yz"); },
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxy\nz\n"},
      {"scrolling",
       [] {
         GotoXY(70, 25);
         Write("long row");
         GotoXY(1, 25);
         WriteLine("last");
         Write("next");
       },
       "last                                                                 long row\nnext\n"},
      {"a store into text memory",
       [] {
         pc::PokeByte(pc::FarPtr{pc::kTextSegment, 80}, 'S');
         NoteDirectStore(pc::kTextSegment, 80);
       },
       "                                        S\n"},
      {"a screen copied in",
       [] {
         std::uint8_t cells[4000];
         for (int i = 0; i < 4000; i += 2) {
           cells[i] = ' ';
           cells[i + 1] = 7;
         }
         const std::string_view keep = "keep";
         for (std::size_t k = 0; k < keep.size(); ++k)
           cells[(69 + k) * 2] = static_cast<std::uint8_t>(keep[k]);
         CopyTextIn(cells);
         Write("w");
       },
       "w                                                                    keep\n"},
      {"an item, its blank and the line end in one call",
       [] {
         GotoXY(76, 25);
         WriteParts("wrapped ", 7, true);
         WriteParts("     42 ", 7, true);
       },
       "                                                                           wrapp\ned\n     "
       "42\n"},
      {"more rows than standard output's buffer holds",
       [] {
         for (int i = 0; i < 3000; ++i) WriteLine(std::to_string(i % 997) + " \xC4\x01 row");
       },
       nullptr},
      {"graphics mode",
       [] {
         pc::PokeByte(pc::kVideoMode, pc::kVideoModeGraphics);
         SetDirectVideo(false);
         Write("gr");
         SetDirectVideo(true);
         pc::PokeByte(pc::kVideoMode, pc::kVideoModeText);
       },
       "gr\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    FakeTerminal fake;
    g_fake = &fake;
    TerminalPort port = FakePort();
    port.is_terminal = [](int) { return false; };
    {
      const ScopedTerminalPort scoped(port);
      pc::PokeByte(pc::kCursorPage0, 0);
      pc::PokeByte(pc::kCursorRow, 0);
      Init();
      ::testing::internal::CaptureStdout();
      c.run();
      Shutdown();
      std::string want;
      if (c.transcript != nullptr) {
        want = c.transcript;
      } else {
        for (int i = 0; i < 3000; ++i) want += std::to_string(i % 997) + " \u2500\u263A row\n";
      }
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), want);
    }
    g_fake = nullptr;
  }
}

// WriteParts leaves the screen, the cursor and the transcript as its two
// writes (and the line end) one after the other would: wrapping, controls
// and the scroll included, with and without a transcript.
TEST_F(ConsoleTest, WritePartsLeavesWhatItsWritesWould) {
  const struct {
    const char* name;
    int column;
    int row;
    std::string_view text;
    std::size_t split;
    bool line_end;
  } cases[] = {
      {"item and blank, line end at the bottom", 1, 25, "     12 ", 7, true},
      {"item and blank, line end above the bottom", 3, 24, "     12 ", 7, true},
      {"item and blank, no line end", 10, 3, "  -1.50000 ", 10, false},
      {"up to column 79, then the line end", 72, 25, "1234567 ", 7, true},
      {"up to the last column, then the line end", 73, 25, "1234567 ", 7, true},
      {"wrapping at the last column", 75, 4, "abcdefgh ", 8, false},
      {"wrapping and scrolling at the bottom", 76, 25, "abcdefgh ", 8, true},
      {"controls in the text", 5, 24, "a\rb\nc\bd ", 8, true},
      {"a control inside, at the bottom", 5, 25, "abcdefghij\rk ", 12, true},
      {"a control first", 5, 25, "\nab ", 3, true},
      {"the split at either end", 1, 10, "xyz", 0, true},
      {"a long text", 1, 12,
       std::string_view("0123456789012345678901234567890123456789"
                        "0123456789012345678901234567890123456789"
                        "0123456789 "),
       90, true},
  };
  struct Outcome {
    std::vector<std::uint8_t> screen;
    int column = 0;
    int row = 0;
    std::string transcript;
  };
  for (const bool transcript : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (transcript ? ", with a transcript" : ""));
      Outcome outcome[2];
      for (const bool joined : {false, true}) {
        FakeTerminal fake;
        g_fake = &fake;
        TerminalPort port = FakePort();
        port.is_terminal = [](int) { return false; };
        const ScopedTerminalPort scoped(port);
        // The same machine for both: blank, cursor home (the console takes
        // its colours from the cell under the cursor).
        for (int i = 0; i < pc::kTextBytes; i += 2) {
          pc::TextMemory()[i] = ' ';
          pc::TextMemory()[i + 1] = 0x07;
        }
        pc::PokeByte(pc::kCursorPage0, 0);
        pc::PokeByte(pc::kCursorRow, 0);
        if (transcript) {
          Init();
          ::testing::internal::CaptureStdout();
        } else {
          InitHeadless();
        }
        ClrScr();
        // Something under the text and in the rows that scroll.
        for (int row = 1; row <= pc::kTextRows; ++row) {
          GotoXY(1, row);
          Write(std::string(pc::kTextColumns - 1, static_cast<char>('A' + row)));
        }
        SetTextAttr(0x1E);
        GotoXY(c.column, c.row);
        if (joined) {
          WriteParts(c.text, c.split, c.line_end);
        } else {
          Write(c.text.substr(0, c.split));
          Write(c.text.substr(c.split));
          if (c.line_end) WriteLine();
        }
        Outcome& o = outcome[joined ? 1 : 0];
        o.screen.assign(pc::TextMemory(), pc::TextMemory() + pc::kTextBytes);
        o.column = WhereX();
        o.row = WhereY();
        SetTextAttr(0x07);
        if (transcript) {
          Shutdown();
          o.transcript = ::testing::internal::GetCapturedStdout();
        }
        g_fake = nullptr;
      }
      EXPECT_EQ(outcome[1].screen, outcome[0].screen);
      EXPECT_EQ(outcome[1].column, outcome[0].column);
      EXPECT_EQ(outcome[1].row, outcome[0].row);
      EXPECT_EQ(outcome[1].transcript, outcome[0].transcript);
    }
  }
}

// Ctrl-Z from the terminal stops the program (with the speaker quiet) and
// is no key of the program's.
TEST_F(ConsoleTest, CtrlZAtTheTerminalSuspendsAndIsNoKey) {
  FakeTerminal fake;
  g_fake = &fake;
  {
    const ScopedTerminalPort port(FakePort());
    Init();
    ClrScr();
    Sound(440);
    fake.typed =
        "a\x1a"
        "b";
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(ReadKey(), 'b');
    EXPECT_EQ(fake.tone_hz, 440);  // sounding again after
    Shutdown();
  }
  g_fake = nullptr;
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "suspend, tone 0"), 1);
}

// DOS lends the terminal to a full-screen child and holds messages over a
// run only through the port, so a test's table sees every step.
TEST_F(ConsoleTest, TerminalIsLentAndTakenBackThroughThePort) {
  FakeTerminal fake;
  g_fake = &fake;
  const ScopedTerminalPort port(FakePort());
  for (const bool presenting : {false, true}) {
    SCOPED_TRACE(presenting ? "presenting" : "not presenting");
    fake.calls.clear();
    fake.presenting = presenting;
    const TerminalLoan loan = LendTerminal();
    EXPECT_EQ(loan.presenting, presenting);
    EXPECT_EQ(loan.stderr_fd, 7);
    TakeBackTerminal(loan);
    const std::vector<std::string> lent_and_back =
        presenting ? std::vector<std::string>{"stop", "cooked", "raw 0", "start 1"}
                   : std::vector<std::string>{"cooked", "raw 0"};
    EXPECT_EQ(fake.calls, lent_and_back);
  }
  fake.calls.clear();
  HoldMessagesOverTheRun();
  ReleaseHeldMessages();
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"hold", "release"}));
  g_fake = nullptr;
}

}  // namespace
}  // namespace vorna::console
