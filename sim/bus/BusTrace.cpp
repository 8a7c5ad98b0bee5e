/*
 * Turns a finished bus transaction into one text line and appends it to a file. Write looks for an
 * open descriptor, formats the line with the mutex free, then locks again to output it. SetPath
 * swaps the descriptor under that same mutex.
 */
#include "sim/bus/BusTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vxo::sim {
namespace {

const char* OpName(TraceOp op) {
  switch (op) {
    case TraceOp::kReadQuadlet: return "RQ";
    case TraceOp::kWriteQuadlet: return "WQ";
    case TraceOp::kReadBlock: return "RB";
    case TraceOp::kWriteBlock: return "WB";
  }
  return "??";
}

}  // namespace

std::string FormatTraceLine(TraceOp op, uint32_t uid, BusAddress address, const uint32_t* words,
                            uint32_t count, BusResult result) {
  char field[32];
  std::string line;
  // Each word adds nine characters, a space and eight digits: four words after a 27-character head
  // make 63, within the 68 reserved.
  line.reserve(32 + 9 * size_t(count));
  snprintf(field, sizeof field, "%s %08x %04x:%08x %u", OpName(op), uid, unsigned(address.hi),
           unsigned(address.lo), unsigned(count));
  line += field;
  if (words != nullptr) {
    for (uint32_t i = 0; i < count; ++i) {
      snprintf(field, sizeof field, " %08x", unsigned(words[i]));
      line += field;
    }
  }
  if (result != kBusSuccess) {
    snprintf(field, sizeof field, " ERR=0x%08x", unsigned(uint32_t(result)));
    line += field;
  }
  return line;
}

BusTrace::~BusTrace() {
  if (fFD >= 0) close(fFD);
}

bool BusTrace::SetPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(fMutex);
  if (fFD >= 0) close(fFD);
  // Cleared at once, so that an empty path leaves no closed descriptor number for Write or the
  // destructor to use.
  fFD = -1;
  if (path.empty()) return true;
  fFD = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  return fFD >= 0;
}

bool BusTrace::IsOn() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fFD >= 0;
}

void BusTrace::Write(TraceOp op, uint32_t uid, BusAddress address, const uint32_t* words,
                     uint32_t count, BusResult result) {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    // Spares the formatting while tracing is off.
    if (fFD < 0) return;
  }
  std::string line = FormatTraceLine(op, uid, address, words, count, result);
  line += '\n';
  std::lock_guard<std::mutex> lock(fMutex);
  // Checked again because SetPath may have closed the file between the two locks.
  if (fFD < 0) return;
  // One write per line; O_APPEND keeps lines of other processes whole too.
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(fFD, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk loses trace lines, not transactions
    // After a short write the loop resumes at the first unwritten byte, still under the lock.
    done += size_t(n);
  }
}

}  // namespace vxo::sim
