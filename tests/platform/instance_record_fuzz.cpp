// libFuzzer target for the lock's process record as a second start reads it
// (the lock file's first bytes, or the section's 32): a process id comes out
// only of a record that says it again when written anew; anything else names
// why, and nothing may crash or trip a sanitizer. Run with -max_len=64.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/instance_lock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace serindo::platform;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string why;
  const std::uint32_t pid = parse_instance_record(text, why);
  if (pid == 0) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (!why.empty()) std::abort();
  const std::string again = format_instance_record(pid);
  if (text.compare(0, again.size(), again) != 0 || text.find_first_not_of('\0', again.size()) != std::string::npos)
    std::abort();
  return 0;
}
