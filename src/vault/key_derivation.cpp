/*
 * Turns a password and salt into a key with one Argon2id call, after refusing costs and lengths
 * outside fixed bounds. The output buffer is zeroed before anything is checked and again if the
 * library fails. The cost for new vaults is read from one process-wide object that tests can
 * change.
 */
#include "vault/key_derivation.h"

#include <argon2.h>

#include <cstdint>

#include "platform/secure_memory.h"

namespace {

void zero(std::span<uint8_t> bytes) { wipeMemory(bytes.data(), bytes.size()); }

}  // namespace

bool kdfParametersAllowed(const KdfParameters& p) {
  if (p.parallelism < 1 || p.parallelism > kMaxKdfParallelism) return false;
  if (p.iterations < 1 || p.iterations > kMaxKdfIterations) return false;
  if (p.memoryKiB < kMinKdfMemoryKiBPerLane * p.parallelism || p.memoryKiB > kMaxKdfMemoryKiB) return false;
  // At 524288 KiB, 6 passes give 3145728 and are allowed; 7 give 3670016 and are refused, though
  // each value is within its own limit.
  return uint64_t{p.memoryKiB} * p.iterations <= kMaxKdfWork;
}

// Either shortfall is enough: 131072 KiB with 2 passes is weaker than 65536 KiB with 3, despite
// the larger product. Lanes are not compared.
bool kdfWeakerThan(const KdfParameters& parameters, const KdfParameters& reference) {
  return parameters.memoryKiB < reference.memoryKiB || parameters.iterations < reference.iterations;
}

KeyDerivationSeam& keyDerivationSeam() {
  static KeyDerivationSeam live;
  return live;
}

KdfParameters vaultKdfParameters() { return keyDerivationSeam().newVaults; }

bool deriveKeyArgon2id(std::string_view password, std::span<const uint8_t> salt, const KdfParameters& parameters,
                       std::span<uint8_t> key) {
  // `key` must not overlap the password or salt, which are read only after this.
  zero(key);
  if (!kdfParametersAllowed(parameters) || salt.size() < kMinKdfSaltBytes || salt.size() > UINT32_MAX ||
      key.size() < ARGON2_MIN_OUTLEN || key.size() > UINT32_MAX || password.size() > UINT32_MAX) {
    return false;
  }
  // The library reads through these pointers and never writes them; it
  // wants non-null ones even for an empty password.
  static uint8_t empty[1] = {0};
  argon2_context context{};
  context.out = key.data();
  context.outlen = static_cast<uint32_t>(key.size());
  context.pwd = password.empty() ? empty : reinterpret_cast<uint8_t*>(const_cast<char*>(password.data()));
  context.pwdlen = static_cast<uint32_t>(password.size());
  context.salt = const_cast<uint8_t*>(salt.data());
  context.saltlen = static_cast<uint32_t>(salt.size());
  context.t_cost = parameters.iterations;
  context.m_cost = parameters.memoryKiB;
  // The lane count changes the derived key; the thread count changes only the speed.
  context.lanes = parameters.parallelism;
  context.threads = parameters.parallelism;
  context.version = ARGON2_VERSION_13;
  context.flags = ARGON2_DEFAULT_FLAGS;
  if (argon2id_ctx(&context) != ARGON2_OK) {
    zero(key);
    return false;
  }
  return true;
}
