// The stand-in EuCon client library (libEuCon2.so): keeps the tree the
// console gives it (node, processors, controls with their primitives and
// value tables, named tables) and plays the surface from commands, each
// served on the library's own thread, where the callbacks arrive. The
// commands come from EuLibCommand or, with VXO_EUCON_SURFACE set, one a
// line from a Unix socket of the user's own (EuSurfaceCommand.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/eucon/EuConLibrary.h"
#include "platform/eucon/EuSurfaceCommand.h"
#include "platform/eucon/EuText.h"

// C linkage gives the entry points plain names, and default visibility keeps them exported when
// the library is built with hidden symbols.
#define EULIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Text = std::u32string;

constexpr int32_t kMaxValues = 65535;
// With this many peers Serve stops polling the listening socket, and further connections wait in
// its backlog.
constexpr size_t kMaxPeers = 8;
constexpr size_t kMaxPendingAnswer = 1 << 20;  // a peer that never reads is let go past this
constexpr int32_t kNoMember = -1;

// numbers and labels have the same length: EuLibValuesInitialize sizes both, EuLibValuesReset
// empties both, and the setters only overwrite rows. Type -1 means not initialized.
struct Values {
  int32_t type = -1;
  int32_t precision = 0;
  std::vector<double> numbers;
  std::vector<std::array<Text, 3>> labels;
};

struct Attribute {
  int32_t type = 0;
  double number = 0;
  Text text;
  uint32_t flags = 0;
};

// One record serves all kinds, and kind decides which fields matter; 0 is a primitive. Links are
// references looked up again through Find, not pointers, so a deleted object shows up as a miss. A
// primitive sits in its control's primitives map, not in children.
struct Object {
  int32_t kind = 0;
  void* owner = nullptr;
  int32_t id = -1;
  Text persistence;
  std::map<int32_t, Attribute> attributes;
  EuLibRef parent = 0;
  int32_t memberId = kNoMember;
  std::vector<EuLibRef> children;          // processors, controls or members
  std::map<int32_t, EuLibRef> primitives;  // a control's, by index
  // A primitive or a table.
  Values values;
  EuLibRef control = 0;
  int32_t index = 0;
  EuLibRef table = 0;
  double value = 0;
  int32_t valueIndex = 0;
  // -1 until EuLibPrimitiveSetMode sets one.
  int32_t switchMode = -1, ringMode = -1;
  int32_t frozen = 0, syncs = 0;
  bool registered = false;
};

// Shared by the thread that waits in EuLibCommand and the one that runs the line. answer and done
// are written under jobLock, and done is what the waiter tests.
struct Job {
  std::string line, answer;
  bool done = false;
};

// in holds bytes that have no newline yet, out the answers not sent yet. closing stops the
// reading, but the connection lasts until out is sent or sending fails.
struct Peer {
  int fd = -1;
  std::string in, out;
  bool closing = false;
};

// There are three locks. dispatch is taken before lock in EuLibDelete, and jobLock before lock in
// EuLibCommand, while Execute lets go of lock before Call takes dispatch. Taking lock first and
// then one of the others would open the way to a deadlock.
struct Library {
  std::mutex lock;  // the tree
  std::map<EuLibRef, Object> objects;
  EuLibRef next = 1;
  int32_t nextMember = 1;
  // Several names may lead to one table; Erase drops them all.
  std::map<Text, EuLibRef> tables;
  std::vector<EuLibRef> nodes;  // registered, in order
  EuLibCallback callback = nullptr;
  bool started = false;

  std::mutex dispatch;  // held while a callback runs
  std::thread thread;
  // Compared in EuLibDelete and EuLibCommand to recognise calls made on the library's own thread,
  // such as from inside a callback.
  std::thread::id threadId;
  std::mutex jobLock;
  std::condition_variable jobDone;
  std::deque<std::shared_ptr<Job>> jobs;
  bool stopping = false;
  // A pipe that gets the poll in Serve to return: Wake writes a byte at one end, Serve drains the
  // other.
  int wake[2] = {-1, -1};
  int listen = -1;
  std::string path;
};

// Never deleted, because a destructor run at exit could meet a thread that was not joined, and
// destroying a joinable std::thread ends the program.
Library& L() {
  static Library* library = new Library;  // lives to the end of the process
  return *library;
}

// Needs the tree lock, and the pointer is good only while that is held. References count up from 1
// and are not handed out twice, so 0 and a deleted reference both give null. std::map keeps the
// pointer valid while other objects are added.
Object* Find(EuLibRef ref) {
  auto it = L().objects.find(ref);
  return it == L().objects.end() ? nullptr : &it->second;
}

// Relies on the control kinds being numbered in one run from kEuLibFader to kEuLibSwitchArray; a
// kind placed in between counts as a control.
bool IsControl(int32_t kind) { return kind >= kEuLibFader && kind <= kEuLibSwitchArray; }
bool IsContainer(int32_t kind) { return kind == kEuLibKnobCellArray || kind == kEuLibSwitchArray; }
bool HasValues(int32_t kind) { return kind == 0 || kind == kEuLibTable; }  // 0: a primitive

