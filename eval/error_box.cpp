// The syntax report and the error box.
#include "eval/error_box.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "eval/build.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/dos/textfile.h"
#include "platform/pc/machine.h"

namespace vorna::eval {
inline namespace VORNA_EVAL_BUILD {

namespace {
EvalState g_default_eval;
}
EvalState* detail::g_eval = &g_default_eval;

namespace {

constexpr int kBoxLeft = 16;
constexpr int kBoxTop = 6;
constexpr int kBoxRight = 67;
constexpr int kBoxBottomPlusOne = 17;
constexpr int kTitleColumn = 21;
constexpr int kTitleRow = 11;
constexpr int kMessageColumn = 23;
constexpr int kMessageRow = 13;
constexpr int kLightGrey = 7;
constexpr int kBlack = 0;
constexpr int kYellow = 14;

// Code page 437 frame characters.
constexpr char kCornerTopLeft = static_cast<char>(218);
constexpr char kCornerTopRight = static_cast<char>(191);
constexpr char kCornerBottomLeft = static_cast<char>(192);
constexpr char kCornerBottomRight = static_cast<char>(217);
constexpr char kHorizontal = static_cast<char>(196);
constexpr char kVertical = static_cast<char>(179);

int IoErrorOf(int err) {
  switch (err) {
    case ENOENT:
      return dos::kFileNotFound;
    case EACCES:
    case EROFS:
    case EPERM:
      return dos::kAccessDenied;
    default:
      return dos::kDiskWriteError;
  }
}

std::FILE* OpenSaveFile(bool for_create) {
  char path[4096];
  if (!dos::ResolveName(kScreenSaveFile, for_create, path)) dos::RunError(dos::kPathNotFound);
  std::FILE* f = std::fopen(path, for_create ? "wb" : "rb");
  if (f == nullptr) dos::RunError(IoErrorOf(errno));
  return f;
}

void SaveScreen() {
  std::uint8_t cells[pc::kTextBytes];
  console::CopyTextOut(cells);
  std::FILE* f = OpenSaveFile(true);
  const bool ok = std::fwrite(cells, 1, sizeof cells, f) == sizeof cells;
  if (std::fclose(f) != 0 || !ok) dos::RunError(dos::kDiskWriteError);
}

void RestoreScreen() {
  std::uint8_t cells[pc::kTextBytes] = {};
  std::FILE* f = OpenSaveFile(false);
  const bool ok = std::fread(cells, 1, sizeof cells, f) == sizeof cells;
  std::fclose(f);
  if (!ok) dos::RunError(dos::kDiskReadError);
  console::CopyTextIn(cells);
}

void WriteRow(int left, int row, char first, char middle, char last, int inner) {
  console::GotoXY(left, row);
  console::WriteChar(first);
  for (int i = 0; i < inner; ++i) console::WriteChar(middle);
  console::WriteChar(last);
}

}  // namespace

void StartEvaluator() {
  Eval().error_line = 0;
  Eval().error_box_enabled = false;
  console::NoSound();
}

Text255 SyntaxErrorMessage(const Text255& t, int p) {
  Text255 message = t.Copy(p - 5, 10);
  message.Append(" error.");
  return message;
}

void ReportSyntaxError(const Text255& t, int& p) {
  ShowErrorBox(SyntaxErrorMessage(t, p));
  Eval().expression_ok = false;
  p = t.size() + 1;
}

void DrawErrorFrame(int left, int top, int right, int bottom_plus_one) {
  console::TextBackground(kLightGrey);
  console::TextColor(kBlack);
  const int inner = right - left - 1;
  const int bottom = bottom_plus_one - 1;
  WriteRow(left, top, kCornerTopLeft, kHorizontal, kCornerTopRight, inner);
  WriteRow(left, bottom, kCornerBottomLeft, kHorizontal, kCornerBottomRight, inner);
  for (int row = top + 1; row < bottom; ++row) {
    console::GotoXY(left, row);
    console::WriteChar(kVertical);
    console::GotoXY(right, row);
    console::WriteChar(kVertical);
  }
}

void WriteDirect(const Text255& s) {
  int x = console::WhereX();
  int y = console::WhereY();
  std::uint8_t* screen = pc::TextMemory();
  const std::uint8_t attr = console::TextAttr();
  constexpr int kRowBytes = pc::kTextColumns * 2;
  for (int i = 1; i <= s.size(); ++i) {
    const int cell = 2 * (pc::kTextColumns * (y - 1) + (x - 1));
    screen[cell] = static_cast<std::uint8_t>(s.At(i));
    screen[cell + 1] = attr;
    if (++x > pc::kTextColumns) {
      x = 1;
      ++y;
    }
    if (y > pc::kTextRows) {
      // Rows 2-25 move up; the bottom row keeps its old contents.
      std::memmove(screen, screen + kRowBytes, static_cast<std::size_t>(kRowBytes) * 24);
      y = pc::kTextRows;
    }
  }
}

void ShowErrorBox(const Text255& message) {
  if (Eval().on_message != nullptr) Eval().on_message(message.view());
  if (!Eval().error_box_enabled) return;
  SaveScreen();
  DrawErrorFrame(kBoxLeft, kBoxTop, kBoxRight, kBoxBottomPlusOne);
  const Text255 blanks(std::string_view("                                                  "));
  for (int row = kBoxTop + 1; row < kBoxBottomPlusOne - 1; ++row) {
    console::GotoXY(kBoxLeft + 1, row);
    WriteDirect(blanks);
  }
  Text255 title("E R R O R LOG-; error at line ");
  char number[16];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(Eval().error_line));
  title.Append(number);
  title.Append(" ...");
  console::GotoXY(kTitleColumn, kTitleRow);
  WriteDirect(title);
  console::TextColor(kYellow);
  console::GotoXY(kMessageColumn, kMessageRow);
  WriteDirect(message);
  (void)console::ReadKey();
  RestoreScreen();
}

}  // namespace VORNA_EVAL_BUILD
}  // namespace vorna::eval
