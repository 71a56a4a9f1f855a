/*
 * Reads and writes the settings of one found block over UDP, using the socket and the row of a
 * search object. A change goes through three stages: ReadSettingsBeforeWrite fetches what the
 * block holds now, PlanSettingsWrites lays the operator's edits over it and lists the writes, and
 * WriteChangedSettings sends them in order. An accepted parameter write returns the block's new
 * record, which replaces the row's, so later frames are built from current data. DIN adapters take
 * their whole record in a single frame and have their own functions. Progress and failures go to
 * the operator through the search's callbacks.
 */
#include "network/block_settings_action.h"

#include <algorithm>
#include <cstring>

#include "foundation/edited_fields.h"
#include "link/link_settings.h"
#include "network/eth_block_exchange.h"
#include "network/eth_block_frames.h"
#include "platform/codepage.h"
#include "services/progress_seam.h"

namespace network {
namespace {

// The system's own text has a Latin "c" in "запиcать".
const std::string kNoAnswer = "Не удалось запи" "c" "ать - не получен ответ от ";
const std::string kBadAnswer = "Не удалось запи" "c" "ать - ошибка в ответе ";

void Say(EthBlockSearch& s, const std::string& text) {
  if (s.OnMessage) s.OnMessage(text);
}

void Refresh(EthBlockSearch& s, int row) {
  if (s.OnRowChanged) s.OnRowChanged(row);
}

// The line adapters' "ROK" and its kin: the command, 'O', 'K'; the answer
// wait is at least 10 polls here.
bool WaitOk(TUDP& socket, uint8_t command) {
  // TimeOutUdp is shared by all exchanges, so it is raised only for this one wait and then put
  // back. A larger setting is kept: 4 becomes 10, while 25 stays 25.
  const int32_t saved = TimeOutUdp;
  TimeOutUdp = std::max<int32_t>(TimeOutUdp, 10);
  uint8_t answer[3];
  const bool ok = EthCmdWaitAnswer(socket, answer, 3) && answer[0] == command && answer[1] == 'O' && answer[2] == 'K';
  TimeOutUdp = saved;
  return ok;
}

// Makes a copy, so a planned write keeps its data after the merged record it came from has gone.
std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

// Low byte first, the order in which the block takes its words: 4001 is 0x0FA1 and becomes A1 0F.
std::vector<uint8_t> U16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

// What each control of the settings window shows in the record (parameter
// A at byte A + 1). The flag bits are fields of their own; so is bit 0 of
// a line adapter's NetFlag (DHCP), the byte's other bits are no control's.
std::vector<foundation::EditedField> RecordFields(int family) {
  // Turns a parameter address into an offset in the record, which has one marker byte ahead of
  // parameter 0.
  auto at = [](uint16_t address) { return static_cast<size_t>(address) + 1; };
  std::vector<foundation::EditedField> f = {
      {at(param::kText), 16, 0xFF, true}, {at(param::kLogin), 8, 0xFF, true}, {at(param::kPassword), 8, 0xFF, true},
      {at(param::kIp), 4},           {at(param::kMac), 6},           {at(param::kSubNetMask), 4},
      {at(param::kGateWay), 4},      {at(param::kBaudVal), 2},       {at(param::kTcpActivity), 2},
      {at(param::kDhcp), 1},         {at(param::kTempPorogHi), 1},   {at(param::kTempPorogLo), 1},
      {at(param::kSymbolGap), 1},    {at(param::kDisable4001), 1},   {at(param::kEnableUdp), 1},
      {at(param::kStrategy), 1},     {at(param::kArmDelay), 1},
      {at(param::kNetFlag), 1, static_cast<uint8_t>(family == 1 ? 0x01 : 0xFF)}};
  // Each permitted network takes 8 bytes, a 4-byte address and then its 4-byte mask, and the two
  // are separate fields so that editing one leaves the other alone.
  for (uint16_t k = 0; k < 4; ++k) {
    f.push_back({at(static_cast<uint16_t>(param::kNetIp1 + 8 * k)), 4});
    f.push_back({at(static_cast<uint16_t>(param::kNetIp1 + 8 * k + 4)), 4});
  }
  // All these entries share one byte and differ in their mask. An edit of one box therefore
  // carries over only its own bit, and the other bits stay as the block holds them.
  for (uint8_t bits : {kFlagRs485, kFlagTwoStops, kFlagParity, kFlagTelnet, kFlagBroadcast, kFlagDebug})
    f.push_back({at(param::kFlags), 1, bits});
  // Bit 7 is RTS/CTS of a line adapter and the negative-voltage box of an
  // I/O controller; a code-reader block shows it nowhere.
  if (family != 3) f.push_back({at(param::kFlags), 1, kFlagBit7});
  return f;
}

// The strategy block: per relay r the loop mask (a box per loop) at r, the
// program (bits 0..5) and the switching kind (bits 6..7) at 4 + r, the
// on-time and the flashing steps at 8, 12 and 16 + r; the key count at 20,
// two boxes at 21 (its other bits are no control's), two delays at 22, 23.
std::vector<foundation::EditedField> StrategyFields() {
  // The groups fill 24 bytes: five groups of four relays take 0 to 19 and the common values 20 to
  // 23. Masks split a byte wherever several controls share it, so changing the program of a relay
  // does not touch its switching kind.
  std::vector<foundation::EditedField> f;
  for (size_t r = 0; r < 4; ++r) {
    for (int bit = 0; bit < 8; ++bit) f.push_back({r, 1, static_cast<uint8_t>(1u << bit)});
    f.push_back({4 + r, 1, 0x3F});
    f.push_back({4 + r, 1, 0xC0});
    for (size_t group : {8, 12, 16}) f.push_back({group + r, 1});
  }
  f.push_back({20, 1});
  f.push_back({21, 1, 0x01});
  f.push_back({21, 1, 0x02});
  f.push_back({22, 1});
  f.push_back({23, 1});
  return f;
}

// Every loop threshold and type is a value of its own.
std::vector<foundation::EditedField> LoopFields() {
  std::vector<foundation::EditedField> f;
  for (size_t i = 0; i < 32; ++i) f.push_back({i, 1});
  return f;
}

std::string UnreadText(const std::string& name) {
  return "Не удалось прочитать настройки " + name + " перед записью.\nНичего не записано.";
}

// Whether an item of the record itself is to be written.
bool RecordChanged(const DrbfMarks& m) {
  // The strategy block and the server's port and address lie outside the record. If they alone are
  // marked, the record need not be read again before writing.
  DrbfMarks record = m;
  record.reset(mStrategyBlock);
  record.reset(mServerPort);
  record.reset(mServerAddress);
  return record.any();
}

bool LoopsChanged(const DrbfSettingsResult& s) {
  return s.loops.sk_changed || s.loops.ohr_changed || s.loops.type_changed;
}

}  // namespace

// Lays the three loop tables out as the block stores them: contact masks at 0 to 7, loop
// thresholds at 8 to 23, loop types at 24 to 31. ReadBlockExtras takes them apart at the same
// offsets, and the loop writes of the plan cut their data from them, so these places must change
// together.
std::array<uint8_t, 32> LoopBlockOf(const LoopRecord& loops) {
  std::array<uint8_t, 32> block{};
  std::memcpy(block.data(), loops.SkMask, 8);
  std::memcpy(block.data() + 8, loops.OhrMask, 16);
  std::memcpy(block.data() + 24, loops.ShType, 8);
  return block;
}

// Writes one parameter and confirms it by the record the block sends back. Only a missing answer
// is retried (for family 1 also one that does not begin with 'I'); a failed send, or a state
// answer that does not check out, ends the call at once. The socket is opened here and closed on
// the ways out, so callers need not keep one.
bool WriteBlockParam(EthBlockSearch& search, int row, const uint8_t* data, uint16_t address, size_t length,
                     int attempts) {
  if (row < 1 || row > search.Count() || search.Row(row).record.empty() || !search.OpenSocketForRow(row))
    return false;
  attempts = std::max(attempts, 1);
  TUDP& socket = search.Socket();
  const std::string& name = search.Name();
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const ZIB_FIND_INFO_DRBF record = search.Row(row).Block();
    if (search.Family() == 1) {
      uint8_t frame[kDrbfFrameSize];
      size_t size = BuildDrbfFrame(frame, record, kCmdWrite, address, data, length);
      if (IsOldDrbf(record)) {
        // Old adapters are written to through a socket opened for the search at their address, not
        // through the row's own, so the one just opened is replaced. They also get the frame at
        // the full size BuildDrbfFrame returned.
        socket.Close();
        if (!search.OpenSearchSocket(IpToStr(record.Ip))) return false;
      } else {
        // The header takes 11 bytes, so a 4-byte address is sent as 15 bytes.
        size = 11 + std::min<size_t>(length, kMaxDrbfData);  // the new frame goes without its padding
      }
      if (!SendBlockBytes(socket, frame, size)) {
        Say(search, "Не удалось послать данные для записи...");
        socket.Close();
        return false;
      }
      uint8_t answer[kDrbfRecordSize];
      if (EthCmdWaitAnswer(socket, answer, sizeof answer) && answer[0] == 'I') {
        // The answer is the adapter's record after the write. Keeping it in the row makes the next
        // frame use the new values, which matters above all after a change of the MAC.
        std::memcpy(search.Row(row).record.data(), answer, kDrbfRecordSize);
        Refresh(search, row);
        socket.Close();
        return true;
      }
      continue;
    }
    uint8_t frame[kEthCmdBufferSize];
    // The length has to fit one byte and the frame, hence the limit of 243. The copy below takes
    // its count from byte 10 of the frame, so it can't exceed the limited length.
    MakeEthCmdArg(frame, kCmdWrite, record.Mac, address, static_cast<uint8_t>(std::min<size_t>(length, 243)));
    std::memcpy(frame + 11, data, frame[10]);
    if (!EthCmdSend(socket, frame)) {
      Say(search, "Не удалось послать данные для записи...");
      socket.Close();
      return false;
    }
    uint8_t state[kStateAnswerSize];
    if (!EthCmdWaitAnswer(socket, state, sizeof state)) continue;
    if (!IsValidStateAnswer(state)) {
      Say(search, kBadAnswer + name + "...");
      socket.Close();
      return false;
    }
    // The state answer has three bytes ahead of the record, which are skipped here.
    std::memcpy(search.Row(row).record.data(), state + 3, kDrbfRecordSize);
    Refresh(search, row);
    socket.Close();
    return true;
  }
  Say(search, kNoAnswer + name + "...");
  socket.Close();
  return false;
}

