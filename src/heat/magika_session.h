#pragma once
// The MAGIKA window's exchanges by protocol D2 without the window: the
// channel, the identification handshake, the D2 commands with their journal
// lines and queue reports, and the decoding of the current values,
// integrators and archive into the host's grids. No step stops the steps
// after it; failures are journal lines only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "heat/magika_frames.h"

class TZVDConnection;

namespace heat {

class MagikaHost {
 public:
  virtual ~MagikaHost() = default;
  // A journal line (the status bar shows it too).
  virtual void Log(const std::string& text) = 0;
  virtual void ProcessMessages() = 0;
  // Row `row` of the current-values grid.
  virtual void SetCurrentRow(int row, const std::string& name, const std::string& value) = 0;
  // Archive grid row n (1, 2, ...) with its cells from column 0.
  virtual void SetArchiveRow(int n, const std::vector<std::string>& cells) = 0;
};

class MagikaSession {
 public:
  MagikaSession(TZVDConnection* connection, MagikaHost* host, uint8_t port);

  bool OpenChannel();
  // Opens the channel again when its port was lost since it opened.
  void ReopenLostChannel();
  std::string ReadSerialNumber();
  // One D2 command; an empty `answer` awaits none.
  bool Command(uint8_t command, std::span<const uint8_t> data, std::span<uint8_t> answer);
  bool StartLink();
  void EndLink();
  bool ReadConfiguration();
  bool ReadModelFlags();
  MagikaSeries GetSeries() const { return MagikaSeriesOf(ModelFlags); }
  bool ReadCurrent();
  bool ReadIntegrators();
  // True when the start of the archive was reached.
  bool ReadArchive();
  // The window's caption.
  std::string Caption() const;

  uint8_t Port;
  std::string PortText;
  std::string SerialNumber;
  uint32_t Configuration = 0;
  uint32_t ModelFlags = 0;
  int Row = 0;

 private:
  void QueueReport();
  void Purge();
  // The acknowledgement byte after an answer taken.
  void Acknowledge();
  std::string Elapsed() const;

  TZVDConnection* connection_;
  MagikaHost* host_;
  uint64_t t0_ = 0;
  bool ack_written_ = false;
};

}  // namespace heat
