/*
 * Polls a panel's signals and control channels through the current connection and keeps the last
 * good snapshot of each as a bit array. Refresh compares a new snapshot with the stored one, logs
 * the differing bits under their names, then stores the new one, so the comparison has to come
 * first. Toggling a channel picks its value from the stored snapshot and leaves that snapshot
 * alone; the new state appears with a later successful refresh. Names come from two text files
 * read in the constructor, and SaveNames merges edits back into the lines read from them.
 */
#include "lines/kza_panel.h"

#include <ctime>

#include "devkit/device_write.h"
#include "foundation/number_text.h"
#include "link/controller_connection.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "services/file_backup.h"
#include "site/controller_identity.h"

namespace {
DEVKIT_WRITE_ACTION(kKzaSwitch, "lines", "kza_switch", "Прямой тест КЗА", "канал управления (переключить)");
}  // namespace

namespace lines {

namespace {

// One object for the whole program: every KzaPanel hands its address to its own session.
PollClass g_kza_class;

// Entries are packed eight to a byte, lowest bit first: entry 10 is bit 2 of byte 1. The index is
// not checked, so callers keep it inside the array they pass.
bool KzaBit(const uint8_t* bytes, int i) { return (bytes[i / 8] >> (i % 8)) & 1; }

std::string KzaTimeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

bool KzaHasLettersBeyondAscii(const std::string& bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// Logs the changed bits of `count` entries and tells whether any changed.
bool KzaLogChanges(const uint8_t* before, const uint8_t* now, int count,
                   const std::function<std::string(int)>& name_of, const std::string& time,
                   std::vector<PanelChange>* log) {
  bool changed = false;
  // Only the first `count` bits are compared, so differences past the panel's configured signal
  // count are neither logged nor cause a redraw.
  for (int i = 0; i < count; ++i) {
    const bool bit = KzaBit(now, i);
    if (KzaBit(before, i) == bit) continue;
    changed = true;
    log->push_back(PanelChange{time, "№" + std::to_string(i + 1) + "  " + name_of(i), PanelBitText(bit)});
  }
  return changed;
}

}  // namespace

std::vector<std::string> ReadPanelNames(const std::string& path) {
  std::string bytes;
  if (!sys::ReadWholeFile(path, sys::kSettingsFileLimit, bytes)) return {};
  return PanelNamesFromBytes(bytes);
}

std::vector<std::string> PanelNamesFromBytes(const std::string& bytes) {
  std::vector<std::string> names;
  // Valid UTF-8 is only taken as such when it holds a byte from 0x80 up; pure ASCII reads the same
  // in either encoding and goes through the Cyrillic conversion unchanged.
  const std::string text =
      KzaHasLettersBeyondAscii(bytes) && cp::IsValidUtf8(bytes) ? bytes : cp::Cp1251ToUtf8(bytes);
  size_t start = 0;
  // An empty line stays as an empty name, because a name's position is its signal number: "a",
  // blank, "b" gives three names with "b" as number 3. A line break at the very end adds no extra
  // name.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    names.push_back(std::move(line));
    start = end + 1;
  }
  return names;
}

bool WritePanelNames(const std::string& path, const std::vector<std::string>& names, std::string* reason) {
  std::string text;
  for (const std::string& name : names) text += name + "\r\n";
  const services::FileSave saved = services::SaveUserFile(path, cp::Utf8ToCp1251(text));
  if (!saved.ok && reason) *reason = saved.reason;
  return saved.ok;
}

const char* PanelBitText(bool set) { return set ? "выкл" : "ВКЛ"; }

KzaPanel::KzaPanel(const Params& params) : params_(params), session_(params.address, &g_kza_class) {
  // 256 is also the most the 32-byte snapshot can hold, so the limit keeps every bit index inside
  // it.
  if (params_.signal_count < 1 || params_.signal_count > 256) params_.signal_count = 256;
  signals_.fill(0xFF);
  controls_.fill(0xFF);
  signal_file_lines_ = ReadPanelNames(params_.signal_file);
  control_file_lines_ = ReadPanelNames(params_.control_file);
  // The grid lists have a fixed size whatever the file holds: missing lines leave empty names, and
  // surplus lines remain only in the file's line list, from where SaveNames writes them back.
  signal_names_.resize(static_cast<size_t>(params_.signal_count));
  control_names_.resize(kControls);
  for (size_t i = 0; i < signal_names_.size() && i < signal_file_lines_.size(); ++i)
    signal_names_[i] = signal_file_lines_[i];
  for (size_t i = 0; i < control_names_.size() && i < control_file_lines_.size(); ++i)
    control_names_[i] = control_file_lines_[i];
  clock = &KzaTimeOfDay;
}

std::string KzaPanel::ReadIdentity() {
  if (!session_.ReadIdentity()) return "Ошибка чтения ID датчика (ком.255) !";
  return session_.IdentityCaption("ДРБФ ID=%u VER=%u [%s]");
}

std::string KzaPanel::NameOf(const std::vector<std::string>& names, int i) const {
  return i >= 0 && static_cast<size_t>(i) < names.size() ? names[static_cast<size_t>(i)] : std::string();
}

std::string KzaPanel::SignalState(int i) const {
  if (!signals_read_) return "?";
  return PanelBitText(KzaBit(signals_.data(), i));
}

std::string KzaPanel::ControlState(int i) const {
  if (!controls_read_) return "?";
  return PanelBitText(KzaBit(controls_.data(), i));
}

// True means the refresh ran, not that its reads succeeded; failures show in the status texts and
// the lamp. A failed read leaves the previous snapshot and its read flag as they were.
bool KzaPanel::Refresh() {
  if (busy_) return false;
  busy_ = true;
  const uint64_t t0 = sys::GetTickCount64();
  bool link = true;
  signals_redrawn_ = controls_redrawn_ = false;
  TZVDConnection* connection = CurrentConnection;
  if (!connection) {
    busy_ = false;
    return false;
  }
  std::array<uint8_t, 32> signals_now{};
  if (connection->ReadPanelSignals(params_.row, signals_now.data())) {
    // The first successful read has nothing to be compared with, so it logs no changes but still
    // counts as a redraw.
    bool changed = !signals_read_;
    if (signals_read_)
      changed = KzaLogChanges(signals_.data(), signals_now.data(), params_.signal_count,
                              [this](int i) { return NameOf(signal_names_, i); }, clock(), &signal_log_);
    signals_ = signals_now;
    signals_read_ = true;
    signals_redrawn_ = changed;
    status_text_ = "Сигналы: считаны успешно";
  } else {
    status_text_ = "Сигналы: " + connection->GetLastErrorText();
    link = false;
  }
  uint8_t state = 0;
  std::array<uint8_t, 8> controls_now{};
  if (connection->ReadPanelState(params_.row, controls_now.data(), &state)) {
    // Bit 0 of the state byte says the data is valid and bit 1 that control commands exist: a
    // state of 1 gives "данные достоверны; НЕТ команд управления".
    control_status_text_ = std::string(state & 1 ? "данные достоверны" : "ДАННЫЕ НЕ ДОСТОВЕРНЫ") +
                           (state & 2 ? "; есть команды управления" : "; НЕТ команд управления");
    bool changed = !controls_read_;
    if (controls_read_)
      changed = KzaLogChanges(controls_.data(), controls_now.data(), kControls,
                              [this](int i) { return NameOf(control_names_, i); }, clock(), &control_log_);
    controls_ = controls_now;
    controls_read_ = true;
    controls_redrawn_ = changed;
    status_text_ += ", Управление: считано успешно";
  } else {
    status_text_ += ", Управление: " + connection->GetLastErrorText();
    // An old controller without the control functions is no broken link.
    if (connection->GetLastError() != zvderr::kVersionUnsupported) link = false;
  }
  const Colour target = link ? Colour::kLime : Colour::kRed;
  // The lamp blinks while the result stays the same: lime, white, lime on successive good
  // refreshes. A changed result shows at once, so lime goes straight to red.
  lamp_ = lamp_ == target ? Colour::kWhite : target;
  time_text_ = "Обмен с ФНВ " + std::to_string(sys::GetTickCount64() - t0) + " мсек";
  busy_ = false;
  return true;
}

bool KzaPanel::ToggleControl(int channel, std::string* error) {
  if (channel < 0 || channel >= kControls) return false;
  TZVDConnection* connection = CurrentConnection;
  // The written value has the opposite sense to the snapshot bit: a channel shown "ВКЛ" has a
  // clear bit and is sent 0 to switch it off, one shown "выкл" is sent 1.
  const uint8_t value = ControlState(channel) == "ВКЛ" ? 0 : 1;
  if (connection && devkit::SendWrite(kKzaSwitch, [&] {
        return connection->WritePanelControl(params_.row, static_cast<uint8_t>(channel), value);
      }))
    return true;
  if (error) *error = connection ? connection->GetLastErrorText() : std::string();
  return false;
}

std::vector<std::string> KzaPanel::SaveNames(const std::vector<std::string>& signal_names,
                                             const std::vector<std::string>& control_names) {
  std::vector<std::string> failed;
  auto save = [&failed](const std::string& path, std::vector<std::string> lines,
                        const std::vector<std::string>& names) {
    for (size_t n = 0; n < names.size(); ++n) {
      if (n < lines.size())
        lines[n] = names[n];
      else
        lines.push_back(names[n]);
    }
    std::string reason;
    if (!WritePanelNames(path, lines, &reason)) failed.push_back(path);
    return lines;
  };
  signal_file_lines_ = save(params_.signal_file, signal_file_lines_, signal_names);
  control_file_lines_ = save(params_.control_file, control_file_lines_, control_names);
  signal_names_ = signal_names;
  control_names_ = control_names;
  return failed;
}

}  // namespace lines
