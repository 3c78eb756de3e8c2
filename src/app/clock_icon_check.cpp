/*
 * Decodes both clock icon templates once and discards the images; only an ImageError matters.
 */
#include "app/clock_icon_check.h"

#include "base/resource.h"
#include "game/image.h"
#include "recognition/drawer.h"
#include "shared/const_data.h"

namespace serindo {

std::optional<StartupFailure> check_clock_icon_templates() {
  for (const char* res_type : {cWIN_RES_TYPE_SMALL, cWIN_RES_TYPE_LARGE}) {
    const char* file = clock_icon_template(res_type);
    try {
      read_png(resource_path(file));
    } catch (const ImageError& e) {
      // Returning here leaves a later template unread; other exception types pass through to the
      // caller.
      return StartupFailure{StartupFailure::Kind::kImageFile, file, e.what()};
    }
  }
  return std::nullopt;
}

}  // namespace serindo