// The frame is the command, 6 bytes of MAC and 16 bytes of password: 1 + 6 + 16 = 23. Everything
// starts as zero, so a short password is padded and terminated without further work.
std::array<uint8_t, 23> DinRestartFrame(const MacAddress& mac, const std::string& password) {
  std::array<uint8_t, 23> frame{};
  frame[0] = kCmdRestart;
  std::memcpy(frame.data() + 1, mac.b, 6);
  // In the block's code page, at most 15 characters: the 16th byte stays
  // the terminating zero.
  const std::string secret = cp::Utf8ToCp1251(password).substr(0, 15);
  std::memcpy(frame.data() + 7, secret.data(), secret.size());
  return frame;
}

// Restarts the block and waits for its confirmation. A DIN adapter is first asked with the
// password if one was given; otherwise, or when no confirmation came, the ordinary command of the
// block's family is sent. The message to the operator is given here, so callers need not report
// the result again.
bool RestartBlock(EthBlockSearch& search, int row, const std::string* din_password) {
  if (!search.OpenSocketForRow(row)) return false;
  TUDP& socket = search.Socket();
  const ZIB_FIND_INFO_DRBF record = search.Row(row).Block();
  const bool din = search.Row(row).IsDin();
  if (din && din_password) {
    const std::array<uint8_t, 23> frame = DinRestartFrame(record.Mac, *din_password);
    if (!SendBlockBytes(socket, frame.data(), frame.size())) {
      Say(search, "Не удалось перезапустить " + search.Name() + "...");
      socket.Close();
      return false;
    }
    if (WaitOk(socket, kCmdRestart)) {
      Say(search, "Выполнен перезапуск ДРБФ-Е-DIN...");
      socket.Close();
      return true;
    }
  }
  bool ok = false;
  if (search.Family() == 1) {
    uint8_t frame[kDrbfFrameSize];
    BuildDrbfFrame(frame, record, kCmdRestart, 0, nullptr, 0);
    bool sent;
    // A DIN record has no version bytes: it counts as a new adapter.
    if (!din && IsOldDrbf(record)) {
      socket.Close();
      if (!search.OpenSearchSocket(IpToStr(record.Ip))) return false;
      // An old adapter gets only the first 5 bytes of the frame, a newer one the whole 11-byte
      // header; neither carries data.
      sent = SendBlockBytes(socket, frame, 5);
    } else {
      sent = SendBlockBytes(socket, frame, 11);
    }
    ok = sent && WaitOk(socket, kCmdRestart);
  } else {
    uint8_t frame[kEthCmdBufferSize];
    MakeEthCmdArg(frame, kCmdRestart, record.Mac, 0, 0);
    ok = EthCmdSend(socket, frame) && EthCmdWaitAck(socket, kCmdRestart);
  }
  Say(search, ok ? "Выполнен перезапуск " + search.Name() + " ..." : "Не удалось перезапустить " + search.Name() + "...");
  socket.Close();
  return ok;
}

