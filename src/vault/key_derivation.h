#pragma once

// The vault's key derivation: Argon2id (RFC 9106), version 1.3, from the
// password and a salt, with the cost parameters stored in the vault file's
// header. The library is the reference implementation (libargon2), the
// same code in every build, so a key derived on one system is the key on
// any other.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Argon2id's cost: memory in KiB, passes over it, and lanes (threads).
struct KdfParameters {
  uint32_t memoryKiB = 0;
  uint32_t iterations = 0;
  uint32_t parallelism = 0;
  bool operator==(const KdfParameters&) const = default;
};

// RFC 9106's second recommended option (64 MiB, 3 passes, 4 lanes), for
// machines that cannot spare 2 GiB for a key: about half a second on a
// current two-core machine.
inline constexpr KdfParameters kRecommendedKdf{65536, 3, 4};

// The most a vault file may ask for. A header is read before anything in it
// can be authenticated, so these bound what a forged one can cost: at most
// 512 MiB of memory, and at most sixteen times the recommended work (memory
// times passes), some seconds, never a hang.
inline constexpr uint32_t kMaxKdfMemoryKiB = uint32_t{1} << 19;
inline constexpr uint32_t kMaxKdfIterations = 64;
inline constexpr uint32_t kMaxKdfParallelism = 16;
inline constexpr uint64_t kMaxKdfWork = uint64_t{16} * kRecommendedKdf.memoryKiB * kRecommendedKdf.iterations;
// Argon2's own floor: 8 KiB of memory per lane.
inline constexpr uint32_t kMinKdfMemoryKiBPerLane = 8;
// Argon2 takes no shorter salt.
inline constexpr size_t kMinKdfSaltBytes = 8;

// True when the parameters are within the bounds above (and Argon2's own).
bool kdfParametersAllowed(const KdfParameters& parameters);

// True when `parameters` cost less than `reference` in memory or in passes:
// a vault written with them is rewritten with the reference at its next
// lock.
bool kdfWeakerThan(const KdfParameters& parameters, const KdfParameters& reference);

// Test seam (common/test_seam.h): cheaper parameters for new vault files
// make the many derivations of a test suite fast.
struct KeyDerivationSeam {
  KdfParameters newVaults = kRecommendedKdf;
};
KeyDerivationSeam& keyDerivationSeam();

// The parameters new vault files are written with: kRecommendedKdf unless a
// test put others in.
KdfParameters vaultKdfParameters();

// Argon2id of the password bytes (as typed) with `salt` under `parameters`,
// filling all of `key` (at least 4 bytes). False, with `key` zeroed, when
// the parameters are not allowed, the salt is shorter than 8 bytes, or the
// derivation fails (its memory cannot be had). The library wipes its
// working memory before it returns.
bool deriveKeyArgon2id(std::string_view password, std::span<const uint8_t> salt, const KdfParameters& parameters,
                       std::span<uint8_t> key);
