/*
 * Keeps two section pointers without owning either, one registered and one for tests; while the
 * test one is set, queries return it.
 */
#include "monitor/VXOEuConMonitorSection.h"

namespace {
VXOEuConMonitorSection* sRegistered = nullptr;
VXOEuConMonitorSection* sTesting = nullptr;
}  // namespace

VXOEuConMonitorSection* QueryEuConMonitorSection() { return sTesting != nullptr ? sTesting : sRegistered; }
void SetEuConMonitorSection(VXOEuConMonitorSection* section) { sRegistered = section; }
void SetEuConMonitorSectionForTesting(VXOEuConMonitorSection* section) { sTesting = section; }
