#pragma once
// What the radio counters window needs of the radio block workbench that
// owns it: the radio tasks the meter tiles queue for their archive reads,
// the archive views those reads end in, the packet store, the radio
// password and the site names of the reception infos, and the notices the
// window gives when it closes. The workbench implements it; tests use a
// fake that records the queued tasks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "radio/counters/tile_commands.h"
#include "radio/packet_format.h"
#include "radio/received_packet.h"

namespace radio {
class RadioTaskQueue;
}

namespace radio_counters {

class MeterTile;

class CounterWorkbench {
 public:
  virtual ~CounterWorkbench() = default;

  // A RAM or FLASH read request for the meter `id` through `info` and
  // `route`, repeated until answered; false when nothing was queued.
  virtual bool QueueRamRead(const TTDVE& info, uint32_t id, uint16_t address, uint8_t count,
                            const radio::RETRANS_ADDR& route) = 0;
  virtual bool QueueFlashRead(const TTDVE& info, uint32_t id, uint16_t address, uint8_t count,
                              const radio::RETRANS_ADDR& route) = 0;
  // Sends at once the first unfinished read of that kind for the meter.
  virtual void SendNextRamRead(uint32_t id) = 0;
  virtual void SendNextFlashRead(uint32_t id) = 0;
  virtual void DeleteFlashReadTasks(uint32_t id) = 0;
  // The route of a command to the meter (an empty route: direct); none when
  // the operator cancelled the choice, and then nothing is sent.
  virtual std::optional<radio::RETRANS_ADDR> AskRoute(uint32_t id) = 0;

  // The finished archive reads of a tile, shown in an archive view.
  virtual void ShowHourlyArchive(const MeterTile& tile) = 0;
  virtual void ShowDailySelection(const MeterTile& tile) = 0;

  // "Packets.dat" of the data folder.
  virtual std::string PacketStorePath() const = 0;
  virtual std::string RadioPassword() const = 0;
  // The site names that reception infos point into.
  virtual std::vector<std::string> SiteNames() const = 0;
  // Whether a client of the radio packet server `name` runs, so that a
  // command can go out through that server's blocks.
  virtual bool HasRadioClient(const std::string& /*name*/) { return false; }

  // The workbench's task queue, into which the tiles' commands go (null:
  // commands queue nothing).
  virtual radio::RadioTaskQueue* Tasks() { return nullptr; }
  // The workbench's service access check (the code typed once); false
  // refuses the command.
  virtual bool CheckAccess() { return false; }
  // The workbench's transceiver dialog, preset with `preset`; the edited
  // values, nothing on Cancel.
  virtual std::optional<RadioSetupValues> EditRadioSetup(const RadioSetupValues& /*preset*/) { return std::nullopt; }
  // The parameter dialog of a counter block or gas meter on `record`
  // (`known`: the block reported it); the edited record and password.
  virtual std::optional<TdvkParamsEdit> EditTdvkParams(const TdvkParamsEdit& /*record*/, bool /*known*/) {
    return std::nullopt;
  }
  // "Запись в счетчик" without its number panel: channel 0..3 and pulses.
  virtual std::optional<std::pair<int, int32_t>> AskCounterWrite() { return std::nullopt; }
  // The identifier dialog on `proposed`: the new identifier and its route.
  virtual std::optional<std::pair<uint32_t, radio::RETRANS_ADDR>> AskBlockId(uint32_t /*proposed*/) {
    return std::nullopt;
  }
  // The next free number of the FTP list (block kind 0); nothing when none.
  virtual std::optional<uint32_t> NextSerialFromFtp() { return std::nullopt; }
  // The firmware update of a radio block by radio (the workbench asks for
  // the file); false when nothing was queued.
  virtual bool QueueProgramming(const TTDVE& /*info*/, const radio::RETRANS_ADDR& /*route*/, uint32_t /*id*/) {
    return false;
  }
  // A TDV-E-03's relay through `retrans` (the workbench knows its zone).
  virtual bool QueueRetransRelay(const radio::RETRANS_ADDR& /*retrans*/, bool /*close*/) { return false; }

  // "Монитор параметров" and "Добавить на график" of a tile: the
  // workbench opens a parameter monitor of the meter, or asks for a
  // parameter and a graph window (`kind` the tile's meter kind).
  virtual void OpenParMonitor(uint32_t /*id*/, uint8_t /*kind*/) {}
  // The flow measurement window of a meter, made or brought to the front.
  virtual void ShowGasRashodWindow(uint32_t /*id*/) {}
  // The LOBUS archive window of a meter (`daily` or monthly view): makes
  // it and gives the first daily record to ask for (the monthly read always
  // starts at register 100), or brings the open one to the front and gives
  // nothing. `number` is the meter's number text.
  virtual std::optional<int> OpenLobusArchive(uint32_t /*id*/, bool /*daily*/, const std::string& /*number*/) {
    return std::nullopt;
  }
  // An 'H' answer for the open daily archive window of the meter: the next
  // record to ask for (-1: the read is over), nothing when no window awaits it.
  virtual std::optional<int> LobusDailyAnswer(uint32_t /*id*/, std::span<const uint8_t> /*packet*/) {
    return std::nullopt;
  }
  // A register reply for the open monthly archive window of the meter: the
  // next read (first register, count), nothing when the read is over or no
  // window awaits it.
  virtual std::optional<std::pair<uint16_t, uint8_t>> LobusMonthlyReply(uint32_t /*id*/,
                                                                       std::span<const uint8_t> /*packet*/) {
    return std::nullopt;
  }
  virtual void AddToGraph(uint32_t /*id*/, uint8_t /*kind*/) {}
  // "Однократное считывание" of a tile: the workbench's periodic read
  // packet goes to the meter `id`; false when nothing was started.
  virtual bool StartSingleReading(uint32_t /*id*/) { return false; }
  // The workbench's TDV-E address (its radio block's address on the
  // controller line), for the reports' heading.
  virtual std::optional<long> TdveAddress() const { return std::nullopt; }

  // The counters window has closed (the workbench then no longer opens it
  // by itself).
  virtual void CountersClosed() = 0;
  // A desktop shortcut that opens the workbench again with `extra`.
  virtual bool CreateObjectShortcut(const std::string& name, const std::string& extra) = 0;
};

}  // namespace radio_counters