// Null gives an empty text. The copy ends at the zero or after 4096 characters, so longer texts
// are cut.
Text FromWide(const EuLibChar* text) {
  Text t;
  if (text == nullptr) return t;
  for (size_t i = 0; text[i] != 0 && i < 4096; ++i) t += char32_t(text[i]);
  return t;
}

std::string UTF8(const Text& text) { return EuTextToUTF8(text); }

// Keeps a text inside its quotes and on one line, since answers are read line by line: a"b becomes
// "a\"b", and a line break becomes a space. Going byte by byte works because the bytes of a
// multi-byte UTF-8 character are all 0x80 or above and cannot match these signs.
std::string Quoted(const Text& text) {
  std::string q = "\"";
  for (char c : UTF8(text)) {
    if (c == '"' || c == '\\') q += '\\';
    q += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return q + "\"";
}

// Nine significant digits: 0.5 prints as 0.5 and a third as 0.333333333. The longest result, with
// sign and exponent, is well short of 40 bytes.
std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// The kind is the position in this list, so the order must follow the kind numbers and a new kind
// needs its name at its own place.
const char* KindName(int32_t kind) {
  static const char* const kNames[] = {"primitive", "node",         "processor",      "fader",
                                       "knob",      "knobcell",     "switch",         "textdisplay",
                                       "multimeter", "knobcellarray", "switcharray", "table"};
  return kind >= 0 && kind <= kEuLibTable ? kNames[kind] : "?";
}

// The values a primitive reads: its table's when it has one.
const Values* ValuesOf(const Object& p) {
  // A table deleted since it was attached is not found, and the primitive falls back to its own
  // values.
  if (p.table != 0)
    if (const Object* t = Find(p.table)) return &t->values;
  return &p.values;
}

// The parent's list and the child's parent field change together here. Taking out a processor
// moves those behind it one position down, and surface commands address processors by position.
void Detach(EuLibRef ref, Object& o) {
  if (o.parent == 0) return;
  if (Object* parent = Find(o.parent)) std::erase(parent->children, ref);
  o.parent = 0;
  o.memberId = kNoMember;
}

// Primitives go with their control, while children live on without a parent and can be added
// elsewhere. The reference also leaves the node list and the table names. The object itself is
// erased last, because o points into that map.
void Erase(EuLibRef ref) {
  Object* o = Find(ref);
  if (o == nullptr) return;
  Detach(ref, *o);
  for (auto& [index, primitive] : o->primitives) L().objects.erase(primitive);
  for (EuLibRef child : o->children)
    if (Object* c = Find(child)) c->parent = 0, c->memberId = kNoMember;
  std::erase(L().nodes, ref);
  for (auto it = L().tables.begin(); it != L().tables.end();)
    it = it->second == ref ? L().tables.erase(it) : std::next(it);
  L().objects.erase(ref);
}

// ---- the tree as text

void DescribeAttributes(const Object& o, std::string& s) {
  // The map yields attributes in rising number order, so the same tree gives the same text.
  for (const auto& [number, a] : o.attributes)
    s += " a" + std::to_string(number) + "=" + (a.type == kEuLibTexts ? Quoted(a.text) : Number(a.number));
}

// address is the text in front of the primitive's index: processor, control and member, in the
// order a command takes them. type, count, first, last and label come from the attached table when
// there is one, value and index from the primitive itself.
void DescribePrimitives(const Object& control, const std::string& address, std::string& s) {
  for (const auto& [index, ref] : control.primitives) {
    const Object* p = Find(ref);
    if (p == nullptr) continue;
    const Values& v = *ValuesOf(*p);
    s += "primitive " + address + " " + std::to_string(index) + " type=" + std::to_string(v.type) +
         " count=" + std::to_string(v.numbers.size()) + " index=" + std::to_string(p->valueIndex) +
         " value=" + Number(p->value) + " switchmode=" + std::to_string(p->switchMode) +
         " ringmode=" + std::to_string(p->ringMode);
    if (p->table != 0) s += " table=1";
    if (!v.numbers.empty()) s += " first=" + Number(v.numbers.front()) + " last=" + Number(v.numbers.back());
    // The index can lie past the end after a change of table or an initialization with fewer rows,
    // so it is checked before the label is read.
    const size_t at = size_t(p->valueIndex);
    if (at < v.labels.size()) s += " label=" + Quoted(v.labels[at][0]);
    s += "\n";
  }
}

// Walks the registered nodes down to the members and skips references that find no object. The
// numbers printed are those a command takes back, though Resolve looks only in the first node. The
// closing ok marks the end of an answer of many lines.
std::string Describe() {
  std::string s;
  for (EuLibRef nodeRef : L().nodes) {
    const Object* node = Find(nodeRef);
    if (node == nullptr) continue;
    s += "node pid=" + Quoted(node->persistence) + " syncs=" + std::to_string(node->syncs);
    DescribeAttributes(*node, s);
    s += "\n";
    for (size_t p = 0; p < node->children.size(); ++p) {
      const Object* processor = Find(node->children[p]);
      if (processor == nullptr) continue;
      const std::string pn = std::to_string(p);
      s += "processor " + pn + " pid=" + Quoted(processor->persistence);
      DescribeAttributes(*processor, s);
      s += "\n";
      for (EuLibRef controlRef : processor->children) {
        const Object* control = Find(controlRef);
        if (control == nullptr) continue;
        const std::string cn = pn + " " + std::to_string(control->id);
        s += "control " + cn + " " + KindName(control->kind);
        DescribeAttributes(*control, s);
        s += "\n";
        // The control's own primitives carry -1 in the member place, as a command for them must.
        DescribePrimitives(*control, cn + " -1", s);
        for (EuLibRef memberRef : control->children) {
          const Object* member = Find(memberRef);
          if (member == nullptr) continue;
          const std::string mn = cn + " " + std::to_string(member->memberId);
          s += "member " + mn + " " + KindName(member->kind) + " pid=" + Quoted(member->persistence);
          DescribeAttributes(*member, s);
          s += "\n";
          DescribePrimitives(*member, mn, s);
        }
      }
    }
  }
  return s + "ok";
}

// The parser lets only ASCII letters, digits and the signs _ . - into a name, so widening it
// character by character is exact.
std::string DescribeTable(const std::string& name) {
  Text wide(name.begin(), name.end());
  auto it = L().tables.find(wide);
  const Object* t = it == L().tables.end() ? nullptr : Find(it->second);
  if (t == nullptr) return "error no such table";
  std::string s;
  for (size_t i = 0; i < t->values.numbers.size(); ++i) {
    s += "row " + std::to_string(i) + " " + Number(t->values.numbers[i]);
    for (int l = 0; l < 3; ++l) s += " " + Quoted(i < t->values.labels.size() ? t->values.labels[i][l] : Text());
    s += "\n";
  }
  return s + "ok";
}

// ---- surface events

struct Target {
  void* owner = nullptr;
  EuLibRef primitive = 0;
  std::string error;
};

// Under the tree lock.
Target Resolve(const EuSurfaceCommand& c) {
  // The processor is a position in the first registered node, the control an id, and the member
  // the number EuLibAddChild gave out. So get 0 5 -1 2 reads primitive 2 of control 5 itself in
  // the first processor. The loop over controls runs to the end, so of two with the same id the
  // one added last is taken.
  Target t;
  const Object* node = L().nodes.empty() ? nullptr : Find(L().nodes.front());
  if (node == nullptr) return t.error = "no node", t;
  if (c.processor < 0 || size_t(c.processor) >= node->children.size()) return t.error = "no such processor", t;
  const Object* processor = Find(node->children[size_t(c.processor)]);
  const Object* control = nullptr;
  for (EuLibRef ref : processor ? processor->children : std::vector<EuLibRef>())
    if (const Object* o = Find(ref); o != nullptr && o->id == c.control) control = o;
  if (control == nullptr) return t.error = "no such control", t;
  if (c.member != kNoMember) {
    const Object* member = nullptr;
    for (EuLibRef ref : control->children)
      if (const Object* o = Find(ref); o != nullptr && o->memberId == c.member) member = o;
    if (member == nullptr) return t.error = "no such member", t;
    control = member;
  }
  auto it = control->primitives.find(c.primitive);
  if (it == control->primitives.end()) return t.error = "no such primitive", t;
  t.owner = processor->owner;
  t.primitive = it->second;
  return t;
}

// Runs one callback with dispatch held, which makes EuLibDelete on another thread wait until it
// returns. The control, member and index go out as the command gave them. Without a callback or an
// owner nothing is called.
void Call(void* owner, int32_t event, const EuSurfaceCommand& c, EuLibRef primitive, EuLibValueRecord* record) {
  std::lock_guard<std::mutex> hold(L().dispatch);
  if (L().callback != nullptr && owner != nullptr)
    L().callback(owner, event, c.control, c.member, c.primitive, primitive, c.valueIndex, record);
}

// A label may fill its whole array without a closing zero, so the loop stops at kEuLibLabelLength
// too.
std::string LabelAnswer(const EuLibValueRecord& r) {
  if (r.answered == 0) return "ok unanswered";
  std::string s = "ok answered " + Number(r.value);
  for (const auto& label : r.labels) {
    Text t;
    for (size_t i = 0; i < kEuLibLabelLength && label[i] != 0; ++i) t += char32_t(label[i]);
    s += " " + Quoted(t);
  }
  return s;
}

// Parses the line, then works under the tree lock; set and label give it up before their callback.
// Failures come back as text starting with error, not as a code.
std::string Execute(const std::string& line) {
  EuSurfaceCommand c;
  std::string error;
  if (!ParseEuSurfaceCommand(line.data(), line.size(), &c, &error)) return "error " + error;
  std::unique_lock<std::mutex> hold(L().lock);
  switch (c.verb) {
    case EuSurfaceCommand::kTree:
      return Describe();
    case EuSurfaceCommand::kTable:
      return DescribeTable(c.table);
    default:
      break;
  }
  Target t = Resolve(c);
  if (!t.error.empty()) return "error " + t.error;
  Object* p = Find(t.primitive);
  const Values& v = *ValuesOf(*p);
  if (c.verb == EuSurfaceCommand::kGet) {
    std::string s = "ok " + Number(p->value) + " " + std::to_string(p->valueIndex) + " " +
                    std::to_string(v.numbers.size());
    const size_t at = size_t(p->valueIndex);
    if (at < v.labels.size()) s += " " + Quoted(v.labels[at][0]);
    return s;
  }
  if (c.verb == EuSurfaceCommand::kSet) {
    // The surface's own state follows what it set; an index outside the
    // values changes nothing here and is the console's to refuse.
    if (c.valueIndex >= 0 && size_t(c.valueIndex) < v.numbers.size()) {
      // Index and value move together and before the callback, so a console that reads the
      // primitive from inside it sees what the surface set. With values 0, 5, 10 an index of 2
      // stores the value 10.
      p->valueIndex = c.valueIndex;
      p->value = v.numbers[size_t(c.valueIndex)];
    }
    // The callback may enter library functions that take this lock, and std::mutex is not
    // recursive, so it must be free by then. p and v must not be used after this point.
    hold.unlock();
    Call(t.owner, kEuLibEventSet, c, t.primitive, nullptr);
    return "ok";
  }
  hold.unlock();
  // Zeroed, so a record the console does not fill reads as unanswered. The primitive's own index
  // stays put: label asks about a value without moving to it.
  EuLibValueRecord record{};
  record.valueIndex = c.valueIndex;
  Call(t.owner, kEuLibEventLabel, c, t.primitive, &record);
  return LabelAnswer(record);
}

// ---- the library's thread and the surface door

bool Flush(Peer& p) {
  // Sends until out is empty or the socket is full. A full socket still counts as success, and the
  // rest waits in out for the next POLLOUT; false means the connection is of no more use.
  // MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE, which by default would end the
  // whole process.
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

// Runs on the library's thread, and once more in EuLibDestroy after that thread has ended. jobLock
// is free during Execute, so other threads can queue lines while a callback runs.
void ServeJobs() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::lock_guard<std::mutex> hold(L().jobLock);
      if (L().jobs.empty()) return;
      job = L().jobs.front();
      L().jobs.pop_front();
    }
    std::string answer = Execute(job->line);
    std::lock_guard<std::mutex> hold(L().jobLock);
    job->answer = std::move(answer);
    job->done = true;
    // All waiters share one condition variable, so all are woken and each tests its own job.
    L().jobDone.notify_all();
  }
}

