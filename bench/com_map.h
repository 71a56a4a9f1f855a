#pragma once
// COM numbers of the benchmarks' simulated lines.

#include <map>
#include <string>

#include "platform/serial_device.h"

// Maps COM number `com` to the device `path` for this process.
inline void MapBenchCom(int com, const std::string& path) {
  std::map<int, std::string> map = sys::GetComPortMap();
  map[com] = path;
  sys::SetComPortMap(map);
}
