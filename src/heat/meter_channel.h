#pragma once
// The serial channel of a heat meter window on the current connection's
// pass-through (a raw serial port, a network serial converter or a line
// adapter): opened at the window's speed when it is not open yet, then
// emptied, and the window's caption "<meter> №<address>  [<port>]".

#include <cstdint>
#include <string>

class TZVDConnection;

namespace heat {

// Serial speed indexes of the pass-through (1 = 300 ... 11 = 115200).
inline constexpr int kSpeed1200 = 3;
inline constexpr int kSpeed2400 = 4;
inline constexpr int kSpeed4800 = 5;
inline constexpr int kSpeed9600 = 6;
inline constexpr int kSpeed19200 = 7;

// Parity codes of the pass-through (0 none, 1 odd, 2 even).
inline constexpr int kParityNone = 0;
inline constexpr int kParityEven = 2;

struct MeterChannel {
  TZVDConnection* connection = nullptr;
  uint8_t port = 0;
  // Set once the channel is open; cleared to make the next poll open it
  // again (a new speed, the meter's speed fall-back). Read through Held().
  bool port_open = false;

  // The channel is open and its port has not been lost since (a pulled
  // adapter): else the next poll opens it again.
  bool Held() const;

  // Opens the channel (8 data bits, the stop-bits and parity codes, no flow
  // control). An empty text on success, else "Не удалось инициализировать
  // последовательный порт: " and the connection's error text.
  std::string Open(int speed_index, int stop_bits, int parity);
  // The caption of a window: the meter, "№", the address and the port's
  // description (at most 100 characters) in brackets.
  std::string Caption(const std::string& meter, const std::string& address) const;
  // `text` of a failed exchange, followed by the port's own report when the
  // port was lost meanwhile (a pulled adapter: "Порт COM5 отключен от
  // компьютера"), so that the operator learns which port went.
  std::string WithLostPort(const std::string& text) const;
  // Empties both directions of the channel.
  void Purge() const;
  // The speed index the channel already has (0 when it cannot tell).
  int CurrentSpeed() const;
};

}  // namespace heat