// Takes up to 4096 bytes a call; poll reports what remains. A read may carry several lines or part
// of one: after "tree", a newline and "ta", the tree is answered and "ta" stays in p.in for the
// next read.
void ReadPeer(Peer& p) {
  char buffer[4096];
  const ssize_t n = recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
  // Zero bytes mean the peer has finished sending. Marking it closing, rather than closing it
  // here, lets the answers still in out leave first.
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    p.closing = true;
    return;
  }
  if (n < 0) return;
  p.in.append(buffer, size_t(n));
  size_t end;
  while ((end = p.in.find('\n')) != std::string::npos) {
    std::string line = p.in.substr(0, end);
    p.in.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    p.out += Execute(line) + "\n";
  }
  // What is left here has no newline. Letting the peer go past the limit keeps p.in bounded. A
  // complete line that is too long is refused by the parser instead, and that connection stays.
  if (p.in.size() > kEuSurfaceMaxLine) {
    p.out += "error line too long\n";
    p.in.clear();
    p.closing = true;
  }
}

// Slot 0 of fds is the wake pipe, slot 1 the listening socket and slot 2 + i belongs to peers[i].
// Peers are removed and added only after the loop over them, so slots and peers stay matched.
void Serve() {
  std::vector<Peer> peers;
  for (;;) {
    // poll passes over a descriptor of -1, so without a door the loop simply serves the queue.
    std::vector<pollfd> fds = {{L().wake[0], POLLIN, 0},
                               {L().listen, short(L().listen >= 0 && peers.size() < kMaxPeers ? POLLIN : 0), 0}};
    // POLLOUT is asked for only while there is something to send; an idle writable socket would
    // otherwise make poll return again and again.
    for (const Peer& p : peers)
      fds.push_back({p.fd, short((p.closing ? 0 : POLLIN) | (p.out.empty() ? 0 : POLLOUT)), 0});
    if (poll(fds.data(), nfds_t(fds.size()), -1) < 0) continue;
    if (fds[0].revents != 0) {
      char drain[64];
      // Drained before the queue is served: the byte of a job added during ServeJobs then stays in
      // the pipe and brings the loop round again.
      while (read(L().wake[0], drain, sizeof drain) > 0) {
      }
      ServeJobs();
      // A job queued after ServeJobs returned and before this check is left for EuLibDestroy to
      // answer.
      std::lock_guard<std::mutex> hold(L().jobLock);
      if (L().stopping) break;
    }
    for (size_t i = 0; i < peers.size(); ++i) {
      Peer& p = peers[i];
      const short events = fds[2 + i].revents;
      bool keep = (events & (POLLERR | POLLNVAL)) == 0;
      if (keep && (events & POLLIN) != 0) ReadPeer(p);
      else if ((events & POLLHUP) != 0) p.closing = true;
      // The limit is tested after sending, so only what the socket would not take counts against
      // the peer.
      if (keep) keep = Flush(p) && p.out.size() <= kMaxPendingAnswer;
      if (keep && p.closing && p.out.empty()) keep = false;
      if (!keep) {
        close(p.fd);
        p.fd = -1;
      }
    }
    std::erase_if(peers, [](const Peer& p) { return p.fd < 0; });
    if ((fds[1].revents & POLLIN) == 0) continue;
    const int fd = accept4(L().listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    // Only the user's own processes play the surface.
    ucred cred{};
    socklen_t length = sizeof cred;
    // SO_PEERCRED gives the user the kernel recorded for the connection. If it cannot be read, the
    // connection is refused as well.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || cred.uid != getuid()) {
      close(fd);
      continue;
    }
    peers.push_back(Peer{fd, {}, {}, false});
  }
  for (Peer& p : peers) close(p.fd);
}

