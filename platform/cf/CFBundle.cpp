/*
 * Finds files and translated strings in one resources folder. A resource lookup works the folder
 * out afresh from the environment or the program's own path, so a changed variable shows at once
 * in the URLs. Strings go another way: a table file is read and parsed on first use, then kept by
 * name in the single bundle object, whose mutex covers both the map and the reading. Kept tables
 * do not follow a changed folder or file until they are forgotten. The copy functions hand the
 * caller a reference to release.
 */
#include "platform/cf/CFBundle.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/core/SystemLog.h"

struct VXOCFBundle {
  std::mutex lock;  // guards tables
  std::map<std::string, std::map<std::string, std::string>> tables;
};

namespace {

constexpr size_t kMaxTableBytes = size_t(4) << 20;

VXOCFBundle& Main() {
  // Never deleted, so the reference stays valid even while other statics are being destroyed at
  // exit.
  static VXOCFBundle* b = new VXOCFBundle;
  return *b;
}

// A name or relative path of names, none of them "..".
bool IsContained(const std::string& part) {
  // An absent subfolder arrives here as an empty string and must pass; the caller rejects an empty
  // resource name itself.
  if (part.empty()) return true;
  if (part[0] == '/') return false;
  // Whole path pieces are compared, so "a..b" passes while "a/../b" does not.
  for (const auto& piece : std::filesystem::path(part))
    if (piece == "..") return false;
  return true;
}

CFURLRef URLOfPath(const std::string& path, bool directory) {
  std::error_code ec;
  // Normalizing works on the text alone: "." and ".." are folded without looking at the disk.
  const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(absolute.data()),
                                                 CFIndex(absolute.size()), directory);
}

// Skips blanks and comments; false at an unterminated comment.
bool SkipSpace(const char*& p, const char* end, int& line) {
  while (p < end) {
    if (*p == '\n') {
      ++line, ++p;
    } else if (*p == ' ' || *p == '\t' || *p == '\r') {
      ++p;
    } else if (*p == '/' && p + 1 < end && p[1] == '/') {
      while (p < end && *p != '\n') ++p;
    } else if (*p == '/' && p + 1 < end && p[1] == '*') {
      p += 2;
      while (p + 1 < end && !(*p == '*' && p[1] == '/')) line += *p++ == '\n';
      if (p + 1 >= end) return false;
      p += 2;
    } else {
      break;
    }
  }
  return true;
}

// Reads one quoted string at p and leaves p just past the closing quote. On failure out may hold a
// partial text, so callers must not use it.
bool QuotedText(const char*& p, const char* end, std::string& out, int& line) {
  if (p >= end || *p != '"') return false;
  ++p;
  out.clear();
  while (p < end && *p != '"') {
    char c = *p++;
    // Counted before escapes are decoded, so a real line break inside the quotes moves the line
    // number but a written \n does not.
    if (c == '\n') ++line;
    if (c == '\\') {
      if (p >= end) return false;
      switch (char e = *p++) {
        case 'n': c = '\n'; break;
        case 't': c = '\t'; break;
        case 'r': c = '\r'; break;
        case '"': case '\\': c = e; break;
        default: return false;
      }
    }
    out += c;
  }
  if (p >= end) return false;
  ++p;
  return true;
}

// Called with Main().lock held.
const std::map<std::string, std::string>& Table(const std::string& name) {
  auto& tables = Main().tables;
  auto found = tables.find(name);
  if (found != tables.end()) return found->second;
  // The empty entry is stored before the file is opened, so a missing file is remembered as an
  // empty table and not looked for again. Map references stay put when other tables are added.
  auto& table = tables[name];
  const std::string path = vxo::cf::MainBundleResourcesFolder() + "/" + name + ".strings";
  std::ifstream in(path, std::ios::binary);
  if (!in) return table;
  std::ostringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::string error;
  // The size test comes first and skips the parser, which leaves error empty; that is how the
  // warning below tells "too long" from a syntax error. The limit is 4 * 1024 * 1024 = 4194304
  // bytes.
  if (s.size() > kMaxTableBytes || !vxo::cf::ParseStringsTable(s.data(), s.size(), table, error)) {
    SystemLogWrite(LOG_WARNING, (path + ": " + (error.empty() ? "too long" : error)).c_str());
    table.clear();
  }
  return table;
}

CFStringRef Make(const std::string& s) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(s.data()), CFIndex(s.size()),
                                 kCFStringEncodingUTF8, false);
}

}  // namespace

