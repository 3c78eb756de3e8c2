// libFuzzer target for the span parsing: any bytes go through the format
// check, the split and the window; none may crash, hang or trip a sanitizer.
// On short texts the results must equal those of the plain expressions.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "literal_patterns.h"
#include "recognition/timedelta.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace serindo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const bool passes = is_korean_timedelta_format(text);
  const std::optional<KoreanTimedelta> span = get_separated_timedelta_korean3(text);
  if (size <= 48) {
    if (passes != testsupport::literal_format_match(text)) std::abort();
    if (span != testsupport::literal_split(text)) std::abort();
  }
  if (span) {
    if (span->days < 0 || span->hours < 0 || span->minutes < 0 || span->seconds < 0) std::abort();
    static const LocalDateTime scans[] = {
        *make_local_datetime(2024, 12, 31, 23, 59, 59, 999999),
        *make_local_datetime(9999, 12, 31, 23, 0, 0),
        *make_local_datetime(1, 1, 1, 0, 0, 0),
    };
    for (const LocalDateTime& scan : scans) {
      const std::optional<BotamDatetimeRange> window = get_botam_datetime_range(scan, *span);
      if (!window) continue;
      const auto from = parse_botam_datetime(window->from);
      const auto to = parse_botam_datetime(window->to);
      if (!from || !to || window->to < window->from) std::abort();
      // "to" is exactly one unit of the margin after "from".
      const auto gap = std::chrono::duration_cast<std::chrono::seconds>(*to - *from).count();
      const char* m = span->error_margin ? span->error_margin->c_str() : "";
      const long long want = std::string_view(m) == "day"      ? 86400
                             : std::string_view(m) == "hour"   ? 3600
                             : std::string_view(m) == "minute" ? 60
                             : std::string_view(m) == "second" ? 1
                                                               : 0;
      if (gap != want) std::abort();
    }
  }
  return 0;
}
