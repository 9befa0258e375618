#pragma once

// Sealing an index into a vault file and opening one again, segment by
// segment (layout in vault_format.h): memory stays a few segments whatever
// the index's size. Files of the first format are opened here too.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "platform/private_file.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

// Fills the span with the next bytes of the plaintext; false on a failure.
using PlainSource = std::function<bool(std::span<uint8_t>)>;
// Takes the next bytes of the decrypted plaintext; false on a failure.
using PlainSink = std::function<bool(std::span<const uint8_t>)>;

// Writes the vault file of a plaintext of `plainBytes`, read from `source`
// in order, to `out` (created, not yet finished): the header under `key`
// (which must be writable) with a fresh file nonce, then every segment.
// kVaultOk, or kVaultFailed with `problem` set (kReadFailed when the source
// failed, kWriteFailed when `out` did).
int sealVault(const VaultKey& key, uint64_t plainBytes, const PlainSource& source, PrivateFileWriter& out,
              VaultProblem& problem);

// What opening a vault file found out besides its plaintext.
struct OpenedVault {
  VaultKey key;               // the file's own key
  bool needsRewrite = false;  // first format, or weaker key parameters than new files get
};

// Opens the vault file `in` with `password`. The key is derived from the
// file's header; the first segment (the whole message, for the first
// format) proves it. Then `proven` runs, before any byte reaches the sink;
// when it returns false, so does this, with kVaultFailed. With a sink, every
// segment is decrypted, verified and handed to it in order; without one,
// only the first segment is checked. Results:
//   kVaultOk;
//   kVaultWrongPassword when a segment does not open (problem
//     kWrongPassword for the first, which a wrong password cannot open
//     either; kAlteredVault for a later one), when the header is not one
//     any writer writes, or when the file's size does not match its header
//     (cut short, grown, segments dropped or added: kAlteredVault);
//   kVaultFailed for a file that is no vault (kDamagedVault), a failed read
//     (kReadFailed), derivation (kKeyDerivation) or sink (kWriteFailed).
// Bytes handed to the sink before a later segment fails are not authentic:
// the caller throws them away.
int openVault(PrivateFileReader& in, std::string_view password, OpenedVault& opened,
              const std::function<bool(const OpenedVault&)>& proven, const PlainSink* sink, VaultProblem& problem);
