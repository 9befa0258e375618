/*
 * Hands out the usage texts that main prints to standard output, each kept as a raw string literal
 * whose line breaks and column layout reach the reader exactly as typed. toolHelp fills the one
 * placeholder, the path of the default index, at the time of the call; commandHelp picks a text by
 * name and copies it unchanged. The figures, messages and exit codes in the texts are typed in by
 * hand, so nothing ties them to the constants and code they describe: whoever changes an option, a
 * limit or an exit code has to edit the text too.
 */
#include "cli/help_text.h"

#include "cli/display_text.h"
#include "platform/env.h"

namespace {

// The marker @INDEX@ must stay spelled as toolHelp searches for it, or users see the marker
// instead of a path. The table repeats exit_codes.h, and the sentence on the encrypted index
// quotes kLockedMessage and kExitLocked, so a change there belongs here as well. The text opens
// right after the parenthesis, which avoids an empty first line, and ends with a newline because
// writeOut adds none.
constexpr std::string_view kToolHelp = R"(Usage: tarnwick-cli COMMAND [ARGUMENTS]

Tarnwick's index from a terminal and from scripts.

Commands:
  scan ROOT          index every file below the folder ROOT
  watch ROOT         index ROOT, then keep its index current until Ctrl-C
  search WORDS...    list the files whose name, path or text match every word
  count              print the number of indexed files
  extract FILE       print the text that a scan stores for FILE
  vault ACTION       the encrypted index: status, setup, unlock, lock, reset

'tarnwick-cli COMMAND --help' shows the options of a command.

Without --db, every command uses the desktop program's index:
  @INDEX@
The desktop program and this tool may use the index at the same time: SQLite's
locking keeps it consistent, and a search sees what a running scan has
committed so far.

While the index is encrypted (the vault is locked), every command but 'vault'
stops with "The index is encrypted. Unlock it first." and exit code 4.

Exit codes:
  0    success
  1    search: nothing matched; vault: nothing to work on
  2    vault: wrong password, or the vault file was altered
  3    vault: any other failure
  4    the index is encrypted (locked): unlock it first
  5    the index, or a file or folder named on the command line, cannot be
       opened or read
  64   usage error: an unknown option, a missing or malformed argument
  130  interrupted (Ctrl-C)
)";

// The quoted summary is the shape that summaryLine builds: with the label "Done", 1200 scanned,
// 1180 indexed and 3.24 seconds it gives "Done  1200 scanned · 1180 indexed · 3.2 s", two spaces
// after the label and one decimal. Exit code 130 is kExitInterrupted, which is kExitSignalBase
// (128) plus 2, the number of SIGINT. In the examples the shell expands ~ before the tool sees its
// arguments.
constexpr std::string_view kScanHelp = R"(Usage: tarnwick-cli scan ROOT [--db PATH] [--no-content] [--no-skip] [--cloud]

Indexes every file below the folder ROOT: its name, path, kind, size and time,
and the text of the formats Tarnwick reads. Files already in the index are
updated. The options start as the desktop program's check boxes do.

Options:
  --db PATH      use the index at PATH instead of the desktop program's
                 (created when missing)
  --no-content   store names and metadata only, read no file's text
  --no-skip      also enter system and junk folders (.git, node_modules, ...)
  --cloud        also read the text of cloud placeholder files
  -h, --help     show this help

While standard error is a terminal, a progress line shows the files scanned
and indexed, the files per second and the current folder. At the end one line
"Done  N scanned · M indexed · S s" goes to standard error.

Ctrl-C stops the scan cleanly: everything stored so far stays in the index
and stays searchable, and the exit code is 130.

The desktop program may use the same index meanwhile; SQLite's locking keeps
it consistent. Two scans writing to one index at once wait for each other and
may fail to store some files (the summary then shows fewer indexed than
scanned).

Examples:
  tarnwick-cli scan ~
  tarnwick-cli scan ~/Projects --no-content --db /tmp/projects.sqlite
)";

// This literal needs the delimiter "help" because its text contains a closing parenthesis directly
// followed by a double quote, after "Ctrl-C to stop". With the plain form used by the other texts
// the string would end there and the rest would be read as code. The two exit codes follow the
// rule of kExitSignalBase: 128 + 2 is 130 for SIGINT, and 128 + 15 is 143 for SIGTERM.
constexpr std::string_view kWatchHelp = R"help(Usage: tarnwick-cli watch ROOT [--db PATH] [--no-content] [--no-skip]

Indexes every file below the folder ROOT, as 'scan' does, and then keeps the
index current while it runs: files saved, added, renamed, moved or deleted
below ROOT reach the index within a second or two, without a new scan. A
file written many times is read once it has been quiet for half a second; a
renamed or moved file or folder keeps its stored text and is not read again.
Nothing is read or written while nothing changes.

Options:
  --db PATH      use the index at PATH instead of the desktop program's
                 (created when missing)
  --no-content   store names and metadata only, read no file's text
  --no-skip      also enter and watch system and junk folders (.git,
                 node_modules, ...)
  -h, --help     show this help

