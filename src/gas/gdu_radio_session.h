#pragma once
// The work of the GDU-31 radio window apart from its widgets: the modules
// heard by radio (sensor modules with their last 'Y' bytes, indication
// modules with their LEDs), identifier changes waiting for the module's
// acknowledgement, the threshold and identifier writes and the reading of
// the verification dates queued on the radio workbench, and the search
// request sent every 5 s while nothing else runs.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "gas/gdu_radio.h"
#include "gas/gdu_radio_stream.h"
#include "radio/block_id.h"

namespace gas {

// What the window asks of the radio workbench (its default sending block);
// queued tasks are retried and reported by the workbench itself. False when
// no task was made.
class GduWorkbench {
 public:
  virtual ~GduWorkbench() = default;
  virtual void SendDynamentRequest(BLOCK_ID id, GduCommand command) = 0;
  virtual void SendStreamPacket(BLOCK_ID id, uint8_t control, std::span<const uint8_t> data) = 0;
  // `done_on_packet_from`: the task completes when a packet arrives from
  // that identifier (an identifier change); zero for none.
  virtual bool QueueEpromWrite(BLOCK_ID id, uint8_t address, std::span<const uint8_t> data, const std::string& text,
                               BLOCK_ID done_on_packet_from) = 0;
  virtual bool QueueEpromRead(BLOCK_ID id, uint8_t address, uint8_t count) = 0;
  virtual bool QueueParamWrite(BLOCK_ID id, uint8_t param, uint32_t value) = 0;
};

struct GduSensorModule {
  BLOCK_ID id;
  BLOCK_ID pending;  // zero: none
  std::array<uint8_t, kGduSensorBytesKept> packet{};
};
struct GduKioModule {
  BLOCK_ID id;
  BLOCK_ID pending;
  std::array<uint8_t, 12> leds{};
};

class GduRadioSession {
 public:
  // Operation states of the window: 0 idle; 6..9 reading the date table
  // block by block; others are the pass-through operations.
  static constexpr int kDateReadFirst = 6;
  static constexpr int kSearchEverySeconds = 5;

  explicit GduRadioSession(GduWorkbench* workbench);

  // Every packet of the GDU-31 types the workbench hands over.
  void HandlePacket(std::span<const uint8_t> packet, uint32_t now_ms);
  // The 1-second step: the search request every 5 s while the search is
  // allowed and no operation runs.
  void SecondTick();

  // The threshold the operator typed for a sensor module: "" when queued or
  // ignored, otherwise the refusal to show.
  std::string ChangeThreshold(BLOCK_ID id, const std::string& text);
  // A new identifier for a module: the identifier record written to the old
  // one; the module's tiles keep the new one pending until the module
  // acknowledges. Nothing when it is the same.
  bool ChangeIdentifier(BLOCK_ID old_id, BLOCK_ID new_id);
  // Today's date appended to the current module's date table.
  bool AddVerificationDate(int day, int month, int year);
  // "Даты поверок": the date table read block by block from the current module.
  bool ReadVerificationDates();

  void SetCurrent(const BLOCK_ID* id);
  bool forbid_search = false;
  int state = 0;

  const std::vector<GduSensorModule>& sensors() const { return sensors_; }
  const std::vector<GduKioModule>& kios() const { return kios_; }
  GduSensorModule* FindSensor(BLOCK_ID id);
  GduKioModule* FindKio(BLOCK_ID id);
  // The module forgotten (its tile deleted); the current one stays current.
  void DeleteSensor(BLOCK_ID id);
  void DeleteKio(BLOCK_ID id);
  // "Поверка: DD/MM/YYYY" lines listed so far.
  const std::vector<std::string>& date_lines() const { return date_lines_; }
  // "Содержимое EPROM:" and one line per byte of every 'O' answer.
  const std::vector<std::string>& eprom_lines() const { return eprom_lines_; }
  GD_STREAM& stream() { return stream_; }

 private:
  void ListDates(const GduEpromBytes& answer);

  GduWorkbench* workbench_;
  std::vector<GduSensorModule> sensors_;
  std::vector<GduKioModule> kios_;
  bool has_current_ = false;
  BLOCK_ID current_;
  int search_counter_ = 0;
  std::vector<std::string> date_lines_;
  std::vector<std::string> eprom_lines_;
  GD_STREAM stream_;
};

}  // namespace gas