// On failure listen stays -1, and the library still starts and takes commands through
// EuLibCommand.
void OpenDoor(const char* path) {
  sockaddr_un address{};
  const size_t length = std::strlen(path);
  // One byte of sun_path is kept for the closing zero, which the zeroed address supplies.
  if (length == 0 || length >= sizeof address.sun_path) {
    std::fprintf(stderr, "EuCon surface: the path is empty or too long\n");
    return;
  }
  struct stat st{};
  // lstat does not follow links, so a symbolic link at the path is refused whatever it points to.
  if (lstat(path, &st) == 0) {
    // Only a socket of our own is replaced; a planted file stays.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
      std::fprintf(stderr, "EuCon surface: %s is not a socket of ours\n", path);
      return;
    }
    unlink(path);
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path, length);
  // The mask 0177 leaves 0600, so the socket file is created for its owner alone. The umask
  // belongs to the whole process, hence the old one goes back straight after bind.
  const mode_t old = umask(0177);
  const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  umask(old);
  if (bound != 0 || ::listen(fd, 8) != 0) {
    std::fprintf(stderr, "EuCon surface: %s: %s\n", path, std::strerror(errno));
    close(fd);
    return;
  }
  L().listen = fd;
  L().path = path;
}

// The pipe does not block. If it is full the write fails, but the bytes already in it wake the
// loop just the same.
void Wake() {
  const char byte = 0;
  (void)!write(L().wake[1], &byte, 1);
}

}  // namespace

