// Help and usage errors of the built tool.
#include "cli/cli_fixture.h"

namespace {

// The subclass adds nothing but a suite name of its own; the tests use the helpers of CliTest.
class CliUsage : public CliTest {};

TEST_F(CliUsage, HelpForTheToolAndEveryCommandExitsZero) {
  const std::vector<std::vector<std::string>> calls = {
      {"--help"},          {"-h"},           {"help"},           {"help", "search"},
      {"scan", "--help"},  {"search", "-h"}, {"count", "--help"}, {"extract", "--help"},
      {"vault", "--help"}, {"vault", "lock", "--help"},
  };
  for (const auto& args : calls) {
    const CliResult r = run(args);
    // The trace names at most two words of a call, so a failure of "vault lock --help" is reported
    // under "vault lock". Each row needs at least one argument, because front() on an empty vector
    // is undefined.
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.starts_with("Usage: tarnwick-cli")) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // Asking for help must not create an index as a side effect, not even for commands that would
  // otherwise write one.
  EXPECT_TRUE(noPlainIndexFiles());
}

TEST_F(CliUsage, HelpTellsWhatUsersMustKnow) {
  const std::string tool = run({"--help"}).out;
  // The searched text holds a line break, so it pins the wrapping of the help as well as its
  // words: reflowing that paragraph makes this check fail.
  EXPECT_NE(tool.find("SQLite's\nlocking keeps it consistent"), std::string::npos) << tool;
  EXPECT_NE(tool.find(env_.indexPath()), std::string::npos) << "names the index it uses";
  // The spaces around each code keep one code from being found inside another: "  1 " does not
  // match the start of "  130 ", and "  4 " does not match the end of "  64 ".
  for (const char* code : {"  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "  5 ", "  64 ", "  130 "}) {
    EXPECT_NE(tool.find(code), std::string::npos) << code;
  }
  const std::string vault = run({"vault", "--help"}).out;
  EXPECT_NE(vault.find("Starting the desktop program meanwhile ends that session as a crash\nwould"), std::string::npos)
      << vault;
  EXPECT_NE(run({"scan", "--help"}).out.find("Ctrl-C"), std::string::npos);
  EXPECT_NE(run({"search", "--help"}).out.find("--json"), std::string::npos);
}

// One command line that must be refused. The label becomes part of the test's name, so it must be
// unique within the suite and may hold only letters, digits and underscores.
struct UsageCase {
  const char* label;
  std::vector<std::string> args;
  const char* mentions;  // a part of the one-line message
};

class CliUsageErrors : public CliTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsageErrors, GiveOneLineAndExit64) {
  const UsageCase& c = GetParam();
  const CliResult r = run(c.args);
  EXPECT_EQ(r.exitCode, 64);
  // The message goes to standard error alone, so a script that reads the output of a mistyped
  // command gets nothing instead of an error text.
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(isOneErrorLine(r.err));
  EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  // Usage must be checked before an index is opened: "scan a b" names a folder to scan, yet may
  // leave no index behind.
  EXPECT_TRUE(noPlainIndexFiles());
}

// Both spellings of an option value are covered: "--limit ten" and "--limit=-1" must each quote
// the value that was refused. To add a case, add a row; its third member only has to be a part of
// the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageErrors,
    testing::Values(UsageCase{"no_command", {}, "missing command"},
                    UsageCase{"unknown_command", {"frobnicate"}, "unknown command 'frobnicate'"},
                    UsageCase{"unknown_tool_option", {"--verbose"}, "unknown option '--verbose'"},
                    UsageCase{"search_without_words", {"search"}, "missing the words"},
                    UsageCase{"search_unknown_flag", {"search", "x", "--colour"}, "unknown option '--colour'"},
                    UsageCase{"search_limit_without_value", {"search", "x", "--limit"}, "'--limit' needs a value"},
                    UsageCase{"search_limit_not_a_number", {"search", "x", "--limit", "ten"}, "not 'ten'"},
                    UsageCase{"search_limit_negative", {"search", "x", "--limit=-1"}, "not '-1'"},
                    UsageCase{"search_json_and_null", {"search", "x", "--json", "-0"}, "cannot be combined"},
                    UsageCase{"scan_without_root", {"scan"}, "missing the folder"},
                    UsageCase{"scan_two_roots", {"scan", "a", "b"}, "unexpected argument 'b'"},
                    UsageCase{"scan_flag_with_value", {"scan", "a", "--no-skip=yes"}, "takes no value"},
                    UsageCase{"empty_db", {"scan", "a", "--db="}, "--db needs the path"},
                    UsageCase{"count_with_argument", {"count", "x"}, "unexpected argument 'x'"},
                    UsageCase{"extract_without_file", {"extract"}, "missing the file"},
                    UsageCase{"extract_limit_zero", {"extract", "f", "--limit", "0"}, "not '0'"},
                    UsageCase{"extract_db_option", {"extract", "f", "--db", "x"}, "unknown option '--db'"},
                    UsageCase{"vault_without_action", {"vault"}, "missing the action"},
                    UsageCase{"vault_unknown_action", {"vault", "open"}, "unknown action 'open'"},
                    UsageCase{"vault_yes_outside_reset", {"vault", "lock", "--yes"}, "--yes belongs to"},
                    UsageCase{"vault_password_argument", {"vault", "unlock", "--password", "x"},
                              "unknown option '--password'"}),
    [](const testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.label); });

}  // namespace
