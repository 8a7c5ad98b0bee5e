// The bus trace: one line per transaction (per packet of a block), written
// whole with one write() as the transaction completes, so that lines of
// concurrent threads never interleave and a crash loses nothing:
//   OP UID HI:LO N WORDS... [ERR=0x........]
// OP is RQ, WQ, RB or WB; UID the node's trace ID (8 hex digits); HI:LO the
// address (4 and 8 lower-case hex digits); N the quadlet count; WORDS the
// quadlets as they travel on the bus, 8 hex digits each (a failed read
// shows none). Any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "sim/bus/Bus.h"

namespace vxo::sim {

enum class TraceOp { kReadQuadlet, kWriteQuadlet, kReadBlock, kWriteBlock };

// The line without its newline. words may be null when count words were
// not transferred.
std::string FormatTraceLine(TraceOp op, uint32_t uid, BusAddress address, const uint32_t* words,
                            uint32_t count, BusResult result);

class BusTrace {
 public:
  BusTrace() = default;
  ~BusTrace();
  BusTrace(const BusTrace&) = delete;
  BusTrace& operator=(const BusTrace&) = delete;

  // Appends to path from now on (created when missing); an empty path
  // stops tracing. Returns false (tracing off) when the file cannot be
  // opened.
  bool SetPath(const std::string& path);
  bool IsOn();
  void Write(TraceOp op, uint32_t uid, BusAddress address, const uint32_t* words, uint32_t count,
             BusResult result);

 private:
  std::mutex fMutex;
  int fFD = -1;
};

}  // namespace vxo::sim
