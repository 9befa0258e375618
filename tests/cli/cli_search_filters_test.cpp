// tarnwick-cli search with filter words and flags, orders and snippets, on
// a scanned tree.

#include <sstream>

#include <filesystem>

#include "cli/cli_fixture.h"

namespace {

class CliSearchFilters : public CliTest {
 protected:
  // The word plan reaches all five files, four by name and notes.txt by its text alone, so each
  // filter's effect shows in which of the five remain.
  CliSearchFilters() {
    root_ = dir_ / "tree";
    // The only file above 1k, whether that means 1000 or 1024 bytes, and the largest, which the
    // size filter and the size order both rely on.
    writeFile(root_ + "/docs/Plan b.pdf", std::string(3000, 'x'));
    writeFile(root_ + "/docs/plan a.docx", "not really a docx");
    writeFile(root_ + "/docs/notes.txt", "Before.\nThe plan for the kerberos rollout is here.\nAfter.\n");
    writeFile(root_ + "/code/plan c.py", "print('plan')\n");
    writeFile(root_ + "/old/plan d.md", "an old plan\n");
    // An old file: four years.
    std::filesystem::last_write_time(root_ + "/old/plan d.md",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 4));
  }

  // The file names of a plain search's output, in order.
  std::vector<std::string> names(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"search"};
    all.insert(all.end(), args.begin(), args.end());
    const CliResult result = run(all);
    // Exit code 1 is allowed because an empty result is a valid answer in these tests; any other
    // code is reported with the tool's message.
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.err;
    std::vector<std::string> out;
    // Keeps what follows the last slash, so "/x/docs/Plan b.pdf" gives "Plan b.pdf". It works line
    // by line and so needs names without newlines.
    for (const std::string& line : lines(result.out)) out.push_back(line.substr(line.find_last_of('/') + 1));
    return out;
  }

  // The scan has to come after the constructor has written the files. It is also here because
  // ASSERT macros can't be used in a constructor.
  void SetUp() override { ASSERT_EQ(run({"scan", root_}).exitCode, 0); }

  std::string root_;
};

TEST_F(CliSearchFilters, FilterWordsAndFlagsNarrowAlike) {
  using V = std::vector<std::string>;
  EXPECT_EQ(names({"plan", "kind:pdf"}), V{"Plan b.pdf"});
  EXPECT_EQ(names({"plan", "--kind", "pdf"}), V{"Plan b.pdf"});
  // The kind documents takes in the docx but neither the pdf nor the plain text.
  EXPECT_EQ(names({"plan", "--kind=documents", "--sort", "name"}), V{"plan a.docx"});
  EXPECT_EQ(names({"plan", "ext:py"}), V{"plan c.py"});
  // Extensions form a comma list, and a leading dot makes no difference.
  EXPECT_EQ(names({"plan", "--ext", ".py,md", "--sort", "name"}), (V{"plan c.py", "plan d.md"}));
  EXPECT_EQ(names({"plan", "size:>1k"}), V{"Plan b.pdf"});
  EXPECT_EQ(names({"plan", "--size", ">1k"}), V{"Plan b.pdf"});
  EXPECT_EQ(names({"plan", "--modified", ">1y", "--sort", "name"}), V{"plan d.md"});
  // Just written files pass and the four-year-old one does not. The names sort without regard to
  // case: by bytes, "Plan b.pdf" would come before "notes.txt".
  EXPECT_EQ(names({"plan", "modified:7d", "--sort", "name"}), (V{"notes.txt", "plan a.docx", "Plan b.pdf", "plan c.py"}));
  EXPECT_EQ(names({"plan", "--in", root_ + "/docs", "--sort", "name"}), (V{"notes.txt", "plan a.docx", "Plan b.pdf"}));
  // Both the words and the flags hold.
  EXPECT_EQ(names({"plan", "kind:text", "--in", root_ + "/old"}), V{"plan d.md"});
  // The flag adds to the filter word and does not replace it: if --kind text won, "plan d.md"
  // would come back as in the check above.
  EXPECT_EQ(names({"plan", "kind:pdf", "--kind", "text", "--in", root_ + "/old"}), V{});
  // A relative folder is below the current one.
  env_.cwd = root_;
  // The folder is resolved against the child's current folder, set just above, for the filter word
  // as for the flag.
  EXPECT_EQ(names({"plan", "in:code"}), V{"plan c.py"});
  EXPECT_EQ(names({"plan", "--in", "./old"}), V{"plan d.md"});
  env_.cwd.clear();
  // An unknown prefix is searched as text.
  EXPECT_EQ(names({"name:plan", "kerberos"}), V{});
  // notes.txt has "The plan for the kerberos", so the words match there. The line before finds
  // nothing because that text has no "name".
  EXPECT_EQ(names({"the:plan", "kerberos"}), V{"notes.txt"});
}

