/*
 * Checks the standard and URL-safe Base64 forms with a table run in both directions, then with
 * malformed texts that the decoders must refuse. The bytes fb ff bf split into the digits 62, 63,
 * 62, 63, which is where the two alphabets differ.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace serindo {
namespace {

struct Case {
  std::string bytes, standard, url;
};

TEST(Base64, EncodesAndDecodesBothForms) {
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
      {"\x89PNG\r\n\x1a\n", "iVBORw0KGgo=", "iVBORw0KGgo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.standard);
    EXPECT_EQ(base64url_encode(c.bytes), c.url);
    auto standard = base64_decode(c.standard);
    ASSERT_TRUE(standard) << c.standard;
    EXPECT_EQ(std::string(standard->begin(), standard->end()), c.bytes);
    EXPECT_EQ(base64url_decode(c.url), c.bytes);
  }
}

TEST(Base64, RefusesMalformedText) {
  // "Zh==" has valid letters and padding, but the four bits left over after its one byte are not
  // zero; "Zg==" is the one accepted spelling of "f".
  for (const char* bad : {"Zg=", "Zm9", "Z===", "Zm9v!", "Zh==", "Zm9v\n", "=Zm9"})
    EXPECT_FALSE(base64_decode(bad)) << bad;
  for (const char* bad : {"Z", "Zm9v+", "Zh", "Zg=x", "a/b_"}) EXPECT_FALSE(base64url_decode(bad)) << bad;
}

}  // namespace
}  // namespace serindo
