/*
 * Pins password-to-key derivation from four sides: known answers, sensitivity to each input, the
 * limits on parameters, and the ranking of one parameter set against another. The tests share no
 * state; each passes its own key buffer, whose size is the key length asked for. A refusal is a
 * false return, so the known-answer and sensitivity tests assert success before they compare any
 * bytes.
 */
#include "vault/key_derivation.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "test_bytes.h"

namespace {

using vault_test::Bytes;
using vault_test::fromHex;
using vault_test::fromText;

// The reference implementation's own Argon2id vectors (version 1.3,
// password "password", salt "somesalt", 32 bytes).
TEST(Argon2id, MatchesTheReferenceVectors) {
  struct Case {
    KdfParameters parameters;
    const char* key;
  };
  const Case cases[] = {
      {{256, 2, 1}, "9dfeb910e80bad0311fee20f9c0e2b12c17987b4cac90c2ef54d5b3021c68bfe"},
      {{65536, 2, 1}, "09316115d5cf24ed5a15a31a3ba326e5cf32edc24702987c02b6566f61913cf7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters.memoryKiB);
    // Filled with 0xFF so that a call which returns true without writing cannot pass. The size
    // matters too: the expected 64 hex digits decode to 32 bytes, and vectors of different lengths
    // never compare equal.
    Bytes key(32, 0xFF);
    ASSERT_TRUE(deriveKeyArgon2id("password", fromText("somesalt"), c.parameters, key));
    EXPECT_EQ(key, fromHex(c.key));
  }
}

TEST(Argon2id, EveryInputCounts) {
  const Bytes salt = fromText("sixteen byte slt");
  const KdfParameters cheap{64, 1, 1};
  Bytes key(32);
  ASSERT_TRUE(deriveKeyArgon2id("secret", salt, cheap, key));
  Bytes other(32);
  // Repeating the same inputs must give the same key. Without this check, a derivation that mixed
  // in something random would pass all the inequality checks below.
  ASSERT_TRUE(deriveKeyArgon2id("secret", salt, cheap, other));
  EXPECT_EQ(other, key);
  ASSERT_TRUE(deriveKeyArgon2id("secret ", salt, cheap, other));  // no trimming
  EXPECT_NE(other, key);
  ASSERT_TRUE(deriveKeyArgon2id("secret", fromText("sixteen byte sLt"), cheap, other));
  EXPECT_NE(other, key);
  // Each set differs from `cheap` in one field: memory 64 to 72, passes 1 to 2, lanes 1 to 2. Two
  // lanes still fit in 64 KiB, as Argon2 needs 8 KiB for each.
  for (const KdfParameters& changed : {KdfParameters{72, 1, 1}, KdfParameters{64, 2, 1}, KdfParameters{64, 1, 2}}) {
    ASSERT_TRUE(deriveKeyArgon2id("secret", salt, changed, other));
    EXPECT_NE(other, key);
  }
  ASSERT_TRUE(deriveKeyArgon2id("", salt, cheap, other));  // an empty password is still a password
}

// Parameters a forged vault header could carry are refused before any
// memory is taken or any pass is run.
TEST(Argon2id, RefusesParametersOutsideTheBoundsAtOnce) {
  const Bytes salt = fromText("sixteen byte slt");
  // Both extremes and near misses: 17 lanes is one more than the 16 accepted below, and 31 KiB is
  // one short of the 32 that four lanes need (4 x 8).
  const KdfParameters refused[] = {
      {0xFFFFFFFFu, 3, 4},       {kMaxKdfMemoryKiB + 1, 1, 1}, {65536, 0xFFFFFFFFu, 4}, {65536, 49, 4},
      {65536, 0, 4},             {65536, 3, 0},                {65536, 3, 0xFFFFFFu},   {65536, 3, 17},
      {31, 1, 4},                {0, 1, 1},
  };
  for (const KdfParameters& p : refused) {
    SCOPED_TRACE(std::to_string(p.memoryKiB) + " KiB, " + std::to_string(p.iterations) + " passes, " +
                 std::to_string(p.parallelism) + " lanes");
    EXPECT_FALSE(kdfParametersAllowed(p));
    // The 0xAB fill makes the clearing visible: a refusal must zero the buffer and keep its
    // length, which a buffer of zeros could not show.
    Bytes key(32, 0xAB);
    EXPECT_FALSE(deriveKeyArgon2id("password", salt, p, key));
    EXPECT_EQ(key, Bytes(32, 0));  // no stale bytes
  }
  EXPECT_TRUE(kdfParametersAllowed(kRecommendedKdf));
  EXPECT_TRUE(kdfParametersAllowed({kMaxKdfMemoryKiB, 6, 16}));  // the largest memory, within the work bound
  EXPECT_TRUE(kdfParametersAllowed({32, 1, 4}));                 // Argon2's floor
  Bytes key(32);
  EXPECT_FALSE(deriveKeyArgon2id("password", fromText("seven b"), {64, 1, 1}, key));  // salt under 8 bytes
  // Argon2 produces no output under 4 bytes. Salt and parameters are valid here, so only the
  // length can cause the refusal.
  Bytes tooShort(3);
  EXPECT_FALSE(deriveKeyArgon2id("password", salt, {64, 1, 1}, tooShort));
}

TEST(Argon2id, RecommendedParametersFollowRfc9106AndWeakerOnesAreTold) {
  EXPECT_EQ(kRecommendedKdf, (KdfParameters{65536, 3, 4}));
  EXPECT_EQ(vaultKdfParameters(), kRecommendedKdf);
  // Doubled memory does not make up for too few passes: 131072 x 1 is less than 65536 x 3 =
  // 196608. Fewer lanes do not count as weaker, and neither does an equal set.
  EXPECT_TRUE(kdfWeakerThan({32768, 3, 4}, kRecommendedKdf));
  EXPECT_TRUE(kdfWeakerThan({65536, 2, 4}, kRecommendedKdf));
  EXPECT_TRUE(kdfWeakerThan({131072, 1, 4}, kRecommendedKdf));
  EXPECT_FALSE(kdfWeakerThan({65536, 3, 1}, kRecommendedKdf));
  EXPECT_FALSE(kdfWeakerThan({131072, 4, 4}, kRecommendedKdf));
  EXPECT_FALSE(kdfWeakerThan(kRecommendedKdf, kRecommendedKdf));
}

}  // namespace
