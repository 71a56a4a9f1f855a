/*
 * Reshapes a running ControllerSim for table-transfer tests, either by swapping the specs of
 * single commands or by editing the state through WithState. The new command handlers are closures
 * that hold their log or fault counter by shared_ptr, so these live on after the call that
 * installed them. A selection command stores the selected value in the state, and the index reads
 * answer from it later. LogBlocks wraps the spec it finds at that moment, so call it after the
 * other replacements of the same command.
 */
#include "sim/controller_sim_tables.h"

#include <cstring>
#include <string>
#include <utility>

namespace sim {

namespace {

CommandSpec Write(int length, std::function<void(ControllerState&, const std::vector<uint8_t>&)> f) {
  CommandSpec s;
  s.kind = CommandSpec::Kind::kWrite;
  s.length = length;
  s.write = std::move(f);
  return s;
}

CommandSpec Read(int length, std::function<std::vector<uint8_t>(ControllerState&)> f) {
  CommandSpec s;
  s.kind = CommandSpec::Kind::kRead;
  s.length = length;
  s.read = std::move(f);
  return s;
}

// Decrements a shared fault count; true while the fault is on.
bool Fires(int& count) {
  // Zero means off, a positive count is used up by one per call, and a negative count is never
  // changed: 2 gives true, true, false, while -1 gives true each time.
  if (count == 0) return false;
  if (count > 0) --count;
  return true;
}

}  // namespace

void SelectionLog::Add(uint32_t selection) {
  std::lock_guard<std::mutex> lock(mutex_);
  selections_.push_back(selection);
}

std::vector<uint32_t> SelectionLog::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return selections_;
}

void SelectionLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  selections_.clear();
}

std::shared_ptr<SelectionLog> LogSelections(ControllerSim& sim) {
  auto log = std::make_shared<SelectionLog>();
  sim.SetCommand(133, Write(1, [log](ControllerState& s, const std::vector<uint8_t>& d) {
    s.selected = d[0];
    // Row 5 is logged as 0x8505: d[0] fills only the low byte, which is zero in kRowSelection.
    log->Add(kRowSelection | d[0]);
  }));
  sim.SetCommand(81, Write(2, [log](ControllerState& s, const std::vector<uint8_t>& d) {
    // Low byte first: the bytes 0x34, 0x12 select 0x1234.
    s.selector = static_cast<uint16_t>(d[0] | (d[1] << 8));
    log->Add(s.selector);
  }));
  return log;
}

void LogBlocks(ControllerSim& sim, const std::shared_ptr<SelectionLog>& log, std::initializer_list<uint8_t> commands) {
  for (uint8_t code : commands) {
    CommandSpec spec = sim.Command(code);
    // Selections fit in 16 bits, so an entry with bit 16 set cannot be mistaken for one: command
    // 82 is logged as 0x10052.
    const uint32_t entry = kBlockEntry | code;
    if (spec.read) {
      // The init capture copies the old handler before the assignment replaces it, so the wrapper
      // calls the former handler and not itself.
      spec.read = [log, entry, read = spec.read](ControllerState& s) {
        log->Add(entry);
        return read(s);
      };
    }
    if (spec.write) {
      spec.write = [log, entry, write = spec.write](ControllerState& s, const std::vector<uint8_t>& d) {
        log->Add(entry);
        write(s, d);
      };
    }
    sim.SetCommand(code, spec);
  }
}

void SetWrongRecordIndex(ControllerSim& sim, int count) {
  // Shared, so that copies of the handler, such as the one LogBlocks makes, count down the same
  // number.
  auto remaining = std::make_shared<int>(count);
  sim.SetCommand(82, Read(7, [remaining](ControllerState& s) {
    uint16_t index = s.selector;
    auto it = s.records.find(index);
    Record5 rec = it == s.records.end() ? Record5{} : it->second;
    // The record was looked up before the index changes, so with 7 selected a faulty answer
    // carries index 8 and the bytes of record 7.
    if (Fires(*remaining)) ++index;
    std::vector<uint8_t> out(7);
    out[0] = static_cast<uint8_t>(index & 0xFF);
    out[1] = static_cast<uint8_t>(index >> 8);
    std::memcpy(out.data() + 2, rec.data(), 5);
    return out;
  }));
}

