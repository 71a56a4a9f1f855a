/*
 * Puts an owned or borrowed controller simulator behind a pseudo-terminal, saving the COM port map
 * at construction so that the destructor can restore it.
 */
#include "sim/controller_pty.h"

#include "platform/serial_device.h"

namespace sim {

ControllerOnPty::ControllerOnPty(uint16_t version)
    : own_(std::make_unique<ControllerSim>(version)), sim(*own_), saved_map_(sys::GetComPortMap()) {}

ControllerOnPty::ControllerOnPty(ControllerSim& served) : sim(served), saved_map_(sys::GetComPortMap()) {}

ControllerOnPty::~ControllerOnPty() { sys::SetComPortMap(saved_map_); }

void ControllerOnPty::MapAsCom(int com) { sys::SetComPortMap({{com, pty.SlavePath()}}); }

}  // namespace sim
