#pragma once
// The texts of the ping window: one line per echo result and the answer
// rate of the status line.

#include <cstdint>
#include <string>

#include "platform/icmp_ping.h"

namespace network {

// The text for the reply record of one echo (status 0 an answer, otherwise
// an IP status code 11001..11050).
std::string PingStatusText(const sys::EchoReply& reply);

// The reply record that stands for a host name that does not resolve:
// status 11018 ("указан неверный адрес"), no address.
sys::EchoReply UnresolvedHostReply();

// answers * 100 / requests as "0.00 %" with the locale's decimal separator
// (`decimal_point`); requests of 0 count as 0 %.
std::string PingQualityText(uint32_t answers, uint32_t requests, char decimal_point);

}  // namespace network