// Tests whether the block answers at all by reading its key 0, which is left in `key`. Both ways
// out reset the progress bar, since it would otherwise stay on the screen after the call.
bool ConnectToBlock(EthBlockSearch& search, const ZIB_FIND_INFO_DRBF& record, SDs1990Key& key, int attempts) {
  attempts = std::max(attempts, 1);
  // A silent block costs the answer wait of every attempt: the operator
  // sees them count and may stop them with Esc.
  ShowProgress(attempts, "Подключение к " + search.Name() + " (ESC-прервать)...");
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (EthCmdReadKey(search.Socket(), record.Mac, key.code, 0)) {
      ShowProgress(0, kIdleProgressCaption);
      return true;
    }
    ProcessMessagesThrottled();
    if (SetProgress(attempt + 1)) break;
  }
  ShowProgress(0, kIdleProgressCaption);
  return false;
}

// Returns an empty string on success, "-" when no socket could be opened, and otherwise the text
// for the operator. Only the connection test and the key table decide the result. A failed read of
// the loops or of the server just leaves loops_read or server_read false, so callers must check
// those marks before using the values.
std::string ReadBlockExtras(EthBlockSearch& search, int row, int attempts, BlockExtras& extras) {
  if (!search.OpenSocketForRow(row)) return "-";
  attempts = std::max(attempts, 1);
  TUDP& socket = search.Socket();
  const ZIB_FIND_INFO_DRBF record = search.Row(row).Block();
  const int family = search.Family();
  SDs1990Key probe;
  if (!ConnectToBlock(search, record, probe, attempts)) {
    socket.Close();
    return family == 3 ? "Не удается прочитать данные из ЗДТ2..." : "Не удается прочитать данные...";
  }
  uint8_t block[64];
  if (family == 2) {
    for (int a = 0; a < attempts && !extras.loops_read; ++a) {
      if (!EthCmdReadBlock(socket, record.Mac, param::kDryContacts, block)) continue;
      std::memcpy(extras.loops.SkMask, block, 8);
      std::memcpy(extras.loops.OhrMask, block + 8, 16);
      std::memcpy(extras.loops.ShType, block + 24, 8);
      extras.loops.valid = 1;
      extras.loops_read = true;
    }
    if (record.VersionL >= 6) {
      for (int a = 0; a < attempts && !extras.server_read; ++a) {
        if (!EthCmdReadBlock(socket, record.Mac, param::kGorKevPort, block)) continue;
        // The port is stored low byte first: bytes A0 0F give 0x0FA0, which is 4000.
        extras.server_port = static_cast<uint16_t>(block[0] | block[1] << 8);
        // The address text starts at byte 2 and need not be terminated by the block. The zero at
        // byte 33 ends it after at most 31 characters.
        block[33] = 0;
        std::string text(reinterpret_cast<const char*>(block + 2));
        const size_t first = text.find_first_not_of(" \t");
        const size_t last = text.find_last_not_of(" \t");
        text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
        IpAddress ip;
        // An address that reads as an IP is put into the standard form, while a host name stays as
        // it was typed, apart from the trimmed blanks.
        if (TryStrToIp(text, ip)) text = IpToStr(ip);
        extras.server_address = cp::Cp1251ToUtf8(text);
        extras.server_read = true;
      }
    }
    if (record.VersionH == 2 && record.VersionL > 2) {
      std::memset(block, 0, sizeof block);
      EthCmdReadBlock(socket, record.Mac, param::kStrategyBlock, block);
      std::memcpy(extras.strategy.data(), block, 24);
      extras.strategy_read = true;
    }
  }
  uint8_t table[kKeyTableSize];
  bool keys = false;
  // The table comes in one piece, so a failed attempt repeats all of it. Each key then takes 8
  // bytes: key 2 starts at byte 16.
  for (int a = 0; a < attempts && !keys; ++a) keys = EthCmdReadKeyTable(socket, record.Mac, table);
  socket.Close();
  if (!keys) return "Не удается прочитать данные...";
  for (int i = 0; i < kKeyCount; ++i) {
    SDs1990Key key;
    std::memcpy(key.code, table + 8 * i, 8);
    FindKeyName(key);
    extras.keys[static_cast<size_t>(i)] = key;
  }
  return std::string();
}

