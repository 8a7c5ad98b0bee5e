/*
 * Turns one line of bytes into a checked command in two passes. The line is first cut into words
 * at spaces and tabs, then the first word decides how many must follow and how they are read. The
 * result is built in a local and copied out at the end, so a refused line leaves the caller's
 * command as it was and sets only the reason.
 */
#include "platform/eucon/EuSurfaceCommand.h"

#include <vector>

namespace {

// Eleven characters hold the longest int32 text, -2147483648, and keep n far inside int64, so the
// range can be checked after the loop. A plus sign is refused, and *value is written only on
// success.
bool Number(const std::string& word, int32_t* value) {
  if (word.empty() || word.size() > 11) return false;
  size_t i = word[0] == '-' ? 1 : 0;
  if (i == word.size()) return false;
  int64_t n = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    n = n * 10 + (word[i] - '0');
  }
  if (word[0] == '-') n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return false;
  *value = int32_t(n);
  return true;
}

bool NameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

}  // namespace

bool ParseEuSurfaceCommand(const char* bytes, size_t length, EuSurfaceCommand* command, std::string* error) {
  if (length > kEuSurfaceMaxLine) return *error = "line too long", false;
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < length; ++i) {
    const char c = bytes[i];
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word), word.clear();
    } else if (c < 0x21 || c > 0x7E) {
      return *error = "bad character", false;
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  if (words.empty()) return *error = "empty line", false;
  EuSurfaceCommand c;
  const std::string& verb = words[0];
  if (verb == "tree") {
    if (words.size() != 1) return *error = "tree takes nothing", false;
    c.verb = EuSurfaceCommand::kTree;
  } else if (verb == "table") {
    if (words.size() != 2 || words[1].size() > kEuSurfaceMaxTableName) return *error = "table NAME expected", false;
    for (char ch : words[1])
      if (!NameCharacter(ch)) return *error = "bad table name", false;
    c.verb = EuSurfaceCommand::kTable;
    c.table = words[1];
  } else if (verb == "set" || verb == "label" || verb == "get") {
    const bool get = verb == "get";
    if (words.size() != (get ? 5u : 6u))
      return *error = get ? "get PROCESSOR CONTROL MEMBER PRIMITIVE expected"
                          : "PROCESSOR CONTROL MEMBER PRIMITIVE INDEX expected",
             false;
    // In word order: words[1] goes to fields[0]. A get has four numbers, so its valueIndex keeps
    // the default 0.
    int32_t* fields[5] = {&c.processor, &c.control, &c.member, &c.primitive, &c.valueIndex};
    for (size_t i = 1; i < words.size(); ++i)
      if (!Number(words[i], fields[i - 1])) return *error = "bad number " + words[i], false;
    c.verb = get ? EuSurfaceCommand::kGet : verb == "set" ? EuSurfaceCommand::kSet : EuSurfaceCommand::kLabel;
  } else {
    return *error = "unknown command", false;
  }
  *command = c;
  return true;
}
