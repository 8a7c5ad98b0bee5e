// Helpers of the model tests: temporary paths, whole files, stream bytes
// and the tee file that catches log lines.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/KDXDebug.h"
#include "framework/QVStream.h"

namespace modeltest {

inline std::string TempPath(const std::string& name) {
  const char* base = std::getenv("VXO_TEST_TMP");
  std::string dir = base ? base : "/tmp";
  mkdir(dir.c_str(), 0777);
  return dir + "/model-" + std::to_string(getpid()) + "-" + name;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<UInt8> ReadBytes(const std::string& path) {
  std::string text = ReadText(path);
  return std::vector<UInt8>(text.begin(), text.end());
}

inline std::vector<UInt8> Written(QVMemoryStream& s) {
  auto b = static_cast<UInt8*>(s.GetBuffer(false));
  return std::vector<UInt8>(b, b + s.GetStreamLength());
}

// Log lines written while it lives, from the tee file.
class LogCapture {
 public:
  LogCapture() : fPath(TempPath("log")) { KDXTeeLogPath(fPath.c_str()); }
  ~LogCapture() {
    KDXUnTeeLog();
    std::remove(fPath.c_str());
  }
  std::string Text() {
    KDXUnTeeLog();
    std::string text = ReadText(fPath);
    KDXTeeLogPath(fPath.c_str());
    return text;
  }

 private:
  std::string fPath;
};

}  // namespace modeltest
