/*
 * Sends requests to devices on the controller's line and returns their two answer bytes.
 * LineExchange writes a request block and then reads the status block until the device has
 * answered or is given up; LineExchangeCrc does the same with another request block where the
 * controller supports it. Polling, type detection, the search of the line, byte-wise transactions
 * and the separation of a shared address are all built from these two. They share last_error_,
 * which each exchange sets anew, and waiting goes through a clock that SetLineClock can replace.
 */
#include "link/line_exchange.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "foundation/message_log.h"
#include "link/block_transfer.h"
#include "link/controller_connection.h"
#include "link/exchange_spy.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "services/progress_seam.h"
#include "site/found_device_list.h"

namespace line {

// ---------------------------------------------------------------------------
// Pure steps

LineStatus ParseLineStatus(uint8_t flags) {
  // Pending is tested first and wins when both flags are set, so the caller reads again instead of
  // giving the device up.
  if (flags & kStatusPending) return LineStatus::kPending;
  if (flags & kStatusSilent) return LineStatus::kSilent;
  return LineStatus::kAnswered;
}

// The tens of the ID choose a group, and single IDs inside it are exceptions: 45 gives 23, but 47
// falls through to 4. A result of -1 means the ID alone does not decide and DetectDeviceType has
// to ask further. Tens without a case, such as 60..69, give kModelUnknown.
int32_t ModelCodeForId(uint8_t x) {
  switch (x / 10) {
    case 0:
      if (x == 2) return 8;
      if (x == 6) return 48;
      // Takes 7, 8 and 9, since the group ends there; 0, 1, 3, 4 and 5 go on to 26.
      if (x >= 7) return 33;
      return 26;
    case 1:
      if (x == 16) return 13;
      if (x == 18) return 32;
      return 2;
    case 2:
      if (x == 23) return 14;
      if (x == 24) return 19;
      return 7;
    case 3: return 3;
    case 4:
      if (x == 45) return 23;
      if (x == 49) return 39;
      return 4;
    case 5: return -1;  // line adapters: identified by further exchanges
    case 7: return 12;
    case 8: return 18;
    case 9:
      if (x == 93) return 34;
      if (x == 94) return 41;
      return 10;
    case 10: return 11;
    case 11:
      if (x >= 113 && x <= 115) return 29;
      if (x == 116) return 37;
      if (x == 117 || x == 118) return 38;
      if (x == 119) return 44;
      return 15;
    case 12: return 21;
    case 14: return 27;
    case 15: return 16;
    case 16: return 24;
    case 17: return 42;
    case 18: return 30;
    case 19:
      if (x == 190) return 36;
      if (x == 191 || x == 192) return 40;
      return 0;
    case 20:
      if (x == 200) return -1;  // told apart by command 240
      if (x == 202) return 46;
      if (x == 203) return 47;
      if (x == 204) return 49;
      if (x == 205) return 45;
      return 0;
    case 21: return 35;
    case 25: return 1;
    default: return kModelUnknown;
  }
}

// Must cover the same IDs as case 5 of ModelCodeForId; otherwise DetectDeviceType would return
// that -1 as a model.
bool IsAdapterId(uint8_t id) { return id >= 50 && id <= 59; }

// The adapters that DetectDeviceType questions through their serial port; 51, 52, 53, 55 and 56
// are probed through the block interface instead.
bool IsPortAdapterId(uint8_t id) { return id == 50 || id == 54 || id == 57 || id == 58 || id == 59; }

int32_t AdapterModelWithoutDetection(uint8_t id) { return IsPortAdapterId(id) ? kModelAdapterPort : kModelAdapterOther; }

// Without an answer answer1 is ignored, so a leftover byte from an earlier exchange cannot turn 43
// into 45.
int32_t ModelCodeForId200(bool answered, uint8_t answer1) { return answered && answer1 != 0 ? 45 : 43; }

// Takes one character and returns whether more are wanted. A line feed or the kMaxChars-th
// character ends the text. Carriage returns and characters beyond kMaxKept are not stored but
// still count, so an endless stream ends too. Within the limits, the codes for S, M, 13 and 10
// leave "SM".
bool AdapterTextCollector::Add(uint8_t ch) {
  if (done_) return false;
  if (++received_ >= kMaxChars) done_ = true;
  if (ch == 10) {
    done_ = true;
  } else if (ch != 13 && text_.size() < kMaxKept) {
    text_.push_back(static_cast<char>(ch));
  }
  return !done_;
}

int32_t ModelCodeForAdapterText(const std::string& text) {
  // The casts matter because toupper is undefined for negative values, which a plain char can
  // have. Any other text, also an empty one from an adapter that sent nothing, gives
  // kModelAdapterPort.
  if (text.size() == 2 && std::toupper(static_cast<unsigned char>(text[0])) == 'S' &&
      std::toupper(static_cast<unsigned char>(text[1])) == 'M')
    return kModelAdapterSM;
  return kModelAdapterPort;
}

bool IsBlockProbe6Answer(const uint8_t a[4]) {
  // The last byte is the sum of the two before it modulo 256: 0x14 0xF0 0x20 0x10 fits, as 0xF0 +
  // 0x20 = 0x110. Without the cast the sum would be an int and such an answer would not match.
  return a[0] == 0x14 && a[3] == static_cast<uint8_t>(a[1] + a[2]);
}

// Expects a nonzero byte sent twice after 0x32, for example 0x32 0x05 0x05.
bool IsBlockProbe8Answer(const uint8_t a[3]) { return a[0] == 0x32 && a[1] != 0 && a[2] == a[1]; }

bool IsBlockProbe9Answer(const uint8_t a[2]) { return a[0] == 0x24 && a[1] == 0xFE; }

namespace {
// A null member stands for the system's own function, each one separately.
LineClock g_clock{nullptr, nullptr};
}  // namespace

// Returns the previous clock so that a caller can put it back. A replacement for now has to
// advance during the exchanges, since loops such as the one in AdapterReadChecked end only by it
// when the device has nothing.
LineClock SetLineClock(LineClock clock) {
  LineClock old = g_clock;
  g_clock = clock;
  return old;
}

uint32_t LineNow() { return g_clock.now ? g_clock.now() : sys::GetTickCount(); }

void LineSleep(uint32_t ms) {
  if (g_clock.sleep)
    g_clock.sleep(ms);
  else
    sys::Sleep(ms);
}

}  // namespace line