The scan shows its progress line and summary as 'scan' does; then one line
"Watching ROOT (Ctrl-C to stop)" goes to standard error, and on a terminal a
live line counts the changes applied. Ctrl-C (or SIGTERM) stops watching
cleanly: everything applied so far stays in the index. The exit code is 130
after Ctrl-C and 143 after SIGTERM.

On Linux each folder takes one of the system's watches. When the per-user
limit (fs.inotify.max_user_watches) is reached, a warning says so once and
names the command that raises it; the folders beyond it are indexed but not
followed.

Examples:
  tarnwick-cli watch ~/Documents
  tarnwick-cli watch ~/Projects --no-content --db /tmp/projects.sqlite
)help";

// The JSON members are listed in the order in which jsonLine writes them, with the snippet last
// and present only when one is passed in. The exit codes stand for kExitOk, kExitNoMatch,
// kExitLocked, kExitUnreadable and kExitUsage. Sizes count in powers of 1024, so 1mb means 1048576
// bytes. The example puts '>1mb' in quotes because a shell takes a bare > as a redirection and
// would create a file named 1mb; keep such quotes in new examples. A new filter or flag needs its
// place both in the usage lines at the top and in the lists below.
constexpr std::string_view kSearchHelp = R"(Usage: tarnwick-cli search WORDS... [--db PATH] [--limit N] [--json | -0]
                           [--kind K] [--ext E] [--modified WHEN] [--size S]
                           [--in FOLDER] [--sort ORDER [--reverse]] [--snippet]

Lists the indexed files in which every word matches, as the start of a word,
the file's name, its path or its text; best matches first, as the search box
of the desktop program ranks them. Quotes, operators and wildcards have no
special meaning; only letters and digits count, and at most 8 words are used.

Filter words narrow the search, as in the desktop program's search box; the
flags of the same names do the same. A word with another prefix (name:x) is
searched as text, and so is a filter word whose value is not understood.
  kind:K       documents (word-processor files and slides), pdf,
               spreadsheets, source, text, mail, archives, images, audio,
               video, databases, slides, other; several as kind:pdf,text
  ext:E        an extension, with or without its dot: ext:docx, ext:.md,py
  modified:W   today, yesterday; 12h, 7d, 2w, 3m, 1y (within the last hours,
               days, weeks, 30-day months, 365-day years; >7d: older);
               2024, 2024-03, 2024-03-15 (local time), >2024-03, <2024,
               2024-01..2024-03 (either end may be left out)
  size:S       >10mb, >=1g, <500k, <=2mb, 1mb..5mb, 10mb (at least), empty;
               units b, k, m, g, t (also kb, kib, ...), powers of 1024
  in:FOLDER    files below FOLDER (its path is a prefix of theirs; ~ is the
               home folder, a relative folder is below the current one;
               quote a path with spaces: in:"~/My Documents")
kind: and ext: words (and flags) add up; the others must all hold.

Options:
  --db PATH        search the index at PATH instead of the desktop program's
  --limit N        show at most N files (default 250; 0 shows every match)
  --kind K, --ext E, --modified WHEN, --size S, --in FOLDER
                   the filter words above, as flags
  --sort ORDER     relevance (default), name (A to Z), modified (newest
                   first) or size (largest first)
  --reverse        the other way round (with --sort name, modified or size)
  --snippet        under each path, one indented line of the file's text
                   around the first match (white space made single
                   spaces, "…" where cut), the matched words between « and
                   » (an empty line when the text holds no match); in JSON
                   the member "snippet" ("" when none)
  --json           print one JSON object per line: id, path, name, ext, kind,
                   size (bytes) and modified (seconds since 1970-01-01 UTC),
                   and with --snippet the snippet
  -0, --null       end each path with a NUL byte instead of a newline
                   (for xargs -0; file names may contain newlines)
  -h, --help       show this help

Paths are printed as the file system holds them. On a terminal, and in JSON,
bytes that are not valid UTF-8 show as U+FFFD and control characters are
replaced.

Exit codes: 0 files were found, 1 nothing matched, 4 the index is
encrypted, 5 the index cannot be opened, 64 a malformed option.

The desktop program may use the same index meanwhile; a search sees what a
running scan has committed so far.

Examples:
  tarnwick-cli search annual report
  tarnwick-cli search invoice 2024 --json --limit 10
  tarnwick-cli search budget -0 | xargs -0 ls -l
  tarnwick-cli search kerberos kind:text modified:30d --snippet
  tarnwick-cli search report --kind pdf --size '>1mb' --sort modified
  tarnwick-cli search notes --in ~/Documents --sort name --reverse
)";

// Names no exit codes of its own; the table in kToolHelp holds for this command too.
constexpr std::string_view kCountHelp = R"(Usage: tarnwick-cli count [--db PATH]

Prints the number of files in the index, a bare integer and a newline.

Options:
  --db PATH     count the index at PATH instead of the desktop program's
  -h, --help    show this help
)";

