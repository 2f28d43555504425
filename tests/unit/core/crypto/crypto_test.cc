/*
 * Checks the encoder, the hash and the UUID functions against fixed values. Digests are compared
 * in their base64url form, so a broken encoder fails the hash test as well. UUID formatting is
 * tested on given bytes, apart from the random values, which can only be checked for form and
 * difference.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/crypto/base64url.h"
#include "core/crypto/sha256.h"
#include "core/crypto/uuid.h"

namespace tobrin::crypto {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64Url, EncodesRfc4648VectorsWithoutPadding) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(base64url_encode(bytes_of(input)), expected) << input;
  }
}

TEST(Base64Url, UsesTheUrlSafeAlphabet) {
  // These 24 bits split into the six-bit values 62, 63, 62, 63, the two places where this alphabet
  // has - and _ instead of + and /.
  const std::vector<std::uint8_t> bytes = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(base64url_encode(bytes), "-_-_");
}

TEST(Sha256, MatchesKnownDigests) {
  const auto digest = sha256("abc");
  EXPECT_EQ(base64url_encode(digest), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
  // The PKCE example of RFC 7636, appendix B.
  EXPECT_EQ(base64url_encode(sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Uuid, SetsVersionAndVariantBits) {
  std::array<std::uint8_t, 16> ones{};
  ones.fill(0xFF);
  // All ones show the fixed bits being cleared (FF becomes 4F and BF), all zeros show them being
  // set (00 becomes 40 and 80).
  EXPECT_EQ(format_uuid_v4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(format_uuid_v4({}), "00000000-0000-4000-8000-000000000000");
}

TEST(Uuid, FreshValuesHaveTheVersionFourFormAndDiffer) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = new_uuid_v4();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100U);
}

}  // namespace
}  // namespace tobrin::crypto
