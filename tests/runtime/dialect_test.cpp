// The dialect table: its look-up, and the guide that must name every
// keyword and predefined name it holds.
#include "runtime/dialect.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vorna::dialect {
namespace {

TEST(DialectTableTest, FindsEveryKeywordAndNothingElse) {
  for (const Statement& s : kStatements) {
    SCOPED_TRACE(s.keyword);
    EXPECT_EQ(FindStatement(s.keyword), &s);
    EXPECT_FALSE(s.help.empty());
    EXPECT_FALSE(s.form.empty());
  }
  // Near misses, sub-words of statements, names and case all miss.
  for (const char* word : {"", "PRIN", "PRINTS", "THEN", "ELSE", "AS", "SIN", "print", "::", "E"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(FindStatement(word), nullptr);
  }
  for (const Name& n : kNames) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(FindName(n.name), &n);
    EXPECT_FALSE(n.help.empty());
    EXPECT_EQ(FindStatement(n.name), nullptr);  // no name is also a keyword
  }
}

// The guide writes every word in backticks, at least once as `WORD...`.
TEST(DialectTableTest, GuideNamesEveryKeywordAndName) {
  std::ifstream in(std::string(VORNA_SOURCE_DIR) + "/docs/basic.md");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const std::string guide = text.str();
  auto listed = [&](std::string_view word) {
    const std::string quoted = "`" + std::string(word);
    for (std::size_t at = guide.find(quoted); at != std::string::npos;
         at = guide.find(quoted, at + 1)) {
      const char after = at + quoted.size() < guide.size() ? guide[at + quoted.size()] : '\0';
      const bool name_goes_on = (after >= 'A' && after <= 'Z') || (after >= '0' && after <= '9') ||
                                after == '_' || after == '$';
      if (!name_goes_on) return true;
    }
    return false;
  };
  for (const Statement& s : kStatements) EXPECT_TRUE(listed(s.keyword)) << s.keyword;
  for (const Name& n : kNames) EXPECT_TRUE(listed(n.name)) << n.name;
}

}  // namespace
}  // namespace vorna::dialect
