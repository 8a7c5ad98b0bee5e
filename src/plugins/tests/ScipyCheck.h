// Reference answers from scipy for the filter design tests: each question
// is a Python expression over a shared prelude; all are answered in one run
// of /usr/bin/python3 and read back by name as lists of numbers. Test thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/tests/PythonCheck.h"

namespace test {

class ScipyCheck {
 public:
  // prelude: Python run before the questions (numpy as np, scipy.signal as
  // signal and scipy.special as special are imported already).
  explicit ScipyCheck(std::string prelude = "") : fProgram(kImports + prelude + "\n") {}

  // A Python list of numbers, every digit of each double kept.
  static std::string List(const std::vector<double>& v) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); i++) out += (i ? ", " : "") + Number(v[i]);
    return out + "]";
  }
  static std::string Number(double x) {
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", x);
    const std::string text = number;
    if (text == "nan" || text == "-nan") return "float('nan')";
    if (text == "inf") return "float('inf')";
    if (text == "-inf") return "-float('inf')";
    return text;
  }

  // The answer to name is every number of expression, flattened.
  void Ask(const std::string& name, const std::string& expression) {
    fProgram += "_answer(" + Quoted(name) + ", " + expression + ")\n";
  }

  // Runs the program; false (with its output reported) when it fails.
  bool Run() {
    int status = -1;
    const std::string out = RunPython(fProgram, &status);
    EXPECT_EQ(status, 0) << out;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string name;
      words >> name;
      std::vector<double>& values = fAnswers[name];
      for (std::string w; words >> w;) values.push_back(std::stod(w));
    }
    return status == 0;
  }

  const std::vector<double>& Answer(const std::string& name) { return fAnswers[name]; }

 private:
  static std::string Quoted(const std::string& s) { return "'" + s + "'"; }

  static constexpr const char* kImports =
      "import numpy as np\n"
      "from scipy import signal, special\n"
      "def _answer(name, value):\n"
      "    print(name, ' '.join(repr(float(x)) for x in np.ravel(np.asarray(value, dtype=float))))\n";

  std::string fProgram;
  std::map<std::string, std::vector<double>> fAnswers;
};

}  // namespace test
