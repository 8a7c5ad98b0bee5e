// Small helpers of the tests that run the programs: where the programs
// are, a fresh home folder, and a file's whole contents.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "tests/support/VXOTestSupport.h"

// The folder of the running test program, where the other programs are built.
inline std::string BinDir() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  std::string s(self);
  return s.substr(0, s.rfind('/'));
}

// The file's bytes; empty when it cannot be read.
inline std::string Read(const std::string& path) { return vxo::test::ReadFile(path); }

// An empty home folder NAME under $VXO_TEST_TMP (or /tmp), with the private
// runtime folder "run" in it.
inline std::string FreshHome(const char* name) {
  const std::string home = vxo::test::TestTempRoot() + "/" + name;
  vxo::test::RemoveTree(home);
  vxo::test::MakeFolders(home);
  mkdir((home + "/run").c_str(), 0700);
  return home;
}
