/*
 * Loads a local HTML file and reduces it to plain text for a static-text control. loadURL asks the
 * policy delegate, reads the file, converts it and only then replaces the stored page, so a
 * failure on the way leaves the old one. PlainTextOfHTML works in two passes: the first drops tags
 * and decodes entities into raw text with a line break for each block tag, the second tidies
 * blanks and empty lines.
 */
#include "platform/cocoa/WebView.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/carbon/Files.h"
#include "platform/cf/CFString.h"

namespace {

// Only the text is lowered, so the word must be given in lower case.
bool StartsWithNoCase(const std::string& s, size_t at, const char* word) {
  const size_t n = std::strlen(word);
  if (at + n > s.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
  return true;
}

// A character reference's code point as UTF-8; none, a surrogate or
// beyond the code space gives U+FFFD.
void AppendUTF8(std::string& out, unsigned long c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  vxo::cf::AppendUTF8(out, uint32_t(c));
}

// An entity at text[at] ('&'): its text and how many bytes it takes; the
// '&' alone when it is none we know.
size_t DecodeEntity(const std::string& text, size_t at, std::string& out) {
  const size_t end = text.find(';', at);
  // The semicolon must lie within 10 bytes of the '&', so a lone '&' does not pair with one far on
  // in the text. This also keeps the number below to 8 digits, which cannot overflow.
  if (end == std::string::npos || end - at > 10) {
    out += '&';
    return 1;
  }
  const std::string name = text.substr(at + 1, end - at - 1);
  static const struct {
    const char* name;
    const char* text;
  } kNamed[] = {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
  for (const auto& e : kNamed)
    if (name == e.name) {
      out += e.text;
      return end - at + 1;
    }
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits = name.substr(hex ? 2 : 1);
    char* stop = nullptr;
    const unsigned long c = digits.empty() ? 0 : std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
    // Without digits, as in "&#x;", stop remains null and the '&' is kept as text. Trailing
    // letters, as in "&#12z;", fail here as well.
    if (stop != nullptr && *stop == '\0') {
      AppendUTF8(out, c);
      return end - at + 1;
    }
  }
  // Only the '&' is consumed, and the rest follows as ordinary text: "&unknown;" shows unchanged.
  out += '&';
  return 1;
}

}  // namespace

std::string WebView::PlainTextOfHTML(const std::string& html) {
  std::string raw;
  size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      // Comments, script and style go whole; other tags leave a break or nothing.
      if (html.compare(i, 4, "<!--") == 0) {
        const size_t end = html.find("-->", i + 4);
        // A comment that is never closed swallows the rest of the page.
        i = end == std::string::npos ? html.size() : end + 3;
        continue;
      }
      for (const char* skipped : {"<script", "<style"}) {
        if (StartsWithNoCase(html, i, skipped)) {
          // Adding 1 skips the '<', so "<script" gives "</script".
          const std::string close = std::string("</") + (skipped + 1);
          size_t end = i;
          while ((end = html.find("</", end + 1)) != std::string::npos && !StartsWithNoCase(html, end, close.c_str())) {
          }
          // This stops at the closing tag, not after it; the code below then drops that tag like
          // any other.
          i = end == std::string::npos ? html.size() : end;
          break;
        }
      }
      if (i >= html.size()) break;
      const size_t end = html.find('>', i);
      if (end == std::string::npos) break;
      const bool closing = i + 1 < html.size() && html[i + 1] == '/';
      size_t nameAt = i + (closing ? 2 : 1);
      std::string name;
      // The name ends at the first byte that is no letter or digit, so "<br/>" and "<p class=x>"
      // give "br" and "p".
      while (nameAt < end && std::isalnum(static_cast<unsigned char>(html[nameAt])))
        name += char(std::tolower(static_cast<unsigned char>(html[nameAt++])));
      static const char* const kBlocks[] = {"p", "div", "br", "li", "ul", "ol", "h1", "h2", "h3", "h4", "h5",
                                            "h6", "tr", "table", "title", "body", "blockquote", "pre"};
      for (const char* b : kBlocks)
        if (name == b) {
          // Opening and closing tags both break the line, so "</h1><p>" makes two breaks and thus
          // one empty line.
          raw += '\n';
          break;
        }
      i = end + 1;
    } else if (c == '&') {
      i += DecodeEntity(html, i, raw);
    } else {
      // Line breaks of the source count as blanks; a '\n' in raw comes from a block tag or a
      // reference such as "&#10;".
      raw += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
      ++i;
    }
  }
  // Runs of blanks become one; lines lose their edges; at most one empty line in a row.
  std::string out, line;
  int emptyLines = 0;
  auto flush = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) {
      // Empty lines before any text are dropped, and of several in a row only the first is
      // written.
      if (!out.empty() && emptyLines++ == 0) out += '\n';
    } else {
      emptyLines = 0;
      out += line + '\n';
    }
    line.clear();
  };
  for (char c : raw) {
    if (c == '\n') {
      flush();
    } else if (c == ' ') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  // The last line usually has no break after it and would be lost without this.
  flush();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool WebView::loadURL(CFURLRef url) {
  if (url == nullptr) return false;
  // The delegate is asked before the scheme is checked, so it also hears of URLs that cannot load
  // here. Without a delegate all go on to that check.
  if (fDelegate != nullptr && !fDelegate->decidePolicyForNavigationAction(this, url)) return false;
  const std::string text = vxo::cf::UTF8Of(CFURLGetString(url));
  if (text.rfind("file:", 0) != 0) return false;
  char path[4096];
  if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path)) return false;
  std::string html;
  if (vxo::carbon::ReadRegularFile(path, kWebViewMaxPageBytes, html) != noErr) return false;
  fShown = PlainTextOfHTML(html);
  fURL = text;
  if (fText != nullptr) {
    CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(fShown.data()),
                                            CFIndex(fShown.size()), kCFStringEncodingUTF8, false);
    if (s != nullptr) {
      // The control's data is the string reference itself, hence its address and the size of a
      // pointer.
      SetControlData(fText, kControlEntireControl, kControlStaticTextCFStringTag, sizeof s, &s);
      CFRelease(s);
    }
    Draw1Control(fText);
  }
  return true;
}
