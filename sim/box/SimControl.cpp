#include "sim/box/SimControl.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "sim/box/BoxConfig.h"
#include "sim/box/BoxMemory.h"

namespace vxo::sim {
namespace {

constexpr size_t kMaxLine = 1024;
// Peers served at once; further ones wait in the listen queue.
constexpr size_t kMaxPeers = 64;
// Answers queued for a peer that does not read them: past this it is not
// read from, and past four times this it is let go.
constexpr size_t kMaxPendingAnswers = 64 * 1024;
// A peer that sends nothing for this long is let go.
constexpr std::chrono::seconds kMaxIdle{120};
constexpr uint32_t kClockLocked = 0x1, kDILocked = 0x2, kHighPower = 0x4;

// A number in decimal or 0x hexadecimal that fits 32 bits.
bool Number(const std::string& text, int64_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0' || v < INT32_MIN || v > UINT32_MAX) return false;
  *value = v;
  return true;
}

// Bytes in hexadecimal, with or without blanks between them ("F0 00 66").
bool HexBytes(const std::string& text, std::vector<uint8_t>* out) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '\t') digits += c;
  if (digits.empty() || digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(digits[i])) || !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
      return false;
    out->push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return true;
}

// A finite decimal number, all of text.
bool Real(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// CH:HZ:DBFS of the test signal: a channel of the table, 0 to 96000 Hz, at
// most 0 dBFS.
bool Tone(const std::string& text, uint32_t* channel, float* hz, float* amplitude) {
  const size_t first = text.find(':'), second = first == std::string::npos ? first : text.find(':', first + 1);
  int64_t c = 0;
  double f = 0, dB = 0;
  if (second == std::string::npos || !Number(text.substr(0, first), &c) ||
      !Real(text.substr(first + 1, second - first - 1), &f) || !Real(text.substr(second + 1), &dB))
    return false;
  if (c < 0 || c >= int64_t(block::kToneChannels) || f < 0 || f > 96000 || dB > 0) return false;
  *channel = uint32_t(c);
  *hz = float(f);
  *amplitude = float(std::pow(10.0, dB / 20.0));
  return true;
}

bool Pair(const std::string& text, int64_t* a, int64_t* b) {
  const size_t colon = text.find(':');
  return colon != std::string::npos && Number(text.substr(0, colon), a) && Number(text.substr(colon + 1), b);
}

// cardmeter=CODE:WORD:LEVEL: meter word WORD of every card instance of the
// type CODE (four characters) reads as the single float LEVEL, as the card
// would report a level there.
std::string SetCardMeter(Box& box, const std::string& value) {
  const size_t first = value.find(':'), second = first == std::string::npos ? first : value.find(':', first + 1);
  int64_t word = 0;
  if (first != 4 || second == std::string::npos || !Number(value.substr(first + 1, second - first - 1), &word) ||
      word < 0)
    return "error CODE:WORD:LEVEL expected";
  const std::string text = value.substr(second + 1);
  char* end = nullptr;
  const float level = std::strtof(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(level)) return "error bad level";
  uint32_t code = 0, bits = 0;
  for (size_t i = 0; i < 4; ++i) code = code << 8 | uint8_t(value[i]);
  std::memcpy(&bits, &level, 4);
  int found = 0;
  const BoxDSP card = box.CardDSP();  // a copy: the box locks only around its own calls
  for (const auto& [address, instance] : card.Instances())
    if (instance.signature == code && box.SetInstanceMeterWords(Box::kCardDSP, address, uint32_t(word), {bits})) ++found;
  return found > 0 ? "ok" : "error no such instance";
}

}  // namespace

SimControlServer::SimControlServer(std::shared_ptr<SimBus> bus, std::vector<std::shared_ptr<Box>> boxes)
    : fBus(std::move(bus)), fBoxes(std::move(boxes)) {}

SimControlServer::~SimControlServer() { Stop(); }

bool SimControlServer::Start(const std::string& path, std::string* error) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return *error = "the path is empty or too long", false;
  struct stat st{};
  if (lstat(path.c_str(), &st) == 0) {
    // Only a socket of our own is replaced; a planted file stays.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return *error = "the path is not a socket of ours", false;
    unlink(path.c_str());
  }
  fListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fListen < 0) return *error = std::strerror(errno), false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  const mode_t old = umask(0177);
  const int bound = bind(fListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
  umask(old);
  if (bound != 0 || listen(fListen, 64) != 0 || pipe(fWake) != 0) {
    *error = std::strerror(errno);
    close(fListen);
    fListen = -1;
    return false;
  }
  fPath = path;
  fThread = std::thread([this] { Serve(); });
  return true;
}

