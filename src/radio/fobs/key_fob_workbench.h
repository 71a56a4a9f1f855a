#pragma once
// What the key-fob list window needs of the radio block workbench that owns
// it: the fob commands it queues (always with the tile's route and a cleared
// retransmitter address), the folder of the CSV logs, the automatic
// deletion of finished tasks for the link test, the desktop shortcut and the
// notice that the window closed. The workbench implements it; tests use a
// fake that records the queued commands.

#include <cstdint>
#include <span>
#include <string>

#include "radio/received_packet.h"

namespace radio_fobs {

class KeyFobWorkbench {
 public:
  virtual ~KeyFobWorkbench() = default;

  // Each returns false when nothing was queued (no workbench open).
  virtual bool QueueKeyFobNumber(const TTDVE& route, uint32_t fob, uint32_t number) = 0;
  virtual bool QueueKeyFobPeriod(const TTDVE& route, uint32_t fob, uint8_t period) = 0;
  virtual bool QueueKeyFobEpromRead(const TTDVE& route, uint32_t fob, uint8_t address, uint8_t count) = 0;
  virtual bool QueueKeyFobEpromWrite(const TTDVE& route, uint32_t fob, uint8_t address,
                                     std::span<const uint8_t> data) = 0;
  virtual bool QueueKeyFobCalibration(const TTDVE& route, uint32_t fob) = 0;

  // Where the tiles' "<number>.csv" logs go.
  virtual std::string CsvFolder() const = 0;
  // "Автоматически удалять выполненные задания" checked (the link test).
  virtual void CheckAutoDeleteTasks() = 0;
  // A desktop shortcut that opens the workbench again with `extra`.
  virtual bool CreateObjectShortcut(const std::string& name, const std::string& extra) = 0;
  // The key-fob window has closed (message 1431): the workbench no longer
  // opens it by itself.
  virtual void KeyFobsClosed() = 0;
};

}  // namespace radio_fobs
