/*
 * Gets the texts of a request's images from Vision packed, unpacked, or both ways for comparison,
 * and keeps running totals of units and images. In shadow mode the unpacked texts are the answer,
 * and the packed run adds only units and a count of differences. The totals are raised last, so a
 * request that throws leaves them unchanged.
 */
#include "relay/server/recognizer.h"

#include "base/logging.h"
#include "relay/server/packing.h"

namespace serindo::relay {

Recognition Recognizer::recognize(const std::vector<std::vector<std::uint8_t>>& pngs) {
  Recognition out;
  if (mode_ == PackingMode::on) {
    out = packed(pngs);
  } else {
    out.texts = vision_.detect_texts(pngs);
    out.units = static_cast<int>(pngs.size());
    if (mode_ == PackingMode::shadow) {
      try {
        Recognition other = packed(pngs);
        out.units += other.units;
        for (std::size_t i = 0; i < pngs.size(); ++i) {
          const auto& a = out.texts[i];
          const auto& b = other.texts[i];
          // Compared as the scan uses them: without blanks.
          if (a.has_value() == b.has_value() && (!a || without_blanks(*a) == without_blanks(*b))) continue;
          ++out.differences;
          LOG_INFO("relay: packing shadow: image {} of {} differs (unpacked {}, packed {})", i + 1, pngs.size(),
                   a ? std::to_string(a->size()) + " bytes" : std::string("no text"),
                   b ? std::to_string(b->size()) + " bytes" : std::string("no text"));
        }
      } catch (const std::exception& e) {
        // Logged and dropped, because the unpacked answer already stands.
        LOG_ERROR("relay: packing shadow: the packed request failed: {}", e.what());
      }
    }
  }
  units_total_ += out.units;
  images_total_ += static_cast<long long>(pngs.size());
  return out;
}

}  // namespace serindo::relay
