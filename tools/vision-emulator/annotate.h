#pragma once

// The images:annotate method of the Vision API, for text detection: the
// request is checked like the service checks it and every image is read.

#include <string>

#include "reader_pool.h"

namespace serindo::vision_emulator {

struct Answer {
  int status = 200;
  std::string body;  // JSON
};

// Never throws for bad input: malformed requests get 400 with an error body,
// images that cannot be decoded get a per-image error. The images of one
// request are read side by side, each with a reader of the pool.
Answer annotate(const std::string& request_body, ReaderPool& readers);

// {"error": {"code": status, "message": ..., "status": "INVALID_ARGUMENT"...}}
std::string error_body(int http_status, const std::string& message);

}  // namespace serindo::vision_emulator
