// The image codec and the template search, on images made in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "game/image.h"
#include "support/temp_dir.h"
#include "zone_fixture.h"

namespace serindo {
namespace {

using testsupport::clock_icon;
using testsupport::hourglass_icon;
using testsupport::make_zone;

// Checks the template search and the PNG codec against pictures whose pixels are known in advance.
// The search tests walk kClasses, draw an icon into a zone of its class and expect its offset
// back, no match, or an ImageError when the template cannot fit. The codec tests pass through
// files in a temporary directory: a zone is encoded and read back, or an external converter writes
// PNG variants that read_png and OpenCV both read. The tests share only constant data.
struct ZoneClass {
  const char* icon;
  int width, height;
};
const ZoneClass kClasses[] = {{"clockicon_s.png", 223, 29}, {"clockicon.png", 249, 30}};

TEST(ClockIcon, TemplatesFitTheZonesOfTheirClass) {
  for (const ZoneClass& c : kClasses) {
    platform::Image icon = clock_icon(c.icon);
    EXPECT_LE(icon.width, c.width) << c.icon;
    EXPECT_LE(icon.height, c.height) << c.icon;
  }
}

TEST(TemplateSearch, FindsTheClockIconExactlyWhereItIsDrawn) {
  for (const ZoneClass& c : kClasses) {
    platform::Image icon = clock_icon(c.icon);
    // The last place is flush with the bottom-right corner, the furthest offset at which the icon
    // still fits. make_zone then starts its text at c.width + 4, past the edge, so that zone shows
    // the icon alone.
    for (platform::Point at : {platform::Point{0, 0}, platform::Point{6, 5},
                               platform::Point{c.width - icon.width, c.height - icon.height}}) {
      platform::Image zone = make_zone(c.width, c.height, &icon, at.x, at.y);
      auto found = find_template(zone, icon, true, 0.7);
      ASSERT_TRUE(found) << c.icon << " at " << at.x << "," << at.y;
      EXPECT_EQ(*found, (platform::Rect{at.x, at.y, icon.width, icon.height})) << c.icon;
    }
  }
}

TEST(TemplateSearch, NoMatchWithoutTheIconOrForAnotherIcon) {
  for (const ZoneClass& c : kClasses) {
    platform::Image icon = clock_icon(c.icon);
    // The hourglass is a square of the icon's width. Drawn at (6, 5) in a zone 29 high it can be
    // at most 24 pixels wide, as 5 + 24 = 29.
    platform::Image other = hourglass_icon(icon.width);
    EXPECT_FALSE(find_template(make_zone(c.width, c.height, nullptr, 0, 0), icon, true, 0.7)) << c.icon;
    EXPECT_FALSE(find_template(make_zone(c.width, c.height, &other, 6, 5), icon, true, 0.7)) << c.icon;
    // A flat zone has no correlation with anything.
    EXPECT_FALSE(find_template(testsupport::as_image(cv::Mat(c.height, c.width, CV_8UC3, testsupport::kZoneBackground)),
                               icon, true, 0.7));
  }
}

TEST(TemplateSearch, ATemplateLargerThanTheRegionIsAnError) {
  platform::Image icon = clock_icon("clockicon.png");
  // One pixel too narrow, so the template has no position at all in the region; that must throw
  // and not pass as an ordinary "no match".
  platform::Image small = make_zone(icon.width - 1, 30, nullptr, 0, 0);
  EXPECT_THROW(find_template(small, icon, true, 0.7), ImageError);
  EXPECT_THROW(find_template(platform::Image{}, icon, true, 0.7), ImageError);
}

TEST(ImageCodec, PngBytesDecodeToTheSamePixels) {
  platform::Image icon = clock_icon("clockicon.png");
  platform::Image zone = make_zone(249, 30, &icon, 6, 4);
  std::vector<std::uint8_t> png = encode_png(zone);
  // memcmp below reads eight bytes, so a shorter result has to end the test here.
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(0, std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8));
  testsupport::TempDir tmp("serindo-codec");
  const auto path = tmp.path() / "zone.png";
  // The temporary stream closes at the end of this statement, so the file is complete when
  // read_png opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  platform::Image back = read_png(path.string());
  EXPECT_EQ(back.width, zone.width);
  EXPECT_EQ(back.height, zone.height);
  EXPECT_EQ(back.bgra, zone.bgra);
}

TEST(ImageCodec, EveryKindOfPngReadsAsOpenCvReadsIt) {
  // Templates come from screenshots and image editors: grey, palette,
  // 16-bit, with alpha, interlaced. Each must read as the OpenCV codec
  // the program used before read it (alpha dropped, 16 bits to 8).
  const std::string icon = std::string(SERINDO_SOURCE_DIR) + "/images/clockicon.png";
  // The last argument is only an output format prefix; the path is appended to it, so "PNG24:"
  // becomes PNG24: followed by the full name of kind.png.
  struct Case {
    std::vector<std::string> args;
    int tolerance;  // rounding of 16 bits to 8
  } cases[] = {
      {{icon, "PNG24:"}, 0},
      {{icon, "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel", "PNG32:"}, 0},
      {{icon, "-colors", "16", "PNG8:"}, 0},
      {{icon, "-colorspace", "Gray", "PNG8:"}, 0},
      {{icon, "-colorspace", "Gray", "-alpha", "set", "PNG:"}, 0},
      {{icon, "-depth", "16", "PNG48:"}, 1},
      {{icon, "-interlace", "PNG", "PNG24:"}, 0},
  };
  testsupport::TempDir tmp("serindo-kind");
  for (const auto& c : cases) {
    const auto path = tmp.path() / "kind.png";
    std::string command = "convert";
    for (std::size_t i = 0; i + 1 < c.args.size(); ++i) command += " '" + c.args[i] + "'";
    command += " '" + c.args.back() + path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // IMREAD_COLOR gives three 8-bit channels in BGR order for every kind, hence Vec3b and the
    // fixed 255 expected as alpha below.
    cv::Mat reference = cv::imread(path.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(reference.empty()) << command;
    platform::Image ours = read_png(path.string());
    std::filesystem::remove(path);
    // The loop below indexes our buffer with the reference's coordinates, so a different size must
    // stop the test first.
    ASSERT_EQ(ours.width, reference.cols) << command;
    ASSERT_EQ(ours.height, reference.rows) << command;
    int worst = 0;
    for (int y = 0; y < reference.rows; ++y)
      for (int x = 0; x < reference.cols; ++x)
        for (int ch = 0; ch < 4; ++ch) {
          const int want = ch == 3 ? 255 : reference.at<cv::Vec3b>(y, x)[ch];
          worst = std::max(worst, std::abs(ours.bgra[(static_cast<std::size_t>(y) * ours.width + x) * 4 + ch] - want));
        }
    EXPECT_LE(worst, c.tolerance) << command;
  }
}

TEST(ImageCodec, UnreadableTemplateFilesAreClearErrors) {
  testsupport::TempDir tmp("serindo-png");
  const auto& dir = tmp.path();
  const auto garbage = dir / "not-a-png.png";
  std::ofstream(garbage) << "this is not an image";
  const auto empty = dir / "empty.png";
  // Braces are needed: with parentheses the statement would declare a variable named empty and not
  // create the file.
  std::ofstream{empty};
  for (const auto& path : {garbage, empty, dir / "no-such-file.png", dir}) {
    try {
      read_png(path.string());
      ADD_FAILURE() << "read " << path;
    } catch (const ImageError& e) {
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(encode_png(platform::Image{}), ImageError);
}

}  // namespace
}  // namespace serindo
