#pragma once

namespace serindo {

// The program's own version; the store's released version is compared with it.
inline constexpr double cMY_VERSION = 1.94;
// The same number as the program writes it (title, messages).
inline constexpr const char* cMY_VERSION_TEXT = "1.94";

}  // namespace serindo
