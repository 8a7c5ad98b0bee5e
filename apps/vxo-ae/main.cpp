// vxo-ae: sends one Apple event to a running program and prints the reply.
//
//   vxo-ae [-t SECONDS] [-o KEY=FILE]... SIGNATURE CLASS ID [KEY:TYPE=VALUE | FILE]...
//
// SIGNATURE, CLASS and ID are four-character codes (shorter ones are padded
// with blanks), e.g. `vxo-ae vCon aevt quit`. KEY:TYPE=VALUE puts a typed
// parameter: TYPE long, shor or magn takes an integer, sing or doub a
// number, bool true or false, utf8 or TEXT the text itself; any type takes
// 0xHEX (raw bytes) or @PATH (the file's bytes), e.g. `SSEL:long=2`,
// `GAIN:sing=-10`, `SDAT:SDAT=@state`. Other FILEs go into the direct
// parameter as a list of UTF-8 absolute paths (for 'odoc' and 'pdoc').
// Waits for the reply at most SECONDS (default 10), then prints "ok", the
// direct object of the reply, if any, one value a line, and each other
// reply parameter as "'KEY': value"; or "error N" with the handler's error
// number. -o saves the raw bytes of reply parameter KEY to FILE.
// Exit status: 0 ok, 1 the handler answered an error, 2 bad usage,
// 3 not delivered (no such program, no reply in time, broken connection)
// or a reply parameter to save missing or not written.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/carbon/AppleEvents.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: vxo-ae [-t SECONDS] [-o KEY=FILE]... SIGNATURE CLASS ID [KEY:TYPE=VALUE | FILE]...\n");
}

bool ParseCode(const char* text, OSType* code) {
  size_t n = std::strlen(text);
  if (n == 0 || n > 4) return false;
  char c[4] = {' ', ' ', ' ', ' '};
  std::memcpy(c, text, n);
  *code = (OSType(UInt8(c[0])) << 24) | (OSType(UInt8(c[1])) << 16) | (OSType(UInt8(c[2])) << 8) | UInt8(c[3]);
  return true;
}

// "KEY:TYPE=VALUE": true with its parts when the argument has that form.
bool SplitParameter(const std::string& arg, OSType* key, OSType* type, std::string* value) {
  const size_t colon = arg.find(':'), equals = arg.find('=');
  if (colon == std::string::npos || equals == std::string::npos || colon == 0 || colon > 4 || equals < colon + 2 ||
      equals > colon + 5 || arg[0] == '/')
    return false;
  if (!ParseCode(arg.substr(0, colon).c_str(), key) || !ParseCode(arg.substr(colon + 1, equals - colon - 1).c_str(), type))
    return false;
  *value = arg.substr(equals + 1);
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<UInt8>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

template <class T>
void Append(std::vector<UInt8>* bytes, T value) {
  const UInt8* p = reinterpret_cast<const UInt8*>(&value);
  bytes->assign(p, p + sizeof value);
}

// The bytes of a parameter's value in its type; false (with the reason on
// standard error) when the value does not suit the type.
bool EncodeValue(OSType type, const std::string& value, std::vector<UInt8>* bytes) {
  if (!value.empty() && value[0] == '@') {
    if (ReadWholeFile(value.substr(1), bytes)) return true;
    std::fprintf(stderr, "vxo-ae: cannot read %s\n", value.c_str() + 1);
    return false;
  }
  if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X') && type != typeUTF8Text &&
      type != typeChar) {
    bytes->clear();
    if (value.size() % 2 != 0) return false;
    for (size_t i = 2; i < value.size(); i += 2) {
      char* end = nullptr;
      const std::string pair = value.substr(i, 2);
      const long b = std::strtol(pair.c_str(), &end, 16);
      if (*end != '\0') return false;
      bytes->push_back(UInt8(b));
    }
    return true;
  }
  char* end = nullptr;
  errno = 0;
  switch (type) {
    case typeSInt32:
    case typeSInt16:
    case 'magn': {
      const long long v = std::strtoll(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || errno != 0) return false;
      if (type == typeSInt16) {
        if (v < -32768 || v > 32767) return false;
        Append(bytes, SInt16(v));
      } else if (type == 'magn') {
        if (v < 0 || v > 0xFFFFFFFFll) return false;
        Append(bytes, UInt32(v));
      } else {
        if (v < std::numeric_limits<SInt32>::min() || v > std::numeric_limits<SInt32>::max()) return false;
        Append(bytes, SInt32(v));
      }
      return true;
    }
    case typeIEEE32BitFloatingPoint:
    case typeIEEE64BitFloatingPoint: {
      // Any number, NaN and infinities too: a peer may send them.
      const double v = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0') return false;
      if (type == typeIEEE32BitFloatingPoint)
        Append(bytes, Float32(v));
      else
        Append(bytes, v);
      return true;
    }
    case typeBoolean:
      if (value != "true" && value != "false") return false;
      Append(bytes, Boolean(value == "true"));
      return true;
    case typeUTF8Text:
    case typeChar:
      bytes->assign(value.begin(), value.end());
      return true;
    default:
      return false;  // other types take 0xHEX or @PATH
  }
}

