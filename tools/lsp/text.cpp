// Positions between the editor's UTF-16 columns, UTF-8 bytes and the
// checker's one-byte characters. Text from the editor is decoded leniently:
// a byte that starts no valid sequence counts as one character.
#include "tools/lsp/text.h"

#include <algorithm>

#include "platform/common/utf8.h"

namespace vorna::lsp {
namespace {

struct Char {
  std::uint32_t code_point = 0;
  std::size_t length = 1;  // bytes
  bool valid = false;
};

Char Decode(std::string_view s, std::size_t at) {
  const Utf8Char c =
      DecodeUtf8(reinterpret_cast<const std::uint8_t*>(s.data()) + at, s.size() - at);
  if (c.length == 0) return Char{0xFFFD, 1, false};
  return Char{c.code_point, c.length, true};
}

std::size_t Utf16Units(std::uint32_t code_point) { return code_point >= 0x10000 ? 2 : 1; }

}  // namespace

std::vector<std::size_t> LineStarts(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      starts.push_back(i + 1);
    } else if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      starts.push_back(i + 1);
    }
  }
  return starts;
}

std::string_view LineAt(std::string_view text, const std::vector<std::size_t>& starts,
                        std::size_t line) {
  if (line >= starts.size()) return {};
  const std::size_t begin = starts[line];
  std::size_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
  if (end > begin && text[end - 1] == '\n') --end;
  if (end > begin && text[end - 1] == '\r') --end;
  return text.substr(begin, end - begin);
}

std::size_t Utf16ToByte(std::string_view line, std::size_t column) {
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < line.size() && units < column) {
    const Char c = Decode(line, at);
    units += Utf16Units(c.code_point);
    at += c.length;
  }
  return at;
}

std::size_t ByteToUtf16(std::string_view line, std::size_t byte) {
  std::size_t units = 0;
  std::size_t at = 0;
  byte = std::min(byte, line.size());
  while (at < byte) {
    const Char c = Decode(line, at);
    units += Utf16Units(c.code_point);
    at += c.length;
  }
  return units;
}

ColumnMap MapColumns(std::string_view line) {
  ColumnMap map;
  map.ascii = std::all_of(line.begin(), line.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (map.ascii) return map;
  std::uint32_t units = 0;
  for (std::size_t at = 0; at < line.size();) {
    const Char c = Decode(line, at);
    map.utf16.push_back(units);
    units += static_cast<std::uint32_t>(Utf16Units(c.code_point));
    at += c.length;
  }
  map.utf16.push_back(units);
  return map;
}

std::size_t CharToUtf16(const ColumnMap& map, std::size_t char_column) {
  if (map.ascii) return char_column;
  return map.utf16[std::min(char_column, map.utf16.size() - 1)];
}

std::string CheckerText(std::string_view text, std::vector<Unmapped>* unmapped,
                        std::size_t max_unmapped) {
  std::string out;
  out.reserve(text.size());
  std::size_t line = 0;
  std::size_t column = 0;
  for (std::size_t at = 0; at < text.size();) {
    const char b = text[at];
    if (b == '\r' || b == '\n') {
      at += b == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
      out.push_back('\n');
      ++line;
      column = 0;
      continue;
    }
    if (static_cast<unsigned char>(b) < 0x80) {
      // A run of plain ASCII up to the next line end or other character is
      // copied whole: most lists are nothing else.
      std::size_t end = at + 1;
      while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80 &&
             text[end] != '\r' && text[end] != '\n')
        ++end;
      out.append(text, at, end - at);
      column += end - at;
      at = end;
      continue;
    }
    const Char c = Decode(text, at);
    const int cp437 = c.valid ? TextCharToCp437(c.code_point) : -1;
    if (cp437 < 0) {
      if (unmapped->size() < max_unmapped) {
        unmapped->push_back(Unmapped{
            line, column, c.code_point,
            c.valid ? std::string(text.substr(at, c.length)) : std::string("\xEF\xBF\xBD")});
      }
      out.push_back('?');
    } else {
      out.push_back(static_cast<char>(cp437));
    }
    at += c.length;
    ++column;
  }
  return out;
}

}  // namespace vorna::lsp
