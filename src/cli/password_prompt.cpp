/*
 * Reads one line for a password or a confirmation and maps the terminal layer's result to a
 * PromptResult. Both public functions share readLine and differ in length limit, echo and the
 * wiping of the buffer.
 */
#include "cli/password_prompt.h"

#include "cli/output.h"
#include "platform/terminal.h"

namespace {

// Answers to a confirmation are short words; a longer line is not "yes".
constexpr size_t kMaxAnswerBytes = 256;

PromptResult readLine(const char* prompt, std::string& out, size_t maxBytes, bool hideTyping) {
  if (isTerminal(StandardStream::kInput)) writeErr(prompt);
  switch (readInputLine(out, maxBytes, hideTyping)) {
    case LineResult::kLine:
      return PromptResult::kOk;
    case LineResult::kTooLong:
      return PromptResult::kTooLong;
    case LineResult::kInterrupted:
      if (isTerminal(StandardStream::kInput)) writeErr("\n");
      return PromptResult::kInterrupted;
    case LineResult::kEnd:
    case LineResult::kFailed:
      break;
  }
  // No Enter was typed here, so the cursor still stands behind the prompt; the newline keeps the
  // next message off that line.
  if (isTerminal(StandardStream::kInput)) writeErr("\n");
  return PromptResult::kNoInput;
}

}  // namespace

PromptResult askPassword(const char* prompt, SecretText& out) {
  const PromptResult result = readLine(prompt, out.text(), kMaxPasswordBytes, /*hideTyping=*/true);
  // Wipes whatever a failed or overlong read left behind, so `out` holds a password only with kOk.
  if (result != PromptResult::kOk) out.wipe();
  return result;
}

PromptResult askLine(const char* prompt, std::string& out) {
  return readLine(prompt, out, kMaxAnswerBytes, /*hideTyping=*/false);
}
