#pragma once

// Reading the answer of a Vision images:annotate request: the text of each
// image, or the error the service gave for it. The answer comes from outside
// (the service, or anything between it and us), so every shape of it is
// either read or refused with a VisionError; none may crash.
//
// Threads: any thread; no state.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cloud/vision_client.h"

namespace serindo::cloud {

// The texts of the first `count` entries of the answer's "responses": each
// the first textAnnotations entry's description, or no text when the entry
// has none. Throws VisionError, beginning with `where`, when the answer is
// not JSON, nests deeper than kMaxJsonDepth levels, lacks an entry, holds an
// entry of the wrong shape, or the service reports an error for an image.
std::vector<std::optional<std::string>> read_vision_answer(const std::string& where, const std::string& body,
                                                           std::size_t count);

// The first entry of the answer with its words: each textAnnotations entry
// after the first whose description is a text and whose boundingPoly has
// vertices (a vertex without "x" or "y" is at 0, as the service leaves out
// zeros). Throws VisionError as read_vision_answer does, and for an entry
// of the wrong shape.
WordAnswer read_vision_words(const std::string& where, const std::string& body);

}  // namespace serindo::cloud
