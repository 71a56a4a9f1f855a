#include "sim/controller_sim_commands.h"

#include <memory>
#include <utility>

#include "foundation/bits.h"

namespace sim {

namespace {

constexpr uint8_t kJournalCommands[] = {0x45, 0x46, 0x47};
constexpr uint8_t kWrongJournalAnswer = 0x5A;

}  // namespace

std::array<uint8_t, 10> JournalEntry(uint8_t type, uint8_t address, uint8_t flags, uint8_t value, int yy,
                                     int mm, int dd, int hh, int mi, int ss) {
  auto bcd = [](int v) { return ByteToBcd(static_cast<unsigned>(v)); };
  return {type, address, flags, value, bcd(hh), bcd(mi), bcd(ss), bcd(yy), bcd(mm), bcd(dd)};
}

std::array<uint8_t, 10> JournalEntryWithoutTime(uint8_t type, uint8_t address, uint8_t flags, uint8_t value) {
  return {type, address, flags, value, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

void SetJournalAnswerFault(ControllerSim& sim, int count, int after) {
  // Shared by the three journal commands; used under the simulator's lock.
  auto left = std::make_shared<int>(count);
  auto pass = std::make_shared<int>(after);
  for (uint8_t code : kJournalCommands) {
    CommandSpec spec = sim.Command(code);
    if (!spec.transact) continue;
    auto own_rule = spec.transact;
    spec.transact = [own_rule, left, pass](ControllerState& s, TransactContext& t) -> uint8_t {
      uint8_t a = own_rule(s, t);
      // Only the first byte of an answer that carries a record is spoiled.
      if (t.request.size() != 1 || t.total != 12) return a;
      if (*pass > 0) {
        --*pass;
        return a;
      }
      if (*left != 0) {
        if (*left > 0) --*left;
        t.answer[0] = kWrongJournalAnswer;
        return kWrongJournalAnswer;
      }
      return a;
    };
    sim.SetCommand(code, std::move(spec));
  }
}

void RefuseDeviceCommandsFor(ControllerSim& sim, uint8_t row) {
  // Command 65 as a byte-by-byte rule so that one row can be refused: the
  // answers are those of a write block of 2 bytes (echo, complements, the
  // complement of the sum) for every other row.
  CommandSpec spec;
  spec.kind = CommandSpec::Kind::kTransact;
  spec.transact = [row](ControllerState& s, TransactContext& t) -> uint8_t {
    const size_t pos = t.request.size() - 1;
    const uint8_t b = t.request[pos];
    if (pos == 0) {
      t.total = 4;  // command, row, code, sum
      return t.command;
    }
    if (pos == 1 && b == row) {
      t.total = 2;  // the block ends here
      return b;
    }
    if (pos == 3 && b == static_cast<uint8_t>(t.request[1] + t.request[2]))
      s.device_commands.emplace_back(t.request[1], t.request[2]);
    return static_cast<uint8_t>(~b);
  };
  sim.SetCommand(65, std::move(spec));
}

}  // namespace sim
