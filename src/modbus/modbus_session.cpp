/*
 * Carries out the reads and writes of one Modbus session, over a serial RTU master or as Modbus
 * TCP frames, depending on the session's tcp flag. The table read, the tile poll and the register
 * and coil writes open the channel first, then exchange one request at a time, and in TCP mode
 * close the connection at the end unless link_const holds it. The TCP exchanges share tcp_answer_,
 * last_answer_length and last_request_function, so an exception code must be fetched before the
 * next exchange. A TCP request left unanswered sets tcp_try_unanswered, and the next exchange
 * first gets rid of the late answer. The free functions at the end parse typed values and load or
 * store the saved choices.
 */
#include "modbus/modbus_session.h"


#include <algorithm>
#include <cstring>
#include <optional>

#include "devkit/mbap_transact.h"
#include "devkit/port_texts.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/interface_language.h"
#include "foundation/message_log.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"
#include "foundation/typed_number.h"
#include "lines/line_test_conventions.h"
#include "link/controller_connection.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "link/serial_log.h"
#include "link/serial_modbus.h"
#include "modbus/channel_tiles.h"
#include "modbus/modbus_tcp_frames.h"
#include "platform/ticks.h"
#include "services/current_connection.h"

namespace modbus {
namespace {

// The language is looked up at each call, so a text built after a switch already follows the new
// setting.
const char* Tr(const char* ru, const char* en) { return EnglishUi.load() ? en : ru; }

std::string ReadKindText(int32_t type) {
  switch (type) {
    case kCoils: return "Coils (1)";
    case kDiscreteInputs: return "DiscreteInputs (2)";
    case kHoldingRegisters: return "HoldingRegisters (3)";
    default: return "InputRegisters (4)";
  }
}

// Group size limit of a register type in the mode.
int32_t GroupLimit(bool tcp, int32_t type) {
  // Only bits over TCP get the larger limit. Over RTU, coils and discrete inputs are grouped by
  // the register limit too.
  if (tcp && (type == kCoils || type == kDiscreteInputs)) return kMaxGroupBitsTcp;
  return kMaxGroupRegisters;
}

}  // namespace

void ShowBox(const std::string& caption, const std::string& text, unsigned flags) {
  foundation::MessageBoxCaption(caption, text, MB_OK | flags);
}

// 19200 has no case of its own: it gets 7 from the default branch, as does any rate missing from
// the list.
int32_t SpeedIndex(int32_t baud) {
  switch (baud) {
    case 300: return 1;
    case 600: return 2;
    case 1200: return 3;
    case 2400: return 4;
    case 4800: return 5;
    case 9600: return 6;
    case 38400: return 8;
    case 57600: return 10;
    case 115200: return 11;
    default: return 7;
  }
}

// Parity and stop bits outside their tables show as "None" and "1", so a bad stored value cannot
// index past the arrays.
std::string PortSettingsText(bool tcp, int32_t baud, int32_t parity, int32_t stop_bits) {
  if (tcp) return "MODBUS TCP";
  static const char* const kParity[] = {"None", "Odd", "Even", "Mark", "Space"};
  static const char* const kStop[] = {"1", "1.5", "2"};
  return "BR: " + std::to_string(baud) + "  PA: " + kParity[parity >= 0 && parity <= 4 ? parity : 0] +
         " SB: " + kStop[stop_bits >= 0 && stop_bits <= 2 ? stop_bits : 0];
}

// Code 0 is no Modbus exception. It is what TcpExceptionCode returns when no valid refusal
// arrived, hence "No answer".
std::string TcpErrorText(uint8_t code) {
  switch (code) {
    case 0: return "No answer";
    case 1: return "Illegal Function";
    case 2: return "Illegal Data Address";
    case 3: return "Illegal Data Value";
    case 4: return "Server Failure";
    case 5: return "Acknowledge";
    case 6: return "Server  Busy";
    case 10: return "Gateway problem";
    case 11: return "Failed to respond";
    default: return "Error code: " + std::to_string(code);
  }
}

// The session's own connection takes precedence over the program's current one. The result can be
// null, so callers test it before use. It is worked out anew at each call and follows a change of
// CurrentConnection.
TZVDConnection* ModbusSession::link() const { return connection ? connection : CurrentConnection; }

// The text is kept in panel as well as handed to the callback, so it can be read later even when
// no callback is set. The index is not checked and must be one of the panel positions.
void ModbusSession::SetPanel(int32_t index, const std::string& text) {
  panel[index] = text;
  if (on_status) on_status(index, text);
}

void ModbusSession::ShowExchangeStatus(const std::string& text) { SetPanel(kPanelExchange, text); }

void ModbusSession::ShowPortSettings() { SetPanel(kPanelPort, PortSettingsText(tcp, baud, parity, stop_bits)); }

void ModbusSession::LogLine(const std::string& text) {
  if (journal) journal->write_text(text);
}

void ModbusSession::LogReadRequest(const std::string& kind, int32_t address, int32_t count) {
  LogLine("Чтение " + kind + ":  Адрес=" + std::to_string(address) + " Количество=" + std::to_string(count));
}

// Changes the session's setting itself, not a copy: 9 becomes 500 and stays so, 10 is kept.
void ModbusSession::RaiseShortTimeout() {
  if (timeout < 10) timeout = 500;
}

// Parity and stop bits are forced into range in the session's fields before they are shown or
// passed to the adapter, so panel and port agree. A missing link is reported in the same way as a
// port that fails to open.
bool ModbusSession::OpenChannel() {
  const int32_t speed = SpeedIndex(baud);
  if (parity < 0 || parity > 4) parity = 0;
  if (stop_bits < 0 || stop_bits > 2) stop_bits = 0;
  ShowPortSettings();
  TZVDConnection* c = link();
  if (c && c->AdapterOpen(port_address, speed, stop_bits, parity, 0)) {
    connection_text = std::string(Tr("Подключение", "Connection")) + ": " + c->AdapterDescribe(100);
    return true;
  }
  const std::string text = Tr("Порт: Ошибка инициализации...", "Port: Initialization error");
  ShowExchangeStatus(text);
  LogLine(text);
  return false;
}

// Sends m bytes and gathers exactly e bytes of answer, which may arrive in several pieces; the
// answer buffer must hold at least e. Returns true only for the full length; whether the content
// fits the request is left to the caller. On false, TcpExceptionCode tells a refusal by the slave
// from silence.
bool ModbusSession::ExchangeTcp(const uint8_t* request, int32_t m, uint8_t* answer, int32_t e) {
  // Cleared before anything can fail, so that an early return is not taken for the exception
  // answer of a previous request.
  last_answer_length = 0;
  // In a Modbus TCP frame byte 7 is the function code, after the 7-byte header.
  last_request_function = m > 7 ? request[7] : 0;
  // At least 5 ms. The lower bound also keeps a negative timeout from turning into a huge unsigned
  // limit.
  const uint32_t limit = static_cast<uint32_t>(std::max(timeout, 5));
  if (!SettleAfterUnansweredTry()) return false;
  if (journal) {
    LogLine(" Посылаем байт: " + std::to_string(m) + ", ждем ответа длиной " + std::to_string(e) + " байт");
    journal->write_out_bytes(request, static_cast<size_t>(m));
  }
  TZVDConnection* c = link();
  // Bytes still queued from an earlier exchange would be counted as the start of this answer, so
  // they go before the request is written.
  if (c && !devkit::DropWaitingAnswer(*c, journal)) {
    ShowExchangeStatus(Tr("Не удается выбрать байты из буфера...", "Unable to select bytes from the buffer!"));
    return false;
  }
  if (!c || !c->AdapterWrite(request, m)) {
    ShowExchangeStatus(devkit::NamingPort(Tr("Не удалось послать запрос...", "Failed to send request ..."), c));
    return false;
  }
  // The time spent is an unsigned difference, which stays right when the 32-bit tick counter wraps
  // round to zero.
  const uint32_t start = sys::GetTickCount();
  int32_t received = 0;
  for (;;) {
    const uint32_t spent = sys::GetTickCount() - start;
    if (spent >= limit) {
      // The answer may still come after the limit. The flag makes the next exchange settle the
      // link first, so that the late bytes are not read as its own answer.
      tcp_try_unanswered = true;
      return false;
    }
    // The wait comes first: after the request nothing is there yet, and the
    // port's wait ends at once when bytes are waiting (or the peer closed).
    c->AdapterWaitInput(limit - spent);
    int32_t q = 0;
    if (!c->AdapterGetInQueue(&q)) {
      ShowExchangeStatus(devkit::NamingPort(Tr("Не удается определить количество принятых байт...",
                                               "The number of bytes received cannot be determined..."),
                                            c));
      return false;
    }
    if (q > 0) {
      // More bytes than the answer has room for: with e = 13 and 9 received, 6 waiting bytes
      // exceed the 4 left. They are read into a separate buffer so that answer is not overrun,
      // then journalled, and the exchange counts as unanswered.
      if (q > e - received) {
        std::vector<uint8_t> aside(static_cast<size_t>(q));
        if (!c->AdapterRead(aside.data(), q)) {
          ShowExchangeStatus(Tr("Не удается выбрать байты из буфера...", "Unable to select bytes from the buffer!"));
          return false;
        }
        if (journal) {
          journal->write_in_bytes(answer, static_cast<size_t>(received));
          journal->write_in_bytes(aside.data(), aside.size());
        }
        ShowExchangeStatus("Получено байт: " + std::to_string(q) + " вместо " + std::to_string(e));
        tcp_try_unanswered = true;
        return false;
      }
      if (!c->AdapterRead(answer + received, q)) {
        ShowExchangeStatus(Tr("Не удается выбрать байты из буфера...", "Unable to select bytes from the buffer!"));
        return false;
      }
      received += q;
      // Kept up to date after every piece, since TcpExceptionCode relies on it when the exchange
      // ends early.
      last_answer_length = received;
      if (received == e) {
        if (journal) journal->write_in_bytes(answer, static_cast<size_t>(received));
        return true;
      }
      // An exception answer is 9 bytes: the 7-byte header, the function with its high bit set, and
      // the code. Without this test a refusal would wait out the whole timeout. A normal answer
      // whose first piece happens to be 9 bytes lacks the high bit, and the loop goes on.
      if (received == 9) {
        if (journal) journal->write_in_bytes(answer, 9);
        if (answer[7] & 0x80) {
          // Only an exception of the function asked is the slave's refusal
          // of this request; one of another function is no answer to it.
          if (answer[7] == (last_request_function | 0x80))
            LogLine(" Произошла ошибка. Код: " + std::to_string(answer[8]));
          return false;
        }
      }
    }
  }
}

// Both the length and the function must match, because the buffer may still hold bytes of an older
// answer. After a request of function 3, for example, only 0x83 in byte 7 yields the code;
// anything else gives 0.
uint8_t ModbusSession::TcpExceptionCode(const uint8_t* answer) const {
  return last_answer_length == 9 && answer[7] == (last_request_function | 0x80) ? answer[8] : 0;
}

// Does nothing when link_const is set or when the link is not a raw TCP one. Clearing the flag is
// also the sign by which SettleAfterUnansweredTry sees that the connection really was closed: a
// late answer cannot reach a new connection.
void ModbusSession::CloseTcpSession() {
  if (link_const) return;
  auto* raw = dynamic_cast<TRawRS232Connection*>(link());
  if (raw && raw->port_kind() == kPortRawTcp) {
    raw->Close();
    raw->port()->Close();
    tcp_try_unanswered = false;
  }
}

// Makes the link fit for a new request after one that got no proper answer. A raw TCP link is
// closed and opened again; any other link, or one held open, is listened to until it has been
// quiet for one timeout. False comes only from a failed reopening.
bool ModbusSession::SettleAfterUnansweredTry() {
  if (!tcp_try_unanswered) return true;
  CloseTcpSession();
  // The flag is gone only if CloseTcpSession did close the link, so the channel has to be opened
  // again before the request can be sent.
  if (!tcp_try_unanswered) return OpenChannel();
  // Cleared before the wait, so one unanswered try costs one settling period and not one at every
  // later exchange.
  tcp_try_unanswered = false;
  TZVDConnection* c = link();
  if (!c) return true;
  const uint32_t answer_ms = static_cast<uint32_t>(std::max(timeout, 5));
  const uint32_t start = sys::GetTickCount();
  uint32_t quiet_from = start;
  // Two bounds: silence for a whole timeout ends the wait, and no new round starts once three
  // timeouts have passed. With a timeout of 500 ms that means 500 ms of quiet, or giving up after
  // about 1500 ms on a link that keeps talking.
  while (sys::GetTickCount() - quiet_from < answer_ms && sys::GetTickCount() - start < 3 * answer_ms) {
    int32_t waiting = 0;
    if (!c->AdapterGetInQueue(&waiting)) return true;  // the request's own exchange reports it
    if (waiting > 0) {
      if (!devkit::DropWaitingAnswer(*c, journal)) return true;
      // Every late piece restarts the quiet period, since more of the same answer may follow.
      quiet_from = sys::GetTickCount();
      continue;
    }
    const uint32_t quiet_for = sys::GetTickCount() - quiet_from;
    if (quiet_for < answer_ms) c->AdapterWaitInput(answer_ms - quiet_for);
  }
  return true;
}

void ModbusSession::ChooseSessionLink() {
  // Must come before the close: with link_const still set, CloseTcpSession would return at once
  // and leave the old connection open.
  link_const = false;
  CloseTcpSession();
}

void ModbusSession::SetGroupError(VariableTable* table, int32_t first, int32_t n, int32_t group,
                                  const std::string& text) {
  // Read mark -1 stands for a failed read here. The group is written only for real groups, because
  // ReadTable passes its running group counter even for a single row, whose group it has already
  // set to -1.
  for (int32_t k = 0; k < n; ++k) {
    table->SetValueText(first + k, text);
    table->SetReadMark(first + k, -1);
    if (n > 1) table->SetVariableGroup(first + k, group);
  }
}

void ModbusSession::SetGroupValues(VariableTable* table, int32_t first, int32_t n, int32_t group,
                                   const uint16_t* values) {
  for (int32_t k = 0; k < n; ++k) {
    table->SetVariableValue(first + k, values[k]);
    // The mark of a good read is the number of items in its request, so it is at least 1 and
    // cannot be confused with the failure marks 0 and -1.
    table->SetReadMark(first + k, n);
    table->SetVariableGroup(first + k, group);
  }
}

// Walks the rows in order, joins neighbours into one request where allowed, and writes a value or
// an error text into each row. The groups counter starts afresh at each call, while cycles,
// requests and answers keep adding up. If the channel does not open, the rows stay as they were
// and the cycle is not counted.
void ModbusSession::ReadTable(VariableTable* table) {
  const int32_t count = table->Count();
  if (count == 0) return;
  groups = 0;
  RaiseShortTimeout();
  lamp = !lamp;
  if (!OpenChannel()) return;
  const uint64_t started = sys::GetTickCount64();
  ++cycles;
  SetPanel(kPanelCycle, std::string(Tr("Чтение", "Read")) + ": " + std::to_string(cycles));
  // The RTU master of this read (TCP reads need none).
  std::optional<COM_MODBUS> rtu;
  // One master serves all requests of this pass. Whether rtu holds a value also selects the branch
  // inside the loop.
  if (!tcp) {
    rtu.emplace(slave, timeout, connection);
    rtu->journal = journal;
  }
  uint16_t* values = group_values_;
  for (int32_t i = 0; i < count;) {
    table->SetVariableGroup(i, -1);
    const int32_t a = table->RequestAddress(i);
    // A row without a usable address is skipped with its own error text, and no request is sent
    // for it.
    if (a < 0) {
      table->SetValueText(i, Tr("Ошибочный адрес...", "Address error"));
      ++i;
      continue;
    }
    const int32_t type = table->VariableType(i);
    int32_t n = 1;
    if (group_read) {
      const int32_t limit = GroupLimit(tcp, type);
      // A group needs the same register type and request addresses without a gap, in row order.
      // With group reading on, rows of one type at 10, 11, 12 and 14 give one request of 3 and
      // another for 14 alone. A row with a bad address ends the group, since a + n is never
      // negative.
      while (i + n < count && n < limit && table->VariableType(i + n) == type &&
             table->RequestAddress(i + n) == a + n) {
        table->SetVariableGroup(i + n, -1);
        ++n;
      }
    }
    if (n >= 2) ++groups;
    // Groups are numbered from 1 within a pass; a row read alone carries -1.
    const int32_t group = n >= 2 ? groups : -1;
    LogReadRequest(ReadKindText(type), a, n);
    ++requests;
    // A type without a read function is read with function 4, in line with the default text of
    // ReadKindText.
    const uint8_t function = ReadFunction(type) ? ReadFunction(type) : 4;
    const auto address = static_cast<uint16_t>(a);
    const auto items = static_cast<uint16_t>(n);
    if (rtu) {
      COM_MODBUS& master = *rtu;
      bool ok = false;
      if (function <= 2) {
        std::vector<uint8_t> bits(static_cast<size_t>(n));
        ok = function == 1 ? master.read_coils(address, items, bits.data())
                           : master.read_discrete_inputs(address, items, bits.data());
        // Bits arrive one per byte and are widened to words, so that both kinds of answer can go
        // through SetGroupValues. A failed read copies nothing.
        for (int32_t k = 0; ok && k < n; ++k) values[static_cast<size_t>(k)] = bits[static_cast<size_t>(k)];
      } else {
        ok = master.read_registers(function, address, items, values);
      }
      if (ok) {
        SetGroupValues(table, i, n, group, values);
        ++answers;
      } else {
        const std::string text = master.get_error_text();
        for (int32_t k = 0; k < n; ++k) {
          table->SetValueText(i + k, text);
          // A refusal by the slave gets -1, any other failure such as silence gets 0. The TCP
          // branch marks all its failures with -1.
          table->SetReadMark(i + k, master.error_code == modbuserr::kException ? -1 : 0);
          table->SetVariableGroup(i + k, group);
        }
      }
    } else {
      uint8_t request[12];
      BuildModbusTcpRequest(request, function, address, items);
      // The frame builder is not given the slave number, so the unit identifier in byte 6 is
      // filled in afterwards. This applies to every TCP request in the session.
      request[6] = slave;
      const auto expected = static_cast<int32_t>(TcpReadAnswerLength(function, items));
      if (ExchangeTcp(request, 12, tcp_answer_, expected)) {
        if (ParseTcpReadAnswer(std::span<const uint8_t>(tcp_answer_, static_cast<size_t>(expected)), function, items,
                               values) == TcpReadResult::kOk) {
          SetGroupValues(table, i, n, group, values);
          ++answers;
        } else {
          SetGroupError(table, i, n, groups, Tr("Ошибка", "Error"));
        }
      } else {
        const uint8_t code = TcpExceptionCode(tcp_answer_);
        // A refusal still shows that the slave is there, so it counts as an answer. Code 11 does
        // not: a gateway sends it when the device behind it failed to respond.
        if (code != 0 && code != 11) ++answers;
        SetGroupError(table, i, n, groups, TcpErrorText(code));
      }
    }
    // Skips the whole group, whether it was read or failed. The rows after it start a new request.
    i += n;
  }
  // Closed after the last row and not after each request, so the whole pass shares one connection
  // unless a settling step had to renew it.
  if (tcp) CloseTcpSession();
  const uint64_t elapsed = sys::GetTickCount64() - started;
  SetPanel(kPanelExchange, std::string(Tr("Время чтения", "Reading time")) + ": " + std::to_string(elapsed) +
                               Tr(" мс", " ms"));
  SetPanel(kPanelCounters, std::string(Tr("Запросов: ", "Requests: ")) + std::to_string(requests) +
                               Tr("  Ответов: ", "  Answers: ") + std::to_string(answers));
}

// Reads each tile with a request of its own, without grouping. The readings match the tiles by
// index: each ends up with either valid set and its registers filled, or an error text. If the
// channel cannot be opened, all of them keep their initial state.
void ModbusSession::PollTiles(const std::vector<TileRecord>& tiles, bool offset,
                              std::vector<TileReading>* readings) {
  readings->assign(tiles.size(), TileReading());
  if (tiles.empty()) return;
  RaiseShortTimeout();
  lamp = !lamp;
  if (!OpenChannel()) return;
  const uint64_t started = sys::GetTickCount64();
  std::optional<COM_MODBUS> rtu;
  if (!tcp) {
    rtu.emplace(slave, timeout, connection);
    rtu->journal = journal;
  }
  for (size_t i = 0; i < tiles.size(); ++i) {
    const TileRecord& tile = tiles[i];
    TileReading& out = (*readings)[i];
    // With offset on, the shown addresses start at 1: address 1 is requested as 0, while 0 becomes
    // -1 and is reported as an address error.
    const int32_t a = offset ? tile.address - 1 : tile.address;
    if (a < 0) {
      out.error = Tr("Ошибочный адрес...", "Address error");
      continue;
    }
    const int32_t c = TileRegisterCount(tile);
    const uint8_t function = TileReadFunction(tile.func_type);
    static const char* const kKinds[] = {"", "Coils (1)", "DiscreteInputs (2)", "HoldingRegisters (3)",
                                         "InputRegisters (4)"};
    LogReadRequest(function == 1 && !tcp ? "Cols (1)" : kKinds[function], a, c);
    const auto address = static_cast<uint16_t>(a);
    const auto items = static_cast<uint16_t>(c);
    // Four words hold the largest tile, a D type. The array starts at zero, so shorter tiles leave
    // the remaining registers 0.
    uint16_t values[4] = {};
    if (rtu) {
      bool ok = false;
      if (function <= 2) {
        uint8_t bits[4] = {};
        ok = function == 1 ? rtu->read_coils(address, items, bits) : rtu->read_discrete_inputs(address, items, bits);
        values[0] = bits[0] ? 1 : 0;
      } else {
        ok = rtu->read_registers(function, address, items, values);
      }
      if (ok) {
        std::copy(values, values + 4, out.registers);
        out.valid = true;
      } else {
        out.error = rtu->get_error_text();
      }
      continue;
    }
    uint8_t request[12];
    BuildModbusTcpRequest(request, function, address, items);
    request[6] = slave;
    const auto expected = static_cast<int32_t>(TcpReadAnswerLength(function, items));
    if (!ExchangeTcp(request, 12, tcp_answer_, expected)) {
      const uint8_t code = TcpExceptionCode(tcp_answer_);
      out.error = function == 4 && code != 0 ? "Ошибка код: " + std::to_string(code) : "Нет ответа";
      continue;
    }
    if (ParseTcpReadAnswer(std::span<const uint8_t>(tcp_answer_, static_cast<size_t>(expected)), function, items,
                           values) != TcpReadResult::kOk) {
      out.error = "Ошибка";
      continue;
    }
    // A bit that is on is stored as 0xFFFF here, while the RTU branch stores 1. Code that decodes
    // bit tiles has to accept both.
    if (function <= 2) values[0] = values[0] ? 0xFFFF : 0;
    std::copy(values, values + 4, out.registers);
    out.valid = true;
  }
  if (tcp) CloseTcpSession();
  const uint64_t elapsed = sys::GetTickCount64() - started;
  SetPanel(kPanelExchange, std::string(Tr("Время чтения", "Reading time")) + ": " + std::to_string(elapsed) +
                               Tr(" мс", " ms"));
}

// The text starts at byte 11 of the answer and ends at the first zero byte, at the end of the
// answer, after count registers or at 256 characters. For 32 registers these are bytes 11 to 74,
// at most 64 characters.
std::string FileRecordText(const uint8_t* answer, int32_t answer_length, uint16_t count) {
  std::string text;
  for (int32_t k = 0; k < 2 * count && 11 + k < answer_length && text.size() < 256; ++k) {
    const char c = static_cast<char>(answer[11 + k]);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// For answers whose length is not known beforehand. On entry *length is the size of the buffer, on
// success the number of bytes received. Whatever is waiting at the first non-empty look at the
// queue is taken as the whole answer; later pieces are not joined to it.
bool ModbusSession::ExchangeTcpAnyLength(const uint8_t* request, int32_t m, uint8_t* answer, int32_t* length) {
  last_answer_length = 0;
  const int32_t size = *length;
  const uint32_t limit = static_cast<uint32_t>(std::max(timeout, 5));
  if (!SettleAfterUnansweredTry()) return false;
  if (journal) {
    LogLine(" Посылаем байт: " + std::to_string(m) + ", ждем ответа длиной " + std::to_string(size) + " байт");
    journal->write_out_bytes(request, static_cast<size_t>(m));
  }
  TZVDConnection* c = link();
  if (c && !devkit::DropWaitingAnswer(*c, journal)) {
    ShowExchangeStatus(Tr("Не удается выбрать байты из буфера...", "Unable to select bytes from the buffer!"));
    return false;
  }
  if (!c || !c->AdapterWrite(request, m)) {
    ShowExchangeStatus(devkit::NamingPort(Tr("Не удалось послать запрос...", "Failed to send request ..."), c));
    return false;
  }
  const uint32_t start = sys::GetTickCount();
  while (sys::GetTickCount() - start < limit) {
    int32_t q = 0;
    if (!c->AdapterGetInQueue(&q)) {
      ShowExchangeStatus(devkit::NamingPort(Tr("Не удается определить количество принятых байт...",
                                               "The number of bytes received cannot be determined..."),
                                            c));
      return false;
    }
    if (q <= 0) {
      const uint32_t spent = sys::GetTickCount() - start;
      if (spent < limit) c->AdapterWaitInput(limit - spent);
      continue;
    }
    last_answer_length = q;
    // An answer too long for the buffer is not read at all. The flag leaves it to the next
    // exchange to clear it away.
    if (q > size) {
      ShowExchangeStatus(std::string(Tr("Получено байт: ", "Received: ")) + std::to_string(q) +
                         Tr(" вместо ", " bytes instead of ") + std::to_string(size));
      tcp_try_unanswered = true;
      return false;
    }
    if (!c->AdapterRead(answer, q)) {
      ShowExchangeStatus(Tr("Не удается выбрать байты из буфера...", "Unable to select bytes from the buffer!"));
      return false;
    }
    if (journal) journal->write_in_bytes(answer, static_cast<size_t>(q));
    *length = q;
    return true;
  }
  tcp_try_unanswered = true;
  return false;
}

// Returns false without touching the output strings when no usable answer came. It does not open
// the channel itself in TCP mode, beyond a reopening after an unanswered try.
bool ModbusSession::ReadDeviceId(std::string* text, std::string* vendor, std::string* product, std::string* version) {
  if (!tcp) {
    COM_MODBUS master(slave, timeout, connection);
    master.journal = journal;
    const int32_t n = master.read_device_id_object(1, 0);
    if (n == 0) return false;
    ParseModbusDeviceId(text, master.answer, n, vendor, product, version);
    return true;
  }
  uint8_t request[256];
  BuildModbusTcpDeviceIdRequest(request, 1, 0);
  request[6] = slave;
  uint8_t answer[256];
  int32_t length = sizeof answer;
  if (!ExchangeTcpAnyLength(request, 11, answer, &length) || length <= 6) return false;
  // Skipping 6 bytes drops the TCP header up to the unit identifier, so the parser sees the same
  // layout as in an RTU answer: slave, function, data.
  ParseModbusDeviceId(text, answer + 6, length - 6, vendor, product, version);
  return true;
}

// Always speaks Modbus TCP, whatever the session's mode. The count is forced into 1..120, and
// *text changes only when the result is kOk. The connection is left open, so that several records
// can be read in a row.
RecordResult ModbusSession::ReadFileRecord(uint16_t file, uint16_t record, uint16_t count, std::string* text) {
  if (count == 0) count = 1;
  if (count > 120) count = 120;
  uint8_t request[16];
  BuildModbusTcpFileRecordRequest(request, file, record, count);
  request[6] = slave;
  // 11 bytes come before the data, 2 follow per register: 75 bytes for 32 registers, 251 for the
  // greatest count.
  const int32_t expected = count * 2 + 11;
  if (!ExchangeTcp(request, 16, tcp_answer_, expected)) return RecordResult::kNoAnswer;
  if (!CheckModbusTcpFileRecordAnswer(tcp_answer_)) return RecordResult::kBadAnswer;
  *text = FileRecordText(tcp_answer_, expected, count);
  return RecordResult::kOk;
}

// Reads in a fixed order: the count, the states, one text per item, then the identification (lifts
// only) and the title. A failure in the first two steps ends the read with false; later failures
// still return true and show in complete or in empty fields. It sends TCP frames only and does not
// call OpenChannel before the first one.
bool ModbusSession::ReadRomb4(bool lifts, Romb4Reading* out) {
  *out = Romb4Reading();
  const auto fail = [this](const char* text) {
    ShowBox("MODBUS", text, MB_ICONWARNING);
    CloseTcpSession();
    return false;
  };
  // Count (and, for lifts, alarms).
  const uint16_t first_count = lifts ? 2 : 1;
  LogReadRequest("InputRegisters (4)", 0, first_count);
  uint8_t request[16];
  BuildModbusTcpRequest(request, 4, 0, first_count);
  request[6] = slave;
  if (!ExchangeTcp(request, 12, tcp_answer_, 9 + 2 * first_count)) {
    return fail("Не удалось прочитать входные регистры...");
  }
  if (!CheckModbusTcpAnswer(tcp_answer_, 4)) return fail("Ошибка в ответе чтения входных регистров...");
  // Registers arrive high byte first: 0x01 0x2C gives 300.
  out->count = (tcp_answer_[9] << 8) | tcp_answer_[10];
  if (lifts) out->alarms = (tcp_answer_[11] << 8) | tcp_answer_[12];
  // States.
  const int32_t m = std::min(out->count, 2000);
  LogReadRequest("DiscreteInputs (2)", 0, m);
  BuildModbusTcpRequest(request, 2, 0, static_cast<uint16_t>(m));
  request[6] = slave;
  // Eight states to a byte, rounded up: 9 states take 2 bytes. They are stored packed, just as
  // received.
  const int32_t state_bytes = (m + 7) / 8;
  if (!ExchangeTcp(request, 12, tcp_answer_, state_bytes + 9)) {
    return fail("Не удалось прочитать дискретные входы ...");
  }
  if (!CheckModbusTcpAnswer(tcp_answer_, 2)) return fail("Ошибка в ответе чтения дискретных входов ...");
  out->bits.assign(tcp_answer_ + 9, tcp_answer_ + 9 + state_bytes);
  // Texts, one record each.
  out->complete = true;
  for (int32_t i = 0; i < out->count; ++i) {
    std::string text;
    const RecordResult r = ReadFileRecord(1, static_cast<uint16_t>(i), 32, &text);
    if (r != RecordResult::kOk) {
      ShowBox(Tr("ВНИМАНИЕ", "Attention"),
              r == RecordResult::kNoAnswer ? Tr("Не удалось прочитать ...", "Failed to read ...")
                                           : Tr("Ошибка в ответе ...", "Error in the response ..."),
              MB_ICONWARNING);
      out->complete = false;
      // The texts already read are kept, and the identification and title are still asked for;
      // only complete tells that the list is cut short.
      break;
    }
    out->texts.push_back(text);
  }
  if (lifts) {
    std::string report;
    // A slave without identification is no failure of the whole read. The fields are emptied so
    // that no partial result remains.
    if (!ReadDeviceId(&report, &out->maker, &out->product, &out->version)) {
      out->maker.clear();
      out->product.clear();
      out->version.clear();
    }
  }
  std::string title;
  if (ReadFileRecord(3, 0, 32, &title) == RecordResult::kOk) out->title = title;
  CloseTcpSession();
  return true;
}

// In TCP mode both RTU texts are ignored in favour of a common one, which is why WriteRegisters
// may pass empty strings.
void ModbusSession::WriteFailed(const char* rtu_ru, const char* rtu_en, bool tcp_mode) {
  if (tcp_mode) {
    ShowBox(Tr("ВНИМАНИЕ", "Attention"), Tr("Не удалось записать ...", "Failed to write ..."), MB_ICONWARNING);
  } else {
    ShowBox("MODBUS", Tr(rtu_ru, rtu_en), MB_ICONWARNING);
  }
}

// The common end of the short writes: RTU goes through the callback, TCP sends the ready frame.
// The channel must be open already. The frame is changed, as its unit identifier is filled in
// here. A TCP write succeeds only if the answer also echoes the request.
bool ModbusSession::RunWrite(const std::function<bool(COM_MODBUS&)>& rtu_write, uint8_t* frame, int32_t length,
                             const char* rtu_ru, const char* rtu_en) {
  bool ok;
  if (!tcp) {
    COM_MODBUS master(slave, timeout, connection);
    master.journal = journal;
    ok = rtu_write(master);
  } else {
    frame[6] = slave;
    ok = ExchangeTcp(frame, length, tcp_answer_, kTcpWriteAnswer);
    // The answer must name this write: function, address and value (or
    // start and quantity).
    if (ok && !CheckModbusTcpEchoAnswer(tcp_answer_, frame, kTcpWriteAnswer)) {
      ShowErrorMessage("%s", Tr("Ошибка в ответе ...", "Error in the response ..."));
      CloseTcpSession();
      // Leaves here so that a wrong echo, already reported above, does not bring up the general
      // write failure box as well.
      return false;
    }
  }
  if (!ok) WriteFailed(rtu_ru, rtu_en, tcp);
  if (tcp) CloseTcpSession();
  return ok;
}

bool ModbusSession::WriteSingleRegister(uint16_t address, uint16_t value) {
  RaiseShortTimeout();
  LogLine("Запись HoldingRegisters (6): Адрес=" + std::to_string(address) + " Значение=" + std::to_string(value));
  if (!OpenChannel()) return false;
  uint8_t request[12];
  BuildModbusTcpWriteRegister(request, address, value);
  // The TCP frame is built in both modes; over RTU it is simply not used, and the callback does
  // the write.
  return RunWrite([&](COM_MODBUS& master) { return master.write_single_register(address, value); }, request, 12,
                  "Не удалось записать командой 6 ...", "Failed to write function 6 ...");
}

bool ModbusSession::WriteCoil(uint16_t address, bool on) {
  if (!OpenChannel()) return false;
  // The standard 12-byte request: the value FF 00 or 00 00.
  uint8_t request[12];
  // Function 5 has the same 12-byte layout as a read request, with the value where the quantity
  // would stand. Quantity 0 gives "off", and setting its high byte to 255 gives FF 00 for "on".
  BuildModbusTcpRequest(request, 5, address, 0);
  request[10] = on ? 255 : 0;
  return RunWrite([&](COM_MODBUS& master) { return master.write_single_coil(address, on); }, request, 12,
                  "Не удалось записать функция 5 ...", "Failed to write with function 5 ...");
}

bool ModbusSession::WriteRegisterPair(uint16_t address, uint16_t value0, uint16_t value1) {
  RaiseShortTimeout();
  if (!OpenChannel()) return false;
  uint8_t request[256];
  // The builder makes a frame for one register. The lines below turn it into one for two: quantity
  // 2, 4 data bytes and the second value at bytes 15 and 16.
  BuildModbusTcpWriteRegisters(request, address, value0);
  request[11] = 2;
  request[12] = 4;
  request[15] = static_cast<uint8_t>(value1 >> 8);
  request[16] = static_cast<uint8_t>(value1 & 0xFF);
  // The length field counts what follows it: unit, function, address (2), quantity (2), byte count
  // and 4 data bytes make 11. With the 6 bytes before, the frame is 17 bytes long.
  request[5] = 11;
  const uint16_t values[2] = {value0, value1};
  return RunWrite([&](COM_MODBUS& master) { return master.write_multulze_registers(address, 2, values); }, request,
                  17, "Не удалось записать командой 16 ...", "Failed to write with function 16 ...");
}

bool ModbusSession::WriteRegisters(uint16_t address, const std::vector<uint16_t>& values) {
  RaiseShortTimeout();
  const size_t n = values.size();
  // Both limits are tested before the channel is opened. An empty list counts as done, while too
  // many values are refused without a message.
  if (n == 0) return true;
  if (n > COM_MODBUS::kMaxWriteRegisters) return false;
  if (!OpenChannel()) return false;
  bool ok;
  if (!tcp) {
    COM_MODBUS master(slave, timeout, connection);
    master.journal = journal;
    ok = master.write_multulze_registers(address, static_cast<uint16_t>(n), values.data());
    if (!ok) WriteFailed("Не удалось записать командой 16 ...", "Failed to write with function 16 ...", false);
  } else {
    // The header, 123 values and no check: 259 bytes, more than the 256 of
    // the other requests.
    uint8_t request[13 + 2 * COM_MODBUS::kMaxWriteRegisters] = {};
    // The 0 is only a placeholder for the first value; the loop writes all the values, high byte
    // first.
    BuildModbusTcpWriteRegisters(request, address, 0);
    request[11] = static_cast<uint8_t>(n);
    request[12] = static_cast<uint8_t>(2 * n);
    for (size_t k = 0; k < n; ++k) {
      request[13 + 2 * k] = static_cast<uint8_t>(values[k] >> 8);
      request[14 + 2 * k] = static_cast<uint8_t>(values[k] & 0xFF);
    }
    // One byte is enough for the length: the greatest write of 123 values gives 2 * 123 + 7 = 253.
    request[5] = static_cast<uint8_t>(2 * n + 7);
    request[6] = slave;
    ok = ExchangeTcp(request, static_cast<int32_t>(2 * n + 13), tcp_answer_, kTcpWriteAnswer);
    if (!ok) {
      WriteFailed("", "", true);
    } else if (!CheckModbusTcpWriteAnswer(tcp_answer_, address, static_cast<uint8_t>(n))) {
      ShowErrorMessage("%s", Tr("Ошибка в ответе ...", "Error in the response ..."));
      ok = false;
    }
    CloseTcpSession();
  }
  return ok;
}

// Reads one typed value strictly: surrounding blanks are dropped, and empty text, a fraction, an
// overflow or a number outside 0..max gives no value instead of a corrected one.
std::optional<uint16_t> ReadWriteField(const std::string& text, uint16_t max) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  const std::string trimmed = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  foundation::NumberRules rules = foundation::OperatorNumberRules();
  rules.lenient_digits = false;
  // The largest size_t, so the length of the text is no limit of its own.
  rules.max_chars = static_cast<size_t>(-1);
  rules.overflow = foundation::Overflow::Fail;
  rules.min = 0;
  rules.max = max;
  const foundation::TypedNumber number = foundation::ParseTypedNumber(trimmed, rules);
  if (!number.ok || !number.whole) return std::nullopt;
  return static_cast<uint16_t>(number.value);
}

// All or nothing: one bad line empties both lists and goes, trimmed, into refused, which is
// otherwise left alone. The first blank line ends the input, so "5", "7", "", "9" gives 5 and 7.
// The texts match the values by index.
std::vector<uint16_t> ParseMultiWriteLines(const std::vector<std::string>& lines, std::vector<std::string>* texts,
                                           std::string* refused, bool* too_many) {
  std::vector<uint16_t> values;
  texts->clear();
  if (too_many) *too_many = false;
  for (size_t k = 0; k < lines.size(); ++k) {
    std::string line = lines[k];
    const size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) break;
    line = line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
    const std::optional<uint16_t> value = ReadWriteField(line);
    if (!value) {
      if (refused) *refused = line;
      values.clear();
      texts->clear();
      return values;
    }
    bool hex = false;
    // Parsed a second time only to learn the notation, so that a value typed in hex is also shown
    // in hex.
    foundation::ParseNumberText(line, &hex);
    values.push_back(*value);
    texts->push_back(hex ? HexWord(*value) : std::to_string(*value));
  }
  // Every line is checked; more values than one write carries are refused.
  if (values.size() > COM_MODBUS::kMaxWriteRegisters) {
    if (too_many) *too_many = true;
    values.clear();
    texts->clear();
  }
  return values;
}

// Reads Val0, Val1 and so on up to the first empty or missing key. One bad value discards all the
// lines, but an address already read stays set.
std::vector<std::string> LoadMultiWriteLines(const TFastIniFile& ini, std::optional<uint16_t>* address,
                                             foundation::SavedFileCheck* check) {
  const foundation::StoredChoice adr =
      foundation::ReadStoredChoice(ini, "MODBUS_MULTI", "Adr", 0, std::nullopt, 0, 65535, check);
  *address = adr.value ? std::optional<uint16_t>(static_cast<uint16_t>(*adr.value)) : std::nullopt;
  std::vector<std::string> lines;
  for (int k = 0;; ++k) {
    const std::string key = "Val" + std::to_string(k);
    std::string text = ini.ReadString("MODBUS_MULTI", key, "");
    if (text.empty()) break;
    if (!ReadWriteField(text)) {
      if (check) check->RefuseIni("MODBUS_MULTI", key);
      return {};
    }
    lines.push_back(std::move(text));
  }
  return lines;
}

std::optional<uint16_t> LoadWriteDefault(const TFastIniFile& ini, const std::string& key,
                                         foundation::SavedFileCheck* check) {
  // A coil is only off or on, so its stored value must be 0 or 1; every other key may use the full
  // 16 bits.
  const int64_t max = key == "ValCoil" ? 1 : 65535;
  const foundation::StoredChoice stored =
      foundation::ReadStoredChoice(ini, "MODBUS", key, 0, std::nullopt, 0, max, check);
  if (!stored.value) return std::nullopt;
  return static_cast<uint16_t>(*stored.value);
}

// The defaults of LineChoice serve as fallbacks. The parity and stop bit ranges are the ones
// OpenChannel accepts.
LineChoice LoadLineChoice(const TFastIniFile& ini, const std::string& section, foundation::SavedFileCheck* check) {
  LineChoice c;
  const auto read = [&](const char* key, int fallback, int64_t min, int64_t max) {
    return static_cast<int>(foundation::ReadStoredNumber(ini, section, key, fallback, min, max, check));
  };
  c.slave = read("Slave", c.slave, 0, 255);
  c.baud = read("Baud", c.baud, 50, 4000000);
  c.parity = read("Parity", c.parity, 0, 4);
  c.stop_bits = read("StopBit", c.stop_bits, 0, 2);
  return c;
}

FileRecordChoice LoadFileRecordChoice(const TFastIniFile& ini, foundation::SavedFileCheck* check) {
  FileRecordChoice c;
  // Fields, keys and the rows of kFileRecordLimits are matched by index, so a change of order must
  // be made in all three.
  int* const fields[3] = {&c.file, &c.record, &c.count};
  const char* const keys[3] = {"FileNum", "RecNum", "RegCnt"};
  for (int k = 0; k < 3; ++k)
    *fields[k] = static_cast<int>(foundation::ReadStoredNumber(ini, "FormFileRecord", keys[k], *fields[k],
                                                              kFileRecordLimits[k][0], kFileRecordLimits[k][1], check));
  return c;
}

void StoreMultiWrite(TFastIniFile& ini, int32_t address, const std::vector<std::string>& texts) {
  ini.WriteInteger("MODBUS_MULTI", "Adr", address);
  for (size_t k = 0; k < texts.size(); ++k) ini.WriteString("MODBUS_MULTI", "Val" + std::to_string(k), texts[k]);
  // The empty entry ends the list for LoadMultiWriteLines. When 2 values are stored over an older
  // list of 5, Val2 becomes empty, and the leftover Val3 and Val4 are not reached.
  ini.WriteString("MODBUS_MULTI", "Val" + std::to_string(texts.size()), "");
}

}  // namespace modbus
