#pragma once
// A ЗУТ optical sensor module of the GDU-31 methane alarm in the air of a
// simulated TDV-E, written from the module's packets and memory: it
// listens all the time; the search request 'y' (to 0-0, command 0) makes
// it send its data packet 'Y' (element type at 5, firmware version or
// MIPEX temperature code at 10..11, element state at 12..13, the reading
// as a float at 14..17, the threshold of EPROM 33 at 18); 'y' to itself
// with command 2 or 3 counts a gas simulation or a sound check. Its EPROM
// of 256 bytes is read with 'e' (address at 10, count at 11; answered
// with 'O': address at 6, count at 7, the bytes from 8) and written with
// 'E' (address at 10, count at 11, the bytes from 12; answered with '+'
// carrying 'E' at 6); a valid identifier record written at 2..5 gives the
// module its new identifier, under which it acknowledges. Parameter 253
// ('P', the four bytes of a date record from 11) fills the first free slot
// of the date table at 40..167.
//
// Its sensing element (MIPEX text commands, or DYNAMENT frames) is reached
// through the stream packets: 'x' (control at 10, data from 11) carries the
// message in segments, each acknowledged with an 'X' of the same control
// code; the segment with 0x80 ends the message and the element answers;
// the polls 4 and 5 fetch the answer in segments of 34 bytes ('X' with the
// poll's code, data from 7), a poll of the other toggle than the last one
// moving on to the next segment.
//
// Faults, each for a count of answers: silent (no answer), wrong checksum
// (the CRC is off), wrong address (the answer names another module),
// short (the answer loses its last data byte and says so in its length),
// garbled (the answer's data bytes are inverted), empty segment (an answer to
// a poll comes at once but without its data).

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/radio_air_device.h"
#include "sim/tdve_block_sim.h"

namespace sim {

class ZutRadioModule : public RadioAirDevice<ZutRadioModule> {
 public:
  enum class Fault { kNone, kSilent, kWrongChecksum, kWrongAddress, kShort, kGarbled, kEmptySegment };
  enum class Element : uint8_t { kDynament = 0, kMipex = 1 };

  ZutRadioModule(uint16_t number, uint8_t year, Element element);

  struct State {
    uint16_t number = 0;
    uint8_t year = 0;
    uint16_t element_state = 0;
    float reading = 0.5f;
    uint16_t version_or_code = 2000;  // DYNAMENT version / MIPEX temperature code
    std::array<uint8_t, 256> eprom{};
    int searches = 0;
    int sound_checks = 0;
    int gas_simulations = 0;
    // The element's messages, as they arrived whole.
    std::vector<std::vector<uint8_t>> element_messages;
    int zero_calibrations = 0;
    int polls = 0;  // stream polls (4 and 5) received
    std::string last_span;  // "CALB 0210" or the DYNAMENT span value's 4 bytes
  };

  // The module's data packet, sent unasked.
  void Report();
  // The gas reading its next data packets carry.
  void SetReading(float percent);
  // A byte of its EPROM set by the test.
  void SetEprom(uint8_t address, std::vector<uint8_t> bytes);

 private:
  friend class RadioAirDevice<ZutRadioModule>;
  void Transmitted(const std::vector<uint8_t>& packet);
  // The packet finished (length, CRC), the fault played, heard by the TDV-E.
  void Send(std::vector<uint8_t> packet);
  std::vector<uint8_t> DataPacket() const;
  std::vector<uint8_t> Header(uint8_t type) const;
  std::vector<uint8_t> ElementAnswer(const std::vector<uint8_t>& message);

  const Element element_;
  std::weak_ptr<TdveModel> tdve_;
  std::mutex mutex_;
  State state_;
  Fault fault_ = Fault::kNone;
  int fault_count_ = 0;
  // The stream: the message coming in, the answer going out.
  std::vector<uint8_t> message_;
  int last_toggle_ = -1;
  std::vector<uint8_t> answer_;
  size_t answer_segment_ = 0;
  int answer_parity_ = -1;
};

}  // namespace sim
