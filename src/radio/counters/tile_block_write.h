#pragma once
// An EPROM block of a meter written back after the operator edited it in a
// tile's dialog (the radio interface, the parameter record). The dialog
// shows what the tile last knew of the meter, which may be old or only the
// defaults, so the block is read again just before the write (a battery
// meter listens only after its own packets: the read goes after its next
// report, the write right after the read's answer) and the write carries
// what the meter holds then with only the fields the operator changed
// taken from the dialog. A read that fails writes nothing and says so in a
// box. A second write of the same block of the same meter waits until the
// first has ended, and reads the block again after it. A read or a write
// deleted from the queue before it ended (its tile, a clear of the queue)
// ends its write with nothing written, a deleted read saying so in a box;
// the writes waiting behind it are not sent either, each saying so.
// Fields whose new value was worked out from the value shown (a correction
// computed from the meter's own) go only while the meter still holds what
// was shown in them: otherwise nothing is written and a box says so.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "radio/bench/retrans_setup_merge.h"
#include "radio/packet_format.h"

namespace radio {
class RadioTaskQueue;
struct RF_TASK;
}

namespace radio_counters {

// The radio interface, 8 bytes at 6, has the fields of a retransmitter's
// older radio (`radio::kRetransRadioFields`): power, deviation, the divider
// with its complements, bandwidth and gain.
// The parameter record, 8 bytes (at 25 in a counter block, at 59 in a gas
// meter): answer time-out, attempts, the period with its complements, each
// inputs-used flag on its own, the service period.
inline constexpr radio::WrittenField kTileParamFields[] = {
    {0, 0, 0xFF}, {1, 1, 0xFF}, {2, 5, 0xFF}, {6, 6, 0x01}, {6, 6, 0x02}, {6, 6, 0x04},
    {6, 6, 0x08}, {6, 6, 0x10}, {6, 6, 0x20}, {6, 6, 0x40}, {6, 6, 0x80}, {7, 7, 0xFF}};

// The flow corrections record, 6 bytes at 20 (radio::CounterCorrectionRecord):
// Qmin, 0.2 Qmax and Qmax, each with its complement.
inline constexpr uint8_t kCounterCorrectionAddress = 20;
inline constexpr radio::WrittenField kCounterCorrectionFields[] = {{0, 1, 0xFF}, {2, 3, 0xFF}, {4, 5, 0xFF}};

struct TileBlockWrite {
  TTDVE info;
  uint32_t id = 0;
  radio::RETRANS_ADDR route{};
  uint8_t address = 0;
  // The block as the dialog was given it, and as it came back.
  std::vector<uint8_t> shown;
  std::vector<uint8_t> edited;
  std::span<const radio::WrittenField> fields;
  // The fields of `fields` whose edited value rests on the shown one: the
  // block is written only while the meter holds the shown bits of each of
  // them, else `changed` ("\nНичего не записано." follows) is said in a box.
  std::vector<radio::WrittenField> built_on_shown;
  std::string changed;
  // The write task's text (empty: the queue's default) and the meter's
  // number as its tile shows it.
  std::string text;
  std::string number;
};

// The flow corrections record written from three bytes in the order Qmin,
// 0.2 Qmax, Qmax: `shown` as the operator was shown them, `edited` as they
// are to go. A typed byte is the operator's even where it comes to the one
// shown; a byte built on the shown one goes only while the meter holds that
// (else `changed` is said). The task's text is "Запись коррекции
// счетчика..." and the meter's number its block name.
TileBlockWrite CounterCorrectionBlock(const TTDVE& info, uint32_t id, const std::array<uint8_t, 3>& shown,
                                      const std::array<uint8_t, 3>& edited, const std::array<bool, 3>& typed,
                                      const std::array<bool, 3>& built_on_shown = {}, std::string changed = {});

// A box (foundation::MessageBoxCaption) shown from the event loop, never
// from inside the queue's handlers.
void PostTileBox(const std::string& caption, const std::string& text, unsigned flags);

// The bytes of an EPROM read that ended done with the block asked for,
// whole; nothing otherwise.
std::optional<std::vector<uint8_t>> AnsweredEpromBlock(const radio::RF_TASK& read, uint8_t address, size_t count);

// Queues the read of the block, and the write after it (or after the
// write of the same block still under way); false when nothing could be
// queued.
bool QueueTileBlockWrite(radio::RadioTaskQueue& queue, TileBlockWrite write);

}  // namespace radio_counters
