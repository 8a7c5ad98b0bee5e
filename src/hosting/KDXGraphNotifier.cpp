/*
 * Routes each message id it handles to one virtual hook, so a derived observer overrides just the
 * hooks it needs.
 */
#include "hosting/KDXGraphNotifier.h"

#include "hosting/VXOPlugInGraph.h"

// A null graph is never dereferenced: the base is handed a null center and QueryGraph answers
// null.
KDXGraphNotifier::KDXGraphNotifier(VXOPlugInGraphBase* graph)
    : KDXNotifier(graph != nullptr ? graph->QueryNotificationCenter() : nullptr), fGraph(graph) {}

KDXGraphNotifier::~KDXGraphNotifier() = default;

void KDXGraphNotifier::Notify(int32_t id) {
  switch (id) {
    case kVXOGraphChangedNotification: GraphChanged(); break;
    case kVXOMacroOutputConnectionChangedNotification: OutputConnectionChanged(); break;
    case kVXOMacroInputConnectionChangedNotification: InputConnectionChanged(); break;
    default: break;
  }
}

void KDXGraphNotifier::GraphChanged() {}
void KDXGraphNotifier::InputConnectionChanged() {}
void KDXGraphNotifier::OutputConnectionChanged() {}
