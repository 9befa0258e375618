/*
 * Splits text into folded tokens with FTS5's own tokenizer. The constructor opens a private
 * connection, gets the FTS5 API from it and creates the tokenizer; tokenizeRaw then runs a text
 * through it, and onToken passes each token to the caller's sink as a Span. If a step of the setup
 * fails, tokenizer_ stays null and tokenizing does nothing.
 */
#include "index/fts_tokenizer.h"

#include <sqlite3.h>

#include <climits>

namespace {

// The index's tokenizer and its arguments, as the full-text table declares
// them (tokenize='unicode61 remove_diacritics 2').
constexpr const char* kTokenizerName = "unicode61";
const char* const kTokenizerArgs[] = {"remove_diacritics", "2"};

// The SQL function fts5() writes the API's address through the bound pointer, which it accepts
// only under the type name "fts5_api_ptr". Without FTS5 the prepare fails and the result stays
// null.
fts5_api* fts5ApiOf(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
  }
  sqlite3_finalize(stmt);
  return api;
}

struct SinkContext {
  std::string_view text;
  bool (*sink)(void*, const FtsTokenizer::Span&);
  void* context;
};

// A token whose offsets do not fit the text is skipped, and tokenizing goes on.
int onToken(void* raw, int /*tokenFlags*/, const char* token, int tokenLength, int start, int end) {
  auto* sink = static_cast<SinkContext*>(raw);
  if (token == nullptr || tokenLength < 0 || start < 0 || end < start ||
      static_cast<size_t>(end) > sink->text.size()) {
    return SQLITE_OK;
  }
  FtsTokenizer::Span span;
  span.folded = std::string_view(token, static_cast<size_t>(tokenLength));
  span.start = static_cast<size_t>(start);
  span.end = static_cast<size_t>(end);
  // Any other code than SQLITE_OK ends the tokenizer's loop.
  return sink->sink(sink->context, span) ? SQLITE_OK : SQLITE_DONE;
}

}  // namespace

struct FtsTokenizer::Api {
  fts5_tokenizer methods{};
};

FtsTokenizer::FtsTokenizer() {
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    // SQLite may hand out a connection even when opening fails, so it is closed here; the null
    // makes the destructor's close a no-op.
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  fts5_api* fts5 = fts5ApiOf(db_);
  if (fts5 == nullptr || fts5->iVersion < 2) return;
  api_ = std::make_unique<Api>();
  void* userData = nullptr;
  Fts5Tokenizer* handle = nullptr;
  if (fts5->xFindTokenizer(fts5, kTokenizerName, &userData, &api_->methods) != SQLITE_OK ||
      api_->methods.xCreate(userData, const_cast<const char**>(kTokenizerArgs), 2, &handle) != SQLITE_OK) {
    return;
  }
  tokenizer_ = handle;
}

FtsTokenizer::~FtsTokenizer() {
  // The tokenizer goes before the connection whose FTS5 made it.
  if (tokenizer_) api_->methods.xDelete(static_cast<Fts5Tokenizer*>(tokenizer_));
  sqlite3_close(db_);
}

void FtsTokenizer::tokenizeRaw(std::string_view text, RawSink sink, void* context) {
  if (!tokenizer_ || text.empty()) return;
  // xTokenize takes the length as an int.
  if (text.size() > static_cast<size_t>(INT_MAX)) text = text.substr(0, static_cast<size_t>(INT_MAX));
  SinkContext sinkContext{text, sink, context};
  api_->methods.xTokenize(static_cast<Fts5Tokenizer*>(tokenizer_), &sinkContext, FTS5_TOKENIZE_DOCUMENT,
                          text.data(), static_cast<int>(text.size()), onToken);
}

std::vector<std::string> FtsTokenizer::tokens(std::string_view text) {
  std::vector<std::string> out;
  // Copies each token, as `folded` is valid only during the call.
  forEachToken(text, [&out](const Span& span) { out.emplace_back(span.folded); });
  return out;
}
