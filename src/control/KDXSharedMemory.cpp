/*
 * Opens a semaphore and a shared-memory object under one name, then maps and clears the memory.
 * The constructor goes from descriptor to owner check to size to mapping, and a failure to open or
 * map leaves fSharedPointer null while the semaphore may still work. Waiting and signalling use
 * the semaphore alone, and the destructor closes whatever was opened.
 */
#include "control/KDXSharedMemory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The user's own; another user could otherwise read or feed the stream.
constexpr mode_t kOwnerOnly = 0600;
}  // namespace

KDXSharedMemory::KDXSharedMemory(const char* name, unsigned long size) : fSize(size), fName(name) {
  fSemaphore = sem_open(name, O_CREAT, kOwnerOnly, 0);
  fDescriptor = shm_open(name, O_RDWR | O_CREAT, kOwnerOnly);
  // Taken at once, before later calls change errno. EINVAL serves where the open succeeded but
  // mmap is not tried: another user's object, or a size of 0.
  int failure = fDescriptor < 0 ? errno : EINVAL;
  struct stat info {};
  const bool known = fDescriptor >= 0 && fstat(fDescriptor, &info) == 0;
  if (known && info.st_uid != geteuid()) {
    std::fprintf(stderr, "shared memory %s belongs to another user; not used\n", name);
    close(fDescriptor);
    fDescriptor = -1;
  }
  if (fDescriptor >= 0) {
    if (size != 0) {
      // Only ever grown: another process's mapping of a longer object
      // would fault past a shorter end.
      if ((!known || info.st_size < off_t(size)) && ftruncate(fDescriptor, off_t(size)) != 0)
        std::fprintf(stderr, "ftruncate failed with error %d\n", errno);
    } else {
      const off_t end = lseek(fDescriptor, 0, SEEK_END);
      fSize = end > 0 ? static_cast<unsigned long>(end) : 0;
      std::fprintf(stderr, "Detected Buffer Size = %zd\n", static_cast<ssize_t>(fSize));
    }
  }
  void* p = fDescriptor >= 0 && fSize > 0
                ? mmap(nullptr, fSize, PROT_READ | PROT_WRITE, MAP_SHARED, fDescriptor, 0)
                : MAP_FAILED;
  if (p == MAP_FAILED) {
    if (fDescriptor >= 0 && fSize > 0) failure = errno;
    std::fprintf(stderr, "mmap failed with error %d\n", failure);
    return;
  }
  fSharedPointer = p;
  std::memset(fSharedPointer, 0, fSize);
}

KDXSharedMemory::~KDXSharedMemory() {
  if (fSemaphore != SEM_FAILED) {
    sem_post(fSemaphore);
    sem_close(fSemaphore);
  }
  if (fSharedPointer != nullptr) munmap(fSharedPointer, fSize);
  if (fDescriptor >= 0) close(fDescriptor);
  // The descriptor is closed by now but keeps its number. It is -1 when the object was not opened
  // or belongs to another user, and then the names stay.
  if (fRemoveNames && fDescriptor >= 0) {
    shm_unlink(fName.c_str());
    sem_unlink(fName.c_str());
  }
}

unsigned long KDXSharedMemory::QuerySize() const {
  struct stat info;
  if (fSharedPointer == nullptr || fstat(fDescriptor, &info) != 0 || info.st_size < 0) return 0;
  // With 8192 bytes mapped, an object cut to 4096 gives 4096, and one grown to 16384 still gives
  // 8192.
  const unsigned long now = static_cast<unsigned long>(info.st_size);
  return now < fSize ? now : fSize;
}

int KDXSharedMemory::WaitOnSemaphore() {
  if (fSemaphore == SEM_FAILED) return -1;
  int status;
  // A signal can end the wait with EINTR although nothing was posted, so the wait starts again.
  do {
    status = sem_wait(fSemaphore);
  } while (status != 0 && errno == EINTR);
  return status;
}

int KDXSharedMemory::SignalSemaphore() { return fSemaphore == SEM_FAILED ? -1 : sem_post(fSemaphore); }
