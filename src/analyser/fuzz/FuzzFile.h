// What the snapshot fuzz targets share: the input written to a file of
// this process's own (named by tag, rewritten each time, removed at exit)
// and its FSSpec.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/carbon/Files.h"

inline FSSpec StoreFuzzInput(const char* tag, const uint8_t* data, size_t size) {
  static std::string path;
  if (path.empty()) {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/vxo-" + tag + "-fuzz-" + std::to_string(getpid());
    std::atexit([] { std::remove(path.c_str()); });
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) std::abort();
  FSSpec spec{};
  if (vxo::carbon::FSSpecOfPath(path.c_str(), &spec) != noErr) std::abort();
  return spec;
}
