#include "platform/cf/CFURL.h"

#include <cctype>
#include <cstring>
#include <functional>

namespace {

using vxo::cf::Object;

CFTypeID URLTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFURL");
  return id;
}

class URL : public Object {
 public:
  explicit URL(std::string text) : fText(std::move(text)) {
    fString = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(fText.data()), CFIndex(fText.size()),
                                      kCFStringEncodingUTF8, false);
  }
  ~URL() override {
    if (fString) CFRelease(fString);
  }
  CFTypeID TypeID() const override { return URLTypeID(); }
  bool Equals(const Object& other) const override { return fText == static_cast<const URL&>(other).fText; }
  CFHashCode Hash() const override { return CFHashCode(std::hash<std::string>()(fText)); }
  std::string fText;
  CFStringRef fString = nullptr;
};

const URL* URLOf(CFURLRef ref) { return static_cast<const URL*>(vxo::cf::ObjectOf(ref)); }
CFURLRef RefOf(URL* u) { return reinterpret_cast<CFURLRef>(static_cast<Object*>(u)); }

// Characters a URL holds unescaped (RFC 3986: unreserved, reserved, '%').
bool URLCharacter(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != 0;
}

// The scheme's length (before ':'), 0 when there is none.
size_t SchemeLength(const std::string& s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return 0;
  for (size_t i = 1; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ':') return i;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CFTypeID CFURLGetTypeID() { return URLTypeID(); }

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef) {
  if (URLString == nullptr) return nullptr;
  std::string text = vxo::cf::UTF8Of(URLString);
  if (text.empty()) return nullptr;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!URLCharacter(static_cast<unsigned char>(text[i]))) return nullptr;
    if (text[i] == '%' && (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0))
      return nullptr;
  }
  // A ':' before any '/' must end a well-formed scheme.
  const size_t colon = text.find(':');
  const size_t slash = text.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash) && SchemeLength(text) != colon)
    return nullptr;
  return RefOf(new URL(std::move(text)));
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen, Boolean isDirectory) {
  if (buffer == nullptr || bufLen <= 0) return nullptr;
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "file://";
  for (CFIndex i = 0; i < bufLen; ++i) {
    const unsigned char c = buffer[i];
    if (c == 0) break;
    if (std::isalnum(c) || std::strchr("-._~/!$&'()*+,;=:@", c)) {
      text += char(c);
    } else {
      text += '%';
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  if (isDirectory && text.back() != '/') text += '/';
  return RefOf(new URL(std::move(text)));
}

CFStringRef CFURLGetString(CFURLRef url) { return url ? URLOf(url)->fString : nullptr; }

CFStringRef CFURLCopyScheme(CFURLRef url) {
  if (url == nullptr) return nullptr;
  const std::string& t = URLOf(url)->fText;
  const size_t n = SchemeLength(t);
  if (n == 0) return nullptr;
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(t.data()), CFIndex(n), kCFStringEncodingUTF8,
                                 false);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
  if (url == nullptr || buffer == nullptr || maxBufLen <= 0) return false;
  const std::string& t = URLOf(url)->fText;
  std::string rest;
  if (t.rfind("file://localhost/", 0) == 0)
    rest = t.substr(16);
  else if (t.rfind("file:///", 0) == 0)
    rest = t.substr(7);
  else
    return false;
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '?' || rest[i] == '#') break;
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      const char c = char(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      if (c == 0) return false;  // a NUL would cut the path short
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  if (path.size() + 1 > size_t(maxBufLen)) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}
