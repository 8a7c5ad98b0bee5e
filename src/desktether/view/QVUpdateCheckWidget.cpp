/*
 * Asks an update server once, on a background thread, whether an update is available, and paints
 * the answer as one line of text. The widget's constructor turns the server setting into a request
 * and starts the thread; run() posts it, reads a bounded reply and queues the parsed result for
 * TakeReply() on the message thread. Server and page addresses go through the same
 * ParseWebAddress(), so both meet one set of rules. A page that passes is kept for mouseDown(),
 * which tests it again before a browser gets it. The widget's destructor joins the thread before
 * any field goes.
 */
#include "desktether/view/QVUpdateCheckWidget.h"

#include <algorithm>

#include "desktether/VXODeskTether_EffectParameters.h"
#include "platform/aax/AAX_JuceProcessor.h"
#include "platform/core/Clock.h"
#include "platform/core/SystemLog.h"

namespace {

void Log(const juce::String& text) { SystemLogWrite(LOG_NOTICE, ("DeskTether: update check: " + text).toRawUTF8()); }

// An address taken apart: scheme://host[:port]rest.
struct WebAddress {
  juce::String scheme, host, authority, rest;
};

// Only characters that carry no meaning to a shell inside double quotes
// (the browser is started through one): printable ASCII without double
// quotes, backslash, dollar, backquote, spaces, angle or curly brackets.
bool SafeAddressCharacter(juce::juce_wchar c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return juce::String("\"$`\\<>{}|^").indexOfChar(c) < 0;
}

bool ParseWebAddress(const juce::String& text, WebAddress* out) {
  if (text.length() > QVUpdateCheckWidget::kMaxURLLength) return false;
  for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    if (!SafeAddressCharacter(*p)) return false;
  const int schemeEnd = text.indexOf("://");
  if (schemeEnd <= 0) return false;
  out->scheme = text.substring(0, schemeEnd).toLowerCase();
  const juce::String afterScheme = text.substring(schemeEnd + 3);
  int authorityEnd = afterScheme.indexOfAnyOf("/?#");
  if (authorityEnd < 0) authorityEnd = afterScheme.length();
  out->authority = afterScheme.substring(0, authorityEnd);
  out->rest = afterScheme.substring(authorityEnd);
  const juce::String& a = out->authority;
  // With an @, the text before it would be a login and not the host, a form the split below does
  // not handle.
  if (a.isEmpty() || a.containsChar('@')) return false;
  juce::String port;
  if (a.startsWithChar('[')) {
    const int close = a.indexOfChar(']');
    // An IPv6 host keeps its brackets. Index -1 means no closing bracket and 1 means "[]"; both
    // are refused.
    if (close < 2) return false;
    out->host = a.substring(0, close + 1).toLowerCase();
    if (!out->host.substring(1, close).containsOnly("0123456789abcdef:.")) return false;
    const juce::String after = a.substring(close + 1);
    if (after.isNotEmpty()) {
      if (!after.startsWithChar(':')) return false;
      port = after.substring(1);
    }
  } else {
    const int colon = a.indexOfChar(':');
    out->host = (colon < 0 ? a : a.substring(0, colon)).toLowerCase();
    if (colon >= 0) port = a.substring(colon + 1);
    if (out->host.isEmpty() || !out->host.containsOnly("abcdefghijklmnopqrstuvwxyz0123456789.-")) return false;
  }
  // "host:" leaves port empty, so the trailing colon needs its own test. The five-digit limit
  // comes before getIntValue() and keeps the number within an int; "65535" passes, "65536" and "0"
  // do not.
  if (a.endsWithChar(':') || (port.isNotEmpty() && (!port.containsOnly("0123456789") || port.length() > 5 ||
                                                    port.getIntValue() < 1 || port.getIntValue() > 65535)))
    return false;
  return true;
}

bool IsLoopbackHost(const juce::String& host) {
  if (host == "localhost" || host == "[::1]") return true;
  juce::StringArray parts;
  parts.addTokens(host, ".", {});
  if (parts.size() != 4 || parts[0] != "127") return false;
  for (const auto& part : parts)
    if (part.isEmpty() || part.length() > 3 || !part.containsOnly("0123456789") || part.getIntValue() > 255)
      return false;
  return true;
}

// A string of at most `bound` characters without control characters, or
// empty.
juce::String BoundedText(const juce::var& value, int bound) {
  if (!value.isString()) return {};
  const juce::String text = value.toString();
  // Too long gives empty and not a cut text, because a shortened address would name another page.
  if (text.length() > bound) return {};
  for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    if (*p < 0x20 || *p == 0x7F) return {};
  return text;
}

// The string "true" and the number 1 do not count.
bool IsTrue(const juce::var& value) { return value.isBool() && bool(value); }

// The deepest nesting of arrays and objects in a JSON text (outside its
// strings): the toolkit's parser recurses once a level, on the check
// thread's stack.
int NestingDepth(const juce::String& text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (auto p = text.getCharPointer(); !p.isEmpty(); ++p) {
    const juce::juce_wchar c = *p;
    if (inString) {
      // A backslash shields the next character, so an escaped quote does not end the string.
      // {"a":["x[["]} gives 2, as the brackets inside the string are skipped.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}
constexpr int kMaxNesting = 16;

// One slot shared by all widgets and made on first use; SetBrowser() writes through the reference
// and mouseDown() reads through it.
QVUpdateCheckWidget::Browser& BrowserSlot() {
  static QVUpdateCheckWidget::Browser browser;
  return browser;
}

// The plug-in's facts, in the server's order and nothing else.
juce::URL WithForm(const juce::URL& address, const juce::String& product) {
  const char* format = vxo::aax::LoadedPluginFormat();
  // withParameter() returns a new URL each time, hence the chain. run() sends these pairs as the
  // POST body, not in the address.
  return address.withParameter("request", "versioncheck")
      .withParameter("product", product)
      .withParameter("version", QVUpdateCheckWidget::kVersion)
      .withParameter("build", QVUpdateCheckWidget::kBuild)
      .withParameter("64bit", juce::SystemStats::isOperatingSystem64Bit() ? "YES" : "NO")
      .withParameter("OS", juce::SystemStats::getOperatingSystemName())
      .withParameter("mem", juce::String(juce::SystemStats::getMemorySizeInMegabytes()))
      .withParameter("cpus", juce::String(juce::SystemStats::getNumCpus()))
      .withParameter("cpuspeed", juce::String(juce::SystemStats::getCpuSpeedInMegahertz()))
      .withParameter("os_platform", vxo::aax::OSPlatformName())
      .withParameter("plugin_platform", format != nullptr ? format : gPluginPlatform);
}

}  // namespace

bool QVParseUpdateReply(const juce::String& text, QVUpdateReply* reply) {
  *reply = {};
  // Has to precede the parse, whose recursion it is there to limit; 16 levels pass, 17 are
  // refused.
  if (NestingDepth(text) > kMaxNesting) return false;
  const juce::var json = juce::JSON::parse(text);
  if (!json.isObject()) return false;
  if (IsTrue(json["updateAvailable"])) {
    reply->updateVersion = BoundedText(json["updateVersion"], QVUpdateCheckWidget::kMaxVersionLength);
    reply->updateURL = BoundedText(json["updateURL"], QVUpdateCheckWidget::kMaxURLLength);
    // The version decides: without one the update is dropped together with its address. With a
    // version but no usable address, the update still counts and only the click is missing.
    reply->updateAvailable = reply->updateVersion.isNotEmpty();
    if (!reply->updateAvailable) reply->updateURL = {};
  }
  reply->beta = IsTrue(json["isbeta"]);
  return true;
}

juce::URL QVUpdateRequestAddress(const juce::String& server) {
  WebAddress a;
  if (!ParseWebAddress(server, &a) || (a.rest.isNotEmpty() && a.rest != "/")) return {};
  if (a.scheme != "https" && !(a.scheme == "http" && IsLoopbackHost(a.host))) return {};
  return juce::URL(a.scheme + "://" + a.authority + QVUpdateCheckWidget::kPath);
}

bool QVIsOpenableUpdatePage(const juce::String& page, const juce::String& server, const juce::String& hosts) {
  WebAddress p, s;
  if (!ParseWebAddress(page, &p) || p.scheme != "https") return false;
  if (ParseWebAddress(server, &s) && p.host == s.host) return true;
  juce::StringArray allowed;
  allowed.addTokens(hosts, ",", {});
  allowed.trim();
  for (const auto& host : allowed)
    if (host.isNotEmpty() && host.toLowerCase() == p.host) return true;
  return false;
}

// ---- the thread

QVUpdateCheckThread::QVUpdateCheckThread(QVUpdateCheckWidget* widget, const juce::URL& request)
    : juce::Thread("QV Update Check"), fWidget(widget), fRequest(request) {
  // run() may read both fields at once, so they are set in the initializer list before this.
  startThread();
}

// run() looks at the exit flag only around its reads, so a request still connecting or a stalled
// read holds up the widget's deletion. The last wait has no limit because run() must not outlive
// the members it uses.
QVUpdateCheckThread::~QVUpdateCheckThread() {
  signalThreadShouldExit();
  for (int i = 0; i < 100 && isThreadRunning(); ++i) waitForThreadToExit(50);
  if (isThreadRunning()) {
    Log("the check is still running after 5 s; waiting for its request to time out");
    waitForThreadToExit(-1);
  }
}

void QVUpdateCheckThread::run() {
  const uint64_t start = vxo::clock::Now();
  int status = 0;
  // No redirect is followed, so the facts go to the configured server only; a 3xx status ends
  // below as a failure.
  std::unique_ptr<juce::InputStream> stream =
      fRequest.createInputStream(juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inPostData)
                                     .withConnectionTimeoutMs(kTimeoutMs)
                                     .withNumRedirectsToFollow(0)
                                     .withStatusCode(&status));
  // The clock counts nanoseconds. Only the duration tells a timeout from another failure: no
  // stream after 2100 ms is logged as timed out, after 50 ms as no reply.
  const uint64_t elapsedMs = (vxo::clock::Now() - start) / 1000000;
  if (stream == nullptr || status < 200 || status > 299) {
    Log(stream == nullptr && elapsedMs >= uint64_t(kTimeoutMs)
            ? "no reply: the request timed out after " + juce::String(elapsedMs) + " ms"
            : "no reply (status " + juce::String(status) + ")");
    return;
  }
  juce::MemoryOutputStream text;
  char buffer[256];
  while (!threadShouldExit()) {
    const int n = stream->read(buffer, int(sizeof buffer));
    // Reached at the end of the reply and on a read error alike; what has arrived goes to the
    // parser.
    if (n <= 0) break;
    // Tested before the write, so the text never passes the bound: 64 full reads of 256 bytes make
    // 16384 and are accepted, one more byte is not.
    if (text.getDataSize() + size_t(n) > size_t(kMaxReplyBytes)) {
      Log("the reply is longer than " + juce::String(kMaxReplyBytes) + " bytes");
      return;
    }
    text.write(buffer, size_t(n));
  }
  // The loop also ends on the exit flag, and a text cut short that way must not be parsed.
  if (threadShouldExit()) {
    Log("stopped with its window");
    return;
  }
  QVUpdateReply reply;
  if (!QVParseUpdateReply(text.toUTF8(), &reply)) {
    Log("the reply is not a JSON object");
    return;
  }
  // The widget's fields belong to the message thread.
  auto widget = fWidget;
  // Captures copies and not `this`, as thread and widget may both be gone when it runs; the
  // SafePointer is null by then and the reply is dropped.
  juce::MessageManager::callAsync([widget, reply] {
    if (widget != nullptr) widget->TakeReply(reply);
  });
}

// ---- the widget

QVUpdateCheckWidget::QVUpdateCheckWidget(const char* product) {
  SetTag('UPDT');
  // paint() draws text only, so the parent must show through; the next line undoes the image
  // buffering set by QVWidget.
  setOpaque(false);
  setBufferedToImage(false);
  fServer = juce::SystemStats::getEnvironmentVariable("VXO_UPDATE_SERVER", {});
  fPageHosts = juce::SystemStats::getEnvironmentVariable("VXO_UPDATE_PAGE_HOSTS", {});
  if (fServer.isEmpty()) return;
  const juce::URL address = QVUpdateRequestAddress(fServer);
  if (address.isEmpty()) {
    // Not the setting itself: it may carry a login.
    Log("VXO_UPDATE_SERVER is refused: https://HOST[:PORT] (http only on a loopback host)");
    return;
  }
  fRequest = WithForm(address, product != nullptr && product[0] != '\0' ? juce::String(product) : "ProductionBundle");
  // Comes last: the thread takes its own copy of the request and never reads the widget's.
  fCheckThread = std::make_unique<QVUpdateCheckThread>(this, fRequest);
}

// Members declared after fCheckThread would otherwise be destroyed while the thread still runs.
QVUpdateCheckWidget::~QVUpdateCheckWidget() { fCheckThread.reset(); }

void QVUpdateCheckWidget::TakeReply(const QVUpdateReply& reply) {
  if (reply.updateAvailable) {
    fUpdateVersion = reply.updateVersion;
    fUpdateAvailable = true;
    // A refused page leaves the update line in place, but without a click.
    if (QVIsOpenableUpdatePage(reply.updateURL, fServer, fPageHosts)) SetUpdateURL(reply.updateURL);
    else if (reply.updateURL.isNotEmpty()) Log("the update page is not https on an allowed host; it is not offered");
  }
  if (reply.beta) fBeta = true;
  repaint();
}

void QVUpdateCheckWidget::SetUpdateURL(const juce::String& url) {
  // Kept as written, so that the text tested in mouseDown() is not a re-encoded one.
  fUpdatePage = juce::URL::createWithoutParsing(url);
  fUpdatePageSet = true;
}

bool QVUpdateCheckWidget::Clickable() const { return fUpdatePageSet; }

void QVUpdateCheckWidget::SetBrowser(Browser browser) { BrowserSlot() = std::move(browser); }

void QVUpdateCheckWidget::mouseDown(const juce::MouseEvent&) {
  if (!fUpdatePageSet) return;
  // With true the query is included, so the test sees the whole address.
  const juce::String page = fUpdatePage.toString(true);
  // Checked again at the door: the page may have been set from elsewhere.
  if (!QVIsOpenableUpdatePage(page, fServer, fPageHosts)) return;
  if (BrowserSlot()) BrowserSlot()(page);
  else fUpdatePage.launchInDefaultBrowser();
}

// An update outranks the version: "Update to v.1.1 available!", else "v. 1.0.5", or "v. 1.0.5b40"
// for a beta.
juce::String QVUpdateCheckWidget::LineText() const {
  if (fUpdateAvailable) return "Update to v." + fUpdateVersion + " available!";
  juce::String text = juce::String("v. ") + kVersion;
  if (fBeta) text << "b" << kBuild;
  return text;
}

void QVUpdateCheckWidget::paint(juce::Graphics& g) {
  // The cast selects the 0 to 255 overload of withAlpha(), making 128 about half opaque.
  g.setColour(juce::Colours::black.withAlpha(juce::uint8(128)));
  g.setFont(juce::Font(float(getHeight()), juce::Font::bold));
  g.drawText(LineText(), getLocalBounds(), juce::Justification::centred, false);
}
