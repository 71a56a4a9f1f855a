/*
 * Builds simulated line devices out of shared models that a test keeps hold of. Each builder fills
 * a device's command table with lambdas that own the model through a shared_ptr, so a change to
 * the model shows in the next answer and the traffic received can be read back from it. Some
 * commands depend on earlier ones: a memory write goes to the cell selected before it, and a
 * 1-Wire search has to be started before its bits are read and chosen.
 */
#include "sim/line_stands_sim.h"

#include <algorithm>

#include "foundation/checksums.h"

namespace sim {

namespace {

LineReply StandWord(uint16_t value) { return Answer(static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)); }

// Bits count from the lowest of byte 0, the 1-Wire order: k = 10 is bit 2 of byte 1.
bool StandCodeBit(const OneWireCode& code, int k) { return ((code[k / 8] >> (k % 8)) & 1) != 0; }

}  // namespace

LineDevice DimelDevice(std::shared_ptr<DimelModel> m) {
  LineDevice d;
  d.id = 43;
  auto on = [&d, m](uint8_t command, std::function<LineReply(uint8_t)> answer) {
    // Captures by value, since `d` is a local that the stored lambda outlives. The command is
    // logged before the silence check, so unanswered ones are recorded too.
    d.commands[command] = [m, command, answer](uint8_t data) {
      m->received.emplace_back(data, command);
      if (m->silent) return LineReply{};
      return answer(data);
    };
  };
  on(248, [m](uint8_t) { return Answer(m->version, 0); });
  on(11, [m](uint8_t) { return Answer(0, m->lamp_type); });
  on(12, [m](uint8_t data) {
    m->set_types.push_back(data);
    m->lamp_type = data;
    return Answer(0, 0);
  });
  on(2, [m](uint8_t) {
    ++m->starts;
    return Answer(0, 0);
  });
  on(3, [m](uint8_t) { return StandWord(m->mains); });
  on(1, [m](uint8_t) { return Answer(m->errors, m->stage); });
  on(210, [m](uint8_t) { return StandWord(m->supply); });
  on(5, [m](uint8_t data) { return data < 16 ? StandWord(m->p[data]) : Answer(0, 0); });
  on(7, [m](uint8_t data) { return data < 16 ? StandWord(m->q[data]) : Answer(0, 0); });
  on(100, [m](uint8_t data) {
    // An unanswered cell leaves the earlier selection in place, so a following 101 still writes to
    // that one.
    if (std::find(m->silent_cells.begin(), m->silent_cells.end(), data) != m->silent_cells.end()) return LineReply{};
    m->selected = data;
    return Answer(0, m->cells[data]);
  });
  on(101, [m](uint8_t data) {
    m->cells[m->selected] = data;
    return Answer(0, 0);
  });
  return d;
}

OneWireCode Ds1820Code(std::array<uint8_t, 6> serial) {
  OneWireCode code{0x10};
  std::copy(serial.begin(), serial.end(), code.begin() + 1);
  code[7] = foundation::OneWireCrc8(code.data(), 7);
  return code;
}

LineDevice TuronDevice(std::shared_ptr<TuronModel> m) {
  LineDevice d;
  d.id = 46;
  auto on = [&d, m](uint8_t command, std::function<LineReply(uint8_t)> answer) {
    d.commands[command] = [m, command, answer](uint8_t data) {
      m->received.emplace_back(data, command);
      if (m->silent) return LineReply{};
      return answer(data);
    };
  };
  on(100, [m](uint8_t data) {
    if (std::find(m->silent_cells.begin(), m->silent_cells.end(), data) != m->silent_cells.end()) return LineReply{};
    m->selected = data;
    return Answer(0, m->cells[data]);
  });
  on(101, [m](uint8_t data) {
    m->cells[m->selected] = data;
    return Answer(0, 0);
  });
  on(120, [m](uint8_t data) {
    m->active = m->inputs[data & 1];
    m->position = 0;
    m->reads = 0;
    return Answer(m->active.empty() ? 128 : 0, 0);
  });
  on(122, [](uint8_t) { return Answer(0, 0); });
  on(123, [m](uint8_t) {
    // The wired AND of the bit (first read) or its complement (second).
    bool all = true;
    // With bits 1 and 0 among the active codes both reads give 0, a conflict; all ones give 1 then
    // 0; no codes left give 1 and 1.
    for (const auto& c : m->active) all = all && (StandCodeBit(c, m->position) != (m->reads % 2 == 1));
    ++m->reads;
    return Answer(all ? 1 : 0, 0);
  });
  on(121, [m](uint8_t data) {
    if (m->position < 64) {
      // Codes whose bit differs from the chosen one drop out until the next 120. `reads` is not
      // reset here, so its parity holds only with two reads per bit.
      std::erase_if(m->active, [&](const OneWireCode& c) { return StandCodeBit(c, m->position) != (data != 0); });
      ++m->position;
    }
    return Answer(0, 0);
  });
  on(125, [m](uint8_t) {
    ++m->closes;
    return Answer(0, 0);
  });
  return d;
}

FnvMSim::BlockDevice TuronBlocks(std::shared_ptr<TuronModel> m) {
  return [m](uint8_t command, const std::vector<uint8_t>& data) -> std::optional<std::vector<uint8_t>> {
    m->blocks.emplace_back(command, data);
    if (m->blocks_silent) return std::nullopt;
    if (command == 43) return m->state_block;
    if (command == 41 || command == 40) return std::vector<uint8_t>{command, 0};
    return std::nullopt;
  };
}

LineDevice SafetyStandDevice(std::shared_ptr<SafetyStandModel> m) {
  LineDevice d;
  d.id = 49;
  d.commands[255] = [m](uint8_t) {
    ++m->identifications;
    return Answer(49, m->model);
  };
  return d;
}

}  // namespace sim