// ---------------------------------------------------------------------------
// The exchange

namespace {

constexpr int32_t kStatusReads = 10;      // reads of block 33 per attempt
constexpr int32_t kDetectTries = 10;
constexpr int32_t kIdAttempts = 100;
constexpr int32_t kProbeAttempts = 10;
constexpr uint32_t kAdapterTextQuietMs = 1000;
constexpr int32_t kByteRepeats = 50;
constexpr uint32_t kTransactPauseMs = 600;
constexpr uint32_t kLineSearchPumpMs = 300;

const char* const kPollCaption = "Опрос датчиков... (Esc - прервать)";
const char* const kLineCrcCaption = "Поиск CRC датчиков... (Esc - прервать)";
const char* const kLineClassicCaption = "Поиск classic датчиков... (Esc - прервать)";
const char* const kLineCrcStatus = "Поиск CRC датчиков... Адрес: %d  Найдено: %d ";
const char* const kLineClassicStatus = "Поиск classic датчиков... Адрес: %d  Найдено: %d ";

// The second answer is the high byte: 5 and 1 give 261.
uint16_t VersionOf(uint8_t answer1, uint8_t answer2) { return static_cast<uint16_t>(answer2 * 256 + answer1); }

// The search's progress window: messages every 300 ms, Esc through the
// position.
class SearchProgress {
 public:
  void Show(const char* caption) {
    // The range is 255 because the position set in Step is the line address.
    ShowProgress(255, caption);
    last_pump_ = line::LineNow();
  }
  // Status line, messages and position; true when the operator pressed Esc.
  bool Step(const char* status_format, int address, int found) {
    char text[128];
    std::snprintf(text, sizeof text, status_format, address, found);
    ShowStatus("%s", text);
    if (line::LineNow() - last_pump_ > kLineSearchPumpMs) {
      ProcessMessagesThrottled();
      last_pump_ = line::LineNow();
    }
    return SetProgress(address);
  }
  void Hide() { ShowProgress(0, kIdleProgressCaption); }

