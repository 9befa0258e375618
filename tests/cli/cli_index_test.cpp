// scan, search and count of the built tool on generated trees.
#include <sys/stat.h>

#include <sstream>

#include "cli/cli_fixture.h"
#include "platform/fs.h"

namespace {

// "Done  S scanned · I indexed · T.T s\n" with the given counts.
bool isDoneLine(const std::string& err, int scanned, int indexed) {
  // The counts are part of the literal prefix, so a wrong number fails here. The separator is a
  // middle dot, spelled as its two UTF-8 bytes.
  const std::string head = "Done  " + std::to_string(scanned) + " scanned \xC2\xB7 " + std::to_string(indexed) +
                           " indexed \xC2\xB7 ";
  if (!err.starts_with(head) || !err.ends_with(" s\n")) return false;
  // The 3 is the length of " s\n"; what remains between the prefix and that ending is the time
  // alone.
  const std::string seconds = err.substr(head.size(), err.size() - head.size() - 3);
  const size_t dot = seconds.find('.');
  // Exactly one digit may follow the dot: in "0.3" the dot is at 1 and the size is 3, so 1 + 2
  // matches, while "0.35" fails.
  return dot != std::string::npos && dot > 0 && dot + 2 == seconds.size() &&
         seconds.find_first_not_of("0123456789.") == std::string::npos;
}

// The raw text of `"key":` up to the next ',' or '}' outside a string.
std::string jsonField(const std::string& line, const std::string& key) {
  // The quotes and the colon belong to the marker, so a key is not found inside a longer key or as
  // a bare word in a value.
  const std::string marker = "\"" + key + "\":";
  size_t pos = line.find(marker);
  if (pos == std::string::npos) return "(missing)";
  pos += marker.size();
  size_t end = pos;
  bool inString = false;
  for (; end < line.size(); ++end) {
    const char c = line[end];
    // Steps over the escaped character, so that \" inside a value does not end the string. Without
    // this, a comma or brace after such a quote would cut the value short.
    if (inString && c == '\\') {
      ++end;
    } else if (c == '"') {
      inString = !inString;
    } else if (!inString && (c == ',' || c == '}')) {
      break;
    }
  }
  // String values keep their quotes and escapes: {"ext":"txt","size":13} gives "txt" with its
  // quotes for ext, and 13 for size.
  return line.substr(pos, end - pos);
}

class CliIndex : public CliTest {
 protected:
  // Only writes the tree; each test runs its own scan, because some need other options, another
  // root or no index at all. The contents matter to the searches below: zebra stands in two files,
  // and quarterly in only one of them.
  CliIndex() {
    root_ = dir_ / "tree";
    writeFile(root_ + "/docs/annual_report.txt", "quarterly figures zebra\n");
    writeFile(root_ + "/docs/notes.md", "meeting minutes about the zebra crossing\n");
    writeFile(root_ + "/src/main.cpp", "int main() { return 0; }\n");
    // The byte FF can't occur in valid UTF-8, and the next name holds a newline. Both are legal
    // file names on Linux, and the output format tests rely on them.
    writeFile(root_ + "/odd/bad\xFFname.txt", "invalidbytes\n");
    writeFile(root_ + "/odd/line\nbreak.txt", "newlinename\n");
    writeFile(root_ + "/node_modules/pkg/skipped.txt", "junkword\n");
  }

  // The files a default scan indexes (node_modules is skipped).
  static constexpr int kIndexedFiles = 5;
  std::string root_;
};

TEST_F(CliIndex, ScanThenSearchAndCount) {
  const CliResult scan = run({"scan", root_});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  EXPECT_EQ(scan.out, "");
  // One summary line, no progress line: standard error is a pipe here.
  EXPECT_TRUE(isDoneLine(scan.err, 5, 5)) << scan.err;
  // The progress line starts with a carriage return, so finding none proves that it was not
  // written.
  EXPECT_EQ(scan.err.find('\r'), std::string::npos);
  EXPECT_EQ(fileMode(env_.indexPath()), 0600);
  EXPECT_EQ(fileMode(env_.dataFolder()), 0700);

  EXPECT_EQ(run({"count"}).out, std::to_string(kIndexedFiles) + "\n");

  const CliResult found = run({"search", "zebra"});
  EXPECT_EQ(found.exitCode, 0);
  // annual_report.txt and notes.md both hold the word, one output line each.
  EXPECT_EQ(lines(found.out).size(), 2u) << found.out;
  const CliResult both = run({"search", "zebra", "QUARTERLY"});  // every word, any case
  EXPECT_EQ(both.out, root_ + "/docs/annual_report.txt\n");
  EXPECT_EQ(run({"search", "main"}).out, root_ + "/src/main.cpp\n");  // by name

  const CliResult none = run({"search", "nosuchword"});
  // No match has its own exit code and stays silent on both streams, so a script can tell it from
  // a failure, which prints a line and exits with 5.
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "");
  EXPECT_EQ(run({"search", "junkword"}).exitCode, 1) << "node_modules is skipped by default";
  // Punctuation leaves no word to look for. The exit code is that of no match, but here an error
  // line explains it.
  const CliResult nothingToSearch = run({"search", "...", "--"});
  EXPECT_EQ(nothingToSearch.exitCode, 1);
  EXPECT_TRUE(isOneErrorLine(nothingToSearch.err));
}

