/*
 * Runs glob lists through compile_glob_list and checks the result from three sides: which names
 * match, which error text comes back, and which regex each glob turns into. A list is split at
 * semicolons, and each piece that is not blank becomes one anchored pattern. A name matches when
 * at least one pattern covers the whole of it, ignoring case. A single malformed piece makes the
 * whole list fail.
 */
#include "search/glob_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bq::workspace {
namespace {

struct GlobCase {
  std::string list;
  // Counts the pieces left after trimming and dropping blanks, so " *.txt ; ;*.MD " gives 2.
  // Commas do not split a list: "{*.md,*.ini}" is 1.
  std::size_t patterns;
  std::vector<std::string> matching;
  std::vector<std::string> not_matching;
};

TEST(GlobList, ListsMatchWholeNamesCaseInsensitively) {
  // An empty list matches nothing, not everything, while "*" matches even the empty name. An empty
  // alternative is dropped, so "a{,.txt}" takes "a.txt" but not "a".
  const std::vector<GlobCase> cases = {
      {" *.txt ; ;*.MD ", 2, {"a.txt", "B.md", "README.MD"}, {"a.rs", "txt"}},
      {"", 0, {}, {"", "a"}},
      {";;", 0, {}, {"", "a"}},
      {"  ", 0, {}, {" "}},
      {"*.txt", 1, {"notes.txt", "NOTES.TXT", "A.TXT", ".txt"}, {"notes.txt.bak", "notestxt"}},
      {"[a-c]*", 1, {"Beta.txt", "alpha", "C"}, {"delta", ""}},
      {"[!a]*", 1, {"bcd", "Zed"}, {"abc", "Abc"}},
      {"[^a]?", 1, {"bc"}, {"ab", "b"}},
      {"[]]", 1, {"]"}, {"a"}},
      {"[-a]", 1, {"-", "A"}, {"b"}},
      {"[a-]", 1, {"-", "a"}, {"b"}},
      {"{*.md,*.ini}", 1, {"config.ini", "NOTES.md"}, {"config.txt"}},
      {"a{,.txt}", 1, {"a.txt"}, {"a"}},
      {"x{}", 1, {"x"}, {"xy"}},
      {"cache-*", 1, {"cache-01", "CACHE-"}, {"my-cache-01"}},
      {"?", 1, {"x", "é", "\n"}, {"", "xy"}},
      {"*", 1, {"", "anything", "a\nb"}, {}},
      {"**", 1, {"", "a/b/c"}, {}},
      {"**/x", 1, {"x", "a/x", "a/b/x"}, {"ax"}},
      {"a/**", 1, {"a/b", "a/b/c"}, {"a", "ab"}},
      {"a/**/b", 1, {"a/b", "a/x/y/b"}, {"ab"}},
      {"a**b", 1, {"ab", "axxb"}, {"ba"}},
      {"é*", 1, {"élan", "Élan"}, {"elan"}},
      {"[à-é]x", 1, {"Èx", "àx", "éx"}, {"ex", "ëx"}},
      {"σ*", 1, {"ΣΑΣ", "ςx"}, {"s"}},
      {"a\\b", 1, {"a\\b", "A\\B"}, {"ab", "a/b"}},
      {"a,b", 1, {"a,b"}, {"a", "b"}},
      {"f(1)+[.]$^|", 1, {"f(1)+.$^|"}, {"f1"}},
      {"*.c;*.h", 2, {"main.c", "util.H"}, {"main.cpp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    auto globs = compile_glob_list(c.list);
    // Stops the test here on failure, because the lines below dereference globs.
    ASSERT_TRUE(globs.has_value()) << globs.error();
    EXPECT_EQ(globs->pattern_count(), c.patterns);
    for (const auto& name : c.matching) EXPECT_TRUE(globs->matches(name)) << name;
    for (const auto& name : c.not_matching) EXPECT_FALSE(globs->matches(name)) << name;
  }
}

// The message quotes only the trimmed piece at fault: "*.txt; [x ;*.md" reports '[x', although its
// neighbours are valid.
TEST(GlobList, MalformedGlobsFailTheWholeList) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[abc", "error parsing glob '[abc': unclosed character class; missing ']'"},
      {"[]", "error parsing glob '[]': unclosed character class; missing ']'"},
      {"[z-a]", "error parsing glob '[z-a]': invalid range; 'z' > 'a'"},
      {"[é-a]", "error parsing glob '[é-a]': invalid range; 'é' > 'a'"},
      {"a}", "error parsing glob 'a}': unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)"},
      {"{a,b", "error parsing glob '{a,b': unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"},
      {"{a,{b}}", "error parsing glob '{a,{b}}': nested alternate groups are not allowed"},
      {"*.txt; [x ;*.md", "error parsing glob '[x': unclosed character class; missing ']'"},
  };
  for (const auto& [list, sentence] : cases) {
    SCOPED_TRACE(list);
    auto globs = compile_glob_list(list);
    ASSERT_FALSE(globs.has_value());
    EXPECT_EQ(globs.error(), sentence);
  }
}

TEST(GlobList, TranslatesGlobsIntoAnchoredPatterns) {
  EXPECT_EQ(glob_to_regex("*.txt"), "^.*\\.txt$");
  EXPECT_EQ(glob_to_regex("a{,.txt}"), "^a(?:\\.txt)$");
  EXPECT_EQ(glob_to_regex("[!a-c]?"), "^[^a-c].$");
  // The group stands for nothing, one slash, or anything ending in a slash. So "x" and "a/x"
  // match, but "ax" does not.
  EXPECT_EQ(glob_to_regex("**/x"), "^(?:/?|.*/)x$");
  EXPECT_EQ(glob_to_regex("é"), "^é$");
  // Patterns keep the order of the list, with no sorting: b comes before a.
  auto patterns = collect_glob_patterns("b; a ;;");
  ASSERT_TRUE(patterns.has_value());
  EXPECT_EQ(*patterns, (std::vector<std::string>{"^b$", "^a$"}));
}

TEST(GlobList, ACompiledListIsSharedByCopiesOfItsHandle) {
  auto globs = compile_glob_list("*.log");
  ASSERT_TRUE(globs.has_value());
  // The copy is taken before the move, so it must go on matching after the handle it came from has
  // been moved away.
  const GlobList copy = *globs;
  GlobList moved = std::move(*globs);
  EXPECT_TRUE(moved.matches("SERVER.LOG"));
  EXPECT_TRUE(copy.matches("server.log"));
  EXPECT_EQ(copy.pattern_count(), 1u);
  // A default-built list holds no patterns and matches nothing.
  EXPECT_FALSE(GlobList().matches("x"));
}

}  // namespace
}  // namespace bq::workspace
