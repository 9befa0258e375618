#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/index_access.h"
#include "cli/output.h"
#include "cli/password_prompt.h"
#include "cli/vault_state.h"
#include "platform/termination.h"
#include "vault/vault.h"

namespace {

constexpr const char* kStaysUnlocked =
    "The index stays unlocked until 'tarnwick-cli vault lock'. Starting the desktop program meanwhile "
    "discards the changes made since the last lock.";

// Reads one password; on failure prints why and returns the exit code.
int readPassword(const char* prompt, SecretText& out) {
  switch (askPassword(prompt, out)) {
    case PromptResult::kOk:
      return kExitOk;
    case PromptResult::kNoInput:
      printError("no password given");
      return kExitVaultFailed;
    case PromptResult::kTooLong:
      printError("the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes");
      return kExitVaultFailed;
    case PromptResult::kInterrupted:
      break;
  }
  return kExitSignalBase + terminationSignal();
}

// A Ctrl-C during a prompt ends the command before anything changes.
int interruptedCode() {
  const int signal = terminationSignal();
  return signal != 0 ? kExitSignalBase + signal : kExitOk;
}

// Prints why the last vault operation failed: the vault's reason, and what
// became of the files when that is worth saying.
void printProblem(const Vault& vault, std::string_view outcome = {}) {
  std::string message = vaultProblemText(vault.problem());
  if (!outcome.empty()) {
    message += ' ';
    message.append(outcome);
  }
  printError(message);
}

// Asks for the password of the existing vault and proves it by loading the
// vault's key with it (nothing is written). Returns kExitOk, or prints why
// not and returns the exit code.
int provePassword(Vault& vault, const char* prompt) {
  SecretText password;
  if (const int rc = readPassword(prompt, password); rc != kExitOk) return rc;
  if (const int rc = interruptedCode(); rc != kExitOk) return rc;
  const int rc = vault.loadKey(password.text());
  if (rc == kVaultOk) return kExitOk;
  printProblem(vault, rc == kVaultWrongPassword || rc == kVaultNothing ? "" : "Nothing was changed.");
  return rc;
}

int vaultSetup(Vault& vault) {
  const VaultState state = vaultState(vault);
  if (state == VaultState::kLocked) {
    printError(kLockedMessage);
    return kExitNoMatch;
  }
  if (state == VaultState::kNoVault && !vault.plainExists()) {
    printError("there is no index to encrypt (run 'tarnwick-cli scan FOLDER' first)");
    return kExitNoMatch;
  }
  // A vault exists and is unlocked: this changes its password, which only
  // the holder of the old one may do.
  if (state == VaultState::kUnlocked) {
    if (const int rc = provePassword(vault, "Current password: "); rc != kExitOk) return rc;
  }
  SecretText first;
  SecretText second;
  if (const int rc = readPassword("New password: ", first); rc != kExitOk) return rc;
  if (first.text().size() < kVaultMinPasswordBytes) {
    printError("the password needs at least " + std::to_string(kVaultMinPasswordBytes) + " bytes; nothing changed");
    return kExitVaultFailed;
  }
  if (const int rc = readPassword("Repeat the password: ", second); rc != kExitOk) return rc;
  if (first.text() != second.text()) {
    printError("the passwords differ; nothing changed");
    return kExitVaultFailed;
  }
  if (const int rc = interruptedCode(); rc != kExitOk) return rc;

  const int rc = vault.setup(first.text());
  if (rc == kVaultOk) {
    writeErr(std::string("The index is encrypted. ") + kStaysUnlocked + "\n");
  } else if (rc == kVaultNothing) {
    printError("there is no index to encrypt (run 'tarnwick-cli scan FOLDER' first)");
  } else {
    printProblem(vault, state == VaultState::kNoVault ? "No vault was set up." : "The password was not changed.");
  }
  return rc;
}

int vaultUnlock(Vault& vault) {
  bool removedRemnant = false;
  const VaultState state = vaultState(vault, &removedRemnant);
  if (removedRemnant) printError(kRemnantRemovedMessage);
  if (state == VaultState::kNoVault) {
    printError("there is no vault");
    return kExitNoMatch;
  }
  if (state == VaultState::kUnlocked) {
    // Unlocking again would overwrite the working index with the last lock.
    printError("the index is unlocked already");
    return kExitNoMatch;
  }
  SecretText password;
  if (const int rc = readPassword("Password: ", password); rc != kExitOk) return rc;
  if (const int rc = interruptedCode(); rc != kExitOk) return rc;

  const int rc = vault.unlock(password.text());
  if (rc == kVaultOk) {
    writeErr(std::string("Unlocked. ") + kStaysUnlocked + "\n");
  } else if (rc == kVaultWrongPassword || rc == kVaultNothing) {
    printProblem(vault);
  } else {
    printProblem(vault, "The index stays locked.");
  }
  return rc;
}

int vaultLock(Vault& vault) {
  bool removedRemnant = false;
  const VaultState state = vaultState(vault, &removedRemnant);
  if (state == VaultState::kNoVault) {
    printError("there is no vault (set one up with 'tarnwick-cli vault setup')");
    return kExitNoMatch;
  }
  if (removedRemnant) {
    // What was asked to be locked was no index: nothing replaces the vault.
    printError(std::string(kRemnantRemovedMessage) + "; nothing was locked");
    return kExitVaultFailed;
  }
  if (state == VaultState::kLocked) {
    printError("the index is locked already");
    return kExitNoMatch;
  }
  // The key lives only in the process that unlocked the vault; this one
  // takes it from the password, which proves the password before anything
  // is encrypted.
  if (const int rc = provePassword(vault, "Password: "); rc != kExitOk) return rc;
  if (const int rc = interruptedCode(); rc != kExitOk) return rc;

  const int rc = vault.lock();
  if (rc == kVaultOk) {
    writeErr("Locked. The index exists only encrypted now.\n");
    vault.takeLockCleanup().run();  // said first: the lock does not wait for it
  } else {
    printProblem(vault, "The vault was kept as it was, and the index stays unlocked.");
  }
  return rc;
}

int vaultReset(Vault& vault, bool confirmed) {
  if (!confirmed) {
    std::string answer;
    const PromptResult result =
        askLine("This deletes the index and the vault for good. Type yes to go on: ", answer);
    if (result == PromptResult::kInterrupted) return interruptedCode();
    if (result != PromptResult::kOk || answer != "yes") {
      printError("nothing was deleted");
      return kExitNoMatch;
    }
  }
  if (const int rc = interruptedCode(); rc != kExitOk) return rc;
  const int rc = vault.resetVault();
  if (rc == kVaultOk) {
    writeErr("The vault and the index are deleted. The next scan starts a new index.\n");
  } else {
    printProblem(vault, vault.exists() ? "The vault was kept." : "");
  }
  return rc;
}

}  // namespace

int runVault(const ParsedArguments& args) {
  if (args.positionals.empty()) return usageError("vault", "missing the action: status, setup, unlock, lock or reset");
  if (args.positionals.size() > 1) return usageError("vault", "unexpected argument '" + args.positionals[1] + "'");
  const std::string& action = args.positionals[0];
  const bool yes = args.has("--yes");
  if (yes && action != "reset") return usageError("vault", "--yes belongs to 'vault reset'");

  // A Ctrl-C at a prompt must restore the terminal's echo and change nothing.
  installTerminationHandlers(/*includeHangup=*/true);
  Vault vault;
  if (action == "status") {
    bool removedRemnant = false;
    const VaultState state = vaultState(vault, &removedRemnant);
    if (removedRemnant) printError(kRemnantRemovedMessage);
    writeOut(std::string(vaultStateName(state)) + "\n");
    return kExitOk;
  }
  if (action == "setup") return vaultSetup(vault);
  if (action == "unlock") return vaultUnlock(vault);
  if (action == "lock") return vaultLock(vault);
  if (action == "reset") return vaultReset(vault, yes);
  return usageError("vault", "unknown action '" + action + "' (status, setup, unlock, lock or reset)");
}