TEST_F(CliIndex, ScanOptionsReachTheScan) {
  // The folder "other" does not exist yet, so the scan also has to create the parent of its
  // database.
  const std::string db = dir_ / "other/index.sqlite";
  ASSERT_EQ(run({"scan", root_, "--db", db, "--no-content", "--no-skip"}).exitCode, 0);
  EXPECT_FALSE(indexFileExists()) << "--db leaves the desktop program's index alone";
  // The one extra file is node_modules/pkg/skipped.txt, which --no-skip lets in.
  EXPECT_EQ(run({"count", "--db", db}).out, std::to_string(kIndexedFiles + 1) + "\n");
  EXPECT_EQ(run({"search", "zebra", "--db", db}).exitCode, 1) << "no text was read";
  // Without any text read, this word can match only through the file's name.
  EXPECT_EQ(run({"search", "skipped", "--db", db}).exitCode, 0) << "node_modules was entered";
}

TEST_F(CliIndex, RescanUpdatesInsteadOfDuplicating) {
  ASSERT_EQ(run({"scan", root_}).exitCode, 0);
  // The new text is 25 bytes against 24 before, so the size differs even when both writes fall
  // within the same clock tick.
  writeFile(root_ + "/docs/annual_report.txt", "entirely different okapi\n");
  ASSERT_EQ(run({"scan", root_}).exitCode, 0);
  EXPECT_EQ(run({"count"}).out, std::to_string(kIndexedFiles) + "\n");
  // The new word must be found at the same path, while the count above shows that the row was
  // replaced and not added.
  EXPECT_EQ(run({"search", "okapi"}).out, root_ + "/docs/annual_report.txt\n");
}

TEST_F(CliIndex, RelativeRootIsStoredAbsolute) {
  env_.cwd = dir_.path();
  ASSERT_EQ(run({"scan", "./tree/docs/"}).exitCode, 0);
  // The search runs from another folder than the scan did, so an absolute path in its output must
  // come from the index. It must also have lost the "./" and the trailing slash of the argument.
  env_.cwd.clear();
  EXPECT_EQ(run({"search", "quarterly"}).out, root_ + "/docs/annual_report.txt\n");
}

TEST_F(CliIndex, SearchOutputFormats) {
  ASSERT_EQ(run({"scan", root_}).exitCode, 0);

  // A script gets the path's own bytes, also when they are not UTF-8.
  EXPECT_EQ(run({"search", "invalidbytes"}).out, root_ + "/odd/bad\xFFname.txt\n");

  // JSON: one object per line, fields in order, escaped, invalid UTF-8 mended.
  const CliResult json = run({"search", "invalidbytes", "--json"});
  ASSERT_EQ(json.exitCode, 0);
  ASSERT_EQ(lines(json.out).size(), 1u);
  const std::string& line = json.out;
  EXPECT_TRUE(line.starts_with("{\"id\":")) << line;
  EXPECT_TRUE(line.ends_with("}\n")) << line;
  // The fields in their order, and nothing else.
  size_t last = 0;
  // Every key but the first carries its leading comma, so the check also covers the separators.
  // Each position must not lie before the previous one, which fixes the order.
  for (const char* key : {"\"id\":", ",\"path\":", ",\"name\":", ",\"ext\":", ",\"kind\":", ",\"size\":",
                          ",\"modified\":"}) {
    const size_t at = line.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GE(at, last) << key;
    last = at;
  }
  // Seven fields give seven colons as long as no value holds one, so an eighth field would show up
  // here. This relies on a temporary path without colons.
  EXPECT_EQ(std::count(line.begin(), line.end(), ':'), 7);
  // The invalid byte FF becomes the replacement character U+FFFD, which is EF BF BD in UTF-8. The
  // path is therefore fit for display but no longer opens the file, unlike the plain output above.
  EXPECT_EQ(jsonField(line, "path"), "\"" + root_ + "/odd/bad\xEF\xBF\xBDname.txt\"");
  EXPECT_EQ(jsonField(line, "name"), "\"bad\xEF\xBF\xBDname.txt\"");
  EXPECT_EQ(jsonField(line, "ext"), "\"txt\"");
  EXPECT_EQ(jsonField(line, "kind"), "\"text\"");
  // "invalidbytes" is 12 bytes and the newline makes 13.
  EXPECT_EQ(jsonField(line, "size"), "13");
  struct stat st {};
  ASSERT_EQ(::stat((root_ + "/odd/bad\xFFname.txt").c_str(), &st), 0);
  // The modification time is given in whole seconds since the epoch, as stat reports it.
  EXPECT_EQ(jsonField(line, "modified"), std::to_string(st.st_mtime));
  EXPECT_EQ(jsonField(line, "id").find_first_not_of("0123456789"), std::string::npos);

  const CliResult newline = run({"search", "newlinename", "--json"});
  // The newline in the name comes out as a backslash and an n, which is what keeps one object on
  // one line.
  EXPECT_EQ(jsonField(newline.out, "name"), "\"line\\nbreak.txt\"") << newline.out;
  EXPECT_EQ(lines(newline.out).size(), 1u);

  // -0: a name with a newline stays one entry.
  const CliResult nul = run({"search", "newlinename", "-0"});
  // The terminator is built as a string of length 1, because appending the literal "\0" would add
  // nothing.
  EXPECT_EQ(nul.out, root_ + "/odd/line\nbreak.txt" + std::string(1, '\0'));

  const CliResult many = run({"search", "txt", "--json"});
  // The two odd names and annual_report.txt match by their extension; notes.md and main.cpp do
  // not.
  EXPECT_EQ(lines(many.out).size(), 3u);
  for (const std::string& each : lines(many.out)) EXPECT_TRUE(each.starts_with("{\"id\":")) << each;
}

