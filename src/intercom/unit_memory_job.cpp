// Jobs of the talk-unit worker that move the setup memory: the memory of
// the ВТИ on the serial line in 32-byte steps (0xEE, 0xEF), the memory of a
// unit on the line byte by byte (line sub-commands 0x64, 0x65) and the list
// of talk panels a ВТИ keeps at memory address 256 + 8 x entry, directly
// (0xDC, 0xDD) or over the line through page and in-page address (0x66,
// 0x67, 0x68).

#include <algorithm>
#include <cstdio>
#include <string>

#include "intercom/unit_setup_frame.h"
#include "intercom/vti_thread.h"

namespace intercom {

namespace {

// Moves settings and panel lists between the window and talk units, in pieces whose failure ends
// the job. The setup jobs unpack their task into the shared memory_block and memory_line_address,
// which the window is then shown. A write of the full settings block needs an earlier full read,
// because the edit is merged against setup_base, the copy that read left behind. The panel-list
// jobs go entry by entry through WritePanelEntry and ReadPanelEntry, which choose the direct
// command for address 0 and the paged line commands for other addresses.
std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

constexpr uint8_t kLinePage = 0x66;
constexpr uint8_t kLinePageAddress = 0x67;
constexpr uint8_t kLinePageWrite = 0x68;
constexpr uint8_t kLineMemoryWrite = 0x65;
// The last entry read is 53, at memory address 256 + 8 x 53 = 680.
constexpr int kPanelListReadMax = 54;

// The 8 memory bytes of a panel-list entry.
void EntryBytes(const VTI_TRAIN_PU& e, uint8_t (&bytes)[8]) {
  bytes[0] = static_cast<uint8_t>(e.WagonPP);
  // Low byte first: train 300 (0x012C) is stored as 0x2C, 0x01. Only the low 16 bits are kept.
  bytes[1] = static_cast<uint8_t>(e.Train & 0xFF);
  bytes[2] = static_cast<uint8_t>((e.Train >> 8) & 0xFF);
  bytes[3] = static_cast<uint8_t>(e.Wagon);
  bytes[4] = static_cast<uint8_t>(e.IdPu);
  // The year shares its byte with the ВТИ flag in bit 7: year 24 is stored as 0x18, or as 0x98 for
  // a ВТИ. EntryOf must split it the same way.
  bytes[5] = static_cast<uint8_t>((e.Year & 0x7F) | (e.IsVti ? 0x80 : 0));
  bytes[6] = static_cast<uint8_t>(e.Number & 0xFF);
  bytes[7] = static_cast<uint8_t>(e.Number >> 8);
}

VTI_TRAIN_PU EntryOf(const uint8_t (&bytes)[8]) {
  VTI_TRAIN_PU e;
  e.WagonPP = bytes[0];
  e.Train = bytes[1] | bytes[2] << 8;
  e.Wagon = bytes[3];
  e.IdPu = bytes[4];
  e.Year = static_cast<uint8_t>(bytes[5] & 0x7F);
  e.IsVti = (bytes[5] & 0x80) ? 1 : 0;
  e.Number = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
  return e;
}

}  // namespace

// Moves exactly 32 bytes, so `data` must have room for them. A read sends 4 bytes and expects 36,
// a write the reverse; on a failed read `data` is left untouched.
bool ThreadVti::SetupStep(bool write, uint16_t address, uint8_t* data) {
  message = (write ? "Запись EPROM: " : "Чтение EPROM: ") + Hex4(address);
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = write ? "Команда 0xEF" : "Команда 0xEE";
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  const uint8_t code = write ? 0xEF : 0xEE;
  request[0] = code;
  request[1] = static_cast<uint8_t>(address & 0xFF);
  request[2] = static_cast<uint8_t>(address >> 8);
  int n = 3;
  if (write) {
    std::copy(data, data + 32, request + 3);
    n += 32;
  }
  SetChecksum(n + 1);
  if (!Command(n + 1, write ? 4 : 36, true)) {
    ReportError(write ? "Ошибка записи EPROM..." : "Ошибка чтения EPROM...", true);
    return false;
  }
  // The answer must repeat the code and both address bytes, so a reply to some other step is not
  // taken for this one.
  if (answer[0] != code || answer[1] != request[1] || answer[2] != request[2]) {
    ReportError(write ? "Ошибка в ответе записи EPROM.." : "Ошибка в ответе чтения EPROM..", true);
    return false;
  }
  if (!write) std::copy(answer + 3, answer + 35, data);
  return true;
}

void ThreadVti::JobReadSetup(const VTI_TASK& task) {
  const VtiMemoryBlock asked = MemoryBlockOf(task);
  memory_block = VtiMemoryBlock{};
  memory_block.address = asked.address;
  memory_line_address = task.address;
  if (!SetupStep(false, asked.address, memory_block.data)) return;
  memory_block.length = 32;
  if (asked.length > 32) {
    if (!SetupStep(false, static_cast<uint16_t>(asked.address + 32), memory_block.data + 32)) return;
    memory_block.length = 64;
  }
  // Only a complete settings block can serve as the base of a later merge. A failed or partial
  // read leaves the earlier base as it was.
  if (asked.address == 0 && memory_block.length == 64) {
    std::copy(std::begin(memory_block.data), std::end(memory_block.data), setup_base);
    setup_base_read = true;
  }
  ReportError("Успешно прочитано из EPROM...", true);
  Sync([this](VtiWindow& w) { w.ShowSetupBlock(memory_block); });
}

// A block of 64 bytes at address 0 is treated as the settings and merged first; other blocks are
// written as given, in one or two steps of 32 bytes.
void ThreadVti::JobWriteSetup(const VTI_TASK& task) {
  memory_block = MemoryBlockOf(task);
  memory_line_address = task.address;
  if (memory_block.address == 0 && memory_block.length == 64) {
    // The settings block as the ВТИ holds it now: what changed there since
    // the read and was not edited here goes back unchanged; a failed read
    // writes nothing.
    if (!setup_base_read) {
      ReportError("Ошибка чтения EPROM...", true);
      return;
    }
    // Read into a local buffer because memory_block still holds the operator's edit, which the
    // merge needs beside the base and the present contents.
    uint8_t present[64];
    if (!SetupStep(false, 0, present) || !SetupStep(false, 32, present + 32)) return;
    uint8_t merged[64];
    MergeVtiSetup(setup_base, memory_block.data, present, merged);
    std::copy(std::begin(merged), std::end(merged), memory_block.data);
  }
  if (!SetupStep(true, memory_block.address, memory_block.data)) return;
  if (memory_block.length > 32 &&
      !SetupStep(true, static_cast<uint16_t>(memory_block.address + 32), memory_block.data + 32))
    return;
  // The base moves on only after both halves were written, so the next edit is compared with what
  // the unit now holds. The block is shown again because the merge may have brought in values the
  // operator had not seen.
  if (memory_block.address == 0 && memory_block.length == 64) {
    std::copy(std::begin(memory_block.data), std::end(memory_block.data), setup_base);
    ReportError("Успешно записано в EPROM...", true);
    Sync([this](VtiWindow& w) { w.ShowSetupBlock(memory_block); });
    Sync([](VtiWindow& w) { w.OnSetupWritten(); });
    return;
  }
  ReportError("Успешно записано в EPROM...", true);
  Sync([](VtiWindow& w) { w.OnSetupWritten(); });
}

// Takes one LineCommand per byte, with the value arriving in r2. The first failed byte ends the
// job before the window is given anything, so a partly read block is not shown.
void ThreadVti::JobReadSlaveMemory(const VTI_TASK& task) {
  const VtiMemoryBlock asked = MemoryBlockOf(task);
  memory_block = VtiMemoryBlock{};
  std::fill(std::begin(memory_block.data), std::end(memory_block.data), 0xFF);
  memory_block.address = asked.address;
  memory_block.length = asked.length;
  memory_line_address = task.address;
  message = "Чтение EPROM Slave...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "EPROM: " + std::to_string(asked.address) + " ADR: " + std::to_string(task.address);
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  // Address 0 is not read over the line, and more than 64 bytes would overrun the block's buffer.
  if (task.address == 0 || asked.length > 64) return;
  for (int i = 0; i < asked.length; ++i) {
    uint8_t r1 = 0, r2 = 0;
    // The command carries one address byte, so the block must lie within 0..255; beyond that the
    // address wraps, 256 becoming 0.
    if (!LineCommand(task.address, kVtiLineMemoryRead, static_cast<uint8_t>((asked.address + i) & 0xFF), r1, r2))
      return;
    memory_block.data[i] = r2;
  }
  ReportError("Успешно прочитано из EPROM", true);
  Sync([this](VtiWindow& w) { w.ShowSlaveSetup(memory_line_address, memory_block); });
}

// Works in two passes: for an edited task it first reads the whole block and merges, then it goes
// through the bytes and writes those that differ. All reads for the merge come before the first
// write, so a failure there leaves the unit unchanged.
void ThreadVti::JobWriteLziMemory(const VTI_TASK& task) {
  memory_block = MemoryBlockOf(task);
  memory_line_address = task.address;
  message = "Запись EPROM ЛЗИ...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "EPROM: " + std::to_string(memory_block.address);
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  if (memory_block.length > 64) return;
  if (task.edited) {
    // The settings as the unit holds them now: a field the operator did not
    // change in the dialog goes back as the unit holds it, whatever changed
    // there while the dialog was open; a failed read writes nothing.
    VtiSetupBlock present, merged;
    std::fill(std::begin(present), std::end(present), 0xFF);
    for (int i = 0; i < memory_block.length; ++i) {
      uint8_t r1 = 0, r2 = 0;
      if (!LineCommand(task.address, kVtiLineMemoryRead, static_cast<uint8_t>((memory_block.address + i) & 0xFF), r1,
                       r2)) {
        ReportError("Ошибка чтения EPROM...", true);
        return;
      }
      present[i] = r2;
    }
    VtiSetupBlock shown, edited;
    std::copy(std::begin(task.shown), std::end(task.shown), shown);
    std::copy(std::begin(memory_block.data), std::end(memory_block.data), edited);
    // The merge takes full 64-byte blocks, but a task may be shorter. With a length of 39, bytes
    // 39..63 are made equal in all three inputs, so they count as unedited, and only the first 39
    // are copied back.
    for (int i = memory_block.length; i < 64; ++i) shown[i] = edited[i] = present[i];
    MergeVtiSetup(shown, edited, present, merged);
    std::copy(merged, merged + memory_block.length, memory_block.data);
  }
  for (int i = 0; i < memory_block.length; ++i) {
    uint8_t r1 = 0, r2 = 0;
    if (!LineCommand(task.address, kVtiLineMemoryRead, static_cast<uint8_t>((memory_block.address + i) & 0xFF), r1,
                     r2)) {
      if (task.edited) ReportError("Ошибка чтения EPROM...", true);
      return;
    }
    // Matching bytes are not written again. After a break half-way, the bytes already written stay
    // in the unit, and a repeated job passes over them.
    if (r2 == memory_block.data[i]) continue;
    if (!LineCommand(task.address, kLineMemoryWrite, memory_block.data[i], r1, r2)) return;
  }
  ReportError("Успешно записано в EPROM", true);
}

// Line 0xFF (the unit must be a ВТИ) and line 0x66 with the page of entry i.
bool ThreadVti::LineVtiPage(uint8_t address, int index) {
  const std::string at = "(адрес " + std::to_string(address) + ")";
  uint8_t r1 = 0, r2 = 0;
  if (!LineCommand(address, kVtiLineIdentify, 0, r1, r2)) {
    ReportError("Ошибка: ВТИ не отвечает..." + at, true);
    return false;
  }
  if (r2 != kVtiTypeVti) {
    ReportError("Ошибка: устройство по адресу " + std::to_string(address) + " не ВТИ !", true);
    return false;
  }
  // Entry 0 lies at 256 (page 1), entry 31 at 504 (page 1) and entry 32 at 512 (page 2). Entries
  // are 8 bytes on 8-byte boundaries and so do not cross a page, which is why one page command per
  // entry is enough.
  const int memory_address = 256 + 8 * index;
  if (!LineCommand(address, kLinePage, static_cast<uint8_t>(memory_address >> 8), r1, r2)) {
    ReportError("Ошибка 102: ВТИ не отвечает..." + at, true);
    return false;
  }
  return true;
}

// An index without an entry writes the end mark instead, a first byte of 0xFF, which
// JobReadPanelList recognises as outside 1..20. JobWritePanelList uses this to close the list.
bool ThreadVti::WritePanelEntry(uint8_t address, int index) {
  uint8_t bytes[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0};
  const VTI_TRAIN_PU* entry = panel_list ? panel_list->Get(index) : nullptr;
  if (entry) EntryBytes(*entry, bytes);
  if (address == 0) {
    message = "Команда 0xDD";
    Sync([this](VtiWindow& w) { w.ShowDetail(message); });
    request[0] = 0xDD;
    request[1] = static_cast<uint8_t>(index);
    std::copy(bytes, bytes + 8, request + 2);
    SetChecksum(11);
    if (!Command(11, 4, true)) {
      ReportError("Ошибка записи ПУ...", true);
      return false;
    }
    // Besides the repeated code and index, the third byte must be nonzero for the write to count
    // as done.
    if (answer[0] != 0xDD || answer[1] != static_cast<uint8_t>(index) || answer[2] == 0) {
      ReportError("Ошибка в ответе записи ПУ..", true);
      return false;
    }
    return true;
  }
  // Over the line the end mark fills all 8 bytes with 0xFF, whereas the direct command sends 0xFF
  // followed by zeros.
  if (!entry) std::fill(std::begin(bytes), std::end(bytes), 0xFF);
  const int memory_address = 256 + 8 * index;
  message = "Запись EPROM Slave...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "EPROM: " + std::to_string(memory_address) + " ADR: " + std::to_string(address);
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  if (!LineVtiPage(address, index)) return false;
  const std::string at = "(адрес " + std::to_string(address) + ")";
  // Each byte takes two commands, its in-page address and then its value, in that order. A failure
  // between them leaves the entry partly written.
  for (int i = 0; i < 8; ++i) {
    uint8_t r1 = 0, r2 = 0;
    if (!LineCommand(address, kLinePageAddress, static_cast<uint8_t>((memory_address + i) & 0xFF), r1, r2)) {
      ReportError("Ошибка 103: ВТИ не отвечает..." + at, true);
      return false;
    }
    if (!LineCommand(address, kLinePageWrite, bytes[i], r1, r2)) {
      ReportError("Ошибка 104: ВТИ не отвечает..." + at, true);
      return false;
    }
  }
  return true;
}

// Fills `entry` from a single 0xDC answer or from eight line commands. On a failure over the line
// the first bytes may already be set, so the caller must use `entry` only when the result is true.
bool ThreadVti::ReadPanelEntry(uint8_t address, int index, uint8_t (&entry)[8]) {
  if (address == 0) {
    message = "Команда 0xDC";
    Sync([this](VtiWindow& w) { w.ShowDetail(message); });
    if (!Request({0xDC, static_cast<uint8_t>(index)}, 11)) {
      ReportError("Ошибка чтения ПУ...", true);
      return false;
    }
    if (answer[0] != 0xDC || answer[1] != static_cast<uint8_t>(index)) {
      ReportError("Ошибка в ответе чтения ПУ..", true);
      return false;
    }
    std::copy(answer + 2, answer + 10, entry);
    return true;
  }
  const int memory_address = 256 + 8 * index;
  message = "Чтение EPROM Slave...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  message = "EPROM: " + std::to_string(memory_address) + " ADR: " + std::to_string(address);
  Sync([this](VtiWindow& w) { w.ShowDetail(message); });
  if (!LineVtiPage(address, index)) return false;
  for (int i = 0; i < 8; ++i) {
    uint8_t r1 = 0, r2 = 0;
    if (!LineCommand(address, kLinePageAddress, static_cast<uint8_t>((memory_address + i) & 0xFF), r1, r2)) {
      ReportError("Ошибка 103: ВТИ не отвечает...(адрес " + std::to_string(address) + ")", true);
      return false;
    }
    // The answer to the in-page address command already carries the stored byte, so no separate
    // read command follows.
    entry[i] = r2;
  }
  return true;
}

// Reports the outcome through OnPanelListWritten on every path, the missing list included.
void ThreadVti::JobWritePanelList(uint8_t address) {
  message = "Запись списка ПУ...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  if (!panel_list) {
    ReportError("Не задан список ПУ...", true);
    Sync([address](VtiWindow& w) { w.OnPanelListWritten(address, false); });
    return;
  }
  const int entries = static_cast<int>(panel_list->Count());
  Sync([entries](VtiWindow& w) { w.ShowProgress(entries + 1); });
  bool ok = true;
  // Runs one past the last entry to write the end mark: a list of 3 writes indices 0..3. A stop or
  // failure leaves the entries already written in the unit and sends no end mark.
  for (int i = 0; i <= entries; ++i) {
    if (Terminated() || stop_request.load() || !WritePanelEntry(address, i)) {
      ok = false;
      break;
    }
    Sync([i](VtiWindow& w) { w.StepProgress(i + 1); });
  }
  Sync([](VtiWindow& w) { w.HideProgress(); });
  Sync([address, ok](VtiWindow& w) { w.OnPanelListWritten(address, ok); });
}

