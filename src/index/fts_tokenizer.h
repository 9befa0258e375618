#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct sqlite3;

// SQLite's own tokenizer of the index's full-text table ("unicode61" with
// "remove_diacritics 2"), reached through the FTS5 API of a private
// in-memory connection: the words it gives are exactly the words the index
// stores and matches, folded to lower case without diacritics.
//
// Not thread-safe: the tokenizer keeps a scratch buffer of its own. One
// object per thread.
class FtsTokenizer {
 public:
  FtsTokenizer();
  ~FtsTokenizer();
  FtsTokenizer(const FtsTokenizer&) = delete;
  FtsTokenizer& operator=(const FtsTokenizer&) = delete;

  // False when SQLite has no FTS5 or the tokenizer could not be made; every
  // text then has no tokens.
  bool ok() const { return tokenizer_ != nullptr; }

  // One token of a text: its folded form (valid only during the call that
  // hands it out) and the bytes [start, end) of the text it came from.
  struct Span {
    std::string_view folded;
    size_t start = 0;
    size_t end = 0;
  };

  // Calls onToken(const Span&) for each token of `text`, in order. A text
  // longer than INT_MAX bytes is cut there.
  template <typename OnToken>
  void forEachToken(std::string_view text, OnToken&& onToken) {
    tokenizeRaw(text, &FtsTokenizer::trampoline<OnToken>, &onToken);
  }

  // The same, stopping after the first token for which onToken returns
  // false (the rest of the text is not read).
  template <typename OnToken>
  void forEachTokenWhile(std::string_view text, OnToken&& onToken) {
    tokenizeRaw(text, &FtsTokenizer::stoppingTrampoline<OnToken>, &onToken);
  }

  // The folded tokens of `text`, in order.
  std::vector<std::string> tokens(std::string_view text);

 private:
  // Returns false to stop the tokenizing.
  using RawSink = bool (*)(void* context, const Span& span);
  void tokenizeRaw(std::string_view text, RawSink sink, void* context);

  template <typename OnToken>
  static bool trampoline(void* context, const Span& span) {
    (*static_cast<std::remove_reference_t<OnToken>*>(context))(span);
    return true;
  }
  template <typename OnToken>
  static bool stoppingTrampoline(void* context, const Span& span) {
    return (*static_cast<std::remove_reference_t<OnToken>*>(context))(span);
  }

  sqlite3* db_ = nullptr;
  struct Api;
  std::unique_ptr<Api> api_;
  void* tokenizer_ = nullptr;
};
