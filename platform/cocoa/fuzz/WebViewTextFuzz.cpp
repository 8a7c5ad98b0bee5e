// Fuzz target over a description page as the templates window shows it:
// any bytes become plain text, which holds no tag opener the page did not
// write as an entity, and never grows past a few times the page.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cocoa/WebView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string html(reinterpret_cast<const char*>(data), size);
  const std::string text = WebView::PlainTextOfHTML(html);
  // An entity of at most 10 bytes gives at most 4; a tag at most a line break.
  if (text.size() > size * 4 + 4) std::abort();
  if (text.find('<') != std::string::npos && html.find("&lt;") == std::string::npos &&
      html.find("&#") == std::string::npos)
    std::abort();
  return 0;
}
