// Small helpers of the tests that run the programs: where the programs
// are, and a file's whole contents.
#pragma once

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

// The folder of the running test program, where the other programs are built.
inline std::string BinDir() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  std::string s(self);
  return s.substr(0, s.rfind('/'));
}

// The file's bytes; empty when it cannot be read.
inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
