#include "sim/controller_sim_tables.h"

#include <cstring>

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
    log->Add(kRowSelection | d[0]);
  }));
  sim.SetCommand(81, Write(2, [log](ControllerState& s, const std::vector<uint8_t>& d) {
    s.selector = static_cast<uint16_t>(d[0] | (d[1] << 8));
    log->Add(s.selector);
  }));
  return log;
}

void LogBlocks(ControllerSim& sim, const std::shared_ptr<SelectionLog>& log, std::initializer_list<uint8_t> commands) {
  for (uint8_t code : commands) {
    CommandSpec spec = sim.Command(code);
    const uint32_t entry = kBlockEntry | code;
    if (spec.read) {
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
  auto remaining = std::make_shared<int>(count);
  sim.SetCommand(82, Read(7, [remaining](ControllerState& s) {
    uint16_t index = s.selector;
    auto it = s.records.find(index);
    Record5 rec = it == s.records.end() ? Record5{} : it->second;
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

}  // namespace sim
