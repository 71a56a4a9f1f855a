/*
 * Keeps one process-wide port source, swapped by exchange so that a caller can put the previous
 * one back later.
 */
#include "instruments/ui/usable_ports.h"

#include <utility>

#include "foundation/serial_port.h"

namespace {
instruments::UsablePortsSource g_source;
}

instruments::UsablePortsSource instruments::SetUsablePortsSource(UsablePortsSource source) {
  return std::exchange(g_source, std::move(source));
}

bool instruments::UsablePorts(TStringList& list) { return g_source ? g_source(list) : GetComPortList(list); }
