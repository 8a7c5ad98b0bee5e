// Reference answers from scipy.signal for the equaliser tests: requests
// are gathered, answered in one run of filter_check.py beside this file
// under /usr/bin/python3, and read back by name. Test thread.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/VXOTestSupport.h"

namespace test {

class FilterCheck {
 public:
  // A JSON list of numbers, every digit of each double kept.
  static std::string List(const std::vector<double>& v) {
    std::string out = "[";
    char number[40];
    for (size_t i = 0; i < v.size(); i++) {
      std::snprintf(number, sizeof number, "%.17g", v[i]);
      out += (i ? ", " : "") + std::string(number);
    }
    return out + "]";
  }

  // fields: the request's other members as JSON text ("\"op\": ...").
  void Ask(const std::string& name, const std::string& fields) {
    fRequests += "{\"name\": \"" + name + "\", " + fields + "}\n";
  }
  void AskFreqz(const std::string& name, const std::vector<double>& b, const std::vector<double>& a, double fs,
                const std::vector<double>& f) {
    Ask(name, "\"op\": \"freqz\", \"b\": " + List(b) + ", \"a\": " + List(a) + ", \"fs\": " + Number(fs) +
                  ", \"f\": " + List(f));
  }

  // Runs the script over every request; false (with the reason reported)
  // when it fails.
  bool Run() {
    const std::string path = vxo::test::TestTempRoot() + "/filter-check-" + std::to_string(getpid()) + ".json";
    std::ofstream(path) << fRequests;
    const char* root = std::getenv("VXO_SOURCE_ROOT");
    const std::string script = std::string(root ? root : ".") + "/src/plugins/tests/filter_check.py";
    FILE* p = popen(("/usr/bin/python3 " + script + " " + path + " 2>&1").c_str(), "r");
    if (p == nullptr) return false;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int status = pclose(p);
    std::remove(path.c_str());
    EXPECT_EQ(status, 0) << out;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string name;
      words >> name;
      std::vector<double>& values = fAnswers[name];
      for (double x; words >> x;) values.push_back(x);
    }
    return status == 0;
  }

  const std::vector<double>& Answer(const std::string& name) { return fAnswers[name]; }
  // An answer of re im pairs as complex values.
  std::vector<std::complex<double>> Complex(const std::string& name) {
    const std::vector<double>& v = fAnswers[name];
    std::vector<std::complex<double>> out;
    for (size_t i = 0; i + 1 < v.size(); i += 2) out.emplace_back(v[i], v[i + 1]);
    return out;
  }

  static std::string Number(double x) {
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", x);
    return number;
  }

 private:
  std::string fRequests;
  std::map<std::string, std::vector<double>> fAnswers;
};

}  // namespace test