 private:
  uint32_t last_pump_ = 0;
};

}  // namespace

// Each attempt writes the request once and then reads the status up to kStatusReads times; tries
// is handed down to every single block transfer. With 10 attempts that may mean 100 status reads.
// Of value only bit 0 is sent. The answers, either of which may be null, are written only on
// success, so callers must not use them after false.
bool TZVDConnection::LineExchange(uint8_t address, uint8_t data, uint8_t command, uint8_t value,
                                  uint8_t* answer1, uint8_t* answer2, int32_t attempts, int32_t tries) {
  last_error_ = zvderr::kOk;
  const uint8_t request[4] = {address, data, command, static_cast<uint8_t>(value & 1)};
  for (int32_t attempt = 0; attempt < attempts; ++attempt) {
    if (!WriteBlock(block::kLineRequest, request, 4, tries)) {
      last_error_ = zvderr::kLineExchange;
      ReportToSpy(address, data, command, kSpyNoAnswer, kSpyNoAnswer);
      // A request that could not be written uses up this attempt, and the next one writes it
      // again.
      continue;
    }
    // A status read that failed (a wrong sum, a wrong echo, cut short)
    // tells nothing of the device: when the last read failed, the attempt
    // ends with the failed exchange with the controller, not with a silent
    // device.
    bool read_failed = false;
    for (int32_t read = 0; read < kStatusReads; ++read) {
      uint8_t status[3] = {0, 0, 0};
      if (!ReadBlock(block::kLineAnswer, status, 3, tries)) {
        last_error_ = zvderr::kLineExchange;
        read_failed = true;
        continue;
      }
      read_failed = false;
      line::LineStatus s = line::ParseLineStatus(status[2]);
      // Still under way: only the status is read again, the request is not repeated. After the
      // tenth pending read the attempt is over.
      if (s == line::LineStatus::kPending) continue;
      // More reads would not help with a silent device, so the next attempt sends the request
      // anew.
      if (s == line::LineStatus::kSilent) break;
      if (answer1) *answer1 = status[0];
      if (answer2) *answer2 = status[1];
      // A read that failed before this one must not leave its code behind
      // a success.
      last_error_ = zvderr::kOk;
      ReportToSpy(address, data, command, status[0], status[1]);
      return true;
    }
    // Reached after a silent status as well as after reads that ended pending; both count as a
    // silent device.
    if (!read_failed) last_error_ = zvderr::kDeviceSilent;
  }
  ReportToSpy(address, data, command, kSpyNoAnswer, kSpyNoAnswer);
  return false;
}

