// The Vim and nano syntax files colour every keyword and predefined name of
// the dialect table: a word added to the language without them fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "runtime/dialect.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(std::string(VORNA_SOURCE_DIR) + "/" + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A word as each file writes it: Vim lists it whole (its keywords may hold
// $); nano's patterns write a closing $ as \$ after the stem.
bool InVim(const std::string& file, std::string_view word) {
  const std::string w(word);
  return file.find(" " + w + " ") != std::string::npos ||
         file.find(" " + w + "\n") != std::string::npos;
}

bool InNano(const std::string& file, std::string_view word) {
  std::string w(word);
  if (w.back() == '$') {
    w.pop_back();
    return file.find(w + "\\$") != std::string::npos ||
           file.find(w + ")\\$") != std::string::npos || file.find(w + "|") != std::string::npos;
  }
  for (const char* before : {"(", "|"}) {
    for (const char* after : {"|", ")"}) {
      if (file.find(before + w + after) != std::string::npos) return true;
    }
  }
  return false;
}

TEST(SyntaxFiles, ColourEveryWordOfTheDialect) {
  const std::string vim = Read("editors/vim/syntax/vorna.vim");
  const std::string nano = Read("editors/nano/vorna.nanorc");
  ASSERT_FALSE(vim.empty());
  ASSERT_FALSE(nano.empty());
  for (const vorna::dialect::Statement& s : vorna::dialect::kStatements) {
    if (s.keyword == ":") continue;
    EXPECT_TRUE(InVim(vim, s.keyword)) << s.keyword;
    EXPECT_TRUE(InNano(nano, s.keyword)) << s.keyword;
  }
  for (const vorna::dialect::Name& n : vorna::dialect::kNames) {
    EXPECT_TRUE(InVim(vim, n.name)) << n.name;
    EXPECT_TRUE(InNano(nano, n.name)) << n.name;
  }
}

}  // namespace
