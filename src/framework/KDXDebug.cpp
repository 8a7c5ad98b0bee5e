#include "framework/KDXDebug.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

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

void WriteTeeStamp(FILE* f) {
  double wall = vxo::clock::WallSeconds();
  time_t secs = time_t(wall);
  int micros = int((wall - double(secs)) * 1e6);
  tm local;
  localtime_r(&secs, &local);
  // "%0.2d" in the original stamp; the precision alone pads with zeros.
  std::fprintf(f, "%.2d:%.2d:%.2d.%.6d - ", local.tm_hour, local.tm_min, local.tm_sec, micros);
}

void Tee(const std::string& text, bool newline) {
  std::lock_guard<std::mutex> hold(sTeeLock);
  if (logfile == nullptr) return;
  WriteTeeStamp(logfile);
  std::fputs(text.c_str(), logfile);
  if (newline) std::fputc('\n', logfile);
  std::fflush(logfile);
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

void KDXTeeLogPath(const char* path) {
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
