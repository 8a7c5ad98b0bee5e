// The text form of the archive: writing elements and parsing them one
// character at a time straight from the stream.
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/QVArchiver.h"

namespace {

// Bounds the recursion of SkipElement and SkipToClose. Both add one to the depth, so each nested
// element with content costs two: counted from 0, 128 such elements fit inside one another.
constexpr int kMaxNesting = 256;

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

void QVArchiver::Indent() {
  for (int i = 0; i < fDepth; i++) fStream->PutChar('\t');
}

// The value is placed in the element as it is, without Escape, and the buffer holds 127
// characters, so this suits short values such as numbers.
void QVArchiver::TextField(const char* key, int size, const char* format, ...) {
  char value[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(value, sizeof value, format, args);
  va_end(args);
  Indent();
  fStream->printf("<f k='%s' s='%d'>%s</f>\n", key, size, value);
}

std::string QVArchiver::FormatDouble(double v) {
  // Seventeen significant digits bring every double back exactly; to_chars
  // does not depend on the locale.
  char buffer[64];
  // The longest result at this precision is about 24 characters, so the buffer cannot run out and
  // the error code needs no check. No NUL is written, hence the string built from the two
  // pointers.
  auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 17);
  return std::string(buffer, r.ptr);
}

double QVArchiver::ParseDouble(const std::string& text) {
  const char* p = text.c_str();
  while (IsSpace(*p)) p++;
  // from_chars takes neither leading spaces nor a plus sign, so both are stepped over first. Text
  // without a number leaves the result at 0.
  if (*p == '+') p++;
  double v = 0;
  std::from_chars(p, text.c_str() + text.size(), v);
  return v;
}

long long QVArchiver::ParseInteger(const std::string& text, int base) {
  return std::strtoll(text.c_str(), nullptr, base);
}

std::string QVArchiver::Escape(const char* text) {
  // Only these two could end or open an element inside the text.
  std::string out;
  for (const char* p = text; *p; p++) {
    if (*p == '&')
      out += "&amp;";
    else if (*p == '<')
      out += "&lt;";
    else
      out += *p;
  }
  return out;
}

// One pass that never looks again at what it produced: "&amp;lt;" gives "&" from its first five
// characters, then "lt;" is copied plainly, so the result is "&lt;" and not "<".
std::string QVArchiver::Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text.compare(i, 5, "&amp;") == 0) {
      out += '&';
      i += 4;
    } else if (text.compare(i, 4, "&lt;") == 0) {
      out += '<';
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The cast keeps bytes from 0x80 up positive. A memory stream answers 0 at its end, which the
// parsing loops here test for; a descriptor stream throws notEnoughBytes instead.
int QVArchiver::Get() { return static_cast<unsigned char>(fStream->GetChar()); }

int QVArchiver::SkipSpace() {
  int c = Get();
  while (IsSpace(c)) c = Get();
  return c;
}

// Takes in c the character that ended the element's name, since the stream cannot step back. On
// return the closing ">" has been consumed, and empty tells whether "/>" ended the tag, in which
// case no closing tag follows.
void QVArchiver::ReadAttributes(int c, Attributes& attributes, bool& empty) {
  empty = false;
  for (;;) {
    while (IsSpace(c)) c = Get();
    if (c == '/') {
      if (Get() != '>') throw malformedAttributes();
      empty = true;
      return;
    }
    if (c == '>') return;
    if (c == 0) throw malformedAttributes();
    std::string name;
    while (c != '=' && !IsSpace(c)) {
      if (c == '>' || c == 0) throw malformedAttributes();
      name += char(c);
      c = Get();
    }
    while (IsSpace(c)) c = Get();
    if (c != '=') throw malformedAttributes();
    c = SkipSpace();
    if (c != '\'' && c != '"') throw malformedAttributes();
    const int quote = c;
    std::string value;
    for (c = Get(); c != quote; c = Get()) {
      if (c == 0) throw malformedAttributes();
      value += char(c);
    }
    // A repeated name keeps its last value. The value is stored as read, with no Unescape.
    attributes[name] = value;
    c = Get();
  }
}

QVArchiver::Element QVArchiver::ReadElementStart() {
  Element e;
  int c = SkipSpace();
  if (c != '<') throw malformedArchive();
  c = SkipSpace();
  // Where an item was asked for, the enclosing element closes.
  if (c == '/') throw malformedAttributes();
  // Stopping at "/" too lets "<x/>" give the name "x" and hands the slash to ReadAttributes.
  while (c != 0 && c != '>' && c != '/' && !IsSpace(c)) {
    e.name += char(c);
    c = Get();
  }
  if (e.name.empty()) throw malformedArchive();
  ReadAttributes(c, e.attributes, e.empty);
  return e;
}

QVArchiver::Element QVArchiver::ReadItemStart(const char* key, const char* letters) {
  Element e = ReadElementStart();
  auto k = e.attributes.find("k");
  // The key is compared only when the caller gave one and the element carries one; an element
  // without "k" passes.
  if (key != nullptr && k != e.attributes.end() && k->second != key) throw incorrectKey();
  // strchr would also match the terminating NUL, but ReadElementStart has already refused an empty
  // name.
  if (std::strchr(letters, e.name[0]) == nullptr) throw malformedArchive();
  return e;
}

QVArchiver::Element QVArchiver::ReadInnerStart(const char* name) {
  Element e = ReadElementStart();
  if (e.name != name) throw malformedArchive();
  return e;
}

// The reference points into the element's own attributes, so it is good only while that element
// lives.
const std::string& QVArchiver::Required(const Element& e, const char* attribute) {
  auto it = e.attributes.find(attribute);
  if (it == e.attributes.end()) throw missingAttribute();
  return it->second;
}

// Call it just behind the opening tag; it consumes the closing tag as well. The text comes back
// still escaped.
std::string QVArchiver::ReadValueText(const std::string& name) {
  std::string text;
  int c = Get();
  for (;;) {
    if (c == 0) throw malformedArchive();
    if (c != '<') {
      text += char(c);
      c = Get();
      continue;
    }
    const int d = Get();
    if (d != '/') {
      // A "<" not followed by "/" belongs to the text.
      text += '<';
      // The character after "<" goes round the loop again rather than straight into the text,
      // because it may itself open the closing tag: in "a<</f>" the first "<" is text and the
      // second ends it, giving "a<".
      c = d;
      continue;
    }
    ReadClosingTag(name);
    return text;
  }
}

// Expects "</" to be consumed already. Spaces may follow the name but not precede it: "</f >"
// closes "f", while "</ f>" throws.
void QVArchiver::ReadClosingTag(const std::string& name) {
  std::string closing;
  int c = Get();
  while (c != 0 && c != '>' && !IsSpace(c)) {
    closing += char(c);
    c = Get();
  }
  while (IsSpace(c)) c = Get();
  if (c != '>' || closing != name) throw malformedArchive();
}

std::string QVArchiver::ReadFieldText(const char* key) {
  Element e = ReadItemStart(key, "f");
  // An element written as "<f/>" has no closing tag, so looking for one would run into the
  // elements behind it.
  if (e.empty) return std::string();
  return ReadValueText(e.name);
}

// Expects the first character of the name in c, with "<" already consumed. Content is skipped by
// mutual recursion with SkipToClose, and fUnusedContent records that something was passed over.
void QVArchiver::SkipElement(int c, int depth) {
  if (depth > kMaxNesting) throw malformedArchive();
  fUnusedContent = true;
  std::string name;
  while (c != 0 && c != '>' && c != '/' && !IsSpace(c)) {
    name += char(c);
    c = Get();
  }
  if (name.empty()) throw malformedArchive();
  Attributes ignored;
  bool empty = false;
  ReadAttributes(c, ignored, empty);
  if (!empty) SkipToClose(name, depth + 1);
}

void QVArchiver::SkipToClose(const std::string& name, int depth) {
  if (depth > kMaxNesting) throw malformedArchive();
  for (;;) {
    int c = Get();
    if (c == 0) throw malformedArchive();
    // Unlike ReadValueText, this takes any "<" as markup; Escape turns those inside text into
    // "&lt;", so they do not get in the way.
    if (c != '<') continue;  // text between elements
    c = SkipSpace();
    if (c != '/') {
      SkipElement(c, depth + 1);
      continue;
    }
    ReadClosingTag(name);
    return;
  }
}

void QVArchiver::ReadTextHeader() {
  bool empty = false;
  // The name of the header element must be consumed before this call, as parsing starts directly
  // with its attributes.
  ReadAttributes(Get(), fArchiveAttributes, empty);
  auto v = fArchiveAttributes.find("v");
  fArchiveVersion = v == fArchiveAttributes.end() ? 0 : UInt32(std::strtoul(v->second.c_str(), nullptr, 10));
}
