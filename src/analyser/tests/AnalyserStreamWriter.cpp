// The other end of the TDM driver's stream, for the analyser tests, in a
// process of its own: analyser_stream_writer NAME fill OFFSET fills plane
// c sample k with OFFSET + 1000 c + k and posts once; NAME shrink cuts the
// object to 4096 bytes and posts once. Exit status 0 when done.
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "control/KDXSharedMemory.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* name = argv[1];
  if (std::strcmp(argv[2], "shrink") == 0) {
    const int fd = shm_open(name, O_RDWR, 0600);
    if (fd < 0 || ftruncate(fd, 4096) != 0) return 1;
    close(fd);
    sem_t* s = sem_open(name, 0);
    if (s == SEM_FAILED) return 1;
    sem_post(s);
    sem_close(s);
    return 0;
  }
  if (std::strcmp(argv[2], "fill") != 0 || argc < 4) return 2;
  const float offset = std::strtof(argv[3], nullptr);
  KDXSharedMemory memory(name, 0x60000);
  auto* planes = static_cast<float*>(memory.QuerySharedPointer());
  if (planes == nullptr) return 1;
  for (int c = 0; c < 24; c++)
    for (int k = 0; k < 4096; k++) planes[c * 4096 + k] = offset + float(1000 * c + k);
  return 0;  // the memory posts once as it closes
}
