// The unified diff: the longest common subsequence of lines (a table of
// suffix lengths; the texts of a test case are short), then hunks around
// the changed lines.
#include "tools/vorna/text_diff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vorna::tools {
namespace {

constexpr int kContext = 3;
// Beyond this many cells the table is not built: the whole texts are shown
// as replaced, which is still a correct (if long) diff.
constexpr std::size_t kMaxTableCells = 16u << 20;

struct Line {
  std::string_view text;  // without its line end
  bool ended = true;      // followed by a line end
};

std::vector<Line> SplitLines(std::string_view s) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < s.size()) {
    const std::size_t end = s.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back({s.substr(start), false});
      break;
    }
    lines.push_back({s.substr(start, end - start), true});
    start = end + 1;
  }
  return lines;
}

bool Same(const Line& a, const Line& b) { return a.text == b.text && a.ended == b.ended; }

enum class Op : std::uint8_t { kKeep, kRemove, kAdd };
struct Edit {
  Op op;
  std::size_t from;  // index in the old lines (kKeep, kRemove)
  std::size_t to;    // index in the new lines (kKeep, kAdd)
};

std::vector<Edit> Edits(const std::vector<Line>& a, const std::vector<Line>& b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  std::vector<Edit> edits;
  if ((n + 1) * (m + 1) > kMaxTableCells) {
    for (std::size_t i = 0; i < n; ++i) edits.push_back({Op::kRemove, i, 0});
    for (std::size_t j = 0; j < m; ++j) edits.push_back({Op::kAdd, n, j});
    return edits;
  }
  // lcs[i][j]: the longest common subsequence of a[i..] and b[j..].
  std::vector<std::uint32_t> lcs((n + 1) * (m + 1), 0);
  const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      lcs[at(i, j)] = Same(a[i], b[j]) ? lcs[at(i + 1, j + 1)] + 1
                                       : std::max(lcs[at(i + 1, j)], lcs[at(i, j + 1)]);
    }
  }
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && Same(a[i], b[j])) {
      edits.push_back({Op::kKeep, i++, j++});
    } else if (j < m && (i == n || lcs[at(i, j + 1)] >= lcs[at(i + 1, j)])) {
      edits.push_back({Op::kAdd, i, j++});
    } else {
      edits.push_back({Op::kRemove, i++, j});
    }
  }
  // Removals before additions within a run of changes, as diff(1) prints them.
  for (std::size_t k = 0; k < edits.size();) {
    std::size_t end = k;
    while (end < edits.size() && edits[end].op != Op::kKeep) ++end;
    std::stable_partition(edits.begin() + static_cast<std::ptrdiff_t>(k),
                          edits.begin() + static_cast<std::ptrdiff_t>(end),
                          [](const Edit& e) { return e.op == Op::kRemove; });
    k = end + 1;
  }
  // Each edit's place in both texts, as it stands after the reordering.
  std::size_t from = 0;
  std::size_t to = 0;
  for (Edit& e : edits) {
    e.from = from;
    e.to = to;
    if (e.op != Op::kAdd) ++from;
    if (e.op != Op::kRemove) ++to;
  }
  return edits;
}

void AppendLine(std::string& out, char mark, const Line& line) {
  out += mark;
  out += line.text;
  out += '\n';
  if (!line.ended) out += "\\ No newline at end of file\n";
}

// The start and length of a hunk's side in diff(1)'s notation: an empty
// side names the line before it.
std::string Range(std::size_t first, std::size_t count) {
  const std::size_t start = count == 0 ? first : first + 1;
  return std::to_string(start) + (count == 1 ? "" : "," + std::to_string(count));
}

}  // namespace

std::string UnifiedDiff(std::string_view from, std::string_view to, std::string_view from_name,
                        std::string_view to_name) {
  if (from == to) return {};
  const std::vector<Line> a = SplitLines(from);
  const std::vector<Line> b = SplitLines(to);
  const std::vector<Edit> edits = Edits(a, b);
  std::string out = "--- " + std::string(from_name) + "\n+++ " + std::string(to_name) + "\n";
  std::size_t k = 0;
  while (k < edits.size()) {
    // The next change, and the hunk around it: changes closer than twice
    // the context join one hunk.
    while (k < edits.size() && edits[k].op == Op::kKeep) ++k;
    if (k == edits.size()) break;
    const std::size_t begin = k >= kContext ? k - kContext : 0;
    std::size_t end = k;
    for (;;) {
      while (end < edits.size() && edits[end].op != Op::kKeep) ++end;
      std::size_t keep = end;
      while (keep < edits.size() && edits[keep].op == Op::kKeep) ++keep;
      if (keep < edits.size() && keep - end <= 2 * kContext) {
        end = keep;
        continue;
      }
      end = std::min(end + kContext, keep);
      break;
    }
    std::size_t from_count = 0;
    std::size_t to_count = 0;
    for (std::size_t e = begin; e < end; ++e) {
      if (edits[e].op != Op::kAdd) ++from_count;
      if (edits[e].op != Op::kRemove) ++to_count;
    }
    out += "@@ -" + Range(edits[begin].from, from_count) + " +" + Range(edits[begin].to, to_count) +
           " @@\n";
    for (std::size_t e = begin; e < end; ++e) {
      switch (edits[e].op) {
        case Op::kKeep:
          AppendLine(out, ' ', a[edits[e].from]);
          break;
        case Op::kRemove:
          AppendLine(out, '-', a[edits[e].from]);
          break;
        case Op::kAdd:
          AppendLine(out, '+', b[edits[e].to]);
          break;
      }
    }
    k = end;
  }
  return out;
}

}  // namespace vorna::tools