// Builds the list of writes without touching the network. `found` and `loops_shown` are what the
// operator saw, `s` what was made of it, and `now` what the block holds at this moment. The marks
// choose which items are written, and the data come mostly from the merge, so a change made in the
// block meanwhile survives unless the operator edited the same field. The order of the calls below
// is the order of sending.
std::vector<PlannedWrite> PlanSettingsWrites(const ZIB_FIND_INFO_DRBF& found, const LoopRecord& loops_shown,
                                             const BlockSettings& now, const DrbfSettingsResult& s, int family,
                                             const std::string& name) {
  std::vector<PlannedWrite> plan;
  // The operator's changes over the record as the block holds it now.
  ZIB_FIND_INFO_DRBF v = now.record;
  foundation::PutEditedFields(std::span<uint8_t>(v.Bytes(), kDrbfRecordSize),
                  std::span<const uint8_t>(found.Bytes(), kDrbfRecordSize),
                  std::span<const uint8_t>(s.values.Bytes(), kDrbfRecordSize), RecordFields(family));
  for (int k = 0; k < 4; ++k) {
    // A network the list stops at has only its first byte cleared: the
    // rest of its address stays as the block holds it.
    const IpAddress& was = found.NetIp(k);
    const IpAddress& edited = s.values.NetIp(k);
    if (was.b[0] != 0 && edited.b[0] == 0 && std::memcmp(was.b + 1, edited.b + 1, 3) == 0) {
      v.NetIp(k) = now.record.NetIp(k);
      v.NetIp(k).b[0] = 0;
    }
  }
  std::array<uint8_t, 32> loops = now.loops;
  const std::array<uint8_t, 32> loops_was = LoopBlockOf(loops_shown), loops_edited = LoopBlockOf(s.loops);
  foundation::PutEditedFields(loops, loops_was, loops_edited, LoopFields());
  std::array<uint8_t, 24> strategy = now.strategy;
  foundation::PutEditedFields(strategy, s.strategy_read, s.strategy_new, StrategyFields());
  const DrbfMarks& m = s.marks;
  // Appends a write if `when` holds and returns it for further settings, or null if nothing was
  // added. The pointer leads into the vector, so it is good only until the next call, which may
  // move the elements.
  auto add = [&](bool when, uint16_t address, std::vector<uint8_t> data, std::string failure, std::string success,
                 bool restart) -> PlannedWrite* {
    if (!when) return nullptr;
    PlannedWrite w;
    w.address = address;
    w.data = std::move(data);
    w.failure = std::move(failure);
    w.success = std::move(success);
    w.restart = restart;
    plan.push_back(std::move(w));
    return &plan.back();
  };
  const bool f1 = family == 1, f2 = family == 2, f3 = family == 3;
  add(m[mText], param::kText, Bytes(v.Text, 16), "Текст не записан...", "Текст успешно записан...", false);
  add(m[mLogin], param::kLogin, Bytes(v.Login, 8), "Login не записан...", "Login успешно записан...", false);
  add(m[mPassword], param::kPassword, Bytes(v.Password, 8), "Password не записан...", "Password успешно записан...",
      false);
  add(m[mIp], param::kIp, Bytes(&v.Ip, 4), "IP адрес не записан...", "IP адрес успешно записан...", true);
  add(m[mSubNetMask], param::kSubNetMask, Bytes(&v.SubNetMask, 4), "Маска подсети не записана...",
      "Маска подсети успешно записана...", true);
  add(m[mGateWay], param::kGateWay, Bytes(&v.GateWay, 4), "IP адрес шлюза не записан...",
      "IP адрес шлюза успешно записан...", true);
  for (int k = 0; k < 4; ++k) {
    const std::string digit = std::to_string(k);
    // The numbers are the addresses of the record's networks: network 0 has its address at 67 and
    // its mask at 71, network 3 has them at 91 and 95.
    add(m[mNetIp1 + 2 * k], static_cast<uint16_t>(67 + 8 * k), Bytes(&v.NetIp(k), 4),
        "Адрес разрешенной сети " + digit + " не записан...", "Адрес разрешенной сети " + digit + " успешно записан...",
        true);
    add(m[mNetMask1 + 2 * k], static_cast<uint16_t>(71 + 8 * k), Bytes(&v.NetMask(k), 4),
        "Маска разрешенной сети " + digit + " не записана...",
        "Маска разрешенной сети " + digit + " успешно записана...", true);
  }
  add((f1 || f2) && m[mBaudVal], param::kBaudVal, U16(v.BaudVal),
      "Константы скорости последовательного порта не записаны...", "Константы скорости успешно записаны...", false);
  add((f1 || f2) && m[mTcpActivity], param::kTcpActivity, U16(v.TcpActivity),
      "Таймаут активности TCP соединения не записан...", "Таймаут активности TCP соединения успешно записан...", true);
  add(f2 && m[mDhcp], param::kDhcp, {v.Dhcp}, "Настройка DHCP не записана...", "Настройка DHCP успешно записана...",
      true);
  add(f2 && m[mServerPort], param::kGorKevPort, U16(s.server_port), "Не удалось записать порт сервера GorKev...",
      "Порт сервера Gorkev успешно записан...", true);
  if (f2 && m[mServerAddress]) {
    std::string text = cp::Utf8ToCp1251(s.server_address);
    std::vector<uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    // The field takes at most 30 bytes, and the terminating zero is counted among them.
    data.resize(std::min<size_t>(data.size(), 30));
    add(true, param::kGorKevAddress, data, "Не удалось записать адрес сервера GorKev...",
        "Адрес сервера Gorkev успешно записан...", true);
  }
  add(f2 && m[mTempPorogHi], param::kTempPorogHi, {v.TempPorogHi}, "Верхний порог температуры не записан...",
      "Верхний порог температуры успешно записан...", true);
  add(f2 && m[mTempPorogLo], param::kTempPorogLo, {v.TempPorogLo}, "Нижний порог температуры не записан...",
      "Нижний порог температуры успешно записан...", true);
  // Family 1 keeps DHCP in bit 0 of NetFlag, whereas family 2 has a byte of its own for it. The
  // whole byte is sent, so the merge matters: if the block holds 0x04, switching DHCP on writes
  // 0x05.
  add(f1 && m[mDhcp], param::kNetFlag, {v.NetFlag}, "Настройка DHCP не записана...",
      "Настройка DHCP успешно записана...", true);
  // For family 3 the same byte is the opening time in tenths of a second: 35 is reported as "3.5".
  add(f3 && m[mOpenTime], param::kTempPorogHi, {v.TempPorogHi}, "Не удалось изменить время открывания...",
      "Время открывания... " + std::to_string(v.TempPorogHi / 10) + "." + std::to_string(v.TempPorogHi % 10) + " сек",
      false);
  add(f3 && m[mButtonTime], param::kSymbolGap, {v.SymbolGap},
      "Не удалось изменить время задержки открывания кнопкой...",
      "Время задержки открывания кнопкой... " + std::to_string(v.SymbolGap) + " сек", false);
  // All flag changes go out as one byte in one write, and the lines in `after` tell the operator
  // which of them were made. Only the Telnet and broadcast flags ask for a restart.
  if (PlannedWrite* w = add(m[mFlags], param::kFlags, {v.Flags}, "Настройки " + name + " не записаны...",
                            "Настройки " + name + " успешно записаны...", m[mTelnet] || m[mBroadcast])) {
    w->flags = m[mRs485];
    w->after.push_back("Изменены:");
    auto line = [&](bool when, bool set, const char* on, const char* off) {
      if (when) w->after.push_back(set ? on : off);
    };
    line(m[mRs485], v.Flags & kFlagRs485, " Установлен режим RS485", " Установлен режим RS232");
    line(m[mTwoStops], v.Flags & kFlagTwoStops, " Установлен режим 2 стоп-бита", " Установлен режим 1 стоп-бит");
    line(m[mParity], true, " Изменена настройка четности", "");
    line(m[mTelnet], v.Flags & kFlagTelnet, " Разрешено конфигурирование через Telnet",
         " Запрещено конфигурирование через Telnet");
    line(m[mBroadcast], v.Flags & kFlagBroadcast, " Разрешен широковещательный поиск",
         " Запрещен широковещательный поиск");
    line(m[mDebug], v.Flags & kFlagDebug, " Разрешен режим отладки", " Запрещен режим отладки");
    if (f1) line(m[mBit7], v.Flags & kFlagBit7, " Включен режим RTS/CTS", " Выключен режим RTS/CTS");
    if (f2)
      line(m[mBit7], v.Flags & kFlagBit7, " Включен режим запрета отрицательного напряжения",
           " Выключен режим запрета отрицательного напряжения");
  }
  add(f2 && m[mUseDallas], param::kNetFlag, {v.NetFlag}, "Признак использования Touch Memory не записан...",
      "Признак использования Touch Memory успешно записан...", false);
  // The three loop tables are sent separately, each only if it was changed, as slices of the
  // merged 32 bytes that start at 0, 8 and 24.
  add(f2 && s.loops.sk_changed, param::kDryContacts, Bytes(loops.data(), 8),
      "Настройки сухих контактов не записаны...", "Настройки сухих контактов успешно записаны...", false);
  add(f2 && s.loops.ohr_changed, param::kSecurityLoops, Bytes(loops.data() + 8, 16),
      "Настройки охранных шлейфов не записаны...", "Настройки охранных шлейфов успешно записаны...", false);
  add(f2 && s.loops.type_changed, param::kLoopTypes, Bytes(loops.data() + 24, 8),
      "Настройки типа шлейфов не записаны...", "Настройки типа шлейфов успешно записаны...", false);
  add(f2 && m[mStrategy], param::kStrategy, {v.Strategy}, "Стратегия БНМ-Е  не записана...",
      "Стратегия БНМ-Е успешно записана...", true);
  add(f2 && m[mStrategyBlock], param::kStrategyBlock, Bytes(strategy.data(), 24),
      "Настройки стратегии не записаны...", "Настройки стратегии успешно записаны...", true);
  add(f2 && m[mArmDelay], param::kArmDelay, {v.ArmDelay}, "Настройка задержки взятия/снятия не записана...",
      "Настройки задержки взятия/снятия успешно записаны...", false);
  add((f1 || f2) && m[mSymbolGap], param::kSymbolGap, {v.SymbolGap}, "Межблочный интервал не записан...",
      "Межблочный интервал успешно записан...", true);
  add((f1 || f2) && m[mDisable4001], param::kDisable4001, {v.Disable4001}, "Не удалось изменить доступ к TCP 4001...",
      v.Disable4001 ? "Доступ к последовательному порту TCP 4001 запрещен..."
                    : "Доступ к последовательному порту TCP 4001 разрешен...",
      true);
  add((f1 || f2) && m[mEnableUdp], param::kEnableUdp, {v.EnableUdp}, "Не удалось изменить доступ к UDP 3000...",
      v.EnableUdp ? "Доступ к последовательному порту UDP 3000 разрешен..."
                  : "Доступ к последовательному порту UDP 3000 запрещен...",
      true);
  if (f2 || f3) {
    for (int i = 0; i < kKeyCount; ++i) {
      if (!s.key_changed[static_cast<size_t>(i)]) continue;
      PlannedWrite* w = add(true, 0, Bytes(s.keys[static_cast<size_t>(i)].code, 8), "Ключ не записан...",
                            "Ключ успешно записан...", false);
      // The key number makes WriteChangedSettings use the key command; the address of 0 given
      // above is not used then.
      w->key = i;
    }
  }
  // The MAC comes last because frames are addressed by it: all other items go out under the old
  // one. The mark makes the sender write the matching serial number afterwards.
  if (PlannedWrite* w = add(m[mMac], param::kMac, Bytes(&v.Mac, 6), "MAC адрес не записан...",
                            "MAC адрес успешно записан...", true))
    w->mac = true;
  return plan;
}