TEST_F(CliIndex, SearchLimit) {
  ASSERT_EQ(run({"scan", root_}).exitCode, 0);
  // Every file's path holds "tree"; -0 counts entries whatever their names.
  EXPECT_EQ(lines(run({"search", "tree", "-0", "--limit", "2"}).out, '\0').size(), 2u);
  // The option's value may also be joined with an equals sign. Each entry ends with a null byte,
  // and lines() adds no empty piece after the last one.
  EXPECT_EQ(lines(run({"search", "tree", "-0", "--limit=1"}).out, '\0').size(), 1u);
  EXPECT_EQ(lines(run({"search", "tree", "-0", "--limit", "0"}).out, '\0').size(), 5u) << "0 means every match";
}

TEST_F(CliIndex, DefaultLimitIs250) {
  // Ten files more than the default limit, so a cut list and a full one differ.
  for (int i = 0; i < 260; ++i) writeFile(root_ + "/many/f" + std::to_string(i) + ".txt", "plentiful\n");
  ASSERT_EQ(run({"scan", root_}).exitCode, 0);
  EXPECT_EQ(lines(run({"search", "plentiful"}).out).size(), 250u);
  EXPECT_EQ(lines(run({"search", "plentiful", "--limit", "0"}).out).size(), 260u);
}

TEST_F(CliIndex, UnreadableIndexOrRootExits5WithOneLine) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* mentions;
  };
  // As large as a small database might be, but without SQLite's header, so it has to be refused
  // for its content and not for being empty.
  writeFile(dir_ / "garbage.sqlite", std::string(4096, 'x'));
  std::filesystem::create_directories(dir_ / "folder.sqlite");
  writeFile(dir_ / "plain-file", "x");
  const Case cases[] = {
      {"no index yet", {"search", "x"}, "no index at"},
      {"no index yet, count", {"count"}, "no index at"},
      {"missing --db", {"count", "--db", dir_ / "missing.sqlite"}, "missing.sqlite"},
      {"--db is a folder", {"search", "x", "--db", dir_ / "folder.sqlite"}, "it is a folder"},
      {"--db is no database", {"search", "x", "--db", dir_ / "garbage.sqlite"}, "garbage.sqlite"},
      {"root missing", {"scan", dir_ / "nowhere"}, "no such folder"},
      {"root is a file", {"scan", dir_ / "plain-file"}, "not a folder"},
      {"--db of a scan is a folder", {"scan", root_, "--db", dir_ / "folder.sqlite"}, "it is a folder"},
  };
  // No row may scan successfully: the first two need the default index to be absent, and the
  // checks after the loop need it to stay so.
  for (const Case& c : cases) {
    const CliResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 5) << c.label;
    EXPECT_EQ(r.out, "") << c.label;
    EXPECT_TRUE(isOneErrorLine(r.err)) << c.label;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.label << ": " << r.err;
  }
  EXPECT_TRUE(noPlainIndexFiles()) << "a failed command creates no index";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.sqlite"));
  EXPECT_EQ(readFile(dir_ / "garbage.sqlite"), std::string(4096, 'x')) << "a foreign file is left alone";
}

TEST_F(CliIndex, ProgressLineOnlyOnATerminal) {
  if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) for a pseudo-terminal";
  // script(1) runs the tool on a pseudo-terminal and copies what it shows.
  const std::string command = "'" + cliPath() + "' scan '" + root_ + "'";
  CliProcess process;
  // With -e, script passes on the exit code of the command, without which the check below would
  // prove nothing; -q drops its own messages, and /dev/null takes the transcript.
  ASSERT_TRUE(process.start({"/usr/bin/script", "-qec", command, "/dev/null"}, env_, ""));
  const CliResult r = process.wait(std::chrono::seconds(120));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // A carriage return and the erase-to-end-of-line sequence come before each text, so a shorter
  // line leaves no rest of a longer one. The terminal merges both outputs of the tool, hence the
  // search in out.
  EXPECT_NE(r.out.find("\r\x1B[KScanning  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" files/s"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\r\x1B[KDone  5 scanned"), std::string::npos) << "the line is cleared before the summary";
}

}  // namespace
