/*
 * Tests the command line parser against a small fixed set of option rules, and the strict number
 * reader used on text values. Each ParseCase row becomes a test of its own that goes through
 * parseArguments() and compares either the error text or the positionals, options and help flag.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>

namespace {

// The last field says whether the option takes a value; the middle one is a second spelling.
// Results are listed under the first name, so "-0" comes back as "--null".
constexpr std::array kRules = {
    OptionRule{"--db", "", true},
    OptionRule{"--limit", "", true},
    OptionRule{"--json", "", false},
    OptionRule{"--null", "-0", false},
};

struct ParseCase {
  const char* label;
  std::vector<std::string> args;
  std::string error;  // "" when parsing succeeds
  std::vector<std::string> positionals;
  std::vector<std::pair<std::string, std::string>> options;
  bool help = false;
};

class ParseArguments : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseArguments, GivesPositionalsOptionsOrOneError) {
  const ParseCase& c = GetParam();
  ParsedArguments parsed;
  EXPECT_EQ(parseArguments(c.args, kRules, parsed), c.error);
  // After an error only the message is compared; what parsed holds then is left open.
  if (!c.error.empty()) return;
  EXPECT_EQ(parsed.positionals, c.positionals);
  EXPECT_EQ(parsed.options, c.options);
  EXPECT_EQ(parsed.help, c.help);
}

// A joined value is split at the first "=": "--db=/x=y.sqlite" gives "/x=y.sqlite". The label
// becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArguments,
    testing::Values(
        ParseCase{"words", {"annual", "report"}, "", {"annual", "report"}, {}},
        ParseCase{"value_apart", {"--db", "/x.sqlite", "w"}, "", {"w"}, {{"--db", "/x.sqlite"}}},
        ParseCase{"value_joined", {"w", "--db=/x=y.sqlite"}, "", {"w"}, {{"--db", "/x=y.sqlite"}}},
        ParseCase{"empty_joined_value", {"--db="}, "", {}, {{"--db", ""}}},
        ParseCase{"flag_and_alias", {"-0", "--json"}, "", {}, {{"--null", ""}, {"--json", ""}}},
        ParseCase{"options_anywhere", {"a", "--json", "b"}, "", {"a", "b"}, {{"--json", ""}}},
        ParseCase{"double_dash_ends_options", {"--", "--json", "-x"}, "", {"--json", "-x"}, {}},
        ParseCase{"lone_dash_is_positional", {"-"}, "", {"-"}, {}},
        ParseCase{"value_may_start_with_dash", {"--limit", "-5"}, "", {}, {{"--limit", "-5"}}},
        ParseCase{"help_long", {"w", "--help"}, "", {"w"}, {}, true},
        ParseCase{"help_short", {"-h"}, "", {}, {}, true},
        ParseCase{"unknown_long", {"w", "--colour"}, "unknown option '--colour'", {}, {}},
        ParseCase{"unknown_joined", {"--colour=red"}, "unknown option '--colour'", {}, {}},
        ParseCase{"unknown_short", {"-x"}, "unknown option '-x'", {}, {}},
        ParseCase{"missing_value", {"w", "--db"}, "option '--db' needs a value", {}, {}},
        ParseCase{"value_for_flag", {"--json=yes"}, "option '--json' takes no value", {}, {}}),
    [](const testing::TestParamInfo<ParseCase>& row) { return std::string(row.param.label); });

TEST(ParsedArguments, LastValueWins) {
  ParsedArguments parsed;
  // Mixes the separate and the joined form, so the later one has to win whichever way it is
  // written.
  ASSERT_EQ(parseArguments({"--limit", "5", "--limit=7"}, kRules, parsed), "");
  ASSERT_NE(parsed.value("--limit"), nullptr);
  EXPECT_EQ(*parsed.value("--limit"), "7");
  EXPECT_FALSE(parsed.has("--db"));
}

TEST(ParseWholeNumber, AcceptsOnlyPlainNumbersInRange) {
  struct Case {
    const char* text;
    bool ok;
    long long value;
  };
  // 2147483648 is one above INT_MAX and fails on the range, while the twenty nines do not even fit
  // a long long. Signs, spaces, hex and trailing letters are refused, not skipped.
  const Case cases[] = {{"0", true, 0},          {"250", true, 250},   {"2147483647", true, INT_MAX},
                        {"2147483648", false, 0}, {"-1", false, 0},     {"+5", false, 0},
                        {" 5", false, 0},         {"5 ", false, 0},     {"5x", false, 0},
                        {"", false, 0},           {"0x10", false, 0},   {"99999999999999999999", false, 0}};
  for (const Case& c : cases) {
    // Starts at -42, which no accepted row expects, so a call that reports success without storing
    // a number is caught.
    long long value = -42;
    EXPECT_EQ(parseWholeNumber(c.text, 0, INT_MAX, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
