// Packing: captures stacked into one image on bands of their own, and each
// capture's text put back together from the words in its band.

#include "relay/server/packing.h"

#include <gtest/gtest.h>
#include <png.h>

#include "game/image.h"

namespace serindo::relay {
namespace {

std::vector<std::uint8_t> capture(int width, int height, std::uint8_t background) {
  platform::Image image;
  image.width = width;
  image.height = height;
  image.bgra.assign(static_cast<std::size_t>(width) * height * 4, background);
  // A mark in the middle, so where the capture went can be seen.
  for (int y = height / 3; y < 2 * height / 3; ++y)
    for (int x = 2; x < width / 2; ++x) {
      auto* p = &image.bgra[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(255 - background);
    }
  return encode_png(image);
}

platform::Image decode(const std::vector<std::uint8_t>& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  image.format = PNG_FORMAT_BGRA;
  platform::Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.bgra.resize(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.bgra.data(), 0, nullptr));
  return out;
}

TEST(Packing, StacksCapturesOnBandsOfTheirOwnBackground) {
  const std::vector<std::vector<std::uint8_t>> pngs = {capture(194, 29, 0x20), capture(120, 40, 0xff),
                                                       capture(194, 29, 0x20)};
  const PackedImage packed = pack_images(pngs);
  const platform::Image image = decode(packed.png);
  ASSERT_EQ(packed.bands.size(), 3u);
  // The bands cover the whole image, in order, without gaps.
  EXPECT_EQ(packed.bands.front().top, 0);
  EXPECT_EQ(packed.bands.back().bottom, image.height);
  for (std::size_t i = 1; i < packed.bands.size(); ++i) EXPECT_EQ(packed.bands[i].top, packed.bands[i - 1].bottom);
  // Each band is its capture's background, around the capture's mark.
  for (std::size_t b = 0; b < 3; ++b) {
    const std::uint8_t background = b == 1 ? 0xff : 0x20;
    const auto pixel = [&](int x, int y) { return image.bgra[(static_cast<std::size_t>(y) * image.width + x) * 4]; };
    EXPECT_EQ(pixel(image.width - 1, packed.bands[b].top), background) << b;
    EXPECT_EQ(pixel(image.width - 1, packed.bands[b].bottom - 1), background) << b;
    int marked = 0;
    for (int y = packed.bands[b].top; y < packed.bands[b].bottom; ++y)
      if (pixel(image.width / 4, y) != background) ++marked;
    EXPECT_GT(marked, 0) << b;
  }
  // The margins keep every two captures' rows well apart.
  EXPECT_GE(packed.bands[1].top - packed.bands[0].top, 29 + 24);
}

TEST(Packing, RefusesWhatItCannotReadNamingTheImage) {
  std::vector<std::vector<std::uint8_t>> pngs = {capture(10, 10, 0), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1}};
  try {
    pack_images(pngs);
    FAIL() << "no error";
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find("images[1]"), std::string::npos) << e.what();
  }
  EXPECT_THROW(pack_images({capture(4000, 1100, 0)}), ImageError);  // more pixels than a capture has
}

TEST(Unpacking, EachBandGetsItsWordsInReadingOrder) {
  const std::vector<PackedBand> bands = {{0, 50}, {50, 100}, {100, 150}, {150, 200}};
  cloud::WordAnswer answer;
  answer.text = "everything at once";
  const auto word = [&](const char* text, int left, int top) {
    answer.words.push_back({text, left, top, left + 30, top + 14});
  };
  // Out of order, as an answer may give them.
  word("남음", 90, 18);
  word("1일", 24, 18);
  word("4시간", 55, 19);
  word("출현중", 24, 120);
  word("축복받은", 24, 160);  // two lines in one band
  word("티르", 24, 178);
  word("오딘", 60, 160);
  const auto texts = unpack_texts(answer, bands);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], "1일 4시간 남음");
  EXPECT_EQ(texts[1], std::nullopt);  // no word: no text, as the capture alone would answer
  EXPECT_EQ(texts[2], "출현중");
  EXPECT_EQ(texts[3], "축복받은 오딘\n티르");
  EXPECT_EQ(without_blanks(*texts[3]), "축복받은오딘티르");
}

TEST(Unpacking, AWordOutsideEveryBandIsDropped) {
  cloud::WordAnswer answer;
  answer.text = "x";
  answer.words.push_back({"x", 0, 500, 10, 510});
  const auto texts = unpack_texts(answer, {{0, 50}});
  EXPECT_EQ(texts, (std::vector<std::optional<std::string>>{std::nullopt}));
}

}  // namespace
}  // namespace serindo::relay
