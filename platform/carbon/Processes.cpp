/*
 * Works out which process is front from a pid kept in a shared file and from this program's input
 * focus, and posts an application event when the answer changes for this program. The calls that
 * ask for or set the front process go through Look, which claims the record when focus was gained
 * and then compares the outcome with gFront. Nothing here watches the file, so a record written by
 * another program is noticed only at the next such call.
 */
#include "platform/carbon/Processes.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/carbon/CarbonEvents.h"
#include "platform/core/RuntimeDirectory.h"
#include "platform/display/Display.h"

namespace {

int gRequests = 0;
// The front process while nobody of ours is front: another program's.
constexpr ProcessSerialNumber kOtherProcess = {0xFFFFFFFFu, 0xFFFFFFFFu};
constexpr UInt32 kCurrentProcessLow = 2;  // the Apple Event Manager's kCurrentProcess
constexpr UInt32 kAppActivated = 1, kAppDeactivated = 2;

// Starting as front means the first Look posts nothing if that holds, and a deactivation if it
// does not.
bool gFront = true;       // what this program last knew of itself
// Starting true, so focus held from launch does not count as gained and leaves the record alone.
bool gHadFocus = true;

ProcessSerialNumber ThisProcess() { return ProcessSerialNumber{0, UInt32(getpid())}; }

// Gives -1 for a serial number that cannot be a pid: a nonzero high half, a zero low half or one
// above 0x7FFFFFFF.
pid_t PidOf(const ProcessSerialNumber& psn) {
  if (psn.highLongOfPSN != 0) return -1;
  if (psn.lowLongOfPSN == kCurrentProcessLow) return getpid();
  return psn.lowLongOfPSN > 0 && psn.lowLongOfPSN <= 0x7FFFFFFFu ? pid_t(psn.lowLongOfPSN) : -1;
}

// Signal 0 only tests for existence, and EPERM means the process exists but belongs to another
// user. Zero and negative pids are excluded because kill takes them as process groups.
bool Alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// The pid in the record; false when there is none or it is malformed.
bool ReadRecord(pid_t* pid) {
  const std::string path = vxo::carbon::FrontProcessRecordPath();
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // Longer than the 11 bytes a valid record can have, so an overlong one is read as such and
  // refused by the parser.
  char text[24];
  const ssize_t n = read(fd, text, sizeof text);
  close(fd);
  int value = 0;
  if (n <= 0 || !vxo::carbon::ParseFrontProcessRecord(text, size_t(n), &value)) return false;
  *pid = pid_t(value);
  return true;
}

// A whole record or none: written beside it, then renamed over it.
void WriteRecord(pid_t pid) {
  const std::string path = vxo::carbon::FrontProcessRecordPath();
  if (path.empty()) return;
  // The pid in the name keeps two programs writing at once out of each other's temporary file.
  const std::string temporary = path + "." + std::to_string(getpid()) + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::string text = std::to_string(pid) + "\n";
  const bool whole = write(fd, text.data(), text.size()) == ssize_t(text.size());
  // The tests run in order, so a failed close or a short write skips the rename and the old record
  // stays.
  if (close(fd) != 0 || !whole || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

void Post(UInt32 kind) {
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassApplication, kind, 0, kEventAttributeNone, &e) != noErr) return;
  PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
  ReleaseEvent(e);
}

// Tells this program's handlers when it becomes or stops being front.
void Observe(bool front) {
  if (front == gFront) return;
  gFront = front;
  Post(front ? kAppActivated : kAppDeactivated);
}

ProcessSerialNumber Front() {
  pid_t pid = 0;
  // A live recorded process wins over the focus; the focus decides only when the record is
  // missing, malformed or names an ended process.
  if (ReadRecord(&pid) && Alive(pid)) return ProcessSerialNumber{0, UInt32(pid)};
  return vxo::display::HasInputFocus() ? ThisProcess() : kOtherProcess;
}

// Focus gained makes this program front; then what the record says.
void Look() {
  const bool focus = vxo::display::HasInputFocus();
  // Only the change from no focus to focus writes. If this program keeps the focus after
  // SetFrontProcess named pid 500, later calls leave 500 in the record.
  if (focus && !gHadFocus) WriteRecord(getpid());
  gHadFocus = focus;
  Observe(PidOf(Front()) == getpid());
}

}  // namespace

OSErr GetCurrentProcess(ProcessSerialNumber* psn) {
  if (psn == nullptr) return paramErr;
  *psn = ThisProcess();
  return noErr;
}

OSErr GetFrontProcess(ProcessSerialNumber* psn) {
  if (psn == nullptr) return paramErr;
  Look();
  *psn = Front();
  return noErr;
}

OSErr SameProcess(const ProcessSerialNumber* a, const ProcessSerialNumber* b, Boolean* result) {
  if (a == nullptr || b == nullptr || result == nullptr) return paramErr;
  // With pid 700, {0, 2} and {0, 700} both become 700 and match. When neither gives a pid, the raw
  // halves are compared, so two copies of kOtherProcess are the same process.
  const pid_t pa = PidOf(*a), pb = PidOf(*b);
  *result = pa > 0 || pb > 0 ? pa == pb
                             : a->highLongOfPSN == b->highLongOfPSN && a->lowLongOfPSN == b->lowLongOfPSN;
  return noErr;
}

OSErr SetFrontProcess(const ProcessSerialNumber* psn) {
  if (psn == nullptr) return paramErr;
  ++gRequests;
  const pid_t pid = PidOf(*psn);
  if (pid > 0) WriteRecord(pid);
  Look();
  return noErr;
}

namespace vxo::carbon {

int FrontProcessRequests() { return gRequests; }

void BringThisProcessToFront() {
  WriteRecord(getpid());
  Look();
}

bool ParseFrontProcessRecord(const char* bytes, size_t size, int* pid) {
  if (bytes == nullptr || pid == nullptr) return false;
  if (size > 0 && bytes[size - 1] == '\n') --size;
  // Ten digits are the length of 2147483647, the largest pid accepted, and keep the sum below well
  // inside a long long.
  if (size == 0 || size > 10) return false;
  long long value = 0;
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return false;
    value = value * 10 + (bytes[i] - '0');
  }
  // Ten digits can still be too many: 9999999999 stops here, as does 0.
  if (value <= 0 || value > 0x7FFFFFFFll) return false;
  *pid = int(value);
  return true;
}

std::string FrontProcessRecordPath() {
  std::string dir;
  return vxo::RuntimeDirectory(&dir) ? dir + "/vxo-front-process" : std::string();
}

}  // namespace vxo::carbon
