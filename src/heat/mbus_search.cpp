/*
 * Searches for M-Bus devices on a background thread, trying the serial settings picked by two bit
 * masks. Resume starts Execute, which either sends a link reset to one primary address after
 * another or narrows down secondary identification numbers digit by digit. Both ways open the port
 * through OpenPort, exchange frames through the shared link_ and pass progress to optional
 * callbacks, which run on the search thread. The running thread reads the port, masks, range and
 * timeout members directly, so they must be set before Resume. The small functions at the top
 * translate setting indexes, and the last one loads the stored choices.
 */
#include "heat/mbus_search.h"

#include <vector>

#include "devkit/port_texts.h"
#include "foundation/fast_ini_file.h"
#include "foundation/stored_choice.h"
#include "heat/mbus_records.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"

namespace heat {

// Masking with 3 keeps any index inside the table, so 4 wraps round to NONE.
const char* MbusParityName(int parity_index) {
  static const char* const kNames[4] = {"NONE", "EVEN", "ODD", "MARK"};
  return kNames[parity_index & 3];
}

// The adapter numbers parities in another order than the index does: index 1 (EVEN) becomes 2 and
// index 2 (ODD) becomes 1.
int MbusParityCode(int parity_index) {
  static const int kCodes[4] = {0, 2, 1, 3};
  return kCodes[parity_index & 3];
}

// An index outside 0 to 5 falls back to the table's entry 5.
int MbusBaud(int speed_index) { return kMbusBauds[speed_index >= 0 && speed_index <= 5 ? speed_index : 5]; }

TMBusSearchThread::TMBusSearchThread(TZVDConnection* connection, SERIAL_LOG* log, MbusSearchReports reports)
    : connection_(connection), log_(log), reports_(std::move(reports)), link_(connection, log) {
  // link_ gets a pointer to the flag, not a copy, so it can see a termination requested after
  // construction.
  link_.Cancel = &terminated_;
}

// The thread works on this object's members, so it must be joined before they are destroyed.
TMBusSearchThread::~TMBusSearchThread() {
  Terminate();
  WaitFor();
}

void TMBusSearchThread::Resume() {
  // A thread that has finished but was not joined is still joinable, so Resume does nothing until
  // WaitFor has been called.
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TMBusSearchThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void TMBusSearchThread::Log(const std::string& line) {
  if (log_) log_->write_text(line);
}

bool TMBusSearchThread::OpenPort(int speed, int parity) {
  Log("Установка посл.интерфейса: скорость=" + std::to_string(MbusBaud(speed)) + " Четность: " +
      MbusParityName(parity));
  // The adapter's speed numbers start at 1, hence speed + 1. A null connection takes the failure
  // path with its own text and code 0.
  if (connection_ && connection_->AdapterOpen(Port, speed + 1, 0, MbusParityCode(parity), 0)) return true;
  const std::string error = connection_ ? connection_->GetLastErrorText() : std::string("нет подключения");
  const int code = connection_ ? static_cast<int>(connection_->GetLastError()) : 0;
  Log(devkit::NamingPort("Ошибка подключения: " + error + " [" + std::to_string(code) + "]", connection_));
  return false;
}

void TMBusSearchThread::Execute() {
  done_ = false;
  FoundAddress = -1;
  Steps = 0;
  link_.TimeOut = TimeOut;
  link_.EchoPresent = EchoPresent;
  link_.EchoDetermined = true;
  int opened_speed = -1, opened_parity = -1;
  const auto params = [this](int speed, int parity) {
    if (reports_.show_params)
      reports_.show_params("Cкорость " + std::to_string(MbusBaud(speed)) + "," + MbusParityName(parity));
  };
  // Remembers the settings last opened, so a search with a single speed and parity opens the port
  // once and not again for each address.
  const auto open = [&](int speed, int parity) {
    if (speed == opened_speed && parity == opened_parity) return true;
    if (!OpenPort(speed, parity)) return false;
    opened_speed = speed;
    opened_parity = parity;
    return true;
  };
  bool stop = false;
  if (Kind == 0) {
    for (int position = RangeStart; position <= RangeEnd && !stop && !terminated_; ++position) {
      if (reports_.show_position) reports_.show_position(position);
      for (int speed = 0; speed < 6 && !stop; ++speed) {
        // Bit n of a mask enables index n: a ParityMask of 6 tries EVEN and ODD.
        if (!(SpeedMask & (1 << speed))) continue;
        for (int parity = 0; parity < 4 && !stop; ++parity) {
          if (!(ParityMask & (1 << parity))) continue;
          // The comma operator shows the settings before the port is opened. A port that fails to
          // open ends the whole search, not just this combination.
          if (terminated_ || !(params(speed, parity), open(speed, parity))) {
            stop = true;
            break;
          }
          ++Steps;
          if (reports_.show_steps) reports_.show_steps(Steps);
          if (connection_) connection_->AdapterPurge();
          MBUS_FRAME reset = MbusLinkReset(static_cast<uint8_t>(position));
          if (link_.SearchExchange(&reset)) {
            const std::string suffix = " (" + std::to_string(MbusBaud(speed)) + "," + MbusParityName(parity) + ")";
            if (reports_.add_to_address_list) reports_.add_to_address_list(std::to_string(position));
            if (reports_.add_found) reports_.add_found(std::to_string(position) + suffix);
            // Only the first hit is stored, but the search goes on, so an address answering under
            // several settings is reported for each of them.
            if (FoundAddress < 0) {
              FoundAddress = position;
              FoundSpeed = speed;
              FoundParity = parity;
            }
          }
          sys::Sleep(10);
        }
      }
    }
  } else {
    // Here the range counts devices found, not addresses. The counter is shared by all speeds and
    // parities, so RangeEnd limits the whole run.
    int position = RangeStart;
    for (int speed = 0; speed < 6 && !stop; ++speed) {
      if (!(SpeedMask & (1 << speed))) continue;
      for (int parity = 0; parity < 4 && !stop; ++parity) {
        if (!(ParityMask & (1 << parity))) continue;
        params(speed, parity);
        if (terminated_ || !open(speed, parity) || SecondarySearch(speed, parity, &position) == Outcome::kStop) {
          stop = true;
        }
      }
    }
  }
  done_ = true;
}

// Records a secondary hit. A variable data answer supplies the identification from its first four
// data bytes and the manufacturer from the next two; any other answer is reported under the search
// wildcard and leaves FoundAddress unchanged.
void TMBusSearchThread::Found(int speed, int parity, const std::string& wildcard, int* position) {
  const MBUS_FRAME& answer = link_.Answer;
  std::string text;
  if (!link_.Acknowledged && answer.control_information == kMbusVariableData) {
    for (const std::string& line : MbusLogAnalysis(answer, link_.Request.control)) Log(line);
    const std::span<const uint8_t> data = answer.Data();
    std::array<uint8_t, 4> id{};
    for (size_t i = 0; i < 4 && i < data.size(); ++i) id[i] = data[i];
    if (FoundAddress < 0) {
      FoundAddress = kMbusSecondaryAddress;
      FoundIdentification = id;
      FoundSpeed = speed;
      FoundParity = parity;
    }
    text = MbusIdentificationText(id);
    if (reports_.add_to_address_list) reports_.add_to_address_list(text);
    // Fewer than six data bytes give an empty span, so nothing is read past the answer.
    text += "," + MbusManufacturerText(data.size() >= 6 ? data.subspan(4, 2) : std::span<const uint8_t>());
  } else {
    text = wildcard;
  }
  text += " (" + std::to_string(MbusBaud(speed)) + "," + MbusParityName(parity) + ")";
  if (reports_.add_found) reports_.add_found(text);
  Log("НАЙДЕН: " + text);
  ++*position;
  if (reports_.show_position) reports_.show_position(*position);
}

// Depth-first search over the eight identification digits, the last one first. digits[1] to
// digits[p] are fixed and the rest are wildcards; a collision fixes one more digit, and silence or
// a single device moves on to the next value. kComplete means this setting is exhausted, kStop
// ends the whole search.
TMBusSearchThread::Outcome TMBusSearchThread::SecondarySearch(int speed, int parity, int* position) {
  int digits[9] = {};
  int p = 1;
  digits[1] = 0;
  for (;;) {
    if (terminated_) return Outcome::kStop;
    ++Steps;
    if (reports_.show_steps) reports_.show_steps(Steps);
    // Backing out leaves a 10 in the deeper digits, so they must be made wildcards again before
    // the address is built.
    for (int k = p + 1; k <= 8; ++k) digits[k] = 0x0F;
    std::array<uint8_t, 4> id{};
    // Two digits go into a byte, lowest pair first. With p = 2, digits[1] = 3 and digits[2] = 5,
    // id[0] is 53h, the other bytes are FFh and the text is "FFFFFF53".
    for (int k = 0; k < 4; ++k) id[k] = static_cast<uint8_t>(digits[2 * k + 1] + 16 * digits[2 * k + 2]);
    std::string text = "FFFFFFFF";
    for (int k = 1; k <= p; ++k) text[8 - k] = static_cast<char>('0' + digits[k]);
    if (reports_.show_address) reports_.show_address(text);
    Log("Поиск по адресу: " + text);
    if (connection_) connection_->AdapterPurge();
    MBUS_FRAME selection = MbusSelection(id);
    link_.SearchExchange(&selection);
    if (terminated_) return Outcome::kStop;
    if (link_.Received > 0) {
      // Copied now because the next exchange goes through the same link_ and updates its results.
      const bool acknowledged = link_.Acknowledged;
      const size_t surplus = link_.Surplus;
      // Waits about a second in 10 ms slices, so that termination is noticed quickly.
      for (int i = 0; i < 100 && !terminated_; ++i) sys::Sleep(10);
      if (terminated_) return Outcome::kStop;
      // Assumed until disproved: only an acknowledgement with no surplus, no further reply and an
      // answered data request counts as a single device.
      bool collision = true;
      if (acknowledged) {
        Log("Есть прибор M-BUS, проверка дополнительных ответов...");
        link_.SearchExchange(nullptr);
        if (terminated_) return Outcome::kStop;
        if (surplus == 0 && link_.Received == 0) {
          if (connection_) connection_->AdapterPurge();
          Log("Запрос UD2");
          MBUS_FRAME request = MbusReqUd2(kMbusSecondaryAddress, true);
          if (link_.SearchExchange(&request)) {
            collision = false;
            Found(speed, parity, text, position);
            if (*position >= RangeEnd) return Outcome::kStop;
          }
          if (terminated_) return Outcome::kStop;
        }
      }
      if (collision) {
        Log("Коллизия!!!");
        // With all eight digits fixed nothing is left to narrow, so the search moves on to the
        // next value.
        if (p < 8) {
          ++p;
          Log("Перешли к поиску по разряду " + std::to_string(p));
          digits[p] = 0;
          sys::Sleep(1);
          continue;
        }
      }
    }
    // The next value of the digit, backing out of the digits that are done.
    ++digits[p];
    // A digit past 9 is finished, and the one before it advances. From 9, 9 at p = 2 both run
    // over, p reaches 0 and the search is complete.
    while (digits[p] > 9) {
      --p;
      if (p == 0) return Outcome::kComplete;
      Log("Вернулись к поиску по разряду " + std::to_string(p));
      ++digits[p];
    }
  }
}

MbusChoices LoadMbusChoices(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check) {
  MbusChoices c;
  // The defaults of MbusChoices serve as fallbacks. The mask limits 15 and 63 are the four parity
  // bits and six speed bits that the search loops test.
  const auto read = [&](const char* key, int fallback, int64_t min, int64_t max) {
    return static_cast<int>(foundation::ReadStoredNumber(ini, section, key, fallback, min, max, check));
  };
  c.parity = read("Parity", c.parity, 0, 3);
  c.parity_mask = read("ParityMask", c.parity_mask, 0, 15);
  c.baud_mask = read("BaudMask", c.baud_mask, 0, 63);
  c.reset_param = read("ApplicationResetParam", c.reset_param, 0, 255);
  c.reset = read("Reset", c.reset, 0, 2);
  c.search_mode = read("Mode", c.search_mode, 0, 1);
  c.secondary_count = read("QSecondary", c.secondary_count, 1, 250);
  c.start_address = read("StartAdr", c.start_address, 1, 250);
  return c;
}

}  // namespace heat
