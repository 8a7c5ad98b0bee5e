// What the tests that drive programs on a private X server share: tools on
// the PATH, polling, a child process killed when a test leaves it running,
// the Xvfb server itself and reading a PNG's pixels. The programs linking
// this header link cairo.
#pragma once

#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/VXOTestSupport.h"

namespace vxo::test {

// Variables for a child; an empty value unsets the variable.
using ChildEnv = std::vector<std::pair<std::string, std::string>>;

inline bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// Polls until done() or the time is up.
inline bool WaitUntil(double seconds, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A child process, killed when the test leaves it running.
class Child {
 public:
  Child() = default;
  Child(const std::vector<std::string>& args, const ChildEnv& env, const std::string& outFile,
        const std::string& errFile) {
    // Emptied before the fork: a caller waiting for a line in a file that
    // an earlier run wrote must not find it there before this child begins.
    for (const std::string* file : {&outFile, &errFile})
      if (!file->empty())
        if (FILE* f = std::fopen(file->c_str(), "w")) std::fclose(f);
    pid_ = fork();
    if (pid_ == 0) {
      for (const auto& [name, value] : env)
        value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
      if (!outFile.empty()) freopen(outFile.c_str(), "w", stdout);
      if (!errFile.empty()) freopen(errFile.c_str(), "w", stderr);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  // The exit status; -1 when it did not end in time (it is then killed),
  // 128 + N when signal N ended it.
  int Wait(double seconds) {
    if (pid_ <= 0) return -1;
    int status = 0;
    const bool ended = WaitUntil(seconds, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

// A private X server on a display number it picks itself (-displayfd), so
// that parallel runs and a real display are never disturbed.
class Xvfb {
 public:
  explicit Xvfb(std::string screen = "1024x768") : screen_(std::move(screen)) {}
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string screen = screen_ + "x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    display_ = number.empty() ? "" : ":" + number;
    return !number.empty();
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!WaitUntil(double(kPatience.count()), [&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; })) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  std::string screen_;
  pid_t pid_ = -1;
  std::string display_;
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline bool LoadPNG(const std::string& path, Image* image) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_surface_flush(s);
    image->width = cairo_image_surface_get_width(s);
    image->height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    image->pixels.resize(size_t(image->width) * size_t(image->height));
    uint32_t* out = image->pixels.data();
    for (int y = 0; y < image->height; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
      for (int x = 0; x < image->width; ++x) *out++ = row[x] & 0xFFFFFF;
    }
  }
  cairo_surface_destroy(s);
  return ok;
}

// The sanitizer settings of a program on the X server. The display
// libraries' own leaks are suppressed; the leak check at exit is off
// there, because its tracer now and then crashes on the graphics
// libraries' threads (a fault of the checker, not a leak). The headless
// runs of the same code keep the check.
inline ChildEnv DesktopSanitizerEnv() {
  const char* root = std::getenv("VXO_SOURCE_ROOT");
  std::string lsan = "suppressions=" + std::string(root ? root : ".") + "/apps/vxoconsole/tests/lsan-desktop.supp";
  if (const char* old = std::getenv("LSAN_OPTIONS")) lsan = std::string(old) + ":" + lsan;
  std::string asan = "detect_leaks=0";
  if (const char* old = std::getenv("ASAN_OPTIONS")) asan = std::string(old) + ":" + asan;
  return {{"LSAN_OPTIONS", lsan}, {"ASAN_OPTIONS", asan}};
}

// A test program that runs itself again for one of its tests: the run
// takes that test whichever share of the program the parent is (an empty
// value unsets the variable).
inline ChildEnv WholeProgramEnv() { return {{"GTEST_TOTAL_SHARDS", ""}, {"GTEST_SHARD_INDEX", ""}}; }

}  // namespace vxo::test