// A call while already started answers OK and keeps the first callback. Pipe, callback and door
// are set before the thread starts, because Serve reads them without the tree lock. That lock is
// held to the end, so an Execute on the new thread waits until threadId is set.
EULIB_EXPORT int32_t EuLibInitialize(int32_t, int32_t, EuLibCallback callback) {
  Library& l = L();
  std::lock_guard<std::mutex> hold(l.lock);
  if (l.started) return kEuLibOK;
  if (pipe2(l.wake, O_CLOEXEC | O_NONBLOCK) != 0) return kEuLibNotStarted;
  l.callback = callback;
  l.stopping = false;
  if (const char* path = std::getenv("VXO_EUCON_SURFACE"); path != nullptr && *path != 0) OpenDoor(path);
  l.thread = std::thread(Serve);
  l.threadId = l.thread.get_id();
  l.started = true;
  return kEuLibOK;
}

// Must not be called from a callback, where the library's thread would join itself. started falls
// first, so EuLibCommand takes no new lines. EuLibCommand checks started and queues its job under
// one hold of jobLock, so once stopping is set each accepted job is in the queue, for Serve or for
// the ServeJobs below.
EULIB_EXPORT int32_t EuLibDestroy(void) {
  Library& l = L();
  {
    std::lock_guard<std::mutex> hold(l.lock);
    if (!l.started) return kEuLibNotStarted;
    l.started = false;
  }
  {
    std::lock_guard<std::mutex> hold(l.jobLock);
    l.stopping = true;
  }
  Wake();
  l.thread.join();
  ServeJobs();  // none waits forever
  // Closed only after the join, since Serve polls these descriptors until it ends.
  close(l.wake[0]);
  close(l.wake[1]);
  l.wake[0] = l.wake[1] = -1;
  if (l.listen >= 0) {
    close(l.listen);
    unlink(l.path.c_str());
    l.listen = -1;
  }
  std::lock_guard<std::mutex> hold(l.lock);
  l.nodes.clear();
  return kEuLibOK;
}

// References start at 1, so 0 can stand for failure. Primitives are not made here but by
// EuLibPrimitive, which ties them to a control.
EULIB_EXPORT EuLibRef EuLibCreate(int32_t kind, void* owner) {
  if (kind < kEuLibNode || kind > kEuLibTable) return 0;
  std::lock_guard<std::mutex> hold(L().lock);
  const EuLibRef ref = L().next++;
  Object& o = L().objects[ref];
  o.kind = kind;
  o.owner = owner;
  return ref;
}

