/*
 * Answers the serial control and status calls with fixed values, sending nothing.
 */
#include "link/network_com.h"

bool TNetworkCOM::EscapeFunction(uint32_t) { return false; }

uint32_t TNetworkCOM::GetModemStatus() { return 0; }

bool TNetworkCOM::ClearErrors() {
  line_errors = 0xFFFFFFFFu;
  port_status = COMSTAT{};
  return false;
}
