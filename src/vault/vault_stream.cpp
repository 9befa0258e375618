#include "vault/vault_stream.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/secure_memory.h"
#include "vault/crypto.h"
#include "vault/segment_pipe.h"
#include "vault/vault_format.h"

namespace {

// Buffers between decrypting and writing: one being filled, one being
// written, one ready between them.
constexpr size_t kPipeSegments = 3;

int failWith(VaultProblem& problem, VaultProblem reason, int code) {
  problem = reason;
  return code;
}

// Opens a file of the first format: the whole file in memory (at most the
// 512 MiB its writer wrote), one GCM message decrypted in place.
// `head` holds the bytes already read from the file's start.
int openLegacyVault(PrivateFileReader& in, std::span<const uint8_t> head, std::string_view password,
                    OpenedVault& opened, const std::function<bool(const OpenedVault&)>& proven,
                    const PlainSink* sink, VaultProblem& problem) {
  if (in.size() > kLegacyVaultMaxFileBytes || in.size() < kLegacyVaultHeaderBytes) {
    return failWith(problem, VaultProblem::kDamagedVault, kVaultFailed);
  }
  std::vector<uint8_t> file;
  ScopedWipe wipeFile(file);
  try {
    file.resize(static_cast<size_t>(in.size()));
  } catch (const std::bad_alloc&) {
    return failWith(problem, VaultProblem::kReadFailed, kVaultFailed);
  }
  std::copy(head.begin(), head.end(), file.begin());
  if (!in.read(std::span(file).subspan(head.size()))) {
    return failWith(problem, VaultProblem::kReadFailed, kVaultFailed);
  }
  LegacyVaultHeader header;
  if (!parseLegacyVaultHeader(file, header) || file.size() - kLegacyVaultHeaderBytes < header.length) {
    return failWith(problem, VaultProblem::kDamagedVault, kVaultFailed);  // declares more than it holds
  }
  if (!opened.key.deriveLegacy(password, header.salt)) {
    return failWith(problem, VaultProblem::kKeyDerivation, kVaultFailed);
  }
  AesGcm gcm(opened.key.bytes());
  const std::span<uint8_t> message = std::span(file).subspan(kLegacyVaultHeaderBytes, header.length);
  if (!gcm.open(header.nonce, {}, message, header.tag)) {
    opened.key.clear();
    return failWith(problem, VaultProblem::kWrongPassword, kVaultWrongPassword);
  }
  opened.needsRewrite = true;
  if (!proven(opened)) return failWith(problem, VaultProblem::kKeyDerivation, kVaultFailed);
  if (sink != nullptr && !(*sink)(message)) return failWith(problem, VaultProblem::kWriteFailed, kVaultFailed);
  return kVaultOk;
}

}  // namespace

int sealVault(const VaultKey& key, uint64_t plainBytes, const PlainSource& source, PrivateFileWriter& out,
              VaultProblem& problem) {
  if (!key.writable()) return failWith(problem, VaultProblem::kNoKey, kVaultFailed);
  VaultHeader header;
  header.kdf = key.kdf();
  header.salt = key.salt();
  const std::vector<uint8_t> fileNonce = randomBytes(kCryptoNonceBytes);
  if (fileNonce.size() != kCryptoNonceBytes) return failWith(problem, VaultProblem::kWriteFailed, kVaultFailed);
  std::copy(fileNonce.begin(), fileNonce.end(), header.fileNonce.begin());
  header.segmentBytes = kVaultSegmentBytes;
  header.plainBytes = plainBytes;
  const VaultHeaderBytes headerBytes = encodeVaultHeader(header);

  AesGcm gcm(key.bytes());
  if (!gcm.valid() || !out.append(headerBytes)) return failWith(problem, VaultProblem::kWriteFailed, kVaultFailed);
  // Each segment is sealed in a buffer of the pipe and written from it on
  // the pipe's thread while the next ones are read and sealed.
  SegmentPipe pipe(size_t{header.segmentBytes} + kCryptoTagBytes, kPipeSegments,
                   [&out](std::span<const uint8_t> bytes) { return out.append(bytes); });
  if (!pipe.ok()) return failWith(problem, VaultProblem::kWriteFailed, kVaultFailed);
  const uint64_t segments = vaultSegmentCount(plainBytes, header.segmentBytes);
  for (uint64_t i = 0; i < segments; ++i) {
    const std::span<uint8_t> buffer = pipe.acquire();
    if (buffer.empty()) return failWith(problem, VaultProblem::kWriteFailed, kVaultFailed);
    const uint32_t length = vaultSegmentPlainBytes(header, i);
    const std::span<uint8_t> data = buffer.first(length);
    const std::span<uint8_t> tag = buffer.subspan(length, kCryptoTagBytes);
    if (!source(data)) return failWith(problem, VaultProblem::kReadFailed, kVaultFailed);
    const VaultSegmentAad aad = vaultSegmentAad(headerBytes, /*last=*/i + 1 == segments);
    if (!gcm.seal(vaultSegmentNonce(header.fileNonce, i), aad, data, tag)) {
      return failWith(problem, VaultProblem::kWriteFailed, kVaultFailed);
    }
    pipe.submit(length + kCryptoTagBytes);
  }
  return pipe.finish() ? kVaultOk : failWith(problem, VaultProblem::kWriteFailed, kVaultFailed);
}

