// The plug-in window's update check against a local update server: the
// form it posts, what each reply makes of the line and of a click, the
// addresses it refuses, a certificate that fails verification and a
// server that never answers.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktether/tests/UpdateServer.h"
#include "desktether/view/QVUpdateCheckWidget.h"
#include "tests/support/VXODesktopSupport.h"
#include "tests/support/VXOTestSupport.h"

namespace juce {
// The toolkit's own step of its message loop (its plug-in wrappers call
// it too): one message, or false when none is waiting.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace {

using desktethertest::UpdateServer;

class UpdateCheckFixture : public ::testing::Test {
 protected:
  UpdateCheckFixture() : folder_("update-check") {
    QVUpdateCheckWidget::SetBrowser([this](const juce::String& url) { opened_.push_back(url.toStdString()); });
  }
  ~UpdateCheckFixture() override {
    QVUpdateCheckWidget::SetBrowser({});
    unsetenv("VXO_UPDATE_SERVER");
    unsetenv("VXO_UPDATE_PAGE_HOSTS");
  }

  static void Pump() {
    while (juce::dispatchNextMessageOnSystemQueue(true)) {
    }
  }
  // A window's line against the server, once its check has ended and its
  // news reached the message thread.
  static std::unique_ptr<QVUpdateCheckWidget> Check() {
    auto line = std::make_unique<QVUpdateCheckWidget>();
    line->setBounds(0, 0, 200, 14);
    vxo::test::WaitUntil(double(vxo::test::kPatience.count()), [&] {
      Pump();
      return !line->Checking();
    });
    Pump();
    return line;
  }
  static void Click(QVUpdateCheckWidget& line) {
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {5, 5},
                             juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0, 0, 0, 0, 0, &line, &line,
                             juce::Time(), {5, 5}, juce::Time(), 1, false);
    line.mouseDown(e);
  }

  juce::ScopedJuceInitialiser_GUI juce_;
  vxo::test::TempFolder folder_;
  std::vector<std::string> opened_;
};

TEST_F(UpdateCheckFixture, EachLinePostsTheElevenKeysOnce) {
  UpdateServer server(folder_.Path());
  ASSERT_NE(server.Port(), 0);
  setenv("VXO_UPDATE_SERVER", server.Address().c_str(), 1);
  auto first = Check();
  auto second = Check();
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Outside a plug-in format's wrapper the plug-in names its own platform.
  for (const std::string& r : requests) EXPECT_EQ(desktethertest::FormProblems(r, "aax"), "");
  EXPECT_EQ(first->LineText(), "v. 1.0.5");
}

TEST_F(UpdateCheckFixture, RepliesMakeTheLineAndTheClick) {
  UpdateServer server(folder_.Path());
  ASSERT_NE(server.Port(), 0);
  setenv("VXO_UPDATE_SERVER", server.Address().c_str(), 1);
  setenv("VXO_UPDATE_PAGE_HOSTS", " downloads.example , mirror.example", 1);
  const std::string update = R"({"updateAvailable": true, "updateVersion": "1.1", "updateURL": ")";
  const struct {
    int status;
    std::string body;
    const char* text;
    const char* opened;  // what a click opens; null: nothing
  } cases[] = {
      {200, update + "https://127.0.0.1/get/1.1\"}", "Update to v.1.1 available!", "https://127.0.0.1/get/1.1"},
      {200, update + "https://Mirror.example/get?v=1.1&os=linux\"}", "Update to v.1.1 available!",
       "https://Mirror.example/get?v=1.1&os=linux"},
      {200, R"({"updateAvailable": false, "isbeta": true})", "v. 1.0.5b40", nullptr},
      {200, R"({"isbeta": true, "updateURL": "https://127.0.0.1/x"})", "v. 1.0.5b40", nullptr},
      // Pages that are never opened: not https, another host, a shell's
      // words, a login in the address.
      {200, update + "http://127.0.0.1/get\"}", "Update to v.1.1 available!", nullptr},
      {200, update + "file:///etc/passwd\"}", "Update to v.1.1 available!", nullptr},
      {200, update + "ftp://127.0.0.1/get\"}", "Update to v.1.1 available!", nullptr},
      {200, update + "https://elsewhere.example/get\"}", "Update to v.1.1 available!", nullptr},
      {200, update + "https://127.0.0.1.elsewhere.example/get\"}", "Update to v.1.1 available!", nullptr},
      {200, update + "https://127.0.0.1/$(touch pwned)\"}", "Update to v.1.1 available!", nullptr},
      {200, update + "https://me@127.0.0.1/get\"}", "Update to v.1.1 available!", nullptr},
      {200, R"({"updateAvailable": true, "updateVersion": "1.1"})", "Update to v.1.1 available!", nullptr},
      // Replies that leave the version.
      {200, "Sorry, we are closed.", "v. 1.0.5", nullptr},
      {200, "{}", "v. 1.0.5", nullptr},
      {200, "[true]", "v. 1.0.5", nullptr},
      {200, R"({"updateAvailable": "yes", "updateVersion": "1.1", "isbeta": 1})", "v. 1.0.5", nullptr},
      {200, update.substr(0, update.find(", \"updateVersion")) + ", \"updateURL\": \"https://127.0.0.1/\"}",
       "v. 1.0.5", nullptr},
      {200, R"({"updateAvailable": true, "updateVersion": ")" + std::string(33, '9') + R"("})", "v. 1.0.5", nullptr},
      {200, R"({"updateAvailable": true, "updateVersion": "1.1\nPlease log in"})", "v. 1.0.5", nullptr},
      {200, std::string(10000, '['), "v. 1.0.5", nullptr},
      {200, update + "https://127.0.0.1/" + std::string(20000, 'a') + "\"}", "v. 1.0.5", nullptr},
      {500, update + "https://127.0.0.1/get\"}", "v. 1.0.5", nullptr},
      {302, update + "https://127.0.0.1/get\"}", "v. 1.0.5", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 120));
    server.Answer(c.status, c.body);
    opened_.clear();
    auto line = Check();
    EXPECT_EQ(line->LineText(), c.text);
    EXPECT_EQ(line->Clickable(), c.opened != nullptr);
    Click(*line);
    if (c.opened != nullptr) {
      ASSERT_EQ(opened_.size(), 1u);
      EXPECT_EQ(opened_[0], c.opened);
    } else {
      EXPECT_TRUE(opened_.empty());
    }
  }
  EXPECT_EQ(server.Requests().size(), std::size(cases));
}