// Fills `now` with what the plan will be laid over, and returns an empty string on success. Any
// part that can't be read refuses the whole save before a single write, because merging with stale
// data could undo settings changed elsewhere.
std::string ReadSettingsBeforeWrite(EthBlockSearch& search, int row, const DrbfSettingsResult& s, int attempts,
                                    BlockSettings& now) {
  search.Finish();
  if (row < 1 || row > search.Count() || search.Row(row).record.empty()) return UnreadText(search.Name());
  const bool f2 = search.Family() == 2;
  const bool loops = f2 && LoopsChanged(s);
  const bool strategy = f2 && s.marks[mStrategyBlock];
  // The record is read afresh only if something in it will be written. Otherwise the row's copy is
  // enough, as none of its bytes are sent.
  if (RecordChanged(s.marks)) {
    std::vector<uint8_t> record = search.ReadRowRecord(row, attempts);
    if (record.size() != kDrbfRecordSize) return UnreadText(search.Name());
    std::memcpy(now.record.Bytes(), record.data(), kDrbfRecordSize);
  } else {
    now.record = search.Row(row).Block();
  }
  if (!loops && !strategy) return std::string();
  if (!search.OpenSocketForRow(row)) return UnreadText(search.Name());
  const MacAddress mac = search.Row(row).Block().Mac;
  uint8_t block[64];
  // Reads into a buffer of 64 bytes and copies only as many as the caller needs: 32 for the loops,
  // 24 for the strategy. The target stays unchanged if all attempts fail.
  auto read = [&](uint16_t address, uint8_t* out, size_t size) {
    for (int attempt = 0; attempt < std::max(attempts, 1); ++attempt) {
      if (!EthCmdReadBlock(search.Socket(), mac, address, block)) continue;
      std::memcpy(out, block, size);
      return true;
    }
    return false;
  };
  // A part that isn't needed counts as read, and a failure of the loops skips the strategy.
  const bool read_all = (!loops || read(param::kDryContacts, now.loops.data(), now.loops.size())) &&
                        (!strategy || read(param::kStrategyBlock, now.strategy.data(), now.strategy.size()));
  search.Socket().Close();
  return read_all ? std::string() : UnreadText(search.Name());
}

