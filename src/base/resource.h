#pragma once

// Where the program's resource files lie ("auth/...", "images/..."). Nothing
// is cached: every call asks the system again.
//
// Threads: any thread; no state.

#include <string>
#include <string_view>

namespace serindo {

// The resource base directory: the executable's own folder when it holds the
// packaged distribution's resource folders "auth" and "images"; otherwise the
// current working directory, made absolute.
std::string resource_base_dir();
// relative_path uses forward slashes ("auth/firebase.json"). The file need
// not exist.
std::string resource_path(std::string_view relative_path);

}  // namespace serindo