void SimControlServer::Stop() {
  if (!fThread.joinable()) return;
  const char byte = 0;
  (void)!write(fWake[1], &byte, 1);
  fThread.join();
  close(fListen);
  close(fWake[0]);
  close(fWake[1]);
  unlink(fPath.c_str());
  fListen = -1;
}

namespace {

// One connection of the control socket: what it sent short of a newline,
// the answers it has not taken yet, and when it last did anything.
struct Peer {
  int fd = -1;
  std::string in, out;
  std::chrono::steady_clock::time_point active;
  bool closing = false;  // answer what is queued, then close
};

// Sends what the socket takes now; false when the peer is gone.
bool Flush(Peer& p) {
  while (!p.out.empty()) {
    const ssize_t n = send(p.fd, p.out.data(), p.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p.out.erase(0, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

}  // namespace

// Every peer is served on its own: one that is slow, idle or never reads
// holds no other back. A peer idle too long, or one whose answers pile up
// unread, is let go.
void SimControlServer::Serve() {
  std::vector<Peer> peers;
  char buffer[4096];
  for (;;) {
    std::vector<pollfd> fds = {{fListen, short(peers.size() < kMaxPeers ? POLLIN : 0), 0}, {fWake[0], POLLIN, 0}};
    for (const Peer& p : peers)
      fds.push_back({p.fd, short((p.closing || p.out.size() > kMaxPendingAnswers ? 0 : POLLIN) |
                                 (p.out.empty() ? 0 : POLLOUT)),
                     0});
    if (poll(fds.data(), nfds_t(fds.size()), 1000) < 0) continue;
    if (fds[1].revents != 0) break;
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < peers.size(); ++i) {
      Peer& p = peers[i];
      const short events = fds[2 + i].revents;
      bool keep = (events & (POLLERR | POLLNVAL)) == 0;
      if (keep && (events & POLLIN) != 0) {
        const ssize_t n = recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
          p.active = now;
          p.in.append(buffer, size_t(n));
          size_t end;
          while ((end = p.in.find('\n')) != std::string::npos) {
            std::string line = p.in.substr(0, end);
            p.in.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            p.out += (line.size() > kMaxLine ? "error line too long" : Execute(line)) + "\n";
          }
          if (p.in.size() > kMaxLine) {
            p.out += "error line too long\n";
            p.in.clear();
            p.closing = true;
          }
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          p.closing = true;  // its answers still go out if it reads them
          if (p.out.empty()) keep = false;
        }
      } else if ((events & POLLHUP) != 0 && p.out.empty()) {
        keep = false;
      }
      if (keep && !p.out.empty()) {
        keep = Flush(p);
        if (!p.out.empty() && p.out.size() > 4 * kMaxPendingAnswers) keep = false;  // it never reads
      }
      if (keep && p.closing && p.out.empty()) keep = false;
      if (keep && now - p.active > kMaxIdle) keep = false;
      if (!keep) {
        close(p.fd);
        p.fd = -1;
      }
    }
    std::erase_if(peers, [](const Peer& p) { return p.fd < 0; });
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    // Only the user's own processes may drive the boxes.
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || cred.uid != getuid()) {
      close(fd);
      continue;
    }
    peers.push_back(Peer{fd, {}, {}, now, false});
  }
  for (Peer& p : peers) close(p.fd);
}

std::shared_ptr<Box> SimControlServer::Find(uint32_t serial) {
  for (auto& box : fBoxes)
    if (box->Spec().serial == serial) return box;
  return nullptr;
}

std::string SimControlServer::Execute(const std::string& line) {
  std::istringstream in(line);
  std::string verb, first, second;
  in >> verb >> first >> second;
  std::lock_guard<std::mutex> hold(fLock);
  if (verb == "plug") {
    std::vector<BoxSpec> specs;
    std::string error;
    if (first.empty() || !ParseBoxList(first, &specs, &error) || specs.size() != 1)
      return "error " + (error.empty() ? std::string("one box expected") : error);
    if (std::shared_ptr<Box> known = Find(specs[0].serial)) {
      // A box unplugged earlier comes back as it left.
      if (!known->IsPresent() && known->Arrive()) return "ok";
      return "error serial in use";
    }
    auto box = std::make_shared<Box>(specs[0]);
    fBus->Attach(box);
    fBoxes.push_back(box);
    return "ok";
  }
  if (verb == "reset") {
    fBus->ResetBus();
    return "ok";
  }
  int64_t serial = 0;
  if (!Number(first, &serial)) return "error bad serial";
  std::shared_ptr<Box> box = Find(uint32_t(serial));
  if (box == nullptr) return "error no such box";
  if (verb == "unplug") return box->IsPresent() && box->Depart() ? "ok" : "error not on the bus";
  if (verb == "midi") {
    // What a device cabled to the box's MIDI input plays.
    std::string rest;
    std::getline(in, rest);
    std::vector<uint8_t> bytes;
    if (!HexBytes(second + rest, &bytes)) return "error HEX bytes expected";
    box->FeedMIDI(bytes);
    return "ok";
  }
  if (verb == "midiout") {
    std::string answer = "ok";
    char hex[4];
    for (const MIDIOutByte& b : box->MIDIOut()) {
      std::snprintf(hex, sizeof hex, " %02X", b.byte);
      answer += hex;
    }
    return answer;
  }
  if (verb == "get" && second == "stream") {
    const BoxStreamCounters c = box->Stream().Counters();
    char text[400];
    std::snprintf(text, sizeof text,
                  "ok talk=%u listen=%u talked=%llu framesout=%llu heard=%llu framesin=%llu stale=%llu missing=%llu "
                  "malformed=%llu q0=%08x q1=%08x q2=%08x",
                  unsigned(c.talkChannel), unsigned(c.listenChannel), (unsigned long long)c.packetsTalked,
                  (unsigned long long)c.framesTalked, (unsigned long long)c.packetsHeard,
                  (unsigned long long)c.framesHeard, (unsigned long long)c.stalePackets,
                  (unsigned long long)c.missingCycles, (unsigned long long)c.malformedPackets, unsigned(c.q0),
                  unsigned(c.q1), unsigned(c.q2));
    return text;
  }
  const size_t equals = second.find('=');
  if (equals == std::string::npos) return "error KEY=VALUE expected";
  const std::string key = second.substr(0, equals), value = second.substr(equals + 1);
  int64_t a = 0, b = 0;
  if (verb == "get") {
    if (key != "quad" || !Number(value, &a)) return "error get quad=QUAD";
    return "ok " + std::to_string(box->Quad(uint32_t(a)));
  }
  if (verb != "set") return "error unknown command";
  auto setBit = [&](uint32_t bit) {
    if (!Number(value, &a)) return std::string("error bad value");
    const uint32_t status = box->Quad(quad::kStatus);
    box->SetQuad(quad::kStatus, a != 0 ? status | bit : status & ~bit);
    return std::string("ok");
  };
  if (key == "lock") return setBit(kClockLocked);
  if (key == "dilock") return setBit(kDILocked);
  if (key == "power") return setBit(kHighPower);
  if (key == "buttons") {
    if (!Number(value, &a)) return "error bad value";
    box->SetQuad(quad::kButtons, uint32_t(a));
    return "ok";
  }
  if (key == "extclock") {
    if (!Number(value, &a) || a < 0 || a > kMaxExternalClock) return "error bad rate";
    box->SetExternalClockRate(uint32_t(a));
    return "ok";
  }
  if (key == "tone") {
    uint32_t channel = 0;
    float hz = 0, amplitude = 0;
    if (!Tone(value, &channel, &hz, &amplitude)) return "error CH:HZ:DBFS expected";
    box->SetTone(channel, hz, amplitude);
    return "ok";
  }
  if (key == "sine") {  // the same signal as the box list's key, input from 1
    BoxSpec sine;
    if (!ParseSine(value, &sine)) return "error INPUT/HZ[/DBFS] expected";
    box->SetTone(sine.sineInput - 1, sine.sineHz, sine.sineAmplitude);
    return "ok";
  }
  if (key == "ir") {  // the user's remote: a key with this code pressed
    if (!Number(value, &a)) return "error bad value";
    box->RaiseIRCode(uint32_t(a));
    return "ok";
  }
  if (key == "cardmeter") return SetCardMeter(*box, value);
  if (!Pair(value, &a, &b)) return "error WORD:VALUE expected";
  if (key == "meter") return box->SetMeterWord(uint32_t(a), int32_t(b)), "ok";
  if (key == "outmeter") return box->SetOutputAreaWord(uint32_t(a), int32_t(b)), "ok";
  if (key == "quad") return box->SetQuad(uint32_t(a), uint32_t(b)), "ok";
  return "error unknown key";
}

void StartSimControlFromEnvironment(const std::shared_ptr<SimBus>& bus, const std::vector<std::shared_ptr<Box>>& boxes) {
  const char* path = std::getenv("VXO_SIM_CONTROL");
  if (path == nullptr || path[0] == '\0') return;
  static SimControlServer* server = nullptr;  // for the process's life
  if (server != nullptr) return;
  server = new SimControlServer(bus, boxes);
  std::string error;
  if (!server->Start(path, &error)) {
    std::fprintf(stderr, "VXO_SIM_CONTROL: %s: %s\n", path, error.c_str());
    delete server;
    server = nullptr;
  }
}

}  // namespace vxo::sim
