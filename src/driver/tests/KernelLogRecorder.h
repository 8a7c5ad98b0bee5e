// The kernel side's log lines, kept for a test to look through. The tap is
// called from the driver's threads, hence the lock.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/IOLib.h"

namespace vxo::test {

class KernelLogRecorder {
 public:
  void Start() {
    vxo::kernel::SetKernelLogTap([this](const char* line) {
      std::lock_guard lock(fMutex);
      fLines.emplace_back(line);
    });
  }
  void Stop() { vxo::kernel::SetKernelLogTap(nullptr); }

  // The first line holding the text, or an empty one.
  std::string Line(const std::string& text) {
    std::lock_guard lock(fMutex);
    for (auto& l : fLines) {
      if (l.find(text) != std::string::npos) return l;
    }
    return std::string();
  }
  bool Logged(const std::string& text) { return !Line(text).empty(); }
  std::vector<std::string> Lines() {
    std::lock_guard lock(fMutex);
    return fLines;
  }
  void Clear() {
    std::lock_guard lock(fMutex);
    fLines.clear();
  }

 private:
  std::mutex fMutex;
  std::vector<std::string> fLines;
};

}  // namespace vxo::test
