// The sealed backup envelope: round trips of every size class, the pinned
// format (an envelope computed by an independent implementation of the
// format), and the four refusals in the order their checks run.
#include <gtest/gtest.h>

#include <string>

#include "base/digest.h"
#include "suite/backup/backup_envelope.h"

namespace tovani {
namespace {

const std::string kSalt = [] {
  std::string s;
  for (int i = 0; i < 16; ++i) s += static_cast<char>(i);
  return s;
}();
const std::string kIv = [] {
  std::string s;
  for (int i = 16; i < 32; ++i) s += static_cast<char>(i);
  return s;
}();

TEST(BackupEnvelopeTest, FixedVectorKeepsTheFormat) {
  // Computed with Python's hashlib, hmac and base64 from the format's
  // description, not with this code.
  const std::string plaintext =
      R"({ "magic" : "TOVANI_BACKUP_ARCHIVE_V1", "files" : [] } and some more text to pass one keystream block)";
  EXPECT_EQ(SealBackupWith(plaintext, "correct horse", kSalt, kIv),
            "TVNBKP1|000102030405060708090a0b0c0d0e0f|101112131415161718191a1b1c1d1e1f|"
            "fc752bc2128cc9d161eaf448f06bab1280d8e69d121dd147c010572b6cc94ef1|"
            "2prBKHIhlJl2k9SWhIIMFFozJgzPq5Bz40D8HVxr2kibL3bnPm83RWYDKC9cbFnHwPrDXyMTef+RiBGJLmH6GiUxBjDUvPsZtzUEyiQZ2RX7"
            "17MBrK3eGkUbBh15mh3vltSdv1g=");
  // An empty plaintext and an empty password: label and salt only, and an
  // empty payload field.
  const std::string empty = SealBackupWith("", "", kSalt, kIv);
  EXPECT_EQ(empty,
            "TVNBKP1|000102030405060708090a0b0c0d0e0f|101112131415161718191a1b1c1d1e1f|"
            "fcb52f0eb74bed924f66c86716effad64bbe7d195dc6007c26da25fa7ccd113c|");
  std::string plain = "x", error;
  ASSERT_TRUE(OpenBackup(empty, "", plain, error)) << error;
  EXPECT_EQ(plain, "");
}

TEST(BackupEnvelopeTest, RoundTripsEverySizeAndPieceing) {
  // Around the keystream block (32), the Base64 group (3), the piece
  // shared with a second thread (64 KiB) and the sealer's piece (384 KiB),
  // with every byte value.
  for (size_t size : {size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{65537}, size_t{393215}, size_t{393216},
                      size_t{393217}, size_t{1000001}}) {
    SCOPED_TRACE(size);
    std::string plaintext(size, '\0');
    for (size_t i = 0; i < size; ++i) plaintext[i] = static_cast<char>((i * 7919) & 0xFF);
    const std::string sealed = SealBackup(plaintext, "pässwörd");
    std::string out, error;
    ASSERT_TRUE(OpenBackup(sealed, "pässwörd", out, error)) << error;
    EXPECT_EQ(out, plaintext);
    EXPECT_FALSE(OpenBackup(sealed, "pässwörd ", out, error));
    // These bytes are not text, so only the password's fault is told apart
    // by what a wrong key makes of them when there are enough of them.
    EXPECT_EQ(error, size < 16 ? kWrongPasswordOrDamaged : kWrongPassword);
    EXPECT_EQ(out, "");

    // Fed in uneven pieces, the sealer writes the same envelope.
    std::string payload;
    TEnvelopeSealer sealer("pässwörd", kSalt, kIv, [&payload](std::string_view p) { payload.append(p); });
    for (size_t at = 0, step = 1; at < size; at += step, step = step * 3 + 1)
      sealer.Add(std::string_view(plaintext).substr(at, step));
    EXPECT_EQ(sealer.Finish() + payload, SealBackupWith(plaintext, "pässwörd", kSalt, kIv));
  }
}

TEST(BackupEnvelopeTest, TwoSealsShareNothing) {
  const std::string a = SealBackup("same text", "secret");
  const std::string b = SealBackup("same text", "secret");
  for (size_t field = 1; field <= 4; ++field) {
    auto nth = [field](const std::string& s) {
      size_t start = 0;
      for (size_t i = 0; i < field; ++i) start = s.find('|', start) + 1;
      return s.substr(start, s.find('|', start) - start);
    };
    EXPECT_NE(nth(a), nth(b)) << "field " << field;
  }
}

// `text` cut into lines of `width` characters, each ended by CR LF.
std::string Wrapped(const std::string& text, size_t width) {
  std::string out;
  for (size_t i = 0; i < text.size(); i += width) out += text.substr(i, width) + "\r\n";
  return out;
}

TEST(BackupEnvelopeTest, RefusalsComeInTheirOrder) {
  const std::string good = SealBackupWith("{\"files\":[]} plaintext of some length", "secret", kSalt, kIv);
  const size_t salt_at = 8, iv_at = 8 + 33, tag_at = iv_at + 33, payload_at = tag_at + 65;
  auto with = [&good](size_t at, char c) {
    std::string s = good;
    s[at] = c;
    return s;
  };
  auto upper_hex = [&good, payload_at] {
    std::string s = good;
    for (size_t i = 8; i < payload_at; ++i)
      if (s[i] >= 'a' && s[i] <= 'f') s[i] = static_cast<char>(s[i] - 'a' + 'A');
    return s;
  };
  const char* kOpens = "";
  struct TCase {
    const char* what;
    std::string text;
    const char* want;
  } cases[] = {
      {"blank lines around it", "\r\n\n  " + good + "\n\n", kOpens},
      {"upper-case hexadecimal", upper_hex(), kOpens},
      {"another magic", "TVNBKP2|" + good.substr(8), kNotABackup},
      {"text", "hello", kNotABackup},
      {"nothing", "", kNotABackup},
      {"magic and three letters", "TVNBKP1|abc", kIncomplete},
      {"two bars after the magic", "TVNBKP1|a|b", kIncomplete},
      {"salt of 31", "TVNBKP1|" + good.substr(9), kDamaged},
      {"tag of 63", good.substr(0, tag_at) + good.substr(tag_at + 1), kDamaged},
      {"salt not hexadecimal", with(salt_at + 3, 'g'), kDamaged},
      {"iv not hexadecimal", with(iv_at + 5, 'z'), kDamaged},
      {"payload not Base64", with(payload_at + 2, '*'), kDamaged},
      // Characters outside the alphabet are skipped, as a wrapped copy has them.
      {"payload with a line break", good.substr(0, payload_at + 4) + "\n" + good.substr(payload_at + 4), kOpens},
      {"payload wrapped at 5 columns", good.substr(0, payload_at) + Wrapped(good.substr(payload_at), 5), kOpens},
      {"payload one letter short", good.substr(0, good.size() - 1), kDamaged},
      {"a bar in the payload", with(payload_at + 4, '|'), kDamaged},
      {"one salt digit changed", with(salt_at, good[salt_at] == '0' ? '1' : '0'), kWrongPassword},
      {"one iv digit changed", with(iv_at + 31, good[iv_at + 31] == 'f' ? 'e' : 'f'), kWrongPassword},
      // The password still decrypts the payload to text: the file changed.
      {"one tag digit changed", with(tag_at + 10, good[tag_at + 10] == 'a' ? 'b' : 'a'), kAltered},
      {"one payload letter changed", with(payload_at, good[payload_at] == 'A' ? 'B' : 'A'), kAltered},
      {"payload cut at a whole quartet", good.substr(0, good.size() - 4), kAltered},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string plain, error;
    const bool opened = OpenBackup(c.text, "secret", plain, error);
    EXPECT_EQ(error, c.want);
    EXPECT_EQ(opened, std::string(c.want).empty());
    if (opened) EXPECT_EQ(plain, "{\"files\":[]} plaintext of some length");
    else EXPECT_EQ(plain, "") << "no plaintext without a matching tag";
  }
}

// A tag that does not match says whose fault it is when the engine can tell.
TEST(BackupEnvelopeTest, WrongPasswordToldApartFromAChangedFile) {
  const std::string good = SealBackupWith("{\"files\":[]} plaintext of some length", "secret", kSalt, kIv);
  const std::string tiny = SealBackupWith("{}", "secret", kSalt, kIv);
  std::string changed = good;
  changed[good.size() - 6] = changed[good.size() - 6] == 'A' ? 'B' : 'A';
  struct {
    const char* what;
    const std::string& text;
    const char* password;
    const char* want;
  } cases[] = {
      {"another password", good, "Secret", kWrongPassword},
      {"the password, a letter of the file changed", changed, "secret", kAltered},
      {"another password and a changed file", changed, "Secret", kWrongPassword},
      {"too little sealed to judge", tiny, "Secret", kWrongPasswordOrDamaged},
  };
  for (const auto& c : cases) {
    std::string plain, error;
    EXPECT_FALSE(OpenBackup(c.text, c.password, plain, error)) << c.what;
    EXPECT_EQ(error, c.want) << c.what;
  }
}

TEST(BackupEnvelopeTest, TagsCompareWholeTrimmedAndCaseBlind) {
  const std::string tag = Sha256Hex("x");
  std::string upper = tag;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(TagsEqual(tag, " " + upper + "\n"));
  EXPECT_FALSE(TagsEqual(tag, tag.substr(0, 63)));
  EXPECT_FALSE(TagsEqual(tag.substr(0, 63) + "0", tag.substr(0, 63) + "1"));
  EXPECT_FALSE(TagsEqual("", ""));
}

}  // namespace
}  // namespace tovani
