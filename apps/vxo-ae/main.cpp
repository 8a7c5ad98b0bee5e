// vxo-ae: sends one Apple event to a running program and prints the reply.
//
//   vxo-ae [-t SECONDS] SIGNATURE CLASS ID [FILE...]
//
// SIGNATURE, CLASS and ID are four-character codes (shorter ones are padded
// with blanks), e.g. `vxo-ae vCon aevt quit`. FILEs go into the direct
// parameter as a list of UTF-8 absolute paths (for 'odoc' and 'pdoc').
// Waits for the reply at most SECONDS (default 10), then prints "ok" and
// the direct object of the reply, if any, one value a line; or "error N"
// with the handler's error number.
// Exit status: 0 ok, 1 the handler answered an error, 2 bad usage,
// 3 not delivered (no such program, no reply in time, broken connection).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/carbon/AppleEvents.h"

namespace {

void Usage() {
  std::fprintf(stderr, "usage: vxo-ae [-t SECONDS] SIGNATURE CLASS ID [FILE...]\n");
}

bool ParseCode(const char* text, OSType* code) {
  size_t n = std::strlen(text);
  if (n == 0 || n > 4) return false;
  char c[4] = {' ', ' ', ' ', ' '};
  std::memcpy(c, text, n);
  *code = (OSType(UInt8(c[0])) << 24) | (OSType(UInt8(c[1])) << 16) | (OSType(UInt8(c[2])) << 8) | UInt8(c[3]);
  return true;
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
  if (arg + 1 < argc && std::strcmp(argv[arg], "-t") == 0) {
    char* end = nullptr;
    seconds = std::strtod(argv[arg + 1], &end);
    if (end == argv[arg + 1] || *end != '\0' || !(seconds > 0) || seconds > 86400) {
      Usage();
      return 2;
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
  if (argc - arg > 3) {
    AEDescList files;
    AECreateList(nullptr, 0, false, &files);
    for (int i = arg + 3; i < argc; ++i) {
      std::string path = argv[i];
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
  AEDisposeDesc(&reply);
  return 0;
}
