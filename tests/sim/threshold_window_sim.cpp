/*
 * Wraps the controller's command 49 so that each threshold write is counted in a shared
 * ThresholdWindow, and puts a device on the line whose two answers depend on the threshold
 * recorded last.
 */
#include "sim/threshold_window_sim.h"

#include <utility>
#include <vector>

namespace sim {

std::shared_ptr<ThresholdWindow> HearOnlyInside(ControllerSim& controller, LineBusSim& line, uint8_t address,
                                                uint8_t id, uint8_t lo, uint8_t hi) {
  auto window = std::make_shared<ThresholdWindow>();
  window->lo = lo;
  window->hi = hi;
  CommandSpec spec = controller.Command(49);
  // The handler set before is kept and still called first, so the controller's own state goes on
  // following the write.
  const auto write = spec.write;
  spec.available = [window](const ControllerState&) {
    const int from = window->refuse_from.load();
    return from < 0 || window->writes.load() < from;
  };
  spec.write = [window, write](ControllerState& s, const std::vector<uint8_t>& data) {
    if (write) write(s, data);
    if (!data.empty()) window->threshold = data[0];
    const int n = ++window->writes;
    // The threshold and the count are stored by now, so `on_stop` sees this write included.
    if (n == window->stop_after_writes.load() && window->on_stop) window->on_stop();
  };
  controller.SetCommand(49, std::move(spec));
  LineDevice device;
  device.has_id = false;
  const auto heard = [window] {
    const int t = window->threshold.load();
    return t >= window->lo && t <= window->hi;
  };
  device.commands[255] = [heard, id](uint8_t) { return heard() ? Answer(0, id) : LineReply{}; };
  device.commands[248] = [heard](uint8_t) { return heard() ? Answer(0x01, 0x01) : LineReply{}; };
  line.SetDevice(address, std::move(device));
  return window;
}

}  // namespace sim