// The upper limit is kMaxExtractLimit in extract_command.cpp, 64 * 1024 * 1024 = 67108864, and
// runExtract refuses 0 as well as anything above it. The default, 256 * 1024 = 262144, is not set
// by runExtract: without --limit it leaves the contentLimit of ScanOptions alone, so this figure
// has to follow that one. In the example standard output is a pipe, so less receives the stored
// bytes as they are; displayText and the added final newline apply only when the output is a
// terminal.
constexpr std::string_view kExtractHelp = R"(Usage: tarnwick-cli extract FILE [--limit N]

Prints the text that a scan stores for FILE, for checking what the index sees:
the file's kind is decided as the scan decides it, and the same readers and
limits apply. A readable file without text prints nothing and exits 0; a file
that cannot be read prints an error and exits 5.

Options:
  --limit N     stop after N bytes of text (default 262144, the scan's limit;
                at most 67108864)
  -h, --help    show this help

Example:
  tarnwick-cli extract ~/Documents/report.docx | less
)";

// Inside a raw string the \n of the printf example stays a backslash and an n, which is what the
// user has to type; in an ordinary literal it would break the line. The % signs need no doubling
// either, since writeOut passes the text to fwrite and not to a format function. Exit codes 1 to 3
// are kExitNoMatch, kExitVaultWrongPassword and kExitVaultFailed, the values that double as the
// vault's own results. The password length, the key derivation figures and the quoted error
// message are copies that must follow the vault's code.
constexpr std::string_view kVaultHelp = R"(Usage: tarnwick-cli vault status|setup|unlock|lock|reset [--yes]

The vault keeps the index encrypted at rest behind a password. While it is
locked, the index exists only as the encrypted file vault.bin, and every
other command refuses to run. The key is derived from the password with
Argon2id (64 MiB, 3 passes, 4 lanes: about half a second); the index is
encrypted with AES-256-GCM in segments of 1 MiB, each sealed so that a
changed, missing, moved or added byte anywhere in the file is noticed. An
index of any size can be locked: memory use stays the same whatever its
size. A vault of an older version is opened as it is and rewritten in the
current form at its next lock.

Actions:
  status    print "no vault", "locked" or "unlocked"
  setup     encrypt the current index under a new password (asked twice,
            at least 6 bytes); the index stays unlocked
  unlock    decrypt the index so that the tool can use it
  lock      ask for the password, check it against the vault, check that
            the index is a whole Tarnwick index, then encrypt it and delete
            the plain one; a wrong password or a damaged index changes
            nothing
  reset     delete the vault and the index, for a forgotten password; asks
            for confirmation (type "yes") unless --yes is given

Options:
  --yes         reset without asking
  -h, --help    show this help

Passwords are read from the terminal without echo, or one per line from
standard input when it is not a terminal. They are never taken from the
command line.

An index unlocked with this tool stays unlocked until 'tarnwick-cli vault
lock'. Starting the desktop program meanwhile ends that session as a crash
would: its start-up deletes the plain index, and the index goes back to its
state at the last lock.

Vault actions fail (exit 3, "The index is in use by another Tarnwick
process.") while another process, such as the desktop program or a running
scan, has the index open.

An interrupted unlock or lock (a crash, a full disk) never leaves a plain
index that cannot be read: the decrypted index is written under another name
and renamed into place only when complete. A plain file beside the vault that
is not a readable index is deleted as what a crash left behind, and the vault
counts as locked.

Exit codes: 0 success; 1 nothing to work on (no vault, no index, already
locked or unlocked, reset declined); 2 wrong password or altered vault file;
3 any other failure.

Examples:
  tarnwick-cli vault setup
  printf '%s\n' "$PASSWORD" | tarnwick-cli vault unlock
  tarnwick-cli vault lock
)";

// Works on its own copy of `text` and replaces from left to right. `from` must not be empty: an
// empty pattern is found at every position, so the loop would insert `to` without end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // The next search starts behind the inserted text, so a `to` that contains `from` is not
  // replaced again. With "a@b@", "@" and "@@" the first match at 1 gives "a@@b@", the search
  // resumes at 3, finds the match at 4 and ends with "a@@b@@". Resuming at `pos` would find the
  // new "@" for ever.
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

}  // namespace

std::string toolHelp() {
  // The path depends on the user's environment and may hold any bytes, so it goes through
  // displayText before it is put into the text. Line breaks are not kept there, so a folder name
  // with a newline in it cannot split the line of the help.
  return replaceAll(std::string(kToolHelp), "@INDEX@", displayText(nativeToUtf8(indexDatabasePath())));
}

// Names are compared exactly, including case. main calls this in two ways: for "help NAME" it
// replaces an empty result with the tool's help, but for "NAME --help" it prints the result as it
// is. A command added to the table that findCommand searches therefore needs a branch here, or its
// --help prints nothing.
std::string commandHelp(std::string_view command) {
  if (command == "scan") return std::string(kScanHelp);
  if (command == "watch") return std::string(kWatchHelp);
  if (command == "search") return std::string(kSearchHelp);
  if (command == "count") return std::string(kCountHelp);
  if (command == "extract") return std::string(kExtractHelp);
  if (command == "vault") return std::string(kVaultHelp);
  return std::string();
}
