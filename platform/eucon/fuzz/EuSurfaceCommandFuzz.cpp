// One surface door line: the reader either refuses it or gives a command
// whose fields are within their bounds.
#include <cstdint>
#include <cstdlib>

#include "platform/eucon/EuSurfaceCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EuSurfaceCommand command;
  std::string error;
  if (ParseEuSurfaceCommand(reinterpret_cast<const char*>(data), size, &command, &error)) {
    if (size > kEuSurfaceMaxLine || command.table.size() > kEuSurfaceMaxTableName) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