// Sends the plan in order and stops at the first failure. Writes already made are not taken back,
// and the restart they may have asked for is not sent then. The result tells whether all items
// were written.
bool WriteChangedSettings(EthBlockSearch& search, int row, const std::vector<PlannedWrite>& plan, int attempts) {
  search.Finish();
  search.Socket().Close();
  bool restart = false;
  for (const PlannedWrite& w : plan) {
    bool ok;
    if (w.key >= 0) {
      Say(search, "Запись ключа номер " + std::to_string(w.key + 1) + ": " + Ds1990CodeToHex(w.data.data()));
      ok = search.OpenSocketForRow(row) &&
           EthCmdWriteKey(search.Socket(), search.Row(row).Block().Mac, w.data.data(), static_cast<uint16_t>(w.key));
      search.Socket().Close();
    } else {
      ok = WriteBlockParam(search, row, w.data.data(), w.address, w.data.size(), attempts);
    }
    if (!ok) {
      Say(search, w.failure);
      return false;
    }
    Say(search, w.success);
    for (const std::string& line : w.after) Say(search, line);
    restart = restart || w.restart;
    if (w.mac) {
      // The row already holds the record returned by the MAC write, so this is the new address.
      // Its last two bytes make the serial number, high byte first: a MAC ending in 12-34 gives
      // 0x1234, which is sent as 34 12.
      const MacAddress& mac = search.Row(row).Block().Mac;
      const uint16_t serial = static_cast<uint16_t>(mac.b[4] << 8 | mac.b[5]);
      const uint8_t data[2] = {static_cast<uint8_t>(serial), static_cast<uint8_t>(serial >> 8)};
      if (!WriteBlockParam(search, row, data, param::kSerNum, 2, attempts)) return false;
    }
  }
  // A single restart serves all items that need one, and it waits until the last write is done.
  // Its outcome does not change the result, since the settings are already written.
  if (restart) RestartBlock(search, row);
  return true;
}

