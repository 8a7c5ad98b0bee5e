// The web view of a window controller, as far as a page of description
// needs one: it shows an HTML file as plain text (tags dropped, the
// common entities and character references decoded, block ends as line
// breaks, script and style left out) in a static-text control of the
// window. Every URL it is asked to load, and every link followed in the
// page, first goes to the policy delegate, which decides whether the view
// loads it; a URL the view does not load leaves the page as it was. Only
// file URLs of regular files (at most kWebViewMaxPageBytes) can load. The
// delegate is not owned. Main thread only.
#pragma once

#include <string>

#include "platform/carbon/Controls.h"
#include "platform/cf/CFURL.h"

constexpr size_t kWebViewMaxPageBytes = size_t(1) << 20;

class WebView;

class WebPolicyDelegate {
 public:
  virtual ~WebPolicyDelegate() = default;
  // True: the view loads the URL ("use"); false: it does not ("ignore").
  virtual bool decidePolicyForNavigationAction(WebView* view, CFURLRef url) = 0;
};

class WebView {
 public:
  explicit WebView(ControlRef text = nullptr) : fText(text) {}
  void setPolicyDelegate(WebPolicyDelegate* delegate) { fDelegate = delegate; }
  // Whether the page was loaded (asked, allowed and read).
  bool loadURL(CFURLRef url);
  // A link of the page followed: the same question, the same load.
  bool followLink(CFURLRef url) { return loadURL(url); }
  // The page shown and its URL's text (empty before the first load).
  const std::string& shownText() const { return fShown; }
  const std::string& shownURL() const { return fURL; }

  // HTML as the view shows it.
  static std::string PlainTextOfHTML(const std::string& html);

 private:
  ControlRef fText;
  WebPolicyDelegate* fDelegate = nullptr;
  std::string fShown;
  std::string fURL;
};