int openVault(PrivateFileReader& in, std::string_view password, OpenedVault& opened,
              const std::function<bool(const OpenedVault&)>& proven, const PlainSink* sink, VaultProblem& problem) {
  VaultHeaderBytes headerBytes{};
  const size_t headLength = static_cast<size_t>(std::min<uint64_t>(in.size(), kVaultHeaderBytes));
  if (!in.read(std::span(headerBytes).first(headLength))) {
    return failWith(problem, VaultProblem::kReadFailed, kVaultFailed);
  }
  VaultHeader header;
  switch (parseVaultHeader(std::span(headerBytes).first(headLength), header)) {
    case VaultFileKind::kLegacy:
      return openLegacyVault(in, std::span(headerBytes).first(headLength), password, opened, proven, sink, problem);
    case VaultFileKind::kForeign:
      return failWith(problem, VaultProblem::kDamagedVault, kVaultFailed);
    case VaultFileKind::kAltered:
      return failWith(problem, VaultProblem::kAlteredVault, kVaultWrongPassword);
    case VaultFileKind::kCurrent:
      break;
  }
  // Cut short, grown, a segment dropped or added: no key is needed to see.
  if (in.size() != vaultFileBytes(header)) return failWith(problem, VaultProblem::kAlteredVault, kVaultWrongPassword);

  if (!opened.key.derive(password, header.salt, header.kdf)) {
    return failWith(problem, VaultProblem::kKeyDerivation, kVaultFailed);
  }
  opened.needsRewrite = kdfWeakerThan(header.kdf, vaultKdfParameters());
  AesGcm gcm(opened.key.bytes());
  // Each segment is decrypted in a buffer of the pipe and written from it on
  // the pipe's thread while the next ones are read and decrypted. Without a
  // sink one buffer serves: only the first segment is opened.
  SegmentPipe pipe(size_t{header.segmentBytes} + kCryptoTagBytes, sink != nullptr ? kPipeSegments : 1,
                   sink != nullptr ? *sink : SegmentPipe::Sink());
  if (!gcm.valid() || !pipe.ok()) return failWith(problem, VaultProblem::kReadFailed, kVaultFailed);
  const uint64_t segments = vaultSegmentCount(header.plainBytes, header.segmentBytes);
  for (uint64_t i = 0; i < segments; ++i) {
    const std::span<uint8_t> buffer = pipe.acquire();
    if (buffer.empty()) return failWith(problem, VaultProblem::kWriteFailed, kVaultFailed);
    const uint32_t length = vaultSegmentPlainBytes(header, i);
    const std::span<uint8_t> data = buffer.first(length);
    const std::span<uint8_t> tag = buffer.subspan(length, kCryptoTagBytes);
    if (!in.read(buffer.first(length + kCryptoTagBytes))) {
      return failWith(problem, VaultProblem::kReadFailed, kVaultFailed);
    }
    const VaultSegmentAad aad = vaultSegmentAad(headerBytes, /*last=*/i + 1 == segments);
    if (!gcm.open(vaultSegmentNonce(header.fileNonce, i), aad, data, tag)) {
      opened.key.clear();
      // Past the first segment the key was right: the file was changed.
      const VaultProblem reason = i == 0 ? VaultProblem::kWrongPassword : VaultProblem::kAlteredVault;
      return failWith(problem, reason, kVaultWrongPassword);
    }
    if (i == 0 && !proven(opened)) return failWith(problem, VaultProblem::kKeyDerivation, kVaultFailed);
    if (sink == nullptr) return kVaultOk;  // the key is proven; nothing more is wanted
    pipe.submit(length);  // only verified bytes go to the sink
  }
  if (sink != nullptr && !pipe.finish()) return failWith(problem, VaultProblem::kWriteFailed, kVaultFailed);
  return kVaultOk;
}
