// The asciicast writer: a header line of JSON, then one [seconds, "o",
// text] line per frame, the text being what makes a terminal show the
// screen, from the host's painter (text mode) or half-block picture
// (graphics mode).
#include "platform/console/recording.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/console/clock.h"
#include "platform/console/console_state.h"
#include "platform/host/paint.h"
#include "platform/host/render.h"
#include "platform/pc/machine.h"

namespace vorna::console {
namespace {

constexpr std::int64_t kFrameIntervalNs = 1'000'000'000 / 30;

struct Recorder {
  FILE* file = nullptr;
  std::int64_t start_ns = 0;
  std::int64_t last_ns = 0;
  bool graphics_shown = false;
  host::PaintState paint;
  std::unique_ptr<char[]> buffer;
};

// Process-wide: one recording per program, across console states.
Recorder g_recorder;

}  // namespace

namespace internal {
bool g_recording = false;
}  // namespace internal

namespace {

void WriteJsonString(FILE* f, const char* bytes, std::size_t n) {
  std::fputc('"', f);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      std::fputc('\\', f);
      std::fputc(c, f);
    } else if (c < 0x20) {
      std::fprintf(f, "\\u%04x", c);
    } else {
      std::fputc(c, f);
    }
  }
  std::fputc('"', f);
}

void WriteEvent(std::int64_t at_ns, const char* bytes, std::size_t n) {
  Recorder& r = g_recorder;
  std::fprintf(r.file, "[%lld.%06lld, \"o\", ", static_cast<long long>(at_ns / 1'000'000'000),
               static_cast<long long>(at_ns % 1'000'000'000 / 1000));
  WriteJsonString(r.file, bytes, n);
  std::fputs("]\n", r.file);
}

}  // namespace

bool StartRecording(const std::string& path, std::string* error) {
  Recorder& r = g_recorder;
  if (r.file != nullptr) StopRecording();
  r.file = std::fopen(path.c_str(), "w");
  internal::g_recording = r.file != nullptr;
  if (r.file == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  r.buffer = std::make_unique<char[]>(host::kPaintCapacity);
  r.paint = host::PaintState{};
  r.graphics_shown = false;
  r.start_ns = NowNs();
  r.last_ns = r.start_ns;
  // The wall-clock start only in real time: a run in virtual time records
  // the same bytes every time.
  std::fprintf(r.file, "{\"version\": 2, \"width\": %d, \"height\": %d", host::kScreenColumns,
               host::kScreenRows);
  if (!VirtualTime())
    std::fprintf(r.file, ", \"timestamp\": %lld", static_cast<long long>(time(nullptr)));
  std::fputs(", \"env\": {\"TERM\": \"xterm-256color\"}}\n", r.file);
  static constexpr char kClear[] = "\x1b[0m\x1b[H\x1b[2J";
  WriteEvent(0, kClear, sizeof kClear - 1);
  return true;
}

void RecordFrame(bool now) {
  Recorder& r = g_recorder;
  if (r.file == nullptr || !internal::S().initialized) return;
  const std::int64_t at = NowNs();
  if (!now && at - r.last_ns < kFrameIntervalNs) return;
  r.last_ns = at;
  const pc::Image& im = pc::image();
  if (internal::GraphicsMode()) {
    std::string picture = "\x1b[?25l";
    if (!r.graphics_shown) picture += "\x1b[0m\x1b[2J";
    picture +=
        host::RenderHalfBlocks(im.frame, im.palette, host::kScreenColumns, host::kScreenRows);
    r.graphics_shown = true;
    host::InvalidatePaint(r.paint);
    WriteEvent(at - r.start_ns, picture.data(), picture.size());
    return;
  }
  std::string prefix;
  if (r.graphics_shown) {
    prefix = "\x1b[0m\x1b[2J";
    r.graphics_shown = false;
  }
  host::TerminalShape shape;
  shape.bottom_right_safe = true;  // players emulate xterm
  const std::size_t n = host::PaintText(r.paint, shape, internal::Text(), internal::CursorColumn(),
                                        internal::CursorRow(), im.host.cursor_hidden == 0,
                                        r.buffer.get(), host::kPaintCapacity);
  if (n == 0 && prefix.empty()) return;
  prefix.append(r.buffer.get(), n);
  WriteEvent(at - r.start_ns, prefix.data(), prefix.size());
}

void StopRecording() {
  Recorder& r = g_recorder;
  if (r.file == nullptr) return;
  RecordFrame(true);
  std::fclose(r.file);
  r.file = nullptr;
  internal::g_recording = false;
  r.buffer.reset();
}

}  // namespace vorna::console
