// A run-loop source that follows a file descriptor: while the descriptor
// is readable, the source is signalled and the loops holding it are woken;
// its handler then runs on the loop's thread and must read what is there.
// A watcher thread per source only signals; the handler never runs on it.
// Sockets and notification ports build their sources on this.
#pragma once

#include <functional>
#include <memory>

#include "platform/cf/CFRunLoop.h"

namespace vxo::cf {

class FileDescriptorSource {
 public:
  // The descriptor stays the caller's; it must outlive the source.
  FileDescriptorSource(int fd, std::function<void()> readable, CFIndex order = 0);
  // Invalidates the source and ends the watcher; the handler never runs
  // after it.
  ~FileDescriptorSource();
  FileDescriptorSource(const FileDescriptorSource&) = delete;
  FileDescriptorSource& operator=(const FileDescriptorSource&) = delete;

  // Null when the watcher could not be set up.
  CFRunLoopSourceRef Source() const { return fSource; }

  struct Watch;

 private:
  std::shared_ptr<Watch> fWatch;
  CFRunLoopSourceRef fSource = nullptr;
};

}  // namespace vxo::cf