std::string CodeText(OSType code) {
  std::string s = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    char ch = char(code >> shift);
    s += (ch >= 0x20 && ch < 0x7f) ? ch : '?';
  }
  return s + "'";
}

void Print(const AEDesc& desc, const std::string& prefix) {
  if (desc.descriptorType == typeAEList || desc.descriptorType == typeAERecord) {
    long count = 0;
    AECountItems(&desc, &count);
    for (long i = 1; i <= count; ++i) {
      AEDesc item;
      AEKeyword key = 0;
      if (AEGetNthDesc(&desc, i, typeWildCard, &key, &item) != noErr) continue;
      Print(item, desc.descriptorType == typeAERecord ? prefix + CodeText(key) + ": " : prefix);
      AEDisposeDesc(&item);
    }
    return;
  }
  std::vector<char> data(size_t(AEGetDescDataSize(&desc)));
  AEGetDescData(&desc, data.data(), Size(data.size()));
  AEDesc as;
  std::string value;
  switch (desc.descriptorType) {
    case typeChar:
    case typeUTF8Text:
      value.assign(data.begin(), data.end());
      break;
    case typeBoolean:
    case typeTrue:
    case typeFalse: {
      Boolean b = false;
      AEDesc tmp;
      if (AECoercePtr(desc.descriptorType, data.data(), Size(data.size()), typeBoolean, &tmp) == noErr) {
        AEGetDescData(&tmp, &b, 1);
        AEDisposeDesc(&tmp);
      }
      value = b ? "true" : "false";
      break;
    }
    case typeType:
    case typeEnumerated:
    case typeKeyword:
      if (data.size() == 4) {
        OSType code;
        std::memcpy(&code, data.data(), 4);
        value = CodeText(code);
      }
      break;
    default:
      if (AECoercePtr(desc.descriptorType, data.data(), Size(data.size()), typeSInt64, &as) == noErr) {
        SInt64 v = 0;
        AEGetDescData(&as, &v, 8);
        value = std::to_string(v);
        AEDisposeDesc(&as);
      } else if (AECoercePtr(desc.descriptorType, data.data(), Size(data.size()), typeIEEE64BitFloatingPoint,
                             &as) == noErr) {
        double v = 0;
        AEGetDescData(&as, &v, 8);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", v);
        value = buf;
        AEDisposeDesc(&as);
      } else {
        value = "<" + CodeText(desc.descriptorType) + " " + std::to_string(data.size()) + " bytes>";
      }
      break;
  }
  std::printf("%s%s\n", prefix.c_str(), value.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  double seconds = 10;
  std::vector<std::pair<OSType, std::string>> saves;  // reply parameter, file
  while (arg + 1 < argc && (std::strcmp(argv[arg], "-t") == 0 || std::strcmp(argv[arg], "-o") == 0)) {
    if (argv[arg][1] == 't') {
      char* end = nullptr;
      seconds = std::strtod(argv[arg + 1], &end);
      if (end == argv[arg + 1] || *end != '\0' || !(seconds > 0) || seconds > 86400) {
        Usage();
        return 2;
      }
    } else {
      const std::string save = argv[arg + 1];
      const size_t equals = save.find('=');
      OSType key;
      if (equals == std::string::npos || equals + 1 == save.size() || !ParseCode(save.substr(0, equals).c_str(), &key)) {
        Usage();
        return 2;
      }
      saves.emplace_back(key, save.substr(equals + 1));
    }
    arg += 2;
  }
  OSType signature, eventClass, eventID;
  if (argc - arg < 3 || !ParseCode(argv[arg], &signature) || !ParseCode(argv[arg + 1], &eventClass) ||
      !ParseCode(argv[arg + 2], &eventID)) {
    Usage();
    return 2;
  }
  AEAddressDesc target;
  AECreateDesc(typeApplSignature, &signature, sizeof signature, &target);
  AppleEvent event, reply;
  AECreateAppleEvent(eventClass, eventID, &target, kAutoGenerateReturnID, kAnyTransactionID, &event);
  AEDisposeDesc(&target);
  std::vector<std::string> paths;
  for (int i = arg + 3; i < argc; ++i) {
    OSType key, type;
    std::string value;
    if (!SplitParameter(argv[i], &key, &type, &value)) {
      paths.push_back(argv[i]);
      continue;
    }
    std::vector<UInt8> bytes;
    if (!EncodeValue(type, value, &bytes)) {
      std::fprintf(stderr, "vxo-ae: %s: the value does not suit type %s\n", argv[i], CodeText(type).c_str());
      AEDisposeDesc(&event);
      return 2;
    }
    AEPutParamPtr(&event, key, type, bytes.data(), Size(bytes.size()));
  }
  if (!paths.empty()) {
    AEDescList files;
    AECreateList(nullptr, 0, false, &files);
    for (std::string path : paths) {
      if (path.empty()) continue;
      if (path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) {
          std::fprintf(stderr, "vxo-ae: cannot read the current folder\n");
          return 2;
        }
        path = std::string(cwd) + "/" + path;
      }
      AEPutPtr(&files, 0, typeUTF8Text, path.data(), Size(path.size()));
    }
    AEPutParamDesc(&event, keyDirectObject, &files);
    AEDisposeDesc(&files);
  }
  const long ticks = long(seconds * 60 + 0.5) > 0 ? long(seconds * 60 + 0.5) : 1;
  OSErr err = AESend(&event, &reply, kAEWaitReply | kAENeverInteract, kAENormalPriority, ticks, nullptr, nullptr);
  AEDisposeDesc(&event);
  if (err == procNotFound) {
    std::fprintf(stderr, "vxo-ae: no program is listening as %s\n", CodeText(signature).c_str());
    return 3;
  }
  if (err == errAETimeout) {
    std::fprintf(stderr, "vxo-ae: no reply from %s within %g s\n", CodeText(signature).c_str(), seconds);
    return 3;
  }
  if (err != noErr) {
    std::fprintf(stderr, "vxo-ae: the event could not be delivered (error %d)\n", err);
    return 3;
  }
  SInt32 handlerErr = 0;
  if (AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &handlerErr, 4, nullptr) == noErr &&
      handlerErr != 0) {
    std::printf("error %d\n", int(handlerErr));
    AEDisposeDesc(&reply);
    return 1;
  }
  std::printf("ok\n");
  AEDesc result;
  if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &result) == noErr) {
    Print(result, "");
    AEDisposeDesc(&result);
  }
  long count = 0;
  AECountItems(&reply, &count);
  for (long i = 1; i <= count; ++i) {
    AEKeyword key = 0;
    if (AEGetNthDesc(&reply, i, typeWildCard, &key, &result) != noErr) continue;
    if (key != keyDirectObject && key != keyErrorNumber) Print(result, CodeText(key) + ": ");
    AEDisposeDesc(&result);
  }
  int status = 0;
  for (const auto& save : saves) {
    if (AEGetParamDesc(&reply, save.first, typeWildCard, &result) != noErr) {
      std::fprintf(stderr, "vxo-ae: the reply has no parameter %s\n", CodeText(save.first).c_str());
      status = 3;
      continue;
    }
    std::vector<char> data(size_t(AEGetDescDataSize(&result)));
    AEGetDescData(&result, data.data(), Size(data.size()));
    AEDisposeDesc(&result);
    std::ofstream out(save.second, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "vxo-ae: cannot write %s\n", save.second.c_str());
      status = 3;
    }
  }
  AEDisposeDesc(&reply);
  return status;
}
