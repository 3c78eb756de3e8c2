// The PNG codec, through libpng's simplified interface (errors come back as
// results, never as a jump out of C++ code).
#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "game/image.h"

#include "base/utf8_path.h"

namespace serindo {
namespace {

// The most pixels a template file may have: far above any icon, and low
// enough that a corrupt header cannot make us allocate gigabytes.
constexpr std::size_t kMaxPixels = 64u * 1024 * 1024;

struct ImageReader {
  png_image image{};
  ImageReader() { image.version = PNG_IMAGE_VERSION; }
  ~ImageReader() { png_image_free(&image); }
};

}  // namespace

platform::Image read_png(const std::string& path) {
  // Read the bytes ourselves: a path in UTF-8 opens on every system this way
  // (non-ASCII names on Windows).
  std::vector<std::uint8_t> bytes;
  try {
    auto file = utf8_path(path);
    if (!std::filesystem::is_regular_file(file)) throw ImageError("there is no image file \"" + path + "\"");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ImageError("cannot open the image file \"" + path + "\"");
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const ImageError&) {
    throw;
  } catch (const std::exception& e) {  // the file system or the stream
    throw ImageError("cannot read the image file \"" + path + "\": " + e.what());
  }
  const auto unreadable = [&](const char* why) {
    return ImageError("the file \"" + path + "\" is not a readable image" +
                      (why && *why ? std::string(": ") + why : ""));
  };
  if (bytes.empty()) throw unreadable("");

  ImageReader reader;
  if (!png_image_begin_read_from_memory(&reader.image, bytes.data(), bytes.size()))
    throw unreadable(reader.image.message);
  if (reader.image.width == 0 || reader.image.height == 0 ||
      static_cast<std::size_t>(reader.image.width) * reader.image.height > kMaxPixels)
    throw unreadable("the picture is too large");
  // Every kind of PNG (grey, palette, 16 bits, with or without alpha) as
  // 8-bit blue, green, red, alpha.
  reader.image.format = PNG_FORMAT_BGRA;
  // 16-bit pictures without gamma information are taken as they are (sRGB),
  // not as linear light.
  reader.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  platform::Image image;
  image.width = static_cast<int>(reader.image.width);
  image.height = static_cast<int>(reader.image.height);
  image.bgra.resize(PNG_IMAGE_SIZE(reader.image));
  if (!png_image_finish_read(&reader.image, nullptr, image.bgra.data(), 0, nullptr))
    throw unreadable(reader.image.message);
  // Alpha is not part of a template: every pixel counts as opaque.
  for (std::size_t i = 3; i < image.bgra.size(); i += 4) image.bgra[i] = 255;
  return image;
}

std::vector<std::uint8_t> encode_png(const platform::Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.bgra.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    throw ImageError("the image is empty or its pixels do not match its size (" + std::to_string(image.width) + " x " +
                     std::to_string(image.height) + ")");
  // Colour only: the alpha channel of a capture carries nothing.
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::size_t p = 0, q = 0; p < image.bgra.size(); p += 4, q += 3) {
    bgr[q] = image.bgra[p];
    bgr[q + 1] = image.bgra[p + 1];
    bgr[q + 2] = image.bgra[p + 2];
  }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(image.width);
  out.height = static_cast<png_uint_32>(image.height);
  out.format = PNG_FORMAT_BGR;
  out.flags = PNG_IMAGE_FLAG_FAST;  // a capture is sent once: speed over size
  png_alloc_size_t size = 0;
  // First the size, then the bytes.
  if (!png_image_write_to_memory(&out, nullptr, &size, 0, bgr.data(), 0, nullptr)) {
    png_image_free(&out);
    throw ImageError(std::string("the image could not be encoded as PNG: ") + out.message);
  }
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&out, bytes.data(), &size, 0, bgr.data(), 0, nullptr)) {
    png_image_free(&out);
    throw ImageError(std::string("the image could not be encoded as PNG: ") + out.message);
  }
  png_image_free(&out);
  bytes.resize(size);
  return bytes;
}

}  // namespace serindo
