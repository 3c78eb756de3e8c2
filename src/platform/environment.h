#pragma once

// The process's environment variables as the libraries the program uses read
// them. Called before any other thread exists (the environment is not
// guarded).

#include <string>

namespace serindo::platform {

// Gives the variable `name` the value `value` unless the process has it
// already, where every reader sees it: on Windows in the process's
// environment block (SetEnvironmentVariableW, which GetEnvironmentVariable
// reads, as gRPC does) and in the C runtime's copy (getenv), which the
// block's change does not reach; elsewhere through setenv. True when this
// call set it.
bool set_environment_default(const std::string& name, const std::string& value);

}  // namespace serindo::platform