namespace vxo::cf {

// Entries gather in a local map and move to out only at the end of the text, so a malformed table
// leaves out as it was. Empty text is a valid table with no entries. A failing return assigns the
// message and then, through the comma, yields false.
bool ParseStringsTable(const char* text, size_t length, std::map<std::string, std::string>& out, std::string& error) {
  const char* p = text;
  const char* end = text + length;
  int line = 1;
  std::map<std::string, std::string> read;
  for (;;) {
    if (!SkipSpace(p, end, line)) return error = "line " + std::to_string(line) + ": unterminated comment", false;
    if (p >= end) break;
    std::string key, value;
    if (!QuotedText(p, end, key, line)) return error = "line " + std::to_string(line) + ": a quoted key", false;
    SkipSpace(p, end, line);
    if (p >= end || *p != '=') return error = "line " + std::to_string(line) + ": '=' expected", false;
    ++p;
    SkipSpace(p, end, line);
    if (!QuotedText(p, end, value, line)) return error = "line " + std::to_string(line) + ": a quoted value", false;
    SkipSpace(p, end, line);
    if (p >= end || *p != ';') return error = "line " + std::to_string(line) + ": ';' expected", false;
    ++p;
    // A repeated key keeps its last value: "a" = "x"; "a" = "y"; gives y.
    read[key] = value;
  }
  out = std::move(read);
  return true;
}

std::string FindResourcesFolder(const char* environmentValue, const std::string& programPath) {
  if (environmentValue != nullptr && environmentValue[0] != '\0') return environmentValue;
  const std::filesystem::path program(programPath);
  // With /opt/x/bin/tool the parent is /opt/x/bin, and ".." folds it to /opt/x before the rest is
  // added. An empty program path gives a path relative to the working directory.
  return (program.parent_path() / ".." / "VXOConsole.app" / "Contents" / "Resources").lexically_normal().string();
}

std::string MainBundleResourcesFolder() {
  char exe[4096];
  // readlink writes no terminating zero, so the string is built from the returned length; a
  // failure gives an empty program path.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return FindResourcesFolder(std::getenv("VXO_RESOURCES"), n > 0 ? std::string(exe, size_t(n)) : std::string());
}

void ForgetStringsTables() {
  std::lock_guard<std::mutex> hold(Main().lock);
  Main().tables.clear();
}

}  // namespace vxo::cf

CFBundleRef CFBundleGetMainBundle() { return &Main(); }

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
  if (bundle == nullptr || resourceName == nullptr) return nullptr;
  const std::string name = vxo::cf::UTF8Of(resourceName);
  const std::string type = resourceType != nullptr ? vxo::cf::UTF8Of(resourceType) : std::string();
  const std::string sub = subDirName != nullptr ? vxo::cf::UTF8Of(subDirName) : std::string();
  // A name or folder that climbs out of the bundle names nothing in it.
  if (name.empty() || !IsContained(name) || !IsContained(sub) || type.find('/') != std::string::npos) return nullptr;
  std::string path = vxo::cf::MainBundleResourcesFolder();
  if (!sub.empty()) path += "/" + sub;
  path += "/" + name;
  if (!type.empty()) path += "." + type;
  // A resource may be a folder of its own (a folder of bundles, say).
  std::error_code ec;
  // The error_code forms return false instead of throwing when the path cannot be examined, and
  // the lookup then ends in null.
  const bool folder = std::filesystem::is_directory(path, ec);
  if (!folder && !std::filesystem::is_regular_file(path, ec)) return nullptr;
  return URLOfPath(path, folder);
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
  if (bundle == nullptr) return nullptr;
  return URLOfPath(vxo::cf::MainBundleResourcesFolder(), true);
}

CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value, CFStringRef tableName) {
  if (key == nullptr) return value ? static_cast<CFStringRef>(CFRetain(value)) : Make("");
  const std::string k = vxo::cf::UTF8Of(key);
  if (bundle != nullptr) {
    // Held until the result has been made from the entry, because the table reference is only good
    // while nobody can forget the tables.
    std::lock_guard<std::mutex> hold(Main().lock);
    const auto& table = Table(tableName ? vxo::cf::UTF8Of(tableName) : std::string("Localizable"));
    if (auto found = table.find(k); found != table.end()) return Make(found->second);
  }
  if (value != nullptr && CFStringGetLength(value) > 0) return static_cast<CFStringRef>(CFRetain(value));
  // The key itself is the last resort, retained so that the caller releases the result the same
  // way on each path.
  return static_cast<CFStringRef>(CFRetain(key));
}