EULIB_EXPORT int32_t EuLibDelete(EuLibRef ref) {
  // A callback to a processor being deleted finishes first, unless it is
  // the callback itself that deletes.
  std::unique_lock<std::mutex> dispatch(L().dispatch, std::defer_lock);
  // While a callback runs, the library's thread already holds dispatch, and std::mutex cannot be
  // locked twice by one thread. Other threads take dispatch before the tree lock, the same order
  // as a callback that enters the library.
  if (std::this_thread::get_id() != L().threadId) dispatch.lock();
  std::lock_guard<std::mutex> hold(L().lock);
  if (Find(ref) == nullptr) return kEuLibBadReference;
  Erase(ref);
  return kEuLibOK;
}

// Replaces an earlier attribute of the same number. text is read only for kEuLibTexts, and value
// is stored for each type.
EULIB_EXPORT int32_t EuLibSetAttribute(EuLibRef ref, int32_t number, int32_t type, double value, const EuLibChar* text,
                                       uint32_t flags) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* o = Find(ref);
  if (o == nullptr) return kEuLibBadReference;
  if (type < kEuLibIntegers || type > kEuLibTexts) return kEuLibBadArgument;
  o->attributes[number] = Attribute{type, value, type == kEuLibTexts ? FromWide(text) : Text(), flags};
  return kEuLibOK;
}

// For a text attribute this gives the number that was passed along with the text. A number that
// was not set before is a bad argument, not 0.
EULIB_EXPORT int32_t EuLibGetAttribute(EuLibRef ref, int32_t number, double* value) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* o = Find(ref);
  if (o == nullptr || value == nullptr) return kEuLibBadReference;
  auto it = o->attributes.find(number);
  if (it == o->attributes.end()) return kEuLibBadArgument;
  *value = it->second.number;
  return kEuLibOK;
}

EULIB_EXPORT int32_t EuLibSetId(EuLibRef ref, int32_t id) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* o = Find(ref);
  if (o == nullptr) return kEuLibBadReference;
  o->id = id;
  return kEuLibOK;
}

EULIB_EXPORT int32_t EuLibSetPersistenceId(EuLibRef ref, const EuLibChar* text) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* o = Find(ref);
  if (o == nullptr) return kEuLibBadReference;
  o->persistence = FromWide(text);
  return kEuLibOK;
}

// The kinds allow only node, processor, control and member below one another, so no cycle can form
// and a container cannot hold a container. A child that has a parent moves: it leaves the old list
// and joins the end of the new one. Each time it enters a container it gets a new member number;
// under other parents *memberId is -1.
EULIB_EXPORT int32_t EuLibAddChild(EuLibRef parentRef, EuLibRef childRef, int32_t* memberId) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* parent = Find(parentRef);
  Object* child = Find(childRef);
  if (parent == nullptr || child == nullptr || parentRef == childRef) return kEuLibBadReference;
  const bool fits = (parent->kind == kEuLibNode && child->kind == kEuLibProcessor) ||
                    (parent->kind == kEuLibProcessor && IsControl(child->kind)) ||
                    (IsContainer(parent->kind) && IsControl(child->kind) && !IsContainer(child->kind));
  if (!fits) return kEuLibBadReference;
  Detach(childRef, *child);
  parent->children.push_back(childRef);
  child->parent = parentRef;
  if (IsContainer(parent->kind)) child->memberId = L().nextMember++;
  if (memberId != nullptr) *memberId = child->memberId;
  return kEuLibOK;
}

// Only unlinks: the child keeps its attributes and primitives and can be added again.
EULIB_EXPORT int32_t EuLibRemoveChild(EuLibRef parentRef, EuLibRef childRef) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* child = Find(childRef);
  if (child == nullptr || child->parent != parentRef) return kEuLibBadReference;
  Detach(childRef, *child);
  return kEuLibOK;
}

// Freezes nest, and a thaw stops at 0, so one thaw too many does not cancel a later freeze. Syncs
// are counted for the tree text.
EULIB_EXPORT int32_t EuLibBatch(EuLibRef ref, int32_t operation) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* o = Find(ref);
  if (o == nullptr) return kEuLibBadReference;
  switch (operation) {
    case kEuLibFreeze: ++o->frozen; break;
    case kEuLibThaw: o->frozen = o->frozen > 0 ? o->frozen - 1 : 0; break;
    case kEuLibRefresh: break;
    case kEuLibSync: ++o->syncs; break;
    default: return kEuLibBadArgument;
  }
  return kEuLibOK;
}

EULIB_EXPORT int32_t EuLibRegisterNode(EuLibRef ref, const EuLibChar*) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* o = Find(ref);
  if (o == nullptr || o->kind != kEuLibNode) return kEuLibBadReference;
  // The flag keeps a repeated call from listing the node twice.
  if (!o->registered) L().nodes.push_back(ref);
  o->registered = true;
  return kEuLibOK;
}

// If this was the first node in the list, surface commands go to the next one from here on.
EULIB_EXPORT int32_t EuLibUnregisterNode(EuLibRef ref) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* o = Find(ref);
  if (o == nullptr || o->kind != kEuLibNode) return kEuLibBadReference;
  o->registered = false;
  std::erase(L().nodes, ref);
  return kEuLibOK;
}

