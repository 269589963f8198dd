// Every program in examples/ run as a user would run it: checked by
// `vorna check` (the examples are meant to be clean), run by
// `vorna run --warn` with typed keys (no statement may fail), and the screen
// (`vorna screen --text` or `--png`) and the files it wrote compared with
// what the example promises. So an example that stops working, or a change
// that breaks one, fails here.
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/graphics/png_reader.h"
#include "tests/support/machine_fixture.h"

namespace vorna::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(VORNA_SOURCE_DIR) / "examples";

// The 16 colours of the graphics screen as a PNG shows them (red, green, blue).
using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb kColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

Rgb PixelAt(const RgbPicture& picture, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * picture.width + x) * 3;
  return {picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]};
}

struct Example {
  const char* file;
  const char* keys;
  const char* screen;  // the non-empty rows of `vorna screen --text`
  std::vector<std::pair<const char*, const char*>> files;  // name, content
};

const Example kExamples_[] = {
    {"form.bas",
     "\"Ada Lovelace\"\rlondon\r1990\r",
     "Guest book\n"
     "Your name \"Ada Lovelace\"\n"
     "Your town london\n"
     "Year of birth 1990\n"
     "Saved in guests.txt and read back\n"
     "name Ada Lovelace\n"
     "town LONDON\n"
     "age about      36\n",
     {{"guests.txt", "Ada Lovelace\r\nLONDON\r\n 3.6000000000E+01\r\n"}}},
    {"menu.bas",
     "1\r42\r",
     "Distances\n"
     "1  kilometres to miles\n"
     "2  miles to kilometres\n"
     "3  quit\n"
     "Choice 1\n"
     "Distance 42\n"
     "26.09759\n",
     {}},
    {"menu.bas",
     "2\r10\r",
     "Distances\n1  kilometres to miles\n2  miles to kilometres\n3  quit\nChoice 2\n"
     "Distance 10\n16.09344\n",
     {}},
    {"calc.bas",
     "1/3\r",
     "Type a calculation such as 2*PI*3 or 1/3\n"
     "= 1/3\n"
     "result 0.33333\n"
     "times three 1.00000\n"
     "squared 0.11111\n"
     "as a variable holds it\n"
     " 3.3333333300E-01\n",
     {}},
    {"colours.bas",
     "x",
     "The sixteen colours\n"
     " 0 black\n"
     " 1 blue                       8 dark grey\n"
     " 2 green                      9 light blue\n"
     " 3 cyan                      10 light green\n"
     " 4 red                       11 light cyan\n"
     " 5 magenta                   12 light red\n"
     " 6 brown                     13 light magenta\n"
     " 7 light grey                14 yellow\n"
     "                             15 white\n"
     "Press a key.\n",
     {}},
    {"report.bas",
     "",
     "Sales by region\n"
     "North     120\n"
     "East 75.50000\n"
     "South     210\n"
     "West 94.25000\n"
     "All regions 499.75000\n",
     {{"report.txt",
       "Sales by region\r\nNorth\r\n 1.2000000000E+02\r\nEast\r\n 7.5500000000E+01\r\n"
       "South\r\n 2.1000000000E+02\r\nWest\r\n 9.4250000000E+01\r\nAll regions\r\n"
       " 4.9975000000E+02\r\n"}}},
    {"mailbox.bas",
     "",
     "Starting the resident store\n"
     "TSR installed -- press <ALT> and the numeric keypad <+> to activate\n"
     "The store keeps for animal otter\n"
     "... Pop up routine removed from memory\n",
     {{"CANVAS.DAT", "otter\r\n"}}},
};

class ExamplesTest : public MachineTest {
 protected:
  void TearDown() override {
    // A resident left behind by a failed mailbox run must not outlive the test.
    RunBuiltProgram("vorna", {"reset"}, "", dir());
    MachineTest::TearDown();
  }

