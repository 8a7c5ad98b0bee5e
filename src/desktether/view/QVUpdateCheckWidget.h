// The plug-in window's version line and its update check. Once per window
// a thread ("QV Update Check") posts the plug-in's facts to the update
// server and reads its JSON reply; the reply reaches the widget on the
// message thread, which alone reads and writes the widget's fields. A
// click on the line opens the update page, when the reply gave one that
// may be opened.
//
// The server is VXO_UPDATE_SERVER ("https://HOST[:PORT]"; "http:" only for
// a loopback host); unset or refused, nothing is asked and the line shows
// the version. An update page is opened only when it is https on the
// server's host or on a host of VXO_UPDATE_PAGE_HOSTS (comma-separated).
#pragma once

#include <functional>
#include <memory>

#include "desktether/view/QVWidget.h"

class QVUpdateCheckWidget;

// What a reply said, bounded and checked, as the thread hands it over.
struct QVUpdateReply {
  bool updateAvailable = false;
  juce::String updateVersion;
  juce::String updateURL;
  bool beta = false;
};

// The reply's text read as the widget takes it: an object with the keys
// updateAvailable and isbeta (booleans), updateVersion and updateURL
// (strings, read when an update is available). False when the text is
// not a JSON object; keys missing or of another type read as false or
// empty, as does a text longer than its bound. An update without a
// version to name counts as none.
bool QVParseUpdateReply(const juce::String& text, QVUpdateReply* reply);

// The address checks: the server the request goes to (the request's URL,
// or an empty one when the address is refused), and whether an update
// page may be opened.
juce::URL QVUpdateRequestAddress(const juce::String& server);
bool QVIsOpenableUpdatePage(const juce::String& page, const juce::String& server, const juce::String& hosts);

class QVUpdateCheckThread : public juce::Thread {
 public:
  static constexpr int kTimeoutMs = 2000;  // connecting, and a reply that stalls
  static constexpr int kMaxReplyBytes = 16384;
  // Made on the message thread; starts at once.
  QVUpdateCheckThread(QVUpdateCheckWidget* widget, const juce::URL& request);
  // Waits for the thread: 100 times 50 ms, then (logged) until its request
  // times out. It is never killed.
  ~QVUpdateCheckThread() override;
  void run() override;

 private:
  juce::Component::SafePointer<QVUpdateCheckWidget> fWidget;
  const juce::URL fRequest;
};

class QVUpdateCheckWidget : public QVWidget {
 public:
  static constexpr const char* kVersion = "1.0.5";
  static constexpr const char* kBuild = "40";
  static constexpr const char* kPath = "/democenter/api.php";
  static constexpr int kMaxVersionLength = 32;
  static constexpr int kMaxURLLength = 2048;

  // Builds the request (product: "ProductionBundle" when none) and starts
  // the check when an update server is set.
  explicit QVUpdateCheckWidget(const char* product = nullptr);
  ~QVUpdateCheckWidget() override;

  void SetUpdateURL(const juce::String& url);
  void mouseDown(const juce::MouseEvent& e) override;
  void paint(juce::Graphics& g) override;

  // The line as painted; whether a click opens a page.
  juce::String LineText() const;
  bool Clickable() const;
  // The request with its form (empty when no server is set).
  const juce::URL& Request() const { return fRequest; }
  bool Checking() const { return fCheckThread != nullptr && fCheckThread->isThreadRunning(); }

  // Message thread: what the check thread read.
  void TakeReply(const QVUpdateReply& reply);

  // Where a click sends the page: the default browser unless a test sets
  // its own (an empty function restores the browser).
  using Browser = std::function<void(const juce::String& url)>;
  static void SetBrowser(Browser browser);

 private:
  juce::URL fRequest;
  std::unique_ptr<QVUpdateCheckThread> fCheckThread;
  juce::URL fUpdatePage;
  juce::String fUpdateVersion;
  bool fUpdateAvailable = false;
  bool fUpdatePageSet = false;
  bool fBeta = false;
  juce::String fServer;
  juce::String fPageHosts;
};
