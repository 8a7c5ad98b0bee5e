// Expected values computed by the system's Python with numpy, for the
// families whose words follow a formula: a program is run and what it
// prints is read back. Test thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace test {

// Runs program with /usr/bin/python3 and returns its standard output;
// *status the exit status (0 when it ran and ended well).
inline std::string RunPython(const std::string& program, int* status) {
  char path[] = "/tmp/vxo_plugins_check_XXXXXX";
  const int fd = mkstemp(path);
  *status = -1;
  if (fd < 0) return "";
  FILE* f = fdopen(fd, "w");
  if (f == nullptr) return "";
  std::fputs(program.c_str(), f);
  std::fclose(f);
  const std::string command = std::string("/usr/bin/python3 ") + path;
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  if (pipe != nullptr) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    *status = pclose(pipe);
  }
  std::remove(path);
  return out;
}

// The hexadecimal words of each printed line.
inline std::vector<std::vector<uint32_t>> HexLines(const std::string& text) {
  std::vector<std::vector<uint32_t>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<uint32_t> row;
    for (std::string w; words >> w;) row.push_back(uint32_t(std::stoul(w, nullptr, 16)));
    lines.push_back(row);
  }
  return lines;
}

}  // namespace test