TEST(UpdateCheckAddresses, TheServerIsHttpsOrALoopbackHttp) {
  const struct {
    const char* server;
    const char* request;  // empty: refused
  } cases[] = {
      {"https://updates.example", "https://updates.example/democenter/api.php"},
      {"HTTPS://updates.example:8443/", "https://updates.example:8443/democenter/api.php"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/democenter/api.php"},
      {"http://127.9.0.1", "http://127.9.0.1/democenter/api.php"},
      {"http://localhost:81", "http://localhost:81/democenter/api.php"},
      {"http://[::1]:81", "http://[::1]:81/democenter/api.php"},
      {"http://updates.example", ""},
      {"http://127.0.0.1.updates.example", ""},
      {"http://128.0.0.1", ""},
      {"ftp://updates.example", ""},
      {"updates.example", ""},
      {"https://user:secret@updates.example", ""},
      {"https://updates.example/other/path", ""},
      {"https://updates.example:0", ""},
      {"https://updates.example:70000", ""},
      {"https://updates.example:", ""},
      {"https://up dates.example", ""},
      {"https://", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QVUpdateRequestAddress(c.server).toString(false), c.request) << c.server;
}

TEST_F(UpdateCheckFixture, WithoutAServerNothingIsAsked) {
  UpdateServer server(folder_.Path());
  ASSERT_NE(server.Port(), 0);
  for (const std::string& setting : {std::string(), "http://127.0.0.1.example:" + std::to_string(server.Port())}) {
    if (setting.empty()) unsetenv("VXO_UPDATE_SERVER");
    else setenv("VXO_UPDATE_SERVER", setting.c_str(), 1);
    QVUpdateCheckWidget line;
    EXPECT_FALSE(line.Checking());
    EXPECT_TRUE(line.Request().isEmpty());
    EXPECT_EQ(line.LineText(), "v. 1.0.5");
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UpdateCheckFixture, ACertificateThatFailsVerificationLeavesTheVersion) {
  if (!vxo::test::OnPath("openssl")) GTEST_SKIP() << "openssl is not installed";
  const std::string cert = folder_ / "cert.pem", key = folder_ / "key.pem";
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
                           "subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  UpdateServer server(folder_.Path(), cert, key);
  ASSERT_NE(server.Port(), 0);
  server.Answer(200, R"({"updateAvailable": true, "updateVersion": "6.6", "updateURL": "https://127.0.0.1/"})");
  setenv("VXO_UPDATE_SERVER", server.Address("https").c_str(), 1);
  auto line = Check();
  EXPECT_EQ(line->LineText(), "v. 1.0.5");
  EXPECT_FALSE(line->Clickable());
  // No form went out, over TLS or in the clear.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UpdateCheckFixture, AServerThatNeverAnswersEndsTheCheckByItsTimeOut) {
  UpdateServer server(folder_.Path());
  ASSERT_NE(server.Port(), 0);
  server.Stall();
  setenv("VXO_UPDATE_SERVER", server.Address().c_str(), 1);
  auto line = std::make_unique<QVUpdateCheckWidget>();
  ASSERT_TRUE(vxo::test::WaitUntil(double(vxo::test::kPatience.count()), [&] { return !server.Requests().empty(); }));
  EXPECT_TRUE(line->Checking());
  // The window closes while the request waits: the line goes once its
  // thread has ended by itself; nothing reaches the line after that.
  line.reset();
  Pump();
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
