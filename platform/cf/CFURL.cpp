/*
 * Keeps URLs as checked or escaped text and turns file: URLs back into paths and file contents.
 * Both ways of making a URL end in one immutable URL object, which holds the text twice: as a
 * std::string for comparing, hashing and parsing, and as a CFString to hand out. The calls that
 * read a URL go through URLOf, which turns null or an object of another type into null. Those that
 * need a path go on to FilePath, so they agree on which URLs name a file. Allocator arguments are
 * ignored.
 */
#include "platform/cf/CFURL.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

using vxo::cf::Object;

// The static registers the type on first use and keeps one id for the whole process; its
// initialization is thread-safe.
CFTypeID URLTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFURL");
  return id;
}

class URL : public Object {
 public:
  // Builds fString from fText, not from text, because text has been moved from by then. The URL
  // owns this reference until its destructor runs.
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

// Checks the type id before the downcast, so a reference to another kind of object gives null
// instead of a bad cast.
const URL* URLOf(CFURLRef ref) {
  const Object* o = vxo::cf::ObjectOf(ref);
  return o != nullptr && o->TypeID() == URLTypeID() ? static_cast<const URL*>(o) : nullptr;
}
// Goes through Object* so that the opaque reference carries the address of the Object base, which
// is the type URLOf starts from.
CFURLRef RefOf(URL* u) { return reinterpret_cast<CFURLRef>(static_cast<Object*>(u)); }

// Characters a URL holds unescaped (RFC 3986: unreserved, reserved, '%').
bool URLCharacter(unsigned char c) {
  if (std::isalnum(c)) return true;
  // strchr also matches the terminating NUL of its list, so c != 0 is needed to reject a NUL byte.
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

// Accepts both cases; -1 lets callers test for a digit and convert with the same function.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The unescaped path of a file: URL; false for other URLs and for a path
// an escaped NUL would cut short.
bool FilePath(const URL* u, std::string& path) {
  if (u == nullptr) return false;
  const std::string& t = u->fText;
  std::string rest;
  if (t.rfind("file://localhost/", 0) == 0)
    rest = t.substr(16);
  else if (t.rfind("file:///", 0) == 0)
    rest = t.substr(7);
  else
    return false;
  path.clear();
  for (size_t i = 0; i < rest.size(); ++i) {
    // A bare '?' or '#' starts the query or fragment and ends the path. An escaped one is decoded
    // below and stays in the path.
    if (rest[i] == '?' || rest[i] == '#') break;
    // "%20" becomes 2 * 16 + 0 = 32, a space. Decoding happens once, so "%2541" yields "%41"; a
    // '%' without two hex digits is copied as it stands.
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      const char c = char(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      if (c == 0) return false;
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  // The size test keeps the root folder "/" from becoming an empty path.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return true;
}

}  // namespace

CFTypeID CFURLGetTypeID() { return URLTypeID(); }

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef) {
  if (URLString == nullptr) return nullptr;
  std::string text = vxo::cf::UTF8Of(URLString);
  if (text.empty()) return nullptr;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!URLCharacter(static_cast<unsigned char>(text[i]))) return nullptr;
    // The length test comes first, so the two digits are read only when they exist: "a%4" is
    // refused without indexing past the end.
    if (text[i] == '%' && (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0))
      return nullptr;
  }
  // A ':' before any '/' must end a well-formed scheme.
  const size_t colon = text.find(':');
  // A ':' after a '/' is plain path text, so "./a:b" passes, while "1a:b" is refused because a
  // scheme cannot start with a digit.
  const size_t slash = text.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash) && SchemeLength(text) != colon)
    return nullptr;
  return RefOf(new URL(std::move(text)));
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen, Boolean isDirectory) {
  if (buffer == nullptr || bufLen <= 0) return nullptr;
  std::string path(reinterpret_cast<const char*>(buffer), size_t(bufLen));
  // This cut must come before the escaping loop, whose strchr would take a NUL for an allowed
  // character.
  if (const size_t nul = path.find('\0'); nul != std::string::npos) path.resize(nul);
  if (path.empty()) return nullptr;
  if (path[0] != '/') {
    std::error_code ec;
    path = std::filesystem::absolute(path, ec).string();
    if (ec || path.empty() || path[0] != '/') return nullptr;
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "file://";
  for (const char ch : path) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // '%', '?' and '#' are left out of the list on purpose: FilePath would decode the first and
    // stop at the others. '?' is 0x3F, so "/a?b" is written as "/a%3Fb" and reads back unchanged.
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

CFStringRef CFURLGetString(CFURLRef url) {
  const URL* u = URLOf(url);
  return u != nullptr ? u->fString : nullptr;
}

CFStringRef CFURLCopyScheme(CFURLRef url) {
  const URL* u = URLOf(url);
  if (u == nullptr) return nullptr;
  const std::string& t = u->fText;
  const size_t n = SchemeLength(t);
  if (n == 0) return nullptr;
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(t.data()), CFIndex(n), kCFStringEncodingUTF8,
                                 false);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
  std::string path;
  if (buffer == nullptr || maxBufLen <= 0 || !FilePath(URLOf(url), path)) return false;
  // The extra byte is for the NUL: "/tmp" needs a buffer of 5. On failure the buffer is left
  // untouched.
  if (path.size() + 1 > size_t(maxBufLen)) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFIndex) {
  std::string path;
  if (!FilePath(URLOf(url), path)) return nullptr;
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(path.data()), CFIndex(path.size()),
                                 kCFStringEncodingUTF8, false);
}

Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef, CFURLRef url, CFDataRef* resourceData,
                                                 const void** properties, const void*, SInt32* errorCode) {
  // Both outputs are cleared before anything can fail, so a caller never sees a stale pointer
  // after a false result.
  if (properties != nullptr) *properties = nullptr;
  if (resourceData != nullptr) *resourceData = nullptr;
  auto fail = [errorCode](SInt32 code) {
    if (errorCode != nullptr) *errorCode = code;
    return false;
  };
  std::string path;
  if (!FilePath(URLOf(url), path)) return fail(kCFURLUnknownError);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return fail(kCFURLResourceNotFoundError);
  std::vector<UInt8> bytes;
  UInt8 chunk[65536];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    // Tested before the chunk is added, so bytes never grows past the limit; a file of exactly
    // kCFURLMaxResourceBytes is still accepted.
    if (bytes.size() + n > kCFURLMaxResourceBytes) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  // fread returns 0 both at the end and on an error, and ferror tells them apart. It has to be
  // asked before fclose ends the life of f.
  const bool failed = std::ferror(f) != 0 || tooLarge;
  std::fclose(f);
  if (failed) return fail(kCFURLUnknownError);
  if (resourceData != nullptr) *resourceData = CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
  if (errorCode != nullptr) *errorCode = 0;
  return true;
}

namespace vxo::cf {
std::string PathOf(CFURLRef url) {
  std::string path;
  // FilePath may have filled part of path before it meets an escaped NUL, so a false result must
  // yield a fresh empty string.
  return FilePath(URLOf(url), path) ? path : std::string();
}
}  // namespace vxo::cf