void ThreadVti::JobReadPanelList(uint8_t address) {
  message = "Чтение списка ПУ...";
  Sync([this](VtiWindow& w) { w.ShowOperation(message); });
  if (!panel_list) {
    ReportError("Не задан список ПУ...", true);
    Sync([address](VtiWindow& w) { w.OnPanelListRead(address, false); });
    return;
  }
  // The entries go into a list of the job's own: the window's list (the
  // operator's work, kept between runs) is replaced only by a whole list,
  // never emptied or cut by a read that failed half-way.
  VTI_TRAIN_PU_LIST read;
  Sync([](VtiWindow& w) { w.ShowProgress(kPanelListReadMax); });
  bool ok = false;
  for (int i = 0; i < kPanelListReadMax; ++i) {
    uint8_t bytes[8] = {};
    if (Terminated() || stop_request.load() || !ReadPanelEntry(address, i, bytes)) {
      ok = false;
      break;
    }
    Sync([i](VtiWindow& w) { w.StepProgress(i + 1); });
    // A first byte of 1..20 marks a real entry. An end mark at index 0 is a successful read of an
    // empty list, and it empties the window's list too.
    if (bytes[0] < 1 || bytes[0] > 20) {
      ok = true;  // the end mark
      break;
    }
    read.Add(EntryOf(bytes));
    // Set after each entry so that a list filling all 54 places, with no end mark met, still
    // counts as read.
    ok = true;
  }
  Sync([](VtiWindow& w) { w.HideProgress(); });
  // `read` is captured by reference, so this must run before the method returns. The replacement
  // and the notice share one Sync call, and the handler therefore finds the new list complete; on
  // failure the old one is left alone.
  Sync([this, address, ok, &read](VtiWindow& w) {
    if (ok) {
      panel_list->Clear();
      for (int i = 0; i < static_cast<int>(read.Count()); ++i) panel_list->Add(*read.Get(i));
    }
    w.OnPanelListRead(address, ok);
  });
}

}  // namespace intercom
