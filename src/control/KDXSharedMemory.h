// A named shared-memory object with a named semaphore of the same name:
// one process fills the memory and posts, the other waits and reads. The
// analyser's TDM driver reads its stream through it; the DeskTether link
// builds on the same class.
//
// Both names are made for the user alone (mode 0600), and an object that
// another user owns is not mapped. Both names stay for the next opener
// unless the owner asks for them to go when it closes. Two threads or processes; the semaphore is the only
// coordination. Waits block; QuerySharedPointer is null when mapping
// failed, which the caller must test.
#pragma once

#include <semaphore.h>

#include <string>

class KDXSharedMemory {
 public:
  // size 0 attaches to the existing object and takes its size. The whole
  // mapping is cleared, creating and attaching alike.
  KDXSharedMemory(const char* name, unsigned long size);
  // Posts the semaphore once (waking a reader), then closes everything.
  ~KDXSharedMemory();
  KDXSharedMemory(const KDXSharedMemory&) = delete;
  KDXSharedMemory& operator=(const KDXSharedMemory&) = delete;

  // The destructor then removes both names.
  void RemoveNamesWhenClosed() { fRemoveNames = true; }
  void* QuerySharedPointer() const { return fSharedPointer; }
  // The bytes that can be read now: the mapping, less what the object has
  // lost since (another process may shrink it); 0 when mapping failed.
  unsigned long QuerySize() const;
  // 0, or -1 when the semaphore is missing or the wait failed.
  int WaitOnSemaphore();
  int SignalSemaphore();

 private:
  sem_t* fSemaphore;
  int fDescriptor;
  void* fSharedPointer = nullptr;
  unsigned long fSize;
  std::string fName;
  bool fRemoveNames = false;
};
