#pragma once
// Controller connections over UDP that carry a serial protocol as raw bytes,
// one datagram per write:
//
//   TUDPConnection     kind 3 "ФНВ-E/ПК": the serial controller connection's
//                      block protocol; network text "<host>,<UDP port>".
//   TUDPMZRConnection  kind 11 "ФНВ-E/ПК,МЗР": the MZR connection's protocol
//                      (link/mzr_connection.h); network text
//                      "<host>,<UDP port>,<MZR address>".
//
// A network text without a usable host and port gives a connection whose
// Open fails with 75 ("Ошибка инициализации протокола UDP").

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/serial_port.h"
#include "link/mzr_connection.h"
#include "link/serial_controller_connection.h"

namespace controllers {

// The parts of a network text "<host>,<port>[,<rest>]": the host up to the
// first comma (blanks trimmed), the port after it (1..65535), and whatever
// follows a second comma. False when the host is empty or the port invalid.
bool ParseNetworkText(const std::string& text, std::string* host, int32_t* port, std::string* rest);

// A raw UDP port to the host and port of a network text; null when the text
// names none.
std::unique_ptr<COM> MakeNetworkTextPort(const std::string& text);

}  // namespace controllers

inline constexpr int32_t kUdpSetupError = 75;  // "Ошибка инициализации протокола UDP"

class TUDPConnection : public TRS232Connection {
 public:
  explicit TUDPConnection(const std::string& network_text);
  ~TUDPConnection() override;

  bool Open() override;
  std::string GetPortDescription(size_t size) override;
  const std::string& network_text() const { return network_text_; }

 private:
  std::string network_text_;
};

class TUDPMZRConnection : public TRUFConnection {
 public:
  explicit TUDPMZRConnection(const std::string& network_text);
  ~TUDPMZRConnection() override;

  bool Open() override;
  // Takes the MZR address of a network text; the host and port stay those
  // of the constructor.
  bool SetPortString(const std::string& text) override;
  std::string GetPortDescription(size_t size) override;
  const std::string& network_text() const { return network_text_; }

 private:
  std::string network_text_;
};