// The CRC request is used only on a line-bus model with a version above 242; with any other the
// call becomes a plain LineExchange, which keeps just bit 0 of value. Two things differ from
// LineExchange: a failed write ends the call at once, and a silent status does not end the
// attempt.
bool TZVDConnection::LineExchangeCrc(uint8_t address, uint8_t data, uint8_t command, uint8_t value,
                                     uint8_t* answer1, uint8_t* answer2, int32_t attempts, int32_t tries) {
  if (!(IsLineBusModel() && GetVersionNumber() > 242))
    return LineExchange(address, data, command, static_cast<uint8_t>(value & 1), answer1, answer2, attempts, tries);
  last_error_ = zvderr::kOk;
  const uint8_t request[4] = {address, data, command, value};
  for (int32_t attempt = 0; attempt < attempts; ++attempt) {
    if (!WriteBlock(block::kLineRequestCrc, request, 4, tries)) {
      last_error_ = zvderr::kLineExchange;
      ReportToSpy(address, data, command, kSpyNoAnswer, kSpyNoAnswer);
      return false;
    }
    bool read_failed = false;  // as in LineExchange
    for (int32_t read = 0; read < kStatusReads; ++read) {
      uint8_t status[3] = {0, 0, 0};
      if (!ReadBlock(block::kLineAnswer, status, 3, tries)) {
        last_error_ = zvderr::kLineExchange;
        read_failed = true;
        continue;
      }
      read_failed = false;
      // Silent and pending are treated alike: reading goes on until an answer comes or the reads
      // of this attempt are used up.
      if (line::ParseLineStatus(status[2]) != line::LineStatus::kAnswered) continue;
      if (answer1) *answer1 = status[0];
      if (answer2) *answer2 = status[1];
      last_error_ = zvderr::kOk;
      ReportToSpy(address, data, command, status[0], status[1]);
      return true;
    }
    if (!read_failed) last_error_ = zvderr::kDeviceSilent;
  }
  ReportToSpy(address, data, command, kSpyNoAnswer, kSpyNoAnswer);
  return false;
}

// Each pair is data then command, and its two answers go to the same positions: pair 2 uses
// pairs[4] and pairs[5] and fills answers[4] and answers[5]. The first failure ends the list, with
// the answers before it already stored.
bool TZVDConnection::LineExchangeList(uint8_t address, uint8_t value, const uint8_t* pairs, int32_t pair_count,
                                      uint8_t* answers, int32_t attempts, int32_t tries) {
  if (pair_count > 0 && (!pairs || !answers)) {
    last_error_ = zvderr::kUndefined;
    return false;
  }
  for (int32_t i = 0; i < pair_count; ++i) {
    if (!LineExchange(address, pairs[2 * i], pairs[2 * i + 1], value, &answers[2 * i], &answers[2 * i + 1],
                      attempts, tries))
      return false;
  }
  return true;
}

// Each triple is address, data and command. False can mean that the poll was ended early, or that
// it ran to the end and some device was silent; the zeros in answers mark the silent ones.
bool TZVDConnection::PollDevices(const uint8_t* triples, int32_t triple_count, uint8_t* answers, int32_t* done,
                                 bool progress) {
  if (auto early = block::Transfer::CheckStart(*this, triple_count, triples && answers, done); early && !*early)
    return false;
  block::Transfer t(*this, done, progress, triple_count, kPollCaption);
  // A device that does not answer gets zeros; the poll goes on.
  bool all = true;
  for (int32_t i = 0; i < triple_count; ++i) {
    const uint8_t* triple = triples + 3 * i;
    if (!LineExchange(triple[0], triple[1], triple[2], 1, &answers[2 * i], &answers[2 * i + 1], 10, 10)) {
      answers[2 * i] = 0;
      answers[2 * i + 1] = 0;
      all = false;
    }
    // When this ends the poll, the answers of the triples not reached are left as they were.
    if (!t.Counted()) return false;
  }
  return all;
}

