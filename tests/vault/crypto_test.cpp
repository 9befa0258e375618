/*
 * Checks key derivation, AES-256-GCM, random bytes and wiping against published vectors and
 * altered input. A password and salt give a 32-byte key, which with a 12-byte nonce turns
 * plaintext into ciphertext and a 16-byte tag; decryption needs the same key and nonce again. The
 * free functions write to separate output buffers, while an AesGcm object keeps its key and works
 * in place on the caller's data. Several output buffers are filled beforehand, so a test can tell
 * a cleared buffer from an untouched one.
 */
#include "vault/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_bytes.h"

namespace {

using vault_test::Bytes;
using vault_test::fromHex;
using vault_test::fromText;

// RFC 7914, section 11: PBKDF2-HMAC-SHA-256 test vectors (dkLen 64). A
// 32-byte key is the first 32 bytes of the 64.
TEST(Pbkdf2, MatchesThePublishedVectors) {
  struct Case {
    const char* password;
    const char* salt;
    uint32_t iterations;
    const char* derived64;
  };
  const Case cases[] = {
      {"passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    Bytes key;
    ASSERT_TRUE(deriveKeyPbkdf2(c.password, fromText(c.salt), c.iterations, key));
    const Bytes derived = fromHex(c.derived64);
    EXPECT_EQ(key, Bytes(derived.begin(), derived.begin() + 32));
  }
}

// The three derivations after the matching pair each change one input and keep the other two, so
// an unchanged key would point at the input that was ignored.
TEST(Pbkdf2, SameInputsSameKeyAndEveryInputCounts) {
  const Bytes salt = fromText("0123456789abcdef");
  Bytes key;
  Bytes again;
  ASSERT_TRUE(deriveKeyPbkdf2("secret", salt, 1000, key));
  ASSERT_TRUE(deriveKeyPbkdf2("secret", salt, 1000, again));
  EXPECT_EQ(key, again);
  EXPECT_EQ(key.size(), kCryptoKeyBytes);

  Bytes other;
  ASSERT_TRUE(deriveKeyPbkdf2("secret ", salt, 1000, other));  // no trimming
  EXPECT_NE(other, key);
  ASSERT_TRUE(deriveKeyPbkdf2("secret", fromText("0123456789abcdeF"), 1000, other));
  EXPECT_NE(other, key);
  ASSERT_TRUE(deriveKeyPbkdf2("secret", salt, 1001, other));
  EXPECT_NE(other, key);
  ASSERT_TRUE(deriveKeyPbkdf2("", {}, 1, other));  // empty password and salt are valid input
  EXPECT_EQ(other.size(), kCryptoKeyBytes);
}

TEST(Pbkdf2, ZeroIterationsFailWithNoKey) {
  // Starts with 32 bytes so the last check proves that failure clears the old content, and not
  // merely that nothing was written.
  Bytes key(32, 0xAA);
  EXPECT_FALSE(deriveKeyPbkdf2("secret", fromText("salt"), 0, key));
  EXPECT_TRUE(key.empty());
}

// McGrew and Viega, "The Galois/Counter Mode of Operation", test cases 13 to
// 15: AES-256, 96-bit IV, no additional data.
TEST(AesGcm, MatchesThePublishedVectors) {
  struct Case {
    const char* name;
    const char* key;
    const char* iv;
    const char* plaintext;
    const char* ciphertext;
    const char* tag;
  };
  const Case cases[] = {
      {"test case 13", "0000000000000000000000000000000000000000000000000000000000000000",
       "000000000000000000000000", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {"test case 14", "0000000000000000000000000000000000000000000000000000000000000000",
       "000000000000000000000000", "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18",
       "d0d1c8a799996bf0265b98b5d48ab919"},
      {"test case 15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
       "cafebabefacedbaddecaf888",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
       "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
       "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
       "b094dac5d93471bdec1a502270e3cc6c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes ciphertext;
    Bytes tag;
    ASSERT_TRUE(aesGcmEncrypt(fromHex(c.key), fromHex(c.iv), fromHex(c.plaintext), ciphertext, tag));
    EXPECT_EQ(ciphertext, fromHex(c.ciphertext));
    EXPECT_EQ(tag, fromHex(c.tag));
    // The three old bytes matter in test case 13: its plaintext is empty, so the comparison holds
    // only if decryption replaces the content.
    Bytes plaintext{1, 2, 3};
    ASSERT_TRUE(aesGcmDecrypt(fromHex(c.key), fromHex(c.iv), ciphertext, tag, plaintext));
    EXPECT_EQ(plaintext, fromHex(c.plaintext));
  }
}

// SetUp() derives a key and encrypts once, so each test begins with a matching key, nonce,
// ciphertext and tag. The tests alter copies and leave these members as they are.
class AesGcmTamper : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(deriveKeyPbkdf2("right password", salt, 1000, key));
    ASSERT_TRUE(aesGcmEncrypt(key, nonce, plaintext, ciphertext, tag));
  }
  // Checks the output along with the result: it must be empty after a failure, and after a success
  // it may be empty only if the ciphertext was.
  bool decrypts(const Bytes& k, const Bytes& n, const Bytes& c, const Bytes& t) {
    Bytes out;
    const bool ok = aesGcmDecrypt(k, n, c, t, out);
    EXPECT_EQ(out.empty(), !ok || c.empty());  // nothing is handed out on failure
    return ok;
  }

  Bytes salt = fromText("sixteen byte slt");
  Bytes nonce = fromText("twelve bytes");
  // These 57 bytes make three full 16-byte blocks and a rest of 9, so a partial last block is
  // covered too.
  Bytes plaintext = fromText("SQLite format 3 and the rest of an index, forty-odd bytes");
  Bytes key;
  Bytes ciphertext;
  Bytes tag;
};

TEST_F(AesGcmTamper, AnyFlippedBitOrAnotherKeyIsRejected) {
  // The intact set has to open first; otherwise the rejections below could come from a broken
  // setup and prove nothing.
  EXPECT_TRUE(decrypts(key, nonce, ciphertext, tag));
  for (size_t i = 0; i < ciphertext.size() * 8; ++i) {
    Bytes altered = ciphertext;
    // Bit i sits in byte i / 8 under the mask 1 << (i % 8): i = 13 flips 0x20 in byte 1. Each
    // round alters a new copy, so one bit differs at a time.
    altered[i / 8] ^= static_cast<uint8_t>(1u << (i % 8));
    EXPECT_FALSE(decrypts(key, nonce, altered, tag)) << "ciphertext bit " << i;
  }
  for (size_t i = 0; i < tag.size() * 8; ++i) {
    Bytes altered = tag;
    altered[i / 8] ^= static_cast<uint8_t>(1u << (i % 8));
    EXPECT_FALSE(decrypts(key, nonce, ciphertext, altered)) << "tag bit " << i;
  }
  for (size_t i = 0; i < nonce.size() * 8; ++i) {
    Bytes altered = nonce;
    altered[i / 8] ^= static_cast<uint8_t>(1u << (i % 8));
    EXPECT_FALSE(decrypts(key, altered, ciphertext, tag)) << "nonce bit " << i;
  }
  Bytes otherKey;
  ASSERT_TRUE(deriveKeyPbkdf2("wrong password", salt, 1000, otherKey));
  EXPECT_FALSE(decrypts(otherKey, nonce, ciphertext, tag));
  EXPECT_FALSE(decrypts(key, nonce, Bytes(ciphertext.begin(), ciphertext.end() - 1), tag));  // cut short
}

TEST_F(AesGcmTamper, WrongLengthsAreRejectedAtOnce) {
  struct Case {
    const char* name;
    size_t keyBytes;
    size_t nonceBytes;
    size_t tagBytes;
  };
  // Each case has one wrong length beside two right ones (32, 12 and 16 bytes are right), so a
  // rejection can be traced to that length.
  const Case cases[] = {
      {"31-byte key", 31, 12, 16}, {"33-byte key", 33, 12, 16}, {"11-byte nonce", 32, 11, 16},
      {"13-byte nonce", 32, 13, 16}, {"15-byte tag", 32, 12, 15}, {"17-byte tag", 32, 12, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes k(c.keyBytes, 7);
    const Bytes n(c.nonceBytes, 7);
    const Bytes t(c.tagBytes, 7);
    Bytes out{9, 9};
    EXPECT_FALSE(aesGcmDecrypt(k, n, ciphertext, t, out));
    EXPECT_TRUE(out.empty());
    // The two tag cases stop here: their key and nonce have valid lengths, so encryption would
    // succeed and the checks below would fail.
    if (c.tagBytes != kCryptoTagBytes) continue;  // encryption makes its own tag
    // Failure differs between the two directions: decryption empties its output, encryption leaves
    // both outputs with what they held.
    Bytes encrypted{9};
    Bytes madeTag{9};
    EXPECT_FALSE(aesGcmEncrypt(k, n, plaintext, encrypted, madeTag));
    EXPECT_EQ(encrypted, Bytes{9});  // untouched
    EXPECT_EQ(madeTag, Bytes{9});
  }
}

TEST_F(AesGcmTamper, EmptyPlaintextHasATagOnly) {
  Bytes emptyCipher{1};
  Bytes emptyTag;
  ASSERT_TRUE(aesGcmEncrypt(key, nonce, Bytes{}, emptyCipher, emptyTag));
  EXPECT_TRUE(emptyCipher.empty());
  EXPECT_EQ(emptyTag.size(), kCryptoTagBytes);
  EXPECT_TRUE(decrypts(key, nonce, emptyCipher, emptyTag));
  emptyTag[0] ^= 1;
  EXPECT_FALSE(decrypts(key, nonce, emptyCipher, emptyTag));
}

TEST_F(AesGcmTamper, AnotherNonceGivesAnotherCiphertextAndTag) {
  Bytes again;
  Bytes againTag;
  // Still 12 bytes, with only the last letter changed, so the nonce passes the length check and
  // the difference comes from its value.
  ASSERT_TRUE(aesGcmEncrypt(key, fromText("twelve bytez"), plaintext, again, againTag));
  EXPECT_NE(again, ciphertext);
  EXPECT_NE(againTag, tag);
}

TEST_F(AesGcmTamper, EncryptIntoWritesBehindAHeader) {
  // The first 8 bytes play the header: their 0xEE must survive, and the 57 bytes behind them must
  // equal what aesGcmEncrypt() gave in SetUp().
  Bytes image(8 + plaintext.size(), 0xEE);
  Bytes madeTag(kCryptoTagBytes);
  ASSERT_TRUE(aesGcmEncryptInto(key, nonce, plaintext, std::span<uint8_t>(image).subspan(8), madeTag));
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 8), Bytes(8, 0xEE));
  EXPECT_EQ(Bytes(image.begin() + 8, image.end()), ciphertext);
  EXPECT_EQ(madeTag, tag);
  // The whole image is 65 bytes against 57 of plaintext; a span that is too long is refused rather
  // than partly filled.
  EXPECT_FALSE(aesGcmEncryptInto(key, nonce, plaintext, std::span<uint8_t>(image), madeTag));  // wrong size
}

// NIST's GCM test case 16: AES-256 with additional authenticated data.
TEST(AesGcmKey, MatchesThePublishedVectorWithAdditionalData) {
  const Bytes key = fromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const Bytes nonce = fromHex("cafebabefacedbaddecaf888");
  const Bytes aad = fromHex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  const Bytes plaintext = fromHex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
      "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
  const Bytes ciphertext = fromHex(
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
      "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662");
  const Bytes tag = fromHex("76fc6ece0f4e1768cddf8853bb2d551b");
  AesGcm gcm(key);
  ASSERT_TRUE(gcm.valid());
  // seal() and open() work in place, so data is a copy: it turns from plaintext to ciphertext and
  // back while the original stays for comparison.
  Bytes data = plaintext;
  Bytes madeTag(kCryptoTagBytes);
  ASSERT_TRUE(gcm.seal(nonce, aad, data, madeTag));
  EXPECT_EQ(data, ciphertext);
  EXPECT_EQ(madeTag, tag);
  ASSERT_TRUE(gcm.open(nonce, aad, data, tag));
  EXPECT_EQ(data, plaintext);
  // The same key object serves message after message.
  Bytes again = plaintext;
  ASSERT_TRUE(gcm.seal(nonce, aad, again, madeTag));
  EXPECT_EQ(again, ciphertext);
}

TEST(AesGcmKey, EveryInputIsAuthenticatedAndNothingUnauthenticIsHandedOut) {
  const Bytes key(kCryptoKeyBytes, 0x42);
  const Bytes nonce = fromText("twelve bytes");
  const Bytes aad = fromText("a vault header, 64 bytes or so, and a last-segment mark");
  const Bytes plaintext = fromText("SQLite format 3 and the rest of a segment of the index");
  AesGcm gcm(key);
  Bytes sealed = plaintext;
  Bytes tag(kCryptoTagBytes);
  ASSERT_TRUE(gcm.seal(nonce, aad, sealed, tag));
  // Takes data by value because open() overwrites it; each attempt starts from the bytes the
  // caller passed. After a failure the buffer keeps its length and holds zeros, unlike the output
  // of aesGcmDecrypt(), which is emptied.
  const auto opens = [&](const Bytes& n, const Bytes& a, Bytes data, const Bytes& t) {
    const bool ok = gcm.open(n, a, data, t);
    if (!ok) {
      EXPECT_EQ(data, Bytes(data.size(), 0)) << "unauthenticated bytes must not remain";
    }
    return ok;
  };
  EXPECT_TRUE(opens(nonce, aad, sealed, tag));
  for (size_t i = 0; i < aad.size(); ++i) {
    Bytes altered = aad;
    altered[i] ^= 0x01;
    EXPECT_FALSE(opens(nonce, altered, sealed, tag)) << "additional data byte " << i;
  }
  EXPECT_FALSE(opens(nonce, Bytes(aad.begin(), aad.end() - 1), sealed, tag));
  EXPECT_FALSE(opens(nonce, {}, sealed, tag));
  for (size_t i = 0; i < sealed.size(); ++i) {
    Bytes altered = sealed;
    altered[i] ^= 0x80;
    EXPECT_FALSE(opens(nonce, aad, altered, tag)) << "ciphertext byte " << i;
  }
  Bytes otherNonce = nonce;
  otherNonce.back() ^= 1;
  EXPECT_FALSE(opens(otherNonce, aad, sealed, tag));
  Bytes otherTag = tag;
  // Index 15 is the last of the 16 tag bytes, so a comparison that stopped early would be caught.
  otherTag[15] ^= 1;
  EXPECT_FALSE(opens(nonce, aad, sealed, otherTag));
  AesGcm otherKey(Bytes(kCryptoKeyBytes, 0x43));
  Bytes data = sealed;
  EXPECT_FALSE(otherKey.open(nonce, aad, data, tag));

  // An empty message still authenticates its additional data.
  Bytes emptyTag(kCryptoTagBytes);
  Bytes empty;
  ASSERT_TRUE(gcm.seal(nonce, aad, empty, emptyTag));
  EXPECT_TRUE(opens(nonce, aad, {}, emptyTag));
  EXPECT_FALSE(opens(nonce, fromText("another header"), {}, emptyTag));
  emptyTag[0] ^= 1;
  EXPECT_FALSE(opens(nonce, aad, {}, emptyTag));
}

TEST(AesGcmKey, WrongLengthsAreRejected) {
  // A key of the wrong length does not stop construction; valid() is what tells that the object
  // has no usable key.
  EXPECT_FALSE(AesGcm(Bytes(31, 1)).valid());
  EXPECT_FALSE(AesGcm(Bytes(33, 1)).valid());
  AesGcm gcm(Bytes(kCryptoKeyBytes, 1));
  Bytes data{1, 2, 3};
  Bytes tag(kCryptoTagBytes);
  EXPECT_FALSE(gcm.seal(Bytes(11, 0), {}, data, tag));
  EXPECT_EQ(data, (Bytes{1, 2, 3}));  // untouched
  Bytes shortTag(15);
  EXPECT_FALSE(gcm.seal(Bytes(12, 0), {}, data, shortTag));
  EXPECT_FALSE(gcm.open(Bytes(12, 0), {}, data, shortTag));
  EXPECT_FALSE(gcm.open(Bytes(13, 0), {}, data, tag));
}

TEST(RandomBytes, GivesTheCountAskedForAndFreshBytes) {
  EXPECT_TRUE(randomBytes(0).empty());
  const Bytes a = randomBytes(16);
  const Bytes b = randomBytes(16);
  EXPECT_EQ(a.size(), 16u);
  // Two random draws of 16 bytes agree with a chance of 1 in 2^128, so this check does not fail by
  // accident.
  EXPECT_NE(a, b);
  EXPECT_EQ(randomBytes(100000).size(), 100000u);
}

TEST(WipeBytes, EmptiesTheBuffer) {
  Bytes secret(32, 0x5A);
  wipeBytes(secret);
  EXPECT_TRUE(secret.empty());
  // ScopedWipe wipes at the end of its block, so the buffer is declared outside and outlives it.
  Bytes scoped(8, 1);
  { ScopedWipe wipe(scoped); }
  EXPECT_TRUE(scoped.empty());
}

}  // namespace
