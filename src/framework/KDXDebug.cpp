#include "framework/KDXDebug.h"

#include <semaphore.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Files.h"
#include "platform/core/Clock.h"
#include "platform/core/SystemLog.h"

namespace {

uint32_t BuildLoggingLevel() {
  // The level is a setting of the build; VXO_LOG_LEVEL lets a person or a
  // test raise it for one run.
  const char* v = std::getenv("VXO_LOG_LEVEL");
  if (v == nullptr || v[0] == '\0') return 0;
  return uint32_t(std::strtoul(v, nullptr, 10));
}

// Lines come from any thread (box access, MIDI, tests): the tee file is
// written and replaced under one lock, and the system log opened once.
std::once_flag sLoggingInitialized;
std::mutex sTeeLock;
FILE* logfile = nullptr;
FILE* assertLogFile = nullptr;
unsigned char failbuf[1024];

void InitLogging() {
  std::call_once(sLoggingInitialized, [] { SystemLogOpen("VXOConsole", LOG_NDELAY, LOG_USER); });
}


std::string FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (size_t(n) < sizeof small) return std::string(small, size_t(n));
  std::string big(size_t(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize(size_t(n));
  return big;
}

void WriteTeeStamp(FILE* f, double wall) {
  time_t secs = time_t(wall);
  int micros = int((wall - double(secs)) * 1e6);
  tm local;
  localtime_r(&secs, &local);
  // "%0.2d" in the original stamp; the precision alone pads with zeros.
  std::fprintf(f, "%.2d:%.2d:%.2d.%.6d - ", local.tm_hour, local.tm_min, local.tm_sec, micros);
}

void TeeAt(const char* text, bool newline, double wall) {
  std::lock_guard<std::mutex> hold(sTeeLock);
  if (logfile == nullptr) return;
  WriteTeeStamp(logfile, wall);
  std::fputs(text, logfile);
  if (newline) std::fputc('\n', logfile);
  std::fflush(logfile);
}

void Tee(const std::string& text, bool newline) { TeeAt(text.c_str(), newline, vxo::clock::WallSeconds()); }

// The queue of the threads that never wait: a bounded ring whose slots
// carry a sequence number (a slot is free for position p when its number
// is p, filled when it is p + 1), claimed by compare-and-swap on the head;
// the one logger thread writes the lines in order. Producers only fill a
// slot and post the semaphore, which never blocks.
constexpr size_t kQueueSlots = 1024;
constexpr size_t kSlotText = 480;
struct LogSlot {
  std::atomic<uint64_t> sequence{0};
  double wall = 0;
  char text[kSlotText];
};
struct LogQueue {
  LogSlot slots[kQueueSlots];
  std::atomic<uint64_t> head{0};
  std::atomic<uint64_t> written{0};  // lines the logger has written (its tail)
  std::atomic<uint64_t> dropped{0};
  sem_t ready;
  std::mutex flushLock;
  std::condition_variable flushed;
};
LogQueue* sQueue = nullptr;
std::once_flag sQueueStarted;
thread_local bool tNeverWait = false;

void WriteQueued(LogSlot& slot) {
  SystemLogWrite(LOG_WARNING, slot.text);
  TeeAt(slot.text, true, slot.wall);
}

void RunLogger() {
  LogQueue& q = *sQueue;
  uint64_t tail = 0;
  for (;;) {
    while (sem_wait(&q.ready) != 0) {
    }
    for (;;) {
      LogSlot& slot = q.slots[tail % kQueueSlots];
      if (slot.sequence.load(std::memory_order_acquire) != tail + 1) break;  // not filled yet
      WriteQueued(slot);
      slot.sequence.store(tail + kQueueSlots, std::memory_order_release);
      tail++;
      std::lock_guard<std::mutex> hold(q.flushLock);
      q.written.store(tail);
      q.flushed.notify_all();
    }
  }
}

void StartQueue() {
  std::call_once(sQueueStarted, [] {
    sQueue = new LogQueue;  // for the process's life, as its thread
    for (size_t i = 0; i < kQueueSlots; i++) sQueue->slots[i].sequence.store(i);
    sem_init(&sQueue->ready, 0, 0);
    std::thread(RunLogger).detach();
    std::atexit(KDXFlushLog);
  });
}

// The line into the next free slot; a full queue drops it.
void Enqueue(const char* format, va_list args) {
  LogQueue& q = *sQueue;
  uint64_t position = q.head.load(std::memory_order_relaxed);
  LogSlot* slot;
  for (;;) {
    slot = &q.slots[position % kQueueSlots];
    const int64_t diff = int64_t(slot->sequence.load(std::memory_order_acquire)) - int64_t(position);
    if (diff == 0) {
      if (q.head.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
    } else if (diff < 0) {
      q.dropped.fetch_add(1, std::memory_order_relaxed);
      return;
    } else {
      position = q.head.load(std::memory_order_relaxed);
    }
  }
  std::vsnprintf(slot->text, kSlotText, format, args);
  const size_t n = std::strlen(slot->text);
  if (n > 0 && slot->text[n - 1] == '\n') slot->text[n - 1] = '\0';  // the log adds its own
  slot->wall = vxo::clock::WallSeconds();
  slot->sequence.store(position + 1, std::memory_order_release);
  sem_post(&q.ready);
}

FILE* AssertionLog() {
  if (assertLogFile == nullptr) assertLogFile = std::fopen("Assertions.log", "a");
  return assertLogFile;
}

// "/x/y/KDXString.cpp" -> "KDXString"
std::string SourceName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  std::string name = slash ? slash + 1 : path;
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// One line for the system log: the format without its line end (the log
// adds its own), formatted.
std::string LogLineV(const char* format, va_list args) {
  std::string fmt = format;
  if (!fmt.empty() && fmt.back() == '\n') fmt.pop_back();
  return FormatV(fmt.c_str(), args);
}

}  // namespace

uint32_t gCurrentLoggingLevel = BuildLoggingLevel();
uint32_t gVXOCurrentLoggingLevel = BuildLoggingLevel();
const char* gLogName = "VXOConsole";
bool kdxDoAssertionLogging = false;

void dprintf_level(uint32_t level, const char* format, ...) {
  if (level > gCurrentLoggingLevel) return;
  InitLogging();
  va_list args;
  va_start(args, format);
  if (tNeverWait) {
    Enqueue(format, args);
    va_end(args);
    return;
  }
  std::string text = LogLineV(format, args);
  va_end(args);
  SystemLogWrite(LOG_WARNING, text.c_str());
  Tee(text, true);
}

void dprintf(const char* format, ...) {
  if (gCurrentLoggingLevel != kKDXMostVerboseLoggingLevel) return;
  InitLogging();
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  SystemLogWrite(LOG_WARNING, text.c_str());
  Tee(text, false);
}

void VXO_dprintf_level(uint32_t level, const char* format, ...) {
  if (level > gVXOCurrentLoggingLevel) return;
  InitLogging();
  va_list args;
  va_start(args, format);
  std::string text = LogLineV(format, args);
  va_end(args);
  // One identity serves both: the log was opened as "VXOConsole", which is gLogName.
  SystemLogWrite(LOG_WARNING, text.c_str());
}

void KDXLogWithoutWaiting(bool on) {
  if (on) StartQueue();
  tNeverWait = on;
}

void KDXFlushLog() {
  if (sQueue == nullptr || tNeverWait) return;
  LogQueue& q = *sQueue;
  const uint64_t target = q.head.load();
  std::unique_lock<std::mutex> hold(q.flushLock);
  // A slot claimed and never filled would hold the logger back: give up after a while.
  q.flushed.wait_for(hold, std::chrono::seconds(2), [&] { return q.written.load() >= target; });
}

void KDXTeeLogPath(const char* path) {
  KDXFlushLog();  // queued lines belong to the copy open when they were made
  FILE* opened = path != nullptr ? std::fopen(path, "w") : nullptr;
  std::lock_guard<std::mutex> hold(sTeeLock);
  if (logfile != nullptr) std::fclose(logfile);
  logfile = opened;
}

void KDXTeeLogFSSpec(const FSSpec* file) {
  std::string path;
  if (file != nullptr && vxo::carbon::PathOfFSSpec(*file, path))
    KDXTeeLogPath(path.c_str());
  else
    KDXUnTeeLog();
}

void KDXUnTeeLog() {
  KDXFlushLog();
  std::lock_guard<std::mutex> hold(sTeeLock);
  if (logfile != nullptr) {
    std::fclose(logfile);
    logfile = nullptr;
  }
}

int _checkAssert() { return 1; }

void failprint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  // failbuf holds at most 1023 bytes of text after its length byte; the
  // length byte (and so the alert) covers at most 255.
  size_t stored = text.size() < sizeof failbuf - 1 ? text.size() : sizeof failbuf - 1;
  std::memcpy(failbuf + 1, text.data(), stored);
  failbuf[0] = (unsigned char)(stored > 255 ? 255 : stored);
  ParamText(failbuf, nullptr, nullptr, nullptr);
  if (kdxDoAssertionLogging) {
    if (FILE* f = AssertionLog()) {
      std::fprintf(f, "%s\n", text.c_str());
      std::fflush(f);
    }
  }
  StopAlert(kKDXAssertionAlertID, nullptr);
}

void dprint(const char* format, ...) {
  if (!kdxDoAssertionLogging) return;
  FILE* f = AssertionLog();
  if (f == nullptr) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  std::fprintf(f, "%s\n", text.c_str());
  std::fflush(f);
}

const unsigned char* KDXLastFailureText() { return failbuf; }

void KDXFailAssertion(const char* condition, const char* message, int line, const char* file) {
  failprint("Assertion %s [%s] failed at line %d of file '%s'", condition, message, line,
            SourceName(file).c_str());
  std::exit(1);
}

void KDXSecondaryAssertionFailed(const char* condition, const char* message, int line, const char* file) {
  dprint("Secondary Assertion %s [%s] failed at line %d of file '%s'", condition, message, line,
         SourceName(file).c_str());
}