  void CopyExamples() const {
    for (const auto& entry : fs::directory_iterator(kExamples)) {
      if (!entry.is_regular_file()) continue;  // the cases' NAME.files folders
      fs::copy_file(entry.path(), fs::path(dir()) / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }

  // Checks and runs one example on a fresh machine; its programs (vorna,
  // popstore) are found on PATH as a user's would be.
  void RunExample(const char* file, const char* keys) {
    const std::vector<std::string> env = {"PATH=" + std::string(VORNA_BIN_DIR) + ":" +
                                          std::getenv("PATH")};
    const ProgramResult check = RunBuiltProgram("vorna", {"check", file}, "", dir(), env);
    EXPECT_EQ(check.status, 0) << check.err;
    ASSERT_EQ(RunBuiltProgram("vorna", {"reset"}, "", dir()).status, 0);
    const ProgramResult run = RunBuiltProgram("vorna", {"run", "--warn", file}, keys, dir(), env);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no statement failed
  }

  std::string ScreenRows() {
    const ProgramResult screen = RunBuiltProgram("vorna", {"screen", "--text"}, "", dir());
    EXPECT_EQ(screen.status, 0);
    std::string rows;
    std::size_t start = 0;
    while (start < screen.out.size()) {
      const std::size_t end = screen.out.find('\n', start);
      const std::string row = screen.out.substr(start, end - start);
      if (!row.empty()) rows += row + "\n";
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return rows;
  }
};

TEST_F(ExamplesTest, EveryExampleShowsWhatItPromises) {
  CopyExamples();
  for (const Example& e : kExamples_) {
    SCOPED_TRACE(std::string(e.file) + " with keys " + e.keys);
    RunExample(e.file, e.keys);
    EXPECT_EQ(ScreenRows(), e.screen);
    for (const auto& [name, content] : e.files) EXPECT_EQ(ReadFile(name), content) << name;
  }
}

TEST_F(ExamplesTest, EveryExampleIsInTheTable) {
  std::vector<std::string> tested;
  for (const Example& e : kExamples_) tested.push_back(e.file);
  tested.push_back("picture.bas");
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    if (entry.path().extension() != ".bas") continue;
    const std::string name = entry.path().filename().string();
    EXPECT_NE(std::find(tested.begin(), tested.end(), name), tested.end())
        << name << " is untested";
  }
}

TEST_F(ExamplesTest, ColoursAreTheColoursTheyName) {
  CopyExamples();
  RunExample("colours.bas", "x");
  EXPECT_EQ(AttrAt(2, 2), 0x70);  // black on light grey
  for (int colour = 1; colour <= 7; ++colour) EXPECT_EQ(AttrAt(2, 2 + colour), colour);
  for (int colour = 8; colour <= 15; ++colour) EXPECT_EQ(AttrAt(31, colour - 5), colour);
}

TEST_F(ExamplesTest, PictureDrawsTheHouse) {
  CopyExamples();
  RunExample("picture.bas", "");
  ASSERT_EQ(RunBuiltProgram("vorna", {"screen", "--png", "picture.png"}, "", dir()).status, 0);
  RgbPicture picture;
  std::string error;
  ASSERT_TRUE(ReadPng(dir() + "/picture.png", &picture, &error)) << error;
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 480);
  const struct {
    int x, y, colour;
    const char* what;
  } pixels[] = {
      {320, 100, 1, "sky (PAPER BLUE)"},
      {10, 400, 2, "ground line"},
      {200, 300, 15, "house wall"},
      {300, 170, 15, "roof top"},
      {280, 360, 6, "door"},
      {220, 300, 11, "window"},
      {540, 40, 14, "top of the sun"},
      {540, 80, 1, "inside the sun"},
      {100, 60, 14, "a star"},
  };
  for (const auto& p : pixels) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(PixelAt(picture, p.x, p.y), kColours[p.colour]);
  }
}

}  // namespace
}  // namespace vorna::testing
