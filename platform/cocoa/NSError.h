// Errors as the system's Cocoa code makes and logs them: a domain, a code
// and no further information. A value; copy it freely.
#pragma once

#include <string>

class NSError {
 public:
  static NSError errorWithDomain(const std::string& domain, long code) { return NSError(domain, code); }
  const std::string& domain() const { return fDomain; }
  long code() const { return fCode; }
  // "Error Domain=D Code=N", as it appears in the log.
  std::string description() const { return "Error Domain=" + fDomain + " Code=" + std::to_string(fCode); }

 private:
  NSError(std::string domain, long code) : fDomain(std::move(domain)), fCode(code) {}
  std::string fDomain;
  long fCode;
};
