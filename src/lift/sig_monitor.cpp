/*
 * Polls a lift block and keeps its signals as 0 or 1 in ten parallel rings that share one write
 * column. The group decides which exchanges Tick makes, which bit goes to which strip and how
 * SetGroup names the strips, so the three must change together. Tick stores a sample in every
 * strip and then moves the column; Stop, Clear and the file functions work on the same strips.
 */
#include "lift/sig_monitor.h"

#include "foundation/byte_reader.h"
#include "lift/sig_names.h"

namespace lift {

namespace {

struct SigStripText {
  const char* name;
  const char* hint;
};

constexpr const char* kSigLiftTerminals[8] = {"X6.2", "X7.1", "X8.1", "X8.4", "X8.5", "X8.6", "X7.2", "X9.1  X9.2"};

constexpr SigStripText kSigButtonStrips[kSigStripCount] = {
    {"Вызов из МП", "Кнопка BTN1"},
    {"X10.5 X10.6: Вызов из лифта", "Кнопка BTN2"},
    {"X3.5 X3.6: Вызов РЗЛ подвала", "Кнопка BTN3"},
    {"X4.5 X4.6: Вызов РЗЛ электрощитовой", "Кнопка BTN4"},
    {"X5.1 X5.6: Шлейф 1", "Охрана OHR1"},
    {"X5.2 X5.6: Шлейф 2", "Охрана OHR2"},
    {"X5.3 X5.6: Шлейф 3", "Охрана OHR3"},
    {"X5.4 X5.6: Шлейф 4", "Охрана OHR4"},
    {"X5.5 X5.6: Шлейф 5", "Охрана OHR5"},
    {"Тестовый шлейф-всегда замкнут", "Охрана OHR6"},
};

bool SigBit(uint8_t byte, int bit) { return (byte >> bit) & 1; }

}  // namespace

// lift_type has to be set before SetGroup, which looks up the signal names by it. Changing it
// later needs another SetGroup call to renew the names.
SigMonitor::SigMonitor(uint8_t address, uint8_t type) : lift_type(type) {
  link.Address = address;
  SetGroup(SigGroup::kLift);
}

// Renames the strips but leaves their samples, which still belong to the group recorded before.
void SigMonitor::SetGroup(SigGroup g) {
  group = g;
  for (int i = 0; i < kSigStripCount; ++i) {
    SigStrip& s = strips[static_cast<size_t>(i)];
    if (g == SigGroup::kButtons) {
      s.name = kSigButtonStrips[i].name;
      s.hint = kSigButtonStrips[i].hint;
    } else if (i < 8) {
      s.name = std::string(kSigLiftTerminals[i]) + ": " + GetSignalName(lift_type, i);
      s.hint = kSigLiftTerminals[i];
    } else {
      s.name = i == 8 ? "Малая скорость" : "Большая скорость";
      s.hint = i == 8 ? "X8.3" : "X8.2";
    }
  }
}

std::string SigMonitor::Caption() const {
  return (group == SigGroup::kLift ? "Сигналы лифта: Адрес" : "Сигналы КС: Адрес ") + std::to_string(link.Address);
}

void SigMonitor::Store(int strip, bool value) {
  strips[static_cast<size_t>(strip)].samples[static_cast<size_t>(column)] = value ? 1 : 0;
}

bool SigMonitor::Tick() {
  if (!recording) return false;
  if (group == SigGroup::kLift) {
    if (!link.Exchange(0, 10, 1)) {
      status = "Не удалось опросить КС";
      return false;
    }
    const uint8_t a2 = link.Answer2;
    // These four strips are filled before the second query. If that one fails the column stays,
    // and the next good poll overwrites them, so no half-filled column is left behind the cursor.
    Store(0, SigBit(a2, 2));
    Store(1, SigBit(a2, 3));
    Store(8, SigBit(a2, 0));
    Store(9, SigBit(a2, 1));
    const uint8_t state = link.QueryLk(kQueryState);
    // QueryLk returns the data byte itself, so failure shows in link.Error and not in the result.
    if (link.Error != 0) {
      status = "Не удалось опросить ЛК";
      return false;
    }
    // Bits 2..7 of the state go to strips 2..7.
    for (int i = 0; i < 6; ++i) Store(2 + i, SigBit(state, 2 + i));
  } else {
    if (!link.Exchange(0, 1, 1)) {
      status = "Не удалось опросить КС";
      return false;
    }
    const uint8_t a1 = link.Answer1, a2 = link.Answer2;
    Store(0, SigBit(a2, 0));
    for (int i = 0; i < 8; ++i) Store(1 + i, SigBit(a1, i));
    Store(9, SigBit(a2, 7));
  }
  status = "OK";
  Advance();
  return true;
}

void SigMonitor::Advance() {
  // After column 639 comes 0, so a longer recording overwrites its oldest samples. The cursor
  // marks the next column to be written, not the last one.
  column = column + 1 == kSigColumns ? 0 : column + 1;
  for (SigStrip& s : strips) s.cursor = column;
}

void SigMonitor::Stop() {
  recording = false;
  for (SigStrip& s : strips) {
    // Blanks the next column to be written, which leaves a gap between the newest samples and
    // older ones after a wrap. The column itself stays, so Start goes on from here; Clear sets it
    // back to 0.
    s.samples[static_cast<size_t>(column)] = 0;
    s.cursor = -1;
  }
}

void SigMonitor::Clear() {
  column = 0;
  for (SigStrip& s : strips) {
    s.samples.fill(0);
    s.cursor = -1;
  }
}

std::string SigMonitor::FileBytes() const {
  std::string out;
  out.reserve(kSigFileSize);
  const uint32_t word = group == SigGroup::kLift ? 0 : 1;
  // The group word goes out low byte first, as ReadFile expects. The samples follow in storage
  // order without the column, so the file does not tell where the ring's newest sample is.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(word >> (8 * i)));
  for (const SigStrip& s : strips) out.append(s.samples.begin(), s.samples.end());
  return out;
}

bool SigMonitor::ReadFile(std::span<const uint8_t> bytes) {
  wire::ByteReader r(bytes);
  const uint32_t word = r.U32Le();
  if (!r.ok()) return false;
  // Any word other than 0 selects the buttons group.
  SetGroup(word == 0 ? SigGroup::kLift : SigGroup::kButtons);
  for (SigStrip& s : strips) {
    // A short file fills what it can: 1000 bytes after the word give strip 0 all 640 samples and
    // strip 1 its first 360, and the rest keep what they held.
    const size_t n = std::min<size_t>(r.remaining(), kSigColumns);
    const auto part = r.Take(n);
    for (size_t i = 0; i < n; ++i) s.samples[i] = part[i] ? 1 : 0;
    if (n < kSigColumns) break;
  }
  return true;
}

std::string MakeFileNameSafe(std::string text) {
  for (char& c : text) {
    // Meant for a bare name part: a path would lose its separators and an extension its dot. UTF-8
    // letters pass unchanged, as their bytes are all above 0x7F.
    if (c == '.' || c == '/') c = '_';
    else if (c == ':') c = '-';
  }
  return text;
}

}  // namespace lift