void SetWrongZoneIndex(ControllerSim& sim, int count) {
  auto remaining = std::make_shared<int>(count);
  sim.SetCommand(162, Read(5, [remaining](ControllerState& s) {
    auto it = s.zone_items.find(s.selector);
    std::vector<uint8_t> out;
    if (it == s.zone_items.end())
      out = {static_cast<uint8_t>(s.selector & 0xFF), static_cast<uint8_t>(s.selector >> 8), 255, 0, 0};
    else
      out.assign(it->second.begin(), it->second.end());
    // A stored zone item is the whole answer with its index in the first two bytes, so the fault
    // overwrites only those and leaves the rest.
    if (Fires(*remaining)) {
      uint16_t wrong = static_cast<uint16_t>(s.selector + 1);
      out[0] = static_cast<uint8_t>(wrong & 0xFF);
      out[1] = static_cast<uint8_t>(wrong >> 8);
    }
    return out;
  }));
}

void SetLegendImage(ControllerSim& sim, const std::vector<uint8_t>& image) {
  sim.WithState([&](ControllerState& s) { s.legend_image = image; });
}

std::vector<uint8_t> GetLegendImage(ControllerSim& sim) {
  return sim.WithState([](ControllerState& s) { return s.legend_image; });
}

void SetHeldContents(ControllerSim& sim, const HeldContents& contents) {
  sim.WithState([&contents](ControllerState& s) {
    s.records.clear();
    uint16_t index = 0;
    for (const Record5& command : contents.program) {
      Record5 wire = command;
      // The record 01 00 04 00 00 is stored as 01 04 00 00 00.
      std::swap(wire[1], wire[2]);
      std::swap(wire[3], wire[4]);
      s.records[index++] = wire;
    }
    s.records[index] = Record5{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Links start at the fixed capacity and not behind the last command, so the program must have
    // fewer commands than the capacity, or its end record is overwritten here.
    index = s.capacities[2];
    for (const Record5& link : contents.links) s.records[index++] = link;
    s.records[index] = Record5{};
    s.legend_image = contents.legends;
    for (std::string& text : s.r_legends) text.clear();
    for (const auto& [row, text] : contents.r_legends) s.r_legends[row % 255] = text;
    s.link_stats = {};
    // Rows beyond the controller's table are dropped, and rows without statistics keep the zeros
    // set just above.
    for (size_t row = 0; row < contents.link_stats.size() && row < s.link_stats.size(); ++row)
      s.link_stats[row] = contents.link_stats[row];
    return 0;
  });
}

HeldContents SampleHeldContents(int rows) {
  HeldContents held;
  // MOV MEM(1), CONST(2); JUMP+ CONST(4); JUMP MEM(2); END.
  held.program = {Record5{0x14, 0x01, 0x01, 0x00, 0x02}, Record5{0x01, 0x00, 0x04, 0x00, 0x00},
                  Record5{0x01, 0x01, 0x02, 0x00, 0x00}, Record5{0x00, 0x00, 0x00, 0x00, 0x00}};
  // length, channel 1, device 1, channel 2, device 2
  held.links = {Record5{15, 1, 2, 3, 4}, Record5{30, 0, 5, 1, 6}, Record5{15, 101, 7, 2, 8}, Record5{200, 2, 9, 2, 10}};
  // "Вход" (866: 82 A5 E5 AE A4) at row 1 channel 0, "Насос" at row 2 channel
  // 3, "Z" at row 10 channel 5.
  held.legends = {1, 0, 0x82, 0xE5, 0xAE, 0xA4, 0,
                  2, 3, 0x8D, 0xA0, 0xE1, 0xAE, 0xE1, 0,
                  10, 5, 'Z', 0, 0xFF};
  held.r_legends = {{0, "Row 0"}, {3, "\xC2\xF5\xEE\xE4"}, {7, "Pump 7"}};
  // Row 1 gets quality 201 and the failure bytes 3 and 1, that is 259 failures. The casts wrap in
  // long tables: the quality of row 56 is 0.
  for (int row = 0; row < rows; ++row)
    held.link_stats.push_back({static_cast<uint8_t>(200 + row), static_cast<uint8_t>(row * 3), static_cast<uint8_t>(row % 2)});
  return held;
}

}  // namespace sim