// Runs from the general question to the special ones, and the first match decides. It sends many
// exchanges, and resets port adapters, so it is slow and not a passive query. last_error_
// afterwards is that of the last exchange and does not tell whether a type was found.
int32_t TZVDConnection::DetectDeviceType(uint8_t address) {
  const int32_t t = kDetectTries;
  uint8_t a1 = 0, a2 = 0;
  // Every call shares a1 and a2, so an answer has to be used or copied before the next call.
  auto answers = [&](uint8_t data, uint8_t command, int32_t attempts, int32_t tries = kDetectTries) {
    return LineExchange(address, data, command, 0, &a1, &a2, attempts, tries);
  };

  // 1. Devices without an ID are told apart by the probes they answer.
  if (!answers(0, line::kCmdId, kIdAttempts)) {
    if (answers(0, line::kCmdProbe12, kProbeAttempts)) return 1;
    if (answers(0, line::kCmdProbe7, kProbeAttempts)) return 2;
    if (answers(0, line::kCmdProbe5, kProbeAttempts)) return 3;
    // Two conditions together: the first probe must stay unanswered and the second must be
    // answered.
    if (!answers(255, line::kCmdProbe1, kProbeAttempts) && answers(0, line::kCmdProbe2, kProbeAttempts)) return 18;
    return line::kModelUnknown;
  }
  // Copied because the probes below overwrite a2.
  const uint8_t id = a2;

  // 2. The ID decides.
  if (id == 200) {
    // Kept as a separate statement because a1 must be read after the exchange, and the order in
    // which function arguments are evaluated is not fixed.
    bool answered = answers(0, line::kCmdId200Probe, kIdAttempts);
    return line::ModelCodeForId200(answered, a1);
  }
  if (!line::IsAdapterId(id)) return line::ModelCodeForId(id);

  // 3. Line adapters.
  if (!DetectDRBF) return line::AdapterModelWithoutDetection(id);
  if (line::IsPortAdapterId(id)) {
    uint8_t reply[3];
    // The reset comes first because AdapterReadChecked starts with toggle 0. Then 0x25 is sent out
    // and three bytes with a matching checksum are expected; the bytes themselves are not looked
    // at.
    if (answers(0, line::kCmdAdapterReset, kProbeAttempts) && answers(0x25, line::kCmdAdapterOut, kProbeAttempts) &&
        AdapterReadChecked(address, 0, reply, 3, kProbeAttempts, t, true))
      return line::kModelAdapterChecked;
    const int32_t n = link_layer::TestOprosAttempts();
    // The results of this reset and the query are not used: an adapter that missed them delivers
    // no text and ends as kModelAdapterPort.
    answers(0, line::kCmdAdapterReset, n, 1);
    answers(line::kAdapterQueryData, line::kCmdProbe7, n, 1);
    line::AdapterTextCollector text;
    uint32_t last_char = line::LineNow();
    // The quiet time counts from the last character, not from the start, so a slow text is read to
    // its end while a silent adapter costs about a second.
    while (!text.done() && line::LineNow() - last_char < kAdapterTextQuietMs) {
      if (!answers(0, line::kCmdAdapterText, n, 1)) continue;  // counts as no character
      if (line::DeviceHasNothingYet(a2)) {
        line::LineSleep(1);
        continue;
      }
      text.Add(a1);
      last_char = line::LineNow();
    }
    return line::ModelCodeForAdapterText(text.text());
  }

  // Adapters without a serial port answer through their block interface.
  auto block_answers = [&](uint8_t probe, const uint8_t* follow, int n, uint8_t* out, int32_t probe_attempts) {
    // The answer to the probe byte itself is dropped. Each following byte fetches one answer, so n
    // bytes in follow fill n places of out.
    if (!answers(probe, line::kCmdBlockByte, probe_attempts)) return false;
    for (int i = 0; i < n; ++i) {
      if (!answers(follow[i], line::kCmdBlockByte, kProbeAttempts)) return false;
      out[i] = a1;
    }
    return true;
  };
  const uint8_t ff4[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t got[4] = {0, 0, 0, 0};
  if (block_answers(0x14, ff4, 4, got, kProbeAttempts) && line::IsBlockProbe6Answer(got))
    return line::kModelAdapterBlock6;
  line::LineSleep(500);
  if (block_answers(0x32, ff4, 3, got, kProbeAttempts) && line::IsBlockProbe8Answer(got))
    return line::kModelAdapterBlock8;
  line::LineSleep(50);
  const uint8_t ff0[2] = {0xFF, 0x00};
  if (block_answers(0x24, ff0, 2, got, kIdAttempts) && line::IsBlockProbe9Answer(got))
    return line::kModelAdapterBlock9;
  return line::kModelAdapterOther;
}

// Makes up to two passes over the addresses. Model 2 gets the CRC pass only, and model 7 never the
// classic one; a line-bus model other than these with a version above 242 gets both, and the
// remaining models the classic pass. The result counts the calls of add, also when the operator
// stopped the search early.
int32_t TZVDConnection::SearchLineDevices(TRUFSearchList* list) {
  if (!list) return 0;
  // Polling is off during the search, and the earlier state is kept so that it is switched on
  // again only if it was on.
  const int32_t was_polling = SetPolling(false);
  const int model = GetModel();
  const int number = GetVersionNumber();
  int32_t found = 0;
  SearchProgress window;
  bool cancelled = false;

  auto add = [&](uint8_t address, uint8_t id, uint16_t version, uint8_t protocol) {
    SRufDevice d;
    d.id = id;
    d.address = address;
    // Runs a whole detection on the line, which is why the ID and version are read beforehand and
    // handed in.
    d.kind = static_cast<uint8_t>(DetectDeviceType(address));
    d.version = version;
    d.search_mode = protocol;
    list->Add(d);
    ++found;
  };

  if (model == 2 || (IsLineBusModel() && number > 242)) {
    window.Show(kLineCrcCaption);
    // Model 7 is searched from address 0, others from 1. The counter is an int because a uint8_t
    // could never exceed 255 and the loop would not end.
    for (int a = model == 7 ? 0 : 1; a <= 255; ++a) {
      if (window.Step(kLineCrcStatus, a, list->count())) {
        last_error_ = zvderr::kUserAbort;
        cancelled = true;
        break;
      }
      const uint8_t address = static_cast<uint8_t>(a);
      uint8_t a1 = 0, a2 = 0;
      if (!LineExchangeCrc(address, 0, line::kCmdId, line::kValueCrc, &a1, &a2, 2, 10)) continue;
      const uint8_t id = a2;
      uint16_t version = 0;
      // A device that gives its ID but not its version is still listed, with version 0.
      if (LineExchangeCrc(address, 0, line::kCmdVersion, line::kValueCrc, &a1, &a2, 2, 10)) version = VersionOf(a1, a2);
      add(address, id, version, 1);
    }
  }

  // Esc in the first pass also skips this one.
  if (!cancelled && model != 2 && model != 7) {
    window.Show(kLineClassicCaption);
    const int32_t n = link_layer::TestOprosAttempts();
    for (int a = 1; a <= 255; ++a) {
      if (window.Step(kLineClassicStatus, a, list->count())) {
        last_error_ = zvderr::kUserAbort;
        break;
      }
      const uint8_t address = static_cast<uint8_t>(a);
      uint8_t a1 = 0, a2 = 0;
      if (LineExchange(address, 0, line::kCmdId, line::kValueClassic, &a1, &a2, n, 10)) {
        const uint8_t id = a2;
        uint16_t version = 0;
        if (LineExchange(address, 0, line::kCmdVersion, line::kValueClassic, &a1, &a2, n, 10))
          version = VersionOf(a1, a2);
        add(address, id, version, 0);
      } else if (LineExchange(address, 0, line::kCmdProbe2, line::kValueClassic, &a1, &a2, n, 10)) {
        // Answers the probe but has no ID: it is listed with ID and version 0, and only the
        // detected kind tells what it is.
        add(address, 0, 0, 0);
      }
    }
  }

  if (was_polling == 1) SetPolling(true);
  window.Hide();
  last_error_ = zvderr::kOk;
  return found;
}

bool TZVDConnection::LineByteExchange(uint8_t address, uint8_t byte, uint8_t* answer, int32_t repeats) {
  uint8_t a1 = 0, a2 = 0;
  bool ok = false;
  // Each repeat is an exchange with a single attempt and a single try, so repeats alone limits the
  // effort; the loop stops at the first one that succeeds.
  for (int32_t i = 0; i < repeats && !ok; ++i) ok = LineExchange(address, byte, line::kCmdBlockByte, 0, &a1, &a2, 1, 1);
  // A refusal counts like silence, though the exchange itself succeeded, and it is not repeated
  // here.
  if (!ok || line::DeviceRefused(a2)) {
    last_error_ = zvderr::kMzrSilent;
    return false;
  }
  if (answer) *answer = a1;
  return true;
}

// Each answer byte arrives with the request byte after it, so the answer is as long as the
// request. For three bytes, answer[0] comes with request[1], answer[1] with request[2], and
// answer[2] with a closing 0xFF. The buffer must therefore hold request_length bytes.
bool TZVDConnection::LineTransact(uint8_t address, const uint8_t* request, int32_t request_length,
                                  uint8_t* answer, int32_t, int32_t tries) {
  if (!ReadyForBlock(request && answer && request_length >= 1)) return false;
  auto one_try = [&]() {
    // Nothing has been asked yet when the first byte goes out, so its answer is discarded.
    if (!LineByteExchange(address, request[0], nullptr, kByteRepeats)) return false;
    for (int32_t i = 1; i < request_length; ++i)
      if (!LineByteExchange(address, request[i], &answer[i - 1], kByteRepeats)) return false;
    return LineByteExchange(address, 0xFF, &answer[request_length - 1], kByteRepeats);
  };
  for (;;) {
    for (int32_t i = 0; i < tries; ++i) {
      if (one_try()) {
        last_error_ = zvderr::kOk;
        SpyText("---OK---");
        return true;
      }
      // A failed try starts again from the first byte, after this pause.
      line::LineSleep(kTransactPauseMs);
    }
    // With tries below 1 nothing was attempted, and each yes from the operator would only bring
    // the same question back.
    if (!AskOnRetryExhausted || tries < 1) break;
    if (!AskYesNo("Ошибка: %s\n%ld попыток обмена истекло, продолжить ?", GetLastErrorText().c_str(),
                  static_cast<long>(tries)))
      break;
  }
  SpyText("-ERROR-");
  return false;
}

// Several devices answering at one address are split by moving them to a free address step by
// step. It succeeds when both addresses answer an ID request.
bool TZVDConnection::SeparateSharedAddress(uint8_t address, uint8_t* new_address) {
  uint8_t a1 = 0, a2 = 0;
  auto answers = [&](uint8_t to, uint8_t data, uint8_t command, int32_t attempts) {
    return LineExchange(to, data, command, 0, &a1, &a2, attempts, kDetectTries);
  };
  // 1. A free address from the top.
  int free_address = 0;
  for (int n = 255; n >= 1; --n) {
    const uint8_t c = static_cast<uint8_t>(n);
    // An address is free only if it answers neither request, since some devices have no ID and
    // react to the probe alone.
    if (!answers(c, 0, line::kCmdId, 2) && !answers(c, 0, line::kCmdProbe2, 2)) {
      free_address = n;
      break;
    }
  }
  if (free_address == 0) return false;
  uint8_t a = address;
  uint8_t n = static_cast<uint8_t>(free_address);

  // 2. Prepare the free address.
  answers(n, 0, line::kCmdSeparateSelect, 10);
  answers(n, 0, line::kCmdSeparateStart, 10);
  line::LineSleep(100);
  bool swapped = false;

  // 3. Move one device over bit by bit until each address answers alone.
  for (uint8_t i = 0; i < 64; ++i) {
    // The results of these two commands are not checked; whether the step worked is judged by the
    // ID requests that follow.
    answers(a, n, line::kCmdSeparateSelect, 1);
    answers(a, i, line::kCmdSeparateBit, 1);
    if (answers(n, 0, line::kCmdId, 5)) {
      // The target answers; if the source does too, the devices are apart.
      if (answers(a, 0, line::kCmdId, 2)) {
        if (new_address) *new_address = n;
        return true;
      }
      // Everything has moved to the target and nothing is left behind, so the roles change and the
      // next step works from there. With 5 shared and 250 free, 250 becomes the source and 5 the
      // target.
      swapped = !swapped;
      std::swap(a, n);
    }
  }
  // 4. Give up; put the roles back.
  if (swapped) {
    // After an odd number of swaps a is the address that was free and n the one passed in, so
    // these commands are directed back towards the original address.
    answers(a, n, line::kCmdSeparateSelect, 10);
    answers(a, n, line::kCmdSeparateEnd, 10);
  }
  return false;
}