// A primitive is made the first time its index is asked for; asking again gives the same
// reference. Indexes run from 0 to 255, and 0 is returned for others or for something that is not
// a control.
EULIB_EXPORT EuLibRef EuLibPrimitive(EuLibRef controlRef, int32_t index) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* control = Find(controlRef);
  if (control == nullptr || !IsControl(control->kind) || index < 0 || index > 255) return 0;
  if (auto it = control->primitives.find(index); it != control->primitives.end()) return it->second;
  const EuLibRef ref = L().next++;
  Object& p = L().objects[ref];
  p.kind = 0;
  p.control = controlRef;
  p.index = index;
  L().objects[controlRef].primitives[index] = ref;
  return ref;
}

namespace {

// Under the tree lock: the values of a primitive or a table.
Values* ValuesFor(EuLibRef ref) {
  // Unlike ValuesOf this does not follow an attached table. Writing through a primitive fills its
  // own values, and shared rows are changed through the table's own reference.
  Object* o = Find(ref);
  return o != nullptr && HasValues(o->kind) ? &o->values : nullptr;
}

}  // namespace

// Replaces the whole set with count rows of 0 and empty labels. The primitive's index and value
// stay as they were.
EULIB_EXPORT int32_t EuLibValuesInitialize(EuLibRef ref, int32_t type, int32_t count) {
  std::lock_guard<std::mutex> hold(L().lock);
  Values* v = ValuesFor(ref);
  if (v == nullptr) return kEuLibBadReference;
  if (type < kEuLibIntegers || type > kEuLibTexts || count < 0 || count > kMaxValues) return kEuLibBadArgument;
  *v = Values{type, 0, std::vector<double>(size_t(count), 0.0), std::vector<std::array<Text, 3>>(size_t(count))};
  return kEuLibOK;
}

// Back to type -1 and no rows, with index and value at 0. An attached table stays attached and
// keeps its rows.
EULIB_EXPORT int32_t EuLibValuesReset(EuLibRef ref) {
  std::lock_guard<std::mutex> hold(L().lock);
  Values* v = ValuesFor(ref);
  if (v == nullptr) return kEuLibBadReference;
  *v = Values{};
  Object& o = *Find(ref);
  o.valueIndex = 0;
  o.value = 0;
  return kEuLibOK;
}

// Spreads the rows evenly with both ends included: four rows from -60 to 12 become -60, -36, -12,
// 12. A single row takes first, which avoids dividing by zero, and with no rows only precision
// changes.
EULIB_EXPORT int32_t EuLibValuesInterpolate(EuLibRef ref, double first, double last, int32_t precision) {
  std::lock_guard<std::mutex> hold(L().lock);
  Values* v = ValuesFor(ref);
  if (v == nullptr) return kEuLibBadReference;
  if (!std::isfinite(first) || !std::isfinite(last)) return kEuLibBadArgument;
  const size_t n = v->numbers.size();
  for (size_t i = 0; i < n; ++i) v->numbers[i] = n == 1 ? first : first + (last - first) * double(i) / double(n - 1);
  v->precision = precision;
  return kEuLibOK;
}

// precision belongs to the whole set, so the last call decides it for all rows.
EULIB_EXPORT int32_t EuLibValuesSetAt(EuLibRef ref, int32_t index, double value, int32_t precision) {
  std::lock_guard<std::mutex> hold(L().lock);
  Values* v = ValuesFor(ref);
  if (v == nullptr) return kEuLibBadReference;
  if (index < 0 || size_t(index) >= v->numbers.size()) return kEuLibBadArgument;
  v->numbers[size_t(index)] = value;
  v->precision = precision;
  return kEuLibOK;
}

// Replaces all three labels of the row at once; a null text leaves that label empty.
EULIB_EXPORT int32_t EuLibValuesSetLabelsAt(EuLibRef ref, int32_t index, const EuLibChar* a, const EuLibChar* b,
                                            const EuLibChar* c) {
  std::lock_guard<std::mutex> hold(L().lock);
  Values* v = ValuesFor(ref);
  if (v == nullptr) return kEuLibBadReference;
  if (index < 0 || size_t(index) >= v->labels.size()) return kEuLibBadArgument;
  v->labels[size_t(index)] = {FromWide(a), FromWide(b), FromWide(c)};
  return kEuLibOK;
}

EULIB_EXPORT int32_t EuLibValuesGetAt(EuLibRef ref, int32_t index, double* value) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* o = Find(ref);
  if (o == nullptr || !HasValues(o->kind) || value == nullptr) return kEuLibBadReference;
  const Values& v = *ValuesOf(*o);
  if (index < 0 || size_t(index) >= v.numbers.size()) return kEuLibBadArgument;
  *value = v.numbers[size_t(index)];
  return kEuLibOK;
}

