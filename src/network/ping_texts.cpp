/*
 * Turns the outcome of an echo into one line of text and the answer count into a percentage.
 * PingStatusText picks a fixed phrase by status, or formats the address and timings into a local
 * buffer. A host name that did not resolve takes the same path: UnresolvedHostReply makes a record
 * with a bad-destination status and nothing else set. PingQualityText works on its own from two
 * counters.
 */
#include "network/ping_texts.h"

#include <cstdio>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/text_hex.h"

namespace network {

std::string PingStatusText(const sys::EchoReply& reply) {
  const std::string address = IpAddressToText(reply.address);
  char line[256];
  switch (reply.status) {
    case 0:
      // The casts match %ld and %d exactly, because variadic arguments are not converted to the
      // format's types.
      std::snprintf(line, sizeof line, "Получен ответ от %s время=%ld мс  TTL=%d", address.c_str(),
                    static_cast<long>(reply.round_trip_ms), static_cast<int>(reply.ttl));
      return line;
    case 11001: return "буфер недостаточного размера";
    case 11002: return "сеть назначения недоступна";
    case 11003:
      std::snprintf(line, sizeof line, "ответ от %s: заданный узел недоступен", address.c_str());
      return line;
    case 11004: return "протокол недоступен";
    case 11005: return "порт назначения недоступен";
    case 11006: return "нет ресурсов";
    case 11007: return "неверный параметр";
    case 11008: return "ошибка аппаратуры";
    case 11009: return "размер пакета слишком велик";
    case 11010: return "превышен интервал ожидания для запроса";
    case 11011: return "неверный запрос";
    case 11012: return "неверный маршрут";
    case 11013: return "TimeToLive Expired Transit";
    case 11014: return "TimeToLive Expired Reassembly";
    case 11015: return "проблемный параметр";
    case 11016: return "Source Quench";
    case 11017: return "Option Too Big";
    case 11018: return "указан неверный адрес";
    case 11032: return "Negotiating IPSEC";
    case 11050: return "общий сбой";
    default:
      // A status without a phrase of its own still shows its number, so it can be looked up.
      std::snprintf(line, sizeof line, "узел %s время=%ld мс  TTL=%d  статус=%ld", address.c_str(),
                    static_cast<long>(reply.round_trip_ms), static_cast<int>(reply.ttl),
                    static_cast<long>(reply.status));
      return line;
  }
}

sys::EchoReply UnresolvedHostReply() {
  sys::EchoReply reply;
  reply.status = sys::IP_BAD_DESTINATION;
  return reply;
}

std::string PingQualityText(uint32_t answers, uint32_t requests, char decimal_point) {
  // Going to double before the multiplication keeps answers * 100 from overflowing 32 bits. 3 of 4
  // gives 75.00 %.
  const double rate = requests ? static_cast<double>(answers) * 100.0 / requests : 0.0;
  // A half of the last decimal (1 of 32: 3.125 %) rounds away from zero.
  std::string out = foundation::FormatFloatPattern("0.00", rate) + " %";
  for (char& c : out)
    if (c == '.') c = decimal_point;
  return out;
}

}  // namespace network
