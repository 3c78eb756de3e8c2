#pragma once

// Packing: the captures of one recognition request stacked into one image,
// each on a band of its own background colour with blank margins around it,
// so that one text detection (one billed unit) reads them all; each capture's
// text is then put back together from the words whose boxes lie in its band
// (textAnnotations after the first, with their boundingPoly), lines top to
// bottom and words left to right. The scan removes every blank from a text,
// so words joined by one blank give it the same text as the capture read
// alone.
//
// Stateless; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/vision_client.h"

namespace serindo::relay {

struct PackedBand {
  int top = 0;     // first row of the band (margins included), in the packed image
  int bottom = 0;  // one past its last row
};

struct PackedImage {
  std::vector<std::uint8_t> png;
  std::vector<PackedBand> bands;  // one per capture, in order
};

// The most pixels a capture, and the packed image, may have.
inline constexpr std::size_t kMaxCapturePixels = 4u * 1024 * 1024;
inline constexpr std::size_t kMaxPackedPixels = 16u * 1024 * 1024;

// Throws ImageError (naming the image) for a PNG that cannot be read or is too large.
PackedImage pack_images(const std::vector<std::vector<std::uint8_t>>& pngs);

// Each band's text from the words of the packed image's answer; no text for a
// band without words.
std::vector<std::optional<std::string>> unpack_texts(const cloud::WordAnswer& answer,
                                                     const std::vector<PackedBand>& bands);

// The text without white space, as the scan uses it (for comparing).
std::string without_blanks(const std::string& text);

}  // namespace serindo::relay
