// A file read or written whole: reading stops with false past a size
// bound; writing goes through a temporary file beside the target, synced
// and renamed over it, so the file holds the old bytes or the new, never
// a part. Any thread.
#pragma once

#include <sys/types.h>

#include <string>

namespace vxo {

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string* out);
bool WriteWholeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);

}  // namespace vxo