TEST_F(CliSearchFilters, SortedByNameModifiedOrSizeEitherWay) {
  using V = std::vector<std::string>;
  EXPECT_EQ(names({"plan", "--sort", "name"}), (V{"notes.txt", "plan a.docx", "Plan b.pdf", "plan c.py", "plan d.md"}));
  EXPECT_EQ(names({"plan", "--sort", "name", "--reverse"}),
            (V{"plan d.md", "plan c.py", "Plan b.pdf", "plan a.docx", "notes.txt"}));
  // Sizes and times start from the largest and the newest, and --reverse turns that round. Only
  // the end that holds the one clearly different file is checked, since the others were written
  // moments apart.
  EXPECT_EQ(names({"plan", "--sort", "size"}).front(), "Plan b.pdf");
  EXPECT_EQ(names({"plan", "--sort", "size", "--reverse"}).back(), "Plan b.pdf");
  EXPECT_EQ(names({"plan", "--sort", "modified"}).back(), "plan d.md");
  EXPECT_EQ(names({"plan", "--sort", "modified", "--reverse"}).front(), "plan d.md");
  // Only the number of hits is fixed here, so the ranking may change without breaking the test.
  EXPECT_EQ(names({"plan", "--sort", "relevance"}).size(), 5u);
}

TEST_F(CliSearchFilters, SnippetsMarkTheMatchedWords) {
  const CliResult text = run({"search", "kerberos", "--snippet"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // The snippet is indented by four spaces below its path, its line breaks are turned into spaces,
  // and the match stands between guillemets.
  EXPECT_EQ(text.out, root_ + "/docs/notes.txt\n    Before. The plan for the \xC2\xAB" "kerberos\xC2\xBB rollout is here. "
                                "After.\n");
  // One line per hit: an empty one where the text holds no match.
  const CliResult byName = run({"search", "plan", "ext:pdf", "--snippet"});
  // The pdf matched by name only. Its empty snippet line keeps every hit at two lines, so a reader
  // can take them in pairs.
  EXPECT_EQ(byName.out, root_ + "/docs/Plan b.pdf\n\n");
  const CliResult json = run({"search", "kerberos", "--snippet", "--json"});
  // The closing brace in the expected text makes the snippet the last field of the object.
  EXPECT_NE(json.out.find(",\"snippet\":\"Before. The plan for the \xC2\xAB" "kerberos\xC2\xBB rollout is here. After.\"}"),
            std::string::npos)
      << json.out;
  EXPECT_EQ(run({"search", "kerberos", "--json"}).out.find("snippet"), std::string::npos);
}

TEST_F(CliSearchFilters, MalformedOptionsAreUsageErrors) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"search", "plan", "--sort", "date"},
           {"search", "plan", "--reverse"},
           {"search", "plan", "--kind", "nonsense"},
           {"search", "plan", "--ext", "a/b"},
           {"search", "plan", "--modified", "soon"},
           {"search", "plan", "--size", "big"},
           {"search", "plan", "--in", "relative", "--in", ""},
           {"search", "plan", "--snippet", "-0"},
       }) {
    const CliResult result = run(args);
    // Bad usage has its own exit code, apart from 1 for no match and 5 for something unreadable.
    EXPECT_EQ(result.exitCode, 64) << args.back();
    EXPECT_TRUE(isOneErrorLine(result.err)) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // Well formed, but with no word to search for, so it ends like a search without a match, plus a
  // line that says why.
  const CliResult filtersOnly = run({"search", "kind:pdf"});
  EXPECT_EQ(filtersOnly.exitCode, 1);
  EXPECT_TRUE(isOneErrorLine(filtersOnly.err)) << filtersOnly.err;
}

TEST_F(CliSearchFilters, TheHelpTellsTheFiltersOrdersAndMarkers) {
  const CliResult help = run({"search", "--help"});
  ASSERT_EQ(help.exitCode, 0);
  // The guillemets and the quoted key are the bytes the snippet output uses, so a change of marker
  // or field name must reach the help as well.
  for (const char* part : {"kind:", "ext:", "modified:", "size:", "in:", "--kind", "--ext", "--modified", "--size",
                           "--in", "--sort", "--reverse", "--snippet", "\xC2\xAB", "\xC2\xBB", "\"snippet\""}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
}

}  // namespace
