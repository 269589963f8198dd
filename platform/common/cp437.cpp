// Code page 437 as Unicode: all 256 glyphs, the control range included, so
// that the screen shows what a PC would (01h a face, C4h a box line).
#include "platform/common/cp437.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorna {
namespace {

constexpr std::uint16_t kGlyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// UTF-8 of every glyph, NUL-terminated, and its length, built once.
struct Utf8Table {
  std::array<std::array<char, 4>, 256> text{};
  std::array<std::uint8_t, 256> length{};
};

constexpr Utf8Table BuildUtf8() {
  Utf8Table t;
  for (int c = 0; c < 256; ++c) {
    const std::uint32_t cp = kGlyphs[c];
    auto& s = t.text[static_cast<std::size_t>(c)];
    if (cp < 0x80) {
      s[0] = static_cast<char>(cp);
      t.length[static_cast<std::size_t>(c)] = 1;
    } else if (cp < 0x800) {
      s[0] = static_cast<char>(0xC0 | (cp >> 6));
      s[1] = static_cast<char>(0x80 | (cp & 0x3F));
      t.length[static_cast<std::size_t>(c)] = 2;
    } else {
      s[0] = static_cast<char>(0xE0 | (cp >> 12));
      s[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s[2] = static_cast<char>(0x80 | (cp & 0x3F));
      t.length[static_cast<std::size_t>(c)] = 3;
    }
  }
  return t;
}

constexpr Utf8Table kUtf8 = BuildUtf8();

}  // namespace

std::uint32_t Cp437ToCodePoint(std::uint8_t c) { return kGlyphs[c]; }

int CodePointToCp437(std::uint32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<int>(code_point);
  // 00h and 20h share the blank; the blank reads back as 20h.
  for (int c = 1; c < 256; ++c) {
    if (kGlyphs[c] == code_point) return c;
  }
  return -1;
}

const char* Cp437Utf8(std::uint8_t c) { return kUtf8.text[c].data(); }

int UsedColumns(const std::uint8_t* cells, int columns) {
  // Most rows end in a long run of blanks: eight cells at a time first. A
  // character is blank (20h or 00h) when it is 0 with bit 5 cleared.
  constexpr std::uint64_t kCharBits =
      std::endian::native == std::endian::little ? 0x00DF00DF00DF00DFu : 0xDF00DF00DF00DF00u;
  int end = columns;
  while (end >= 8) {
    std::uint64_t eight[2];
    std::memcpy(eight, cells + (end - 8) * 2, sizeof eight);
    if (((eight[0] | eight[1]) & kCharBits) != 0) break;
    end -= 8;
  }
  while (end > 0 && (cells[(end - 1) * 2] == ' ' || cells[(end - 1) * 2] == 0)) --end;
  return end;
}

namespace {

// The characters of eight cells packed into one word (first cell lowest),
// and whether all are printable ASCII (20h to 7Eh), which read the same in
// UTF-8. Little-endian only: the character is each cell's low byte.
bool PrintableEight(const std::uint8_t* cells, std::uint64_t* chars) {
#if defined(__SSE2__)
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
  const __m128i packed = _mm_packus_epi16(_mm_and_si128(w, _mm_set1_epi16(0x00FF)), w);
  // As signed bytes, 80h and up are below 20h.
  const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(packed, _mm_set1_epi8(0x1F)),
                                          _mm_cmplt_epi8(packed, _mm_set1_epi8(0x7F)));
  *chars = static_cast<std::uint64_t>(_mm_cvtsi128_si64(packed));
  return (_mm_movemask_epi8(printable) & 0xFF) == 0xFF;
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  std::uint64_t w[2];
  std::memcpy(w, cells, sizeof w);
  std::uint64_t packed = 0;
  for (int half = 0; half < 2; ++half) {
    std::uint64_t x = w[half] & 0x00FF00FF00FF00FFu;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFu;
    x = (x | (x >> 16)) & 0x00000000FFFFFFFFu;
    packed |= x << (32 * half);
  }
  // A byte below 20h borrows into its top bit; one above 7Eh has it set
  // after adding 1 (or before).
  const std::uint64_t outside = ((packed - 0x20 * kOnes) & ~packed) | (packed + kOnes) | packed;
  *chars = packed;
  return (outside & 0x80 * kOnes) == 0;
#endif
}

}  // namespace

int RowUtf8(const std::uint8_t* cells, int columns, char* out) {
  int c = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Most rows are plain ASCII, one byte a cell: eight cells a store, and
    // the trailing blanks cut from the bytes (after the last byte that is
    // not 20h), where the whole blocks of `columns` are all there is.
    int used = 0;
    for (; c + 8 <= columns; c += 8) {
      std::uint64_t chars = 0;
      if (!PrintableEight(cells + c * 2, &chars)) break;
      std::memcpy(out + c, &chars, sizeof chars);
      const std::uint64_t other = chars ^ 0x2020202020202020u;
      if (other != 0) used = c + 8 - std::countl_zero(other) / 8;
    }
    if (c == columns) return used;
  }
  const int end = UsedColumns(cells, columns);
  if (c > end) return end;  // the blocks so far hold the whole text
  int n = c;                // the cells so far were one byte each
  for (; c < end; ++c) {
    const std::uint8_t ch = cells[c * 2];
    if (ch >= 0x20 && ch < 0x7F) {
      out[n++] = static_cast<char>(ch);  // printable ASCII reads the same in code page 437
    } else {
      // All three bytes, whatever the glyph's length: after c cells at most
      // 3 * c bytes are written, so the copy stays inside the room for c + 1.
      std::memcpy(out + n, kUtf8.text[ch].data(), 3);
      n += kUtf8.length[ch];
    }
  }
  return n;
}

}  // namespace vorna
