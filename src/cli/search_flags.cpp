/*
 * Turns the parsed command line into a search request: output form first, then limit, order and
 * filters. The positional words are joined and split into plain text and filters, the filter flags
 * are gathered on their own, and the two filters are combined at the end. The first bad value
 * prints a usage error whose code is passed straight up, which leaves the request partly filled,
 * so callers must not use it unless they get kExitOk.
 */
#include "cli/search_flags.h"

#include <chrono>
#include <climits>
#include <string_view>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "index/query_filters.h"
#include "platform/absolute_path.h"
#include "platform/local_time.h"

namespace {

// As many hits as the desktop program's result list shows.
constexpr int kDefaultSearchLimit = 250;


int badValue(std::string_view flag, const std::string& value, std::string_view expected) {
  return usageError("search", std::string(flag) + " does not understand '" + value + "' (" + std::string(expected) + ")");
}

// The filter flags, each occurrence in turn: --kind and --ext add up, the
// others narrow, as the words do.
int readFilterFlags(const ParsedArguments& args, const QueryContext& context, FileFilter& filter) {
  for (const auto& [name, value] : args.options) {
    // Fresh for each occurrence, so that a value read from one flag cannot leak into the next.
    FileFilter one;
    if (name == "--kind") {
      if (!parseKindValue(value, one.kinds)) {
        return badValue(name, value, "documents, pdf, spreadsheets, source, text, mail, archives, images, audio, "
                                     "video, databases, slides, other");
      }
      // Appended directly, not through combineFilters, which narrows: `--kind pdf --kind mail`
      // must accept both kinds.
      for (const std::string& kind : one.kinds) filter.kinds.push_back(kind);
      continue;
    }
    if (name == "--ext") {
      if (!parseExtValue(value, one.exts)) return badValue(name, value, "an extension such as docx");
      for (const std::string& ext : one.exts) filter.exts.push_back(ext);
      continue;
    }
    if (name == "--modified") {
      if (!parseModifiedValue(value, context.now, one.modifiedFrom, one.modifiedTo)) {
        return badValue(name, value, "today, 7d, 2024-03, >2024-01-01, 2024-01..2024-03, ...");
      }
    } else if (name == "--size") {
      if (!parseSizeValue(value, one.sizeFrom, one.sizeTo)) {
        return badValue(name, value, ">10mb, <1g, 1mb..5mb, empty, ...");
      }
    } else if (name == "--in") {
      if (!parseFolderValue(value, context, one.under)) return badValue(name, value, "a folder");
    } else {
      // Options that are no filter, such as --limit or --sort, also pass through this loop; they
      // are read elsewhere.
      continue;
    }
    filter = combineFilters(filter, one);
  }
  return kExitOk;
}

// Without --sort the order is relevance. The direction is set from the order first, so --reverse
// only has to flip it: `--sort size` lists the largest first, with --reverse the smallest.
int readOrder(const ParsedArguments& args, SearchOptions& options) {
  const std::string* sort = args.value("--sort");
  const std::string order = sort ? *sort : "relevance";
  if (order == "relevance") {
    options.order = ResultOrder::kRelevance;
  } else if (order == "name") {
    options.order = ResultOrder::kName;
  } else if (order == "modified") {
    options.order = ResultOrder::kModified;
  } else if (order == "size") {
    options.order = ResultOrder::kSize;
  } else {
    return badValue("--sort", order, "relevance, name, modified or size");
  }
  // Names from A; times and sizes from the newest and largest.
  options.descending = options.order != ResultOrder::kName;
  if (args.has("--reverse")) {
    if (options.order == ResultOrder::kRelevance) {
      return usageError("search", "--reverse needs --sort name, modified or size");
    }
    options.descending = !options.descending;
  }
  return kExitOk;
}

}  // namespace

int readSearchRequest(const ParsedArguments& args, SearchRequest& out) {
  out = SearchRequest();
  out.json = args.has("--json");
  out.nulEnded = args.has("--null");
  out.snippets = args.has("--snippet");
  if (out.json && out.nulEnded) return usageError("search", "--json and --null cannot be combined");
  if (out.snippets && out.nulEnded) return usageError("search", "--snippet and --null cannot be combined");
  out.options.limit = kDefaultSearchLimit;
  if (const std::string* text = args.value("--limit")) {
    long long parsed = 0;
    if (!parseWholeNumber(*text, 0, INT_MAX, parsed)) {
      return usageError("search", "--limit needs a whole number from 0 (no limit) to " + std::to_string(INT_MAX) +
                                      ", not '" + *text + "'");
    }
    // 0 becomes -1 and 40 stays 40; the cast loses nothing because the parser was given INT_MAX as
    // its upper bound.
    out.options.limit = parsed == 0 ? -1 : static_cast<int>(parsed);  // negative: every match
  }
  if (const int rc = readOrder(args, out.options); rc != kExitOk) return rc;

  std::string query;
  // Joined with single spaces, so `search a b` and `search "a b"` give the same query.
  for (const std::string& word : args.positionals) {
    if (!query.empty()) query += ' ';
    query += word;
  }
  // One context serves both the words and the flags, so relative times and folders mean the same
  // in either place.
  QueryContext context;
  context.now = unixNow();
  // A relative folder (in:docs, --in docs) is below the current folder.
  context.baseFolder = nativeToUtf8(absolutePath(TW_NATIVE(".")));
  const ParsedQuery parsed = parseQuery(query, context);
  out.words = parsed.text;
  FileFilter flags;
  if (const int rc = readFilterFlags(args, context, flags); rc != kExitOk) return rc;
  // Filters from words and flags apply together: neither replaces the other.
  out.options.filter = combineFilters(parsed.filter, flags);
  return kExitOk;
}