// The cast cannot overflow, because EuLibValuesInitialize allows at most kMaxValues rows.
EULIB_EXPORT int32_t EuLibValuesCount(EuLibRef ref, int32_t* count) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* o = Find(ref);
  if (o == nullptr || !HasValues(o->kind) || count == nullptr) return kEuLibBadReference;
  *count = int32_t(ValuesOf(*o)->numbers.size());
  return kEuLibOK;
}

EULIB_EXPORT int32_t EuLibPrimitiveSetValue(EuLibRef ref, double value) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* p = Find(ref);
  if (p == nullptr || p->kind != 0) return kEuLibBadReference;
  // NaN compares false with every distance, so no row could be the nearest.
  if (std::isnan(value)) return kEuLibBadArgument;
  const Values& v = *ValuesOf(*p);
  p->value = value;
  // The nearest row gives the index, while value stays as given. The strict comparison keeps the
  // lower row on a tie: for rows 0, 10, 20 and value 15 the distances are 15, 5, 5 and the index
  // becomes 1. With no rows the index stays.
  double best = INFINITY;
  for (size_t i = 0; i < v.numbers.size(); ++i)
    if (const double d = std::fabs(v.numbers[i] - value); d < best) best = d, p->valueIndex = int32_t(i);
  return kEuLibOK;
}

// Here the value is taken from the row, so index and value agree exactly, which
// EuLibPrimitiveSetValue does not promise.
EULIB_EXPORT int32_t EuLibPrimitiveSetIndex(EuLibRef ref, int32_t index) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* p = Find(ref);
  if (p == nullptr || p->kind != 0) return kEuLibBadReference;
  const Values& v = *ValuesOf(*p);
  if (index < 0 || size_t(index) >= v.numbers.size()) return kEuLibBadArgument;
  p->valueIndex = index;
  p->value = v.numbers[size_t(index)];
  return kEuLibOK;
}

// Either output may be null when only the other is wanted.
EULIB_EXPORT int32_t EuLibPrimitiveGetState(EuLibRef ref, double* value, int32_t* index) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* p = Find(ref);
  if (p == nullptr || p->kind != 0) return kEuLibBadReference;
  if (value != nullptr) *value = p->value;
  if (index != nullptr) *index = p->valueIndex;
  return kEuLibOK;
}

EULIB_EXPORT int32_t EuLibPrimitiveSetMode(EuLibRef ref, int32_t which, int32_t mode) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* p = Find(ref);
  if (p == nullptr || p->kind != 0) return kEuLibBadReference;
  if (which == kEuLibSwitchMode) p->switchMode = mode;
  else if (which == kEuLibRingMode) p->ringMode = mode;
  else return kEuLibBadArgument;
  return kEuLibOK;
}

// Table 0 takes the table away, and the primitive reads its own values again. Index and value are
// not fitted to the new rows.
EULIB_EXPORT int32_t EuLibPrimitiveSetTable(EuLibRef ref, EuLibRef table) {
  std::lock_guard<std::mutex> hold(L().lock);
  Object* p = Find(ref);
  const Object* t = Find(table);
  if (p == nullptr || p->kind != 0 || (table != 0 && (t == nullptr || t->kind != kEuLibTable)))
    return kEuLibBadReference;
  p->table = table;
  return kEuLibOK;
}

// A name already in use moves to the new table. Primitives attached to the old one keep it, since
// they hold its reference and not the name.
EULIB_EXPORT int32_t EuLibTableAdd(const EuLibChar* name, EuLibRef table) {
  std::lock_guard<std::mutex> hold(L().lock);
  const Object* t = Find(table);
  if (t == nullptr || t->kind != kEuLibTable || name == nullptr) return kEuLibBadReference;
  L().tables[FromWide(name)] = table;
  return kEuLibOK;
}

EULIB_EXPORT EuLibRef EuLibTableFind(const EuLibChar* name) {
  std::lock_guard<std::mutex> hold(L().lock);
  auto it = L().tables.find(FromWide(name));
  return it == L().tables.end() ? 0 : it->second;
}

// Other threads queue the line and wait for its answer, so its callback arrives on the library's
// thread. That thread runs the line directly, because it would otherwise wait for itself.
EULIB_EXPORT int32_t EuLibCommand(const char* line, size_t length, char* answer, size_t size, size_t* needed) {
  if (line == nullptr) return kEuLibBadArgument;
  std::string text;
  if (std::this_thread::get_id() == L().threadId) {
    text = Execute(std::string(line, length));
  } else {
    auto job = std::make_shared<Job>();
    job->line.assign(line, length);
    std::unique_lock<std::mutex> hold(L().jobLock);
    {
      std::lock_guard<std::mutex> tree(L().lock);
      if (!L().started) return kEuLibNotStarted;
    }
    L().jobs.push_back(job);
    Wake();
    L().jobDone.wait(hold, [&] { return job->done; });
    text = job->answer;
  }
  // needed leaves out the closing zero, so an answer of 5 characters needs a size of 6. The
  // command has run by this point, and calling again with a larger buffer runs it again.
  if (needed != nullptr) *needed = text.size();
  if (answer == nullptr || size <= text.size()) return kEuLibNoSpace;
  std::memcpy(answer, text.c_str(), text.size() + 1);
  return kEuLibOK;
}