// The returned text covers only the reading before the write. A failed write is reported through
// the messages and leaves the string empty, so `written` is what tells whether the settings were
// saved.
std::string WriteSettingsChanges(EthBlockSearch& search, int row, const ZIB_FIND_INFO_DRBF& found,
                                 const LoopRecord& loops_shown, const DrbfSettingsResult& s, int attempts,
                                 bool* written) {
  if (written) *written = false;
  BlockSettings now;
  if (std::string unread = ReadSettingsBeforeWrite(search, row, s, attempts, now); !unread.empty()) return unread;
  const std::vector<PlannedWrite> plan =
      PlanSettingsWrites(found, loops_shown, now, s, search.Family(), search.Name());
  const bool all = WriteChangedSettings(search, row, plan, attempts);
  if (written) *written = all;
  return std::string();
}

// Saves a DIN adapter's settings by sending its whole record back with the form's changes in it.
// The record is read just before, so that bytes the form does not cover return as the adapter
// holds them. The returned text is a refusal before sending; after that, and for a bad row, it is
// empty and only `written` shows success.
std::string WriteDinSettings(EthBlockSearch& search, int row, const std::vector<uint8_t>& shown,
                             const DinFormValues& form, const std::string& password, int attempts, bool* written) {
  if (written) *written = false;
  if (row < 1 || row > search.Count()) return std::string();
  // The adapter's record as it holds it now.
  std::vector<uint8_t> record = search.ReadRowRecord(row, attempts);
  if (record.size() != kDinRecordSize) return UnreadText("ДРБФ-Е-DIN");
  if (std::string refused = DinChangesOver(form, shown, record); !refused.empty()) return refused;
  if (!search.OpenSocketForRow(row)) return std::string();
  TUDP& socket = search.Socket();
  const MacAddress mac = search.Row(row).Block().Mac;
  // The command is at 0, the MAC at 1 to 6 and the password at 7 to 22, which ends with a zero as
  // at most 15 bytes are copied. Bytes 2 to 99 of the record go to 23 to 120. The checksum is made
  // last, over the finished frame.
  uint8_t frame[122] = {'w'};
  std::memcpy(frame + 1, mac.b, 6);
  const std::string secret = cp::Utf8ToCp1251(password).substr(0, 15);
  std::memcpy(frame + 7, secret.data(), secret.size());
  std::memcpy(frame + 23, record.data() + 2, 98);
  DinFrameChecksum(frame);
  // A missing confirmation sends the same frame again, while a failed send ends the call.
  for (int attempt = 0; attempt < std::max(attempts, 1); ++attempt) {
    if (!SendBlockBytes(socket, frame, sizeof frame)) {
      Say(search, "Не удалось послать данные для записи в ДРБФ-Е-DIN....");
      socket.Close();
      return std::string();
    }
    if (WaitOk(socket, 'w')) {
      Say(search, "Успешно записанов ДРБФ-Е-DIN...");
      socket.Close();
      if (written) *written = true;
      return std::string();
    }
  }
  Say(search, kNoAnswer + "ДРБФ-Е-DIN...");
  socket.Close();
  return std::string();
}

}  // namespace network
