#pragma once
// Controller connections over UDP that carry a serial protocol as raw bytes,
// one datagram per write:
//
//   TUDPConnection     kind 3 "ФНВ-E/ПК": the serial controller connection's
//                      block protocol.
//   TUDPMZRConnection  kind 11 "ФНВ-E/ПК,МЗР": the MZR connection's protocol
//                      (link/mzr_connection.h).
//
// Their network texts are those the site dialog stores, which leaves the
// default UDP port 2001 and time-out 1000 ms out:
//   kind 3   "<IP>[,<UDP port>,<time-out ms>]"
//   kind 10  "<IP>[,<Fast RUF 0/1>]"             (FNV-ME, fnv_m_connection.h)
//   kind 11  "<IP>,<MZR address>[,<UDP port>,<time-out ms>]"
// A network text without a usable host or port gives a connection whose
// Open fails with 75 ("Ошибка инициализации протокола UDP").

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/serial_port.h"
#include "link/mzr_connection.h"
#include "link/serial_controller_connection.h"

namespace controllers {

// The UDP port and answer time-out of a network text that names none.
inline constexpr int32_t kDefaultControllerUdpPort = 2001;
inline constexpr int32_t kDefaultControllerUdpTimeoutMs = 1000;

// Where the fields of a kind's network text stand.
enum class NetworkTextForm {
  kPortTimeout,     // kind 3:  IP[,port,time-out]
  kFastRuf,         // kind 10: IP[,Fast RUF]
  kMzrPortTimeout,  // kind 11: IP,MZR address[,port,time-out]
};

struct SNetworkText {
  std::string host;
  int32_t port = kDefaultControllerUdpPort;
  int32_t timeout_ms = kDefaultControllerUdpTimeoutMs;
  int32_t mzr_address = 0;  // kMzrPortTimeout only
  bool fast_ruf = false;    // kFastRuf only
};

// Reads a network text of the given form (blanks around fields allowed). A
// missing port or time-out takes its default. False when the host is empty,
// a port given is not 1..65535, an MZR address not 0..255, a time-out not
// 1..600000 ms or a Fast RUF flag not 0 or 1.
bool ParseNetworkText(const std::string& text, NetworkTextForm form, SNetworkText* out);

// A raw UDP port to the host and port of a network text; null when the text
// names none.
std::unique_ptr<COM> MakeNetworkTextPort(const std::string& text, NetworkTextForm form);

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
  // Takes the MZR address of a network text (the second field); the host
  // and port stay those of the constructor.
  bool SetPortString(const std::string& text) override;
  std::string GetPortDescription(size_t size) override;
  const std::string& network_text() const { return network_text_; }

 private:
  std::string network_text_;
};
