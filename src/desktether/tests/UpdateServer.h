// The update server of the plug-in's tests (update_server.py) in a child
// process on 127.0.0.1: what it answers is a file the test writes, what
// it heard one line a request in its log.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/VXOTestSupport.h"

namespace desktethertest {

class UpdateServer {
 public:
  // In folder; with a certificate and its key, over TLS.
  explicit UpdateServer(const std::string& folder, const std::string& cert = {}, const std::string& key = {})
      : log_(folder + "/requests.log"), reply_(folder + "/reply") {
    Answer(200, "{}");
    int out[2];
    if (pipe(out) != 0) return;
    const std::string script = vxo::test::SourceRoot() + "/src/desktether/tests/update_server.py";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<const char*> args = {"/usr/bin/python3", script.c_str(), log_.c_str(), reply_.c_str()};
      if (!cert.empty()) args.insert(args.end(), {"--tls", cert.c_str(), key.c_str()});
      args.push_back(nullptr);
      execv(args[0], const_cast<char* const*>(args.data()));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port_ = line.empty() ? 0 : std::stoi(line);
  }
  ~UpdateServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  int Port() const { return port_; }
  std::string Address(const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
  }
  // The status and body of every later answer.
  void Answer(int status, const std::string& body) const {
    vxo::test::WriteFile(reply_, std::to_string(status) + "\n" + body);
  }
  // Takes each later request and answers never.
  void Stall() const { vxo::test::WriteFile(reply_, "stall"); }
  // "POST PATH KEY=VALUE\t..." a request.
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    const std::string text = vxo::test::ReadFile(log_);
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    return lines;
  }

 private:
  std::string log_, reply_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// What is wrong with a logged request of the plug-in loaded as `format`
// (empty: nothing): one POST to /democenter/api.php whose form has the
// eleven keys in their order, the plug-in's values and the machine's
// facts as decimal numbers.
inline std::string FormProblems(const std::string& request, const std::string& format) {
  const std::string head = "POST /democenter/api.php ";
  if (request.compare(0, head.size(), head) != 0) return "not a POST to the api: " + request;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string rest = request.substr(head.size()) + "\t";
  for (size_t at = 0, end; (end = rest.find('\t', at)) != std::string::npos; at = end + 1) {
    const std::string pair = rest.substr(at, end - at);
    const size_t eq = pair.find('=');
    pairs.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : pair.substr(eq + 1));
  }
  auto decimal = [](const std::string& v) { return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos; };
  const struct {
    const char* key;
    std::string value;  // empty: checked below
  } expected[] = {{"request", "versioncheck"}, {"product", "ProductionBundle"}, {"version", "1.0.5"}, {"build", "40"},
                  {"64bit", ""}, {"OS", ""}, {"mem", ""}, {"cpus", ""}, {"cpuspeed", ""}, {"os_platform", "linux"},
                  {"plugin_platform", format}};
  if (pairs.size() != std::size(expected)) return "not eleven keys: " + request;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const auto& [key, value] = pairs[i];
    if (key != expected[i].key) return "key " + std::to_string(i) + " is " + key + ": " + request;
    const bool ok = !expected[i].value.empty() ? value == expected[i].value
                    : key == "64bit"         ? value == "YES" || value == "NO"
                    : key == "OS"            ? !value.empty()
                                             : decimal(value);
    if (!ok) return key + "=" + value + ": " + request;
  }
  return {};
}

}  // namespace desktethertest
