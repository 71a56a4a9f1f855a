#include "lines/zdt_test.h"

#include "foundation/checksums.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "foundation/text_hex.h"
#include "foundation/typed_number.h"
#include "link/link_settings.h"

namespace lines {

namespace {

constexpr uint8_t kLed = 1;        // data: LED mode; a2 the key read now
constexpr uint8_t kReadByte = 100; // data: memory address; a2 the byte
constexpr uint8_t kZdtWriteByte = 101;
constexpr uint8_t kReadCell = 102; // data: cell; a1 its address, a2 its status
constexpr int kShortCells = 5;
// Attempts of the status write and of every exchange after a key write.
constexpr int32_t kWriteAttempts = 10;

PollClass g_zdt_class;

constexpr size_t kKeyDigits = 16;

// The hexadecimal digits of a key text, or nothing when it holds a
// character that is neither a digit nor a blank.
std::optional<size_t> KeyTextDigits(const std::string& text) {
  size_t digits = 0;
  for (const char c : text) {
    if (IsHexDigit(c))
      ++digits;
    else if (c != ' ')
      return std::nullopt;
  }
  return digits;
}

}  // namespace

ZdtTest::ZdtTest(uint8_t address) : frame_(address, FrameValues{1, true, 0}, &g_zdt_class) {}

bool ZdtTest::Exchange(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2, int32_t attempts) {
  return frame_.Quiet(data, command, a1, a2, attempts);
}

std::string ZdtTest::StateText(uint8_t status) {
  switch (status) {
    case 0: return "Ячейка свободна";
    case 1: return "Активный ключ";
    case 2: return "Удаленный ключ";
    case 3: return "?";
    case 4: return "Ожидается ключ...";
    default: return foundation::CFormat("%02X", status);
  }
}

Colour ZdtTest::StateColour(uint8_t status) {
  switch (status) {
    case 0: return static_cast<Colour>(0x808000);  // teal
    case 1: return Colour::kGreen;
    case 2: return static_cast<Colour>(0x000080);  // maroon
    case 3: return Colour::kScrollBar;
    case 4: return Colour::kLime;
    default: return Colour::kBlack;
  }
}

std::string ZdtTest::KeyText(const std::array<uint8_t, 8>& k) {
  return foundation::CFormat("%02X %02X%02X%02X%02X%02X%02X %02X", k[7], k[6], k[5], k[4], k[3], k[2], k[1], k[0]);
}

Colour ZdtTest::KeyColour(const std::array<uint8_t, 8>& key) {
  // The CRC run over all eight bytes, the CRC byte too, ends at 0.
  return foundation::OneWireCrc8(key.data(), static_cast<int>(key.size())) == 0 ? Colour::kLime : Colour::kYellow;
}

uint8_t ZdtTest::NextStatus(uint8_t status) {
  if (status >= 3) return 0;
  const unsigned next = 1u << status;
  return static_cast<uint8_t>(next > 4 ? 0 : next);
}

const char* ZdtTest::ModeText(bool urp0, bool urp1) {
  if (urp0) return urp1 ? "Часто мигает" : "Редко мигает";
  return urp1 ? "Светится" : "Не светится";
}

bool ZdtTest::ReadState(int n) {
  Cell& c = At(n);
  uint8_t a1 = 0, a2 = 0;
  if (!Exchange(static_cast<uint8_t>(n), kReadCell, &a1, &a2)) {
    c.state_text = "Ошибка чтения";
    c.state_colour = Colour::kGrey;
    return false;
  }
  c.address = a1;
  c.status = a2;
  c.state_text = StateText(a2);
  c.state_colour = StateColour(a2);
  return true;
}

void ZdtTest::ReadKey(int n) {
  Cell& c = At(n);
  std::array<uint8_t, 8> key = c.key;
  for (int i = 1; i <= 8; ++i) {
    uint8_t a2 = 0;
    if (!Exchange(static_cast<uint8_t>(c.address + i), kReadByte, nullptr, &a2)) {
      c.key_text = "Ошибка чтения";
      c.key_colour = Colour::kGrey;
      return;
    }
    key[static_cast<size_t>(i - 1)] = a2;
  }
  c.key = key;
  c.key_text = KeyText(key);
  c.key_colour = KeyColour(key);
}

std::string ZdtTest::Open() {
  if (!frame_.ReadIdentity()) return std::string();
  const SRufDevice& d = frame_.identity();
  cell_count_ = d.id == kLongId ? kMaxCells : kShortCells;
  for (int n = 1; n <= cell_count_; ++n) {
    ReadState(n);
    ReadKey(n);
  }
  return foundation::CFormat("ADR=%u ЗДТ ID=%u VER=%u [%s]", static_cast<unsigned>(frame_.address()),
                             static_cast<unsigned>(d.id), static_cast<unsigned>(d.version),
                             frame_.ModelName().c_str());
}

void ZdtTest::Tick(bool urp0, bool urp1) {
  if (!frame_.BeginTick()) return;
  frame_.ClearFailed();
  if (registering_) {
    // Only the cell waiting for its key is asked; its failures show in the
    // cell and fail no cycle.
    if (ReadState(registered_cell_) && At(registered_cell_).status != kWaitingForKey) {
      ReadKey(registered_cell_);
      registering_ = false;
    }
    frame_.EndTick();
    return;
  }
  mode_text_ = ModeText(urp0, urp1);
  uint8_t a2 = 0;
  const auto data = static_cast<uint8_t>((urp0 ? 1 : 0) + (urp1 ? 2 : 0));
  if (frame_.Step(data, kLed, nullptr, &a2, "Ошибка обмена команда №1")) {
    if (a2 != 0) {
      current_key_text_ = std::to_string(a2);
      if (a2 != previous_key_) received_.push_back(foundation::CFormat("Принят ключ №%u", static_cast<unsigned>(a2)));
    } else {
      current_key_text_ = "нет";
    }
    previous_key_ = a2;
  }
  frame_.EndTick();
}

void ZdtTest::IndicatorTick(bool urp0, bool urp1) {
  ++indicator_ticks_;
  if (registering_) {
    mode_text_ = "Режим регистрации ключа";
    indicator_ = Colour::kRed;
    return;
  }
  if (urp0 && urp1)
    indicator_ = indicator_ticks_ % 2 == 0 ? Colour::kRed : Colour::kGrey;
  else if (urp0)
    indicator_ = indicator_ticks_ % 8 == 0 ? Colour::kRed : Colour::kGrey;
  else if (urp1)
    indicator_ = Colour::kRed;
  else
    indicator_ = Colour::kGrey;
}

void ZdtTest::ChangeState(int n) {
  if (n < 1 || n > cell_count_) return;
  registered_cell_ = n;
  Cell& c = At(n);
  const uint8_t shown = c.status;
  // The cell's state as the block holds it now (command 102 selects it for
  // the write): the click advances the state the operator saw; when the
  // block holds another one (or the cell was never read), the cell shows
  // it and nothing is written.
  uint8_t a1 = 0, a2 = 0;
  if (!Exchange(static_cast<uint8_t>(n), kReadCell, &a1, &a2)) return;
  if (a2 != shown || c.state_text.empty() || c.state_colour == Colour::kGrey) {
    c.address = a1;
    c.status = a2;
    c.state_text = StateText(a2);
    c.state_colour = StateColour(a2);
    return;
  }
  const uint8_t next = NextStatus(shown);
  c.status = next;
  if (!Exchange(next, kZdtWriteByte, nullptr, nullptr, kWriteAttempts)) return;
  ReadState(n);
  registering_ = next == kWaitingForKey;
}

std::optional<std::array<uint8_t, 8>> ZdtTest::ParseKeyText(const std::string& text) {
  const std::optional<size_t> digits = KeyTextDigits(text);
  if (!digits || *digits != kKeyDigits) return std::nullopt;
  uint8_t parsed[8] = {};
  if (!HexToBytes(text, parsed, 8)) return std::nullopt;
  std::array<uint8_t, 8> key{};
  for (int i = 0; i < 8; ++i) key[static_cast<size_t>(7 - i)] = parsed[i];
  return key;
}

std::string ZdtTest::KeyTextRefusal(int n, const std::string& text) {
  if (ParseKeyText(text)) return std::string();
  std::string refusal = "Ошибка записи ключа №" + std::to_string(n) + "!";
  const std::optional<size_t> digits = KeyTextDigits(text);
  if (digits && *digits > kKeyDigits)
    refusal += "\nКлюч: " + foundation::ListLimitMessage(kKeyDigits, "шестнадцатеричных цифр");
  return refusal;
}

bool ZdtTest::WriteKey(int n, const std::string& text) {
  if (n < 1 || n > cell_count_) return false;
  const std::optional<std::array<uint8_t, 8>> typed = ParseKeyText(text);
  if (!typed) return false;
  const std::array<uint8_t, 8> key = *typed;
  WriteLogLine("%s", 0, "");
  WriteLog("Запись ключа №%d: %02X %02X%02X%02X%02X%02X%02X %02X", n, key[0], key[1], key[2], key[3], key[4],
           key[5], key[6], key[7]);
  // The block's writes want more attempts; the program keeps them (until
  // the settings dialog sets its own again).
  TestOpros = kWriteAttempts;
  Cell& c = At(n);
  uint8_t a1 = 0, a2 = 0;
  if (!Exchange(static_cast<uint8_t>(n), kReadCell, &a1, &a2)) return false;
  c.address = a1;
  c.status = a2;
  WriteLog("Команда 102 адрес=%02X статус=%02X", a1, a2);
  if (c.status != 1) {
    c.status = 1;
    if (!Exchange(1, kZdtWriteByte, &a1, &a2)) return false;
    WriteLog("Команда 101: DAT=%02X I1=%02X I2=%02X", 1, a1, a2);
  }
  for (int i = 1; i <= 8; ++i) {
    const int at = c.address + i;
    const uint8_t wanted = key[static_cast<size_t>(i - 1)];
    if (!Exchange(static_cast<uint8_t>(at), kReadByte, &a1, &a2)) return false;
    WriteLog("Команда 100: DAT=%02X I1=%02X I2=%02X", static_cast<unsigned>(at & 0xFF), a1, a2);
    // The echo is compared with the address unwrapped: a cell too near the
    // end of the memory cannot be written.
    if (a1 != at) return false;
    if (a2 == wanted) {
      WriteLog("Команда 101: байт ключа совпадает %02X = %02X", a2, wanted);
      continue;
    }
    if (!Exchange(wanted, kZdtWriteByte, &a1, &a2)) return false;
    WriteLog("Команда 101: DAT=%02X I1=%02X I2=%02X", wanted, a1, a2);
  }
  ReadKey(n);
  ReadState(n);
  return true;
}

}  // namespace lines
