// The simulator's control socket: with VXO_SIM_CONTROL=PATH the machine
// listens on a Unix socket at PATH (mode 0600, the user's own; an existing
// socket file is replaced, any other file is left alone and the server not
// started) and takes one command a line, answering one line each:
//   plug MODEL[:SERIAL][:KEY=VALUE...]   a new box on the bus (as in VXO_SIM_BOXES);
//                                        an unplugged box of that serial comes back
//   unplug SERIAL                        the box leaves the bus
//   set SERIAL KEY=VALUE                 lock=0|1, dilock=0|1, power=0|1,
//                                        buttons=WORD, meter=WORD:VALUE,
//                                        outmeter=WORD:VALUE, quad=QUAD:VALUE,
//                                        extclock=HZ (the clock at its inputs),
//                                        tone=CH:HZ:DBFS (the test signal of input
//                                        CH from 0; 0 Hz silent),
//                                        sine=INPUT/HZ[/DBFS] (the same, input
//                                        from 1, as the box list's key)
//   get SERIAL quad=QUAD                 the quad's value
//   midi SERIAL HEX...                   bytes into the box's MIDI input (blanks allowed)
//   midiout SERIAL                       every byte the box's MIDI output sent, in hex
// Answers "ok", "ok VALUE" or "error TEXT". Lines longer than 1024 bytes
// are refused. One thread serves up to 64 peers, each on its own: a peer
// that sends nothing for two minutes, or leaves its answers unread, is let
// go. SERIAL is the box's serial, matched whole. The boxes lock themselves.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/box/Box.h"
#include "sim/bus/SimBus.h"

namespace vxo::sim {

class SimControlServer {
 public:
  SimControlServer(std::shared_ptr<SimBus> bus, std::vector<std::shared_ptr<Box>> boxes);
  ~SimControlServer();
  // Listens at path; false (with the reason) when it cannot.
  bool Start(const std::string& path, std::string* error);
  void Stop();
  // One command line, as the socket takes it; the answer without newline.
  std::string Execute(const std::string& line);

 private:
  void Serve();
  std::shared_ptr<Box> Find(uint32_t serial);

  std::shared_ptr<SimBus> fBus;
  std::mutex fLock;
  std::vector<std::shared_ptr<Box>> fBoxes;
  std::string fPath;
  int fListen = -1;
  int fWake[2] = {-1, -1};
  std::thread fThread;
};

// Starts the server of VXO_SIM_CONTROL for the machine (nothing when it is
// unset); it lives until the process ends. Errors go to standard error.
void StartSimControlFromEnvironment(const std::shared_ptr<SimBus>& bus, const std::vector<std::shared_ptr<Box>>& boxes);

}  // namespace vxo::sim
