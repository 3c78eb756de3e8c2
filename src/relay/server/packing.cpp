/*
 * Stacks several PNG captures into one tall picture, so that a single recognition request reads
 * them all, and then deals the words found back to their captures. pack_images records a band of
 * rows for each capture, in input order, and unpack_texts uses those bands to sort the words by
 * height. Recognizer::packed joins the two halves, and the band's index is the only link between a
 * text and its capture.
 */
#include "relay/server/packing.h"

#include <png.h>

#include <algorithm>

#include "game/image.h"
#include "relay/server/recognizer.h"

namespace serindo::relay {
namespace {

platform::Image decode(const std::vector<std::uint8_t>& bytes, std::size_t index) {
  const auto refused = [&](const std::string& why) {
    return ImageError("images[" + std::to_string(index) + "]: " + why);
  };
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Releases libpng's state on every way out, the throws below included.
  struct Free {
    png_image* p;
    ~Free() { png_image_free(p); }
  } free_it{&image};
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) throw refused(image.message);
  // Checked on the header alone, before any pixel memory is allocated. One side is widened first
  // because 70000 by 70000 would overflow 32 bits.
  if (image.width == 0 || image.height == 0 || static_cast<std::size_t>(image.width) * image.height > kMaxCapturePixels)
    throw refused("the picture is empty or too large");
  image.format = PNG_FORMAT_BGRA;
  platform::Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  // PNG_IMAGE_SIZE depends on image.format, so the format has to be set before this.
  out.bgra.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.bgra.data(), 0, nullptr)) throw refused(image.message);
  return out;
}

}  // namespace

PackedImage pack_images(const std::vector<std::vector<std::uint8_t>>& pngs) {
  std::vector<platform::Image> captures;
  captures.reserve(pngs.size());
  int widest = 0, tallest = 0;
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    captures.push_back(decode(pngs[i], i));
    widest = std::max(widest, captures.back().width);
    tallest = std::max(tallest, captures.back().height);
  }
  // Blank space around every capture: enough that no reader takes two
  // captures' texts for one line.
  const int margin = std::max(24, tallest / 2);
  // Captures of 100 by 20 and 80 by 60 get a margin of 30, which makes the picture 160 wide and 30
  // + 50 + 90 = 170 high.
  const long long width = widest + 2LL * margin;
  long long height = margin;
  for (const auto& c : captures) height += c.height + margin;
  // Both sides are still long long here; the narrowing to int and the allocation come only after
  // this limit holds.
  if (static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) > kMaxPackedPixels)
    throw ImageError("the images together are too large to pack");

  platform::Image packed;
  packed.width = static_cast<int>(width);
  packed.height = static_cast<int>(height);
  packed.bgra.assign(static_cast<std::size_t>(width * height) * 4, 0);
  PackedImage out;
  int y = margin;
  for (const auto& c : captures) {
    // The band around the capture (half the margin above and below) in the
    // capture's own background: the colour of its top-left pixel.
    const int band_top = out.bands.empty() ? 0 : y - margin / 2;
    // Written as margin - margin / 2 so that an odd margin leaves no gap before the next band's
    // top. In the example above the bands are rows 0 to 65 and 65 to 170, the end row excluded.
    const int band_bottom = &c == &captures.back() ? packed.height : y + c.height + margin - margin / 2;
    const std::uint8_t* background = c.bgra.data();
    for (int row = band_top; row < band_bottom; ++row) {
      std::uint8_t* p = &packed.bgra[(static_cast<std::size_t>(row) * packed.width) * 4];
      for (int x = 0; x < packed.width; ++x, p += 4) std::copy(background, background + 4, p);
    }
    // Goes over the background just painted, so the fill has to come first. Captures start at the
    // left margin, and a narrower one has background to its right.
    for (int row = 0; row < c.height; ++row)
      std::copy_n(&c.bgra[static_cast<std::size_t>(row) * c.width * 4], static_cast<std::size_t>(c.width) * 4,
                  &packed.bgra[((static_cast<std::size_t>(y) + row) * packed.width + margin) * 4]);
    out.bands.push_back({band_top, band_bottom});
    y += c.height + margin;
  }
  out.png = encode_png(packed);
  return out;
}

std::vector<std::optional<std::string>> unpack_texts(const cloud::WordAnswer& answer,
                                                     const std::vector<PackedBand>& bands) {
  std::vector<std::vector<const cloud::TextWord*>> in_band(bands.size());
  for (const cloud::TextWord& word : answer.words) {
    // The middle decides, so a word that reaches slightly over a border still lands in one band:
    // rows 60 to 72 give 66, the second band of 65 to 170. A word whose middle is in no band is
    // dropped.
    const int middle = word.top + (word.bottom - word.top) / 2;
    for (std::size_t b = 0; b < bands.size(); ++b)
      if (middle >= bands[b].top && middle < bands[b].bottom) {
        in_band[b].push_back(&word);
        break;
      }
  }
  std::vector<std::optional<std::string>> texts;
  texts.reserve(bands.size());
  for (auto& words : in_band) {
    if (words.empty()) {
      // No words in the band means no text, given as nullopt and not as an empty string.
      texts.emplace_back();
      continue;
    }
    // Lines: a word whose middle lies within the current line's rows joins it.
    std::stable_sort(words.begin(), words.end(), [](auto* a, auto* b) { return a->top < b->top; });
    std::vector<std::vector<const cloud::TextWord*>> lines;
    int line_top = 0, line_bottom = -1;
    for (const auto* w : words) {
      const int middle = w->top + (w->bottom - w->top) / 2;
      // After a word on rows 10 to 30, one on 14 to 32 has its middle at 23 and joins, which moves
      // the line's bottom to 32; one on 40 to 60 has 50 and starts a new line. The top needs no
      // update because the words come sorted by it.
      if (lines.empty() || middle < line_top || middle > line_bottom) {
        lines.emplace_back();
        line_top = w->top;
        line_bottom = w->bottom;
      } else {
        line_bottom = std::max(line_bottom, w->bottom);
      }
      lines.back().push_back(w);
    }
    std::string text;
    for (auto& line : lines) {
      // Words were ordered by top until here, so slightly uneven heights would mix up their
      // reading order within the line.
      std::stable_sort(line.begin(), line.end(), [](auto* a, auto* b) { return a->left < b->left; });
      if (!text.empty()) text += '\n';
      for (std::size_t i = 0; i < line.size(); ++i) text += (i ? " " : "") + line[i]->text;
    }
    texts.emplace_back(std::move(text));
  }
  return texts;
}

std::string without_blanks(const std::string& text) {
  std::string out;
  // Drops ASCII blanks byte by byte. In UTF-8 these values never occur inside a longer character,
  // so Korean text stays whole.
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r' && c != '\f' && c != '\v') out += c;
  return out;
}

Recognition Recognizer::packed(const std::vector<std::vector<std::uint8_t>>& pngs) {
  Recognition out;
  const PackedImage packed = pack_images(pngs);
  // A capture that cannot be decoded or packed has thrown by now, before any request is made. The
  // units stay at 1 however many captures share the picture.
  out.texts = unpack_texts(vision_.detect_text_words(packed.png), packed.bands);
  out.units = 1;
  return out;
}

}  // namespace serindo::relay
