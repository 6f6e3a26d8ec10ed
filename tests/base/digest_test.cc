// SHA-256, HMAC-SHA-256 and Base64 against their published test vectors
// (FIPS 180-4 examples, RFC 4231, RFC 4648), the strict decoders, and the
// random generator's shape.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/digest.h"

namespace tovani {
namespace {

TEST(DigestSha256Test, PublishedVectors) {
  struct TCase {
    std::string message;
    const char* want;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnop"
       "qrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Sha256Hex(c.message), c.want);
    EXPECT_EQ(Sha256(c.message), HexDecode(c.want).value());
  }
}

TEST(DigestHmacTest, Rfc4231Vectors) {
  struct TCase {
    std::string key;
    std::string data;
    const char* want;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {HexDecode("0102030405060708090a0b0c0d0e0f10111213141516171819").value(), std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      // Keys longer than the block are hashed first.
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(HmacSha256Hex(c.key, c.data), c.want);
    EXPECT_EQ(HmacSha256(c.key, c.data), HexDecode(c.want).value());
  }
}

TEST(DigestHexTest, EncodesLowerCaseAndDecodesEitherCase) {
  EXPECT_EQ(HexEncode(std::string("\x00\x7f\x80\xff\xab", 5)), "007f80ffab");
  EXPECT_EQ(HexEncode(""), "");
  EXPECT_EQ(HexDecode("007F80fFab"), std::string("\x00\x7f\x80\xff\xab", 5));
  for (const char* bad : {"", "a", "abc", "0g", " 00", "00 ", "0x00"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(HexDecode(bad).has_value());
  }
}

TEST(DigestBase64Test, Rfc4648Vectors) {
  struct TCase {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"", ""},           {"f", "Zg=="},       {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      // The two letters that differ between alphabets.
      {"\xfb\xff", "+/8="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes);
  }
}

TEST(DigestBase64Test, EveryByteValueRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (size_t len : {size_t{254}, size_t{255}, size_t{256}}) {
    std::string bytes = all.substr(0, len);
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
  }
}

TEST(DigestBase64Test, RefusesAnythingButCanonicalPaddedText) {
  const char* bad[] = {
      "Zg=",        // length not a multiple of four
      "Zm9",        // padding missing
      "Zg==Zg==",   // padding inside the text
      "Z===",       // three padding characters
      "====",       // padding only
      "Zm=v",       // padding in the middle of a group
      "Zh==",       // leftover bits not zero: a second spelling of "f"
      "Zm9=",       // the same for two bytes
      "Zm9-",       // URL-safe alphabet
      "Zm9_",
      " Zm9v",      // blanks and line breaks are not trimmed or skipped
      "Zm9v\r\n",
      "Zm 9v",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Base64Decode(text).has_value());
  }
  EXPECT_FALSE(Base64Decode(std::string("Zm9\0", 4)).has_value());
}

TEST(DigestRandomTest, GivesTheAskedLengthAndDiffersBetweenCalls) {
  EXPECT_EQ(RandomBytes(0), "");
  EXPECT_EQ(RandomBytes(16).size(), 16u);
  EXPECT_EQ(RandomBytes(100000).size(), 100000u);
  std::string hex = RandomHex(16);
  EXPECT_EQ(hex.size(), 32u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) seen.insert(RandomBytes(16));
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace tovani
