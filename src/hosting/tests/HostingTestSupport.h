// What the attribute, graph-stream and archive tests share: the attribute
// factories a console's table would resolve, the bytes a memory stream
// holds, and the log lines written while a capture lives. Test thread.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/KDXDebug.h"
#include "framework/QVStream.h"
#include "hosting/QVAttributes.h"
#include "hosting/VXOGraphViewAttributes.h"
#include "hosting/VXOPlugInNode.h"

namespace test {

inline QVAttributeFactoryProc FindAttributeFactory(const char* name) {
  if (std::strcmp(name, "QVAttributeFactory") == 0) return QVAttributeFactory;
  if (std::strcmp(name, "VXOPlugInNodeSelectedPresetAttributeFactory") == 0)
    return VXOPlugInNodeSelectedPresetAttributeFactory;
  if (std::strcmp(name, "VXOGraphViewAttributeFactory") == 0) return VXOGraphViewAttributeFactory;
  if (std::strcmp(name, "VXONodeGraphViewAttributeFactory") == 0) return VXONodeGraphViewAttributeFactory;
  return nullptr;
}

// Installs the lookup for as long as it lives.
struct AttributeFactories {
  AttributeFactories() { QVSetAttributeFactoryLookup(FindAttributeFactory); }
  ~AttributeFactories() { QVSetAttributeFactoryLookup(nullptr); }
};

inline std::vector<UInt8> Written(QVMemoryStream& s) {
  auto b = static_cast<UInt8*>(s.GetBuffer(false));
  return std::vector<UInt8>(b, b + s.GetStreamLength());
}

class LogCapture {
 public:
  LogCapture() {
    const char* base = std::getenv("VXO_TEST_TMP");
    fPath = std::string(base ? base : "/tmp") + "/hosting-" + std::to_string(getpid()) + "-log";
    KDXTeeLogPath(fPath.c_str());
  }
  ~LogCapture() {
    KDXUnTeeLog();
    std::remove(fPath.c_str());
  }
  std::string Text() {
    KDXUnTeeLog();
    std::ifstream in(fPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    KDXTeeLogPath(fPath.c_str());
    return text.str();
  }

 private:
  std::string fPath;
};

}  // namespace test
