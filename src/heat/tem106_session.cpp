/*
 * Reads a TEM-106 heat meter over a connection, or the same memory from dump files, and turns the
 * bytes into current values, error bytes and daily archive records. Live reads go through
 * Exchange, which frames, repeats and checks one request; their file counterparts go through
 * FileRead. InitChannel has to come before live reads, since it opens the port and sets the
 * ChannelText that Exchange consults. ReadCurrent fills Data and Variant, on which the day
 * pointer, the flash dump's size and the search by the meter's clock rely. The file reads find
 * their dumps by folder, channel and address, under the names DumpMemory writes to.
 */
#include "heat/tem106_session.h"

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "foundation/bits.h"
#include "foundation/byte_reader.h"
#include "foundation/typed_number.h"
#include "foundation/checksums.h"
#include "foundation/program_globals.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"
#include "services/file_backup.h"
#include "services/progress_seam.h"

namespace heat {

namespace {

// Tries of one request before Exchange gives up; send failures, short answers, bad start bytes and
// bad sums all use up a try.
constexpr int kTem106Attempts = 20;
// Equals the most data an answer carries, and divides the 128, 2048 and 384 byte areas without a
// remainder, so the block loops need no short last read.
constexpr size_t kTem106Block = 64;
// The channel identification of the adapter that needs a pause before the
// answer is read.
constexpr const char* kTem106SlowAdapter = "ID=50 VER=353";

// Folder "data", kind "TIMER2K", channel 2 and address 5 give "data/TEM-106-TIMER2K-2-5.dat"; an
// empty folder gives the bare file name, with no leading slash.
std::string Tem106DumpName(const std::string& folder, const char* kind, unsigned channel, int address) {
  std::string name = folder;
  if (!name.empty() && name.back() != '/') name += '/';
  char tail[96];
  std::snprintf(tail, sizeof tail, "TEM-106-%s-%u-%u.dat", kind, channel, static_cast<unsigned>(address));
  return name + tail;
}

}  // namespace

// Gives no value for text that is not an integer within 0..kTem106LastAddress, so a caller can
// tell a refusal from a typed 0.
std::optional<int> Tem106AddressFromText(const std::string& text) {
  const std::optional<int64_t> address = foundation::ReadFieldInteger(text, 0, kTem106LastAddress);
  if (!address) return std::nullopt;
  return static_cast<int>(*address);
}

std::string Tem106AddressRefusal(const std::string& text) {
  return "Адрес: " + foundation::FieldRangeMessage(text, 0, kTem106LastAddress);
}

// Address text that does not parse becomes address 0 without a message, so a caller that wants to
// refuse it has to test it with Tem106AddressFromText first. The connection may be null, and reads
// then fail; the host may not, because Report calls it unconditionally.
Tem106Session::Tem106Session(TZVDConnection* connection, Tem106Host* host, uint8_t channel, int speed_index,
                             const std::string& folder, const std::string& address_text)
    : Channel(channel),
      SpeedIndex(speed_index),
      Address(Tem106AddressFromText(address_text).value_or(0)),
      connection_(connection),
      host_(host) {
  Log = std::make_unique<SERIAL_LOG>(DataFolder + "tem106.log");
  // The names are fixed here from the channel and address given, so later changes to Channel or
  // Address do not move the dumps. The order has to match the values of Tem106Dump, which index
  // this list.
  dump_files_ = {Tem106DumpName(folder, "TIMER128", channel, Address),
                 Tem106DumpName(folder, "TIMER2K", channel, Address),
                 Tem106DumpName(folder, "FLASH512K", channel, Address)};
}

Tem106Session::~Tem106Session() = default;

const std::string& Tem106Session::DumpFile(Tem106Dump dump) const {
  return dump_files_[static_cast<size_t>(dump)];
}

void Tem106Session::Report(const std::string& text) {
  Log->write_text(text);
  host_->Report(text);
}

void Tem106Session::ReportAddr(const std::string& text) { Report(std::to_string(Address) + " " + text); }

// Milliseconds since the current attempt of Exchange began, as t0_ is set anew for each one.
uint32_t Tem106Session::Elapsed() const { return static_cast<uint32_t>(sys::GetTickCount64() - t0_); }

// Sends one request and waits for its answer, up to kTem106Attempts times, and returns true only
// for an answer of full length with the right start byte and sum. The answer buffer is written
// only after those checks, so a failed call leaves it as it was. An empty buffer still runs the
// whole exchange but drops the data.
bool Tem106Session::Exchange(uint8_t address, uint8_t command, std::span<const uint8_t> data,
                             std::span<uint8_t> answer) {
  Log->write_text("Адрес: " + std::to_string(address) + " Команда: " + std::to_string(command) +
                  " Длина: " + std::to_string(data.size()));
  const std::vector<uint8_t> frame = Tem106Request(address, command, data);
  // ReadPasses is held to 1..1000, so at least one pass reads the port and a wrong setting cannot
  // stretch the wait without limit.
  const int passes = std::clamp(ReadPasses, 1, 1000);
  const std::string ms = " мсек]";
  for (int attempt = 0; attempt < kTem106Attempts; ++attempt) {
    t0_ = sys::GetTickCount64();
    // A missing connection ends the call at once, since repeating could not help.
    if (!connection_) return false;
    // The kit's exchange: the channel emptied and the request written
    // without a drain wait; the answer is taken byte by byte below, each by
    // the port's read within its time-out.
    devkit::ExchangeOptions options;
    options.purge = true;
    options.drain_asks = 0;
    devkit::ByteExchange exchange(connection_);
    if (!exchange.Send(frame, options)) {
      Report("Ошибка посылки запроса ! [" + std::to_string(Elapsed()) + ms);
      continue;
    }
    Log->write_out_bytes(frame.data(), frame.size());
    // Until LEN arrives the shortest answer, 7 bytes, is expected; this also keeps the loop
    // running past the sixth byte, where the true length becomes known.
    size_t expected = kTem106FrameOverhead;
    if (ChannelText.find(kTem106SlowAdapter) != std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The answer never holds more than 64 data bytes, whatever LEN says.
    std::array<uint8_t, kTem106FrameOverhead + kTem106MaxData> received{};
    size_t count = 0;
    // A pass takes bytes until the answer is whole or a read yields nothing. Later passes carry on
    // from the same count after a 1 ms pause, so an answer arriving in pieces is joined and not
    // asked for again.
    for (int pass = 0; pass < passes; ++pass) {
      uint8_t byte = 0;
      while (count < expected && exchange.Take(std::span<uint8_t>(&byte, 1))) {
        Log->write_in_byte(byte);
        received[count++] = byte;
        // LEN is the sixth byte, after the start, address, inverted address, group and command. A
        // LEN of 10 makes the whole answer 17 bytes.
        if (count == 6) {
          size_t len = byte;
          if (len > kTem106MaxData) {
            Report("Неверное значение поля LEN: " + std::to_string(len) + ", а максимальное значение 64 ! [" +
                   std::to_string(Elapsed()) + ms);
            // Without this cut a LEN of 200 would let the loop write 207 bytes into the 71 of
            // received.
            len = kTem106MaxData;
          }
          expected = kTem106FrameOverhead + len;
        }
      }
      // The last pass leaves without the pause, as no read would follow it.
      if (count >= expected || pass + 1 == passes) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      host_->ProcessMessages();
    }
    if (count == expected) {
      // The answer read through a reader over the bytes received: the
      // start, five header bytes, the data and the sum.
      const std::span<const uint8_t> whole(received.data(), count);
      wire::ByteReader reader(whole);
      const uint8_t start = reader.U8();
      reader.Skip(5);
      // This data is the answer's and hides the parameter of the same name, which holds the
      // request's.
      const std::span<const uint8_t> data = reader.Take(expected - kTem106FrameOverhead);
      if (start != kTem106AnswerStart) {
        Report("Неверная сигнатура блока (должна быть 0xAA) [" + std::to_string(Elapsed()) + ms);
        continue;
      }
      // The sum byte is 0xFF minus the sum before it, so the whole frame adds up to 0xFF: bytes
      // summing to 0x1BC leave 0xBC, the sum byte is 0x43, and 0xBC + 0x43 = 0xFF.
      if (Sum8(whole) != 0xFF) {
        Report("Неверная контрольная сумма ! [" + std::to_string(Elapsed()) + ms);
        continue;
      }
      if (!answer.empty() && !data.empty()) {
        // The smaller size wins, so an answer with more data than was asked for cannot run past
        // the caller's buffer.
        const size_t n = std::min(data.size(), answer.size());
        std::copy_n(data.begin(), n, answer.begin());
      }
      Log->write_line("Получено...Сумма ОК...");
      return true;
    }
    Report("Получено " + std::to_string(count) + " байт, ожидали " + std::to_string(expected) +
           " байт - выполняем повтор... [" + std::to_string(Elapsed()) + ms);
  }
  return false;
}

// A null buffer becomes an empty span, so the exchange is made and checked but nothing is copied.
// The 128 and flash reads below do the same.
bool Tem106Session::ReadMem2K(uint8_t address, uint16_t memory_address, uint8_t count, uint8_t* buffer) {
  const auto data = Tem106Mem2KData(memory_address, count);
  return Exchange(address, kTem106ReadMem2K, data, std::span<uint8_t>(buffer, buffer ? count : 0));
}

bool Tem106Session::ReadMem128(uint8_t address, uint8_t offset, uint8_t count, uint8_t* buffer) {
  const auto data = Tem106Mem128Data(offset, count);
  return Exchange(address, kTem106ReadMem128, data, std::span<uint8_t>(buffer, buffer ? count : 0));
}

bool Tem106Session::ReadFlash(uint8_t address, uint32_t offset, uint8_t count, uint8_t* buffer) {
  const auto data = Tem106FlashData(offset, count);
  return Exchange(address, kTem106ReadFlash, data, std::span<uint8_t>(buffer, buffer ? count : 0));
}

// Succeeds only when all count bytes were read: a 100-byte file gives just 36 bytes to a 64-byte
// read at offset 64, which is refused. The buffer may then be partly written.
bool Tem106Session::FileRead(const std::string& file, uint64_t offset, uint8_t count, uint8_t* buffer) {
  std::ifstream in(file, std::ios::binary);
  if (in) {
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(buffer), count);
    if (in.gcount() == count) return true;
  }
  Report("Не могу прочитать файл: " + file);
  return false;
}

// The meter address goes unused, since the file's name already carries it. A memory offset serves
// directly as the file offset because DumpMemory writes its blocks in order from 0.
bool Tem106Session::FileReadMem128(uint8_t, uint8_t offset, uint8_t count, uint8_t* buffer) {
  return FileRead(DumpFile(Tem106Dump::kMem128), offset, count, buffer);
}

bool Tem106Session::FileReadMem2K(uint8_t, uint16_t memory_address, uint8_t count, uint8_t* buffer) {
  return FileRead(DumpFile(Tem106Dump::kMem2K), memory_address, count, buffer);
}

bool Tem106Session::FileReadFlash(uint8_t, uint32_t offset, uint8_t count, uint8_t* buffer) {
  return FileRead(DumpFile(Tem106Dump::kFlash), offset, count, buffer);
}

bool Tem106Session::InitChannel() {
  const bool opened = connection_ && connection_->AdapterOpen(Channel, SpeedIndex, 0, 0, 0);
  if (opened) {
    Report("Канал связи инициализирован успешно.");
  } else {
    const std::string error = connection_ ? connection_->GetLastErrorText() : std::string("нет подключения");
    const int32_t code = connection_ ? connection_->GetLastError() : 0;
    Report(devkit::NamingPort("Не могу инициализировать канал связи: " + error + " [" + std::to_string(code) + "]",
                              connection_));
  }
  // The adapter is described even when opening failed, so the caption and ChannelText are set
  // either way; the return value tells only of the opening.
  ChannelText = connection_ ? connection_->AdapterDescribe(200) : std::string();
  Report(ChannelText);
  Caption = "Теплосчетчик ТЭМ-106 №" + std::to_string(Address) + " [" + ChannelText + "]";
  return opened;
}

bool Tem106Session::ReadMemory(bool from_file, uint16_t memory_address, uint8_t count, uint8_t* buffer) {
  const uint8_t address = static_cast<uint8_t>(Address);
  return from_file ? FileReadMem2K(address, memory_address, count, buffer)
                   : ReadMem2K(address, memory_address, count, buffer);
}

// Runs the read steps in order and stops at the first failure, leaving in Data what the earlier
// steps stored. The configuration steps are skipped once ConfigRead is set, so later calls begin
// at index 8.
bool Tem106Session::ReadCurrent(bool from_file) {
  const std::span<const Tem106ReadStep> steps = Tem106ReadSteps();
  for (size_t i = ConfigRead ? kTem106ConfigSteps : 0; i < steps.size(); ++i) {
    const Tem106ReadStep& step = steps[i];
    // Each step's length has to fit these 64 bytes, because the read writes that many into them.
    std::array<uint8_t, kTem106MaxData> bytes{};
    if (!ReadMemory(from_file, step.address, step.length, bytes.data())) {
      ReportAddr(step.failure);
      return false;
    }
    step.apply(Data, Variant, std::span<const uint8_t>(bytes.data(), step.length));
    ReportAddr(step.success);
    // Set only after the eighth step has been applied; a failure before it makes the next call
    // read the configuration from the start.
    if (i + 1 == kTem106ConfigSteps) ConfigRead = true;
  }
  return true;
}

// The six error bytes sit at offsets 32..37 of the timer-128 memory; no value is returned when
// they cannot be read.
std::optional<std::array<uint8_t, 6>> Tem106Session::ReadErrors(bool from_file) {
  std::array<uint8_t, 6> errors{};
  const uint8_t address = static_cast<uint8_t>(Address);
  const bool ok = from_file ? FileReadMem128(address, 32, 6, errors.data()) : ReadMem128(address, 32, 6, errors.data());
  if (!ok) {
    ReportAddr("Error reading errors from timer 128");
    return std::nullopt;
  }
  ReportAddr("Channel errors from timer 128 readed OK");
  return errors;
}

bool Tem106Session::DumpMemory(Tem106Dump dump) {
  struct DumpRow {
    int blocks;
    uint8_t command;
    const char* caption;
    const char* failure;
  };
  // Indexed by the value of Tem106Dump, so the rows keep the order of dump_files_. The block
  // counts give 2 * 64 = 128, 32 * 64 = 2048 and 8192 * 64 = 524288 bytes.
  static const DumpRow kRows[3] = {
      {2, kTem106ReadMem128, "Считывание таймера 128 (Esc - прервать)",
       "Не могу прочитать память таймера 128 ! Offset="},
      {32, kTem106ReadMem2K, "Считывание таймера 2К (Esc - прервать)", "Не могу прочитать память таймера 2К ! Offset="},
      {8192, kTem106ReadFlash, "Считывание Flash (Esc - прервать)", "Не могу прочитать память Flash ! Offset="},
  };
  const DumpRow& row = kRows[static_cast<size_t>(dump)];
  const std::string& file = DumpFile(dump);
  // The 1 MB variant needs 16384 blocks of 64 bytes. Variant is known only after ReadCurrent has
  // read the configuration.
  const int blocks = dump == Tem106Dump::kFlash && Variant == kTem106Variant1M ? 16384 : row.blocks;
  SpeedIndex = 7;
  std::string image;
  image.reserve(static_cast<size_t>(blocks) * kTem106Block);
  ShowProgress(blocks, row.caption);
  const uint8_t address = static_cast<uint8_t>(Address);
  bool complete = true;
  for (int block = 0; block < blocks; ++block) {
    std::array<uint8_t, kTem106Block> bytes{};
    const uint32_t offset = static_cast<uint32_t>(block) * kTem106Block;
    bool ok = false;
    // The narrowing loses nothing: the highest offset is 64 here and 1984 for the timer 2K.
    if (row.command == kTem106ReadMem128) ok = ReadMem128(address, static_cast<uint8_t>(offset), kTem106Block, bytes.data());
    if (row.command == kTem106ReadMem2K)
      ok = ReadMem2K(address, static_cast<uint16_t>(offset), kTem106Block, bytes.data());
    if (row.command == kTem106ReadFlash) ok = ReadFlash(address, offset, kTem106Block, bytes.data());
    if (!ok) {
      Report(row.failure + std::to_string(offset));
      complete = false;
      break;
    }
    image.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    host_->ProcessMessages();
    if (SetProgress(block)) break;
  }
  ShowProgress(0, kIdleProgressCaption);
  // The blocks read so far go to the file in one safe save.
  const services::FileSave saved = services::SaveUserFile(file, image);
  if (!saved) {
    Report("Не могу записать файл: " + file);
    return false;
  }
  // Tested after the save, so the blocks read before a failure are kept in the file although the
  // call returns false.
  if (!complete) return false;
  if (dump == Tem106Dump::kMem128) Report("Память таймера 128 прочитана успешно и записана в файл: " + file);
  if (dump == Tem106Dump::kMem2K) Report("Память таймера 2К прочитана успешно.");
  return true;
}

// The record number the daily pointer stands at: a pointer 768 bytes past the archive base gives
// 768 / 384 = 2. The result is held to 0..999, which is wider than the ring's 0..367.
int Tem106Session::DayPointerRecord() const {
  const int64_t n = (static_cast<int64_t>(Data.adr_day) - DayArchiveBase()) / static_cast<int64_t>(kTem106RecordSize);
  return n < 0 ? 0 : static_cast<int>(std::min<int64_t>(n, 999));
}

// Fetches the 384 bytes as six blocks of 64. On failure the record holds a mix of new and old
// blocks, so it may be used only when this returns true.
bool Tem106Session::ReadArchiveRecord(int n, TEM106_ARCH_RECORD& record) {
  const uint32_t start = DayArchiveBase() + static_cast<uint32_t>(n) * static_cast<uint32_t>(kTem106RecordSize);
  for (size_t k = 0; k < kTem106RecordSize / kTem106Block; ++k)
    if (!ReadFlash(static_cast<uint8_t>(Address), start + static_cast<uint32_t>(k * kTem106Block), kTem106Block,
                   record.data() + k * kTem106Block))
      return false;
  return true;
}

bool Tem106Session::FileReadArchiveRecord(int n, TEM106_ARCH_RECORD& record) {
  const uint32_t start = DayArchiveBase() + static_cast<uint32_t>(n) * static_cast<uint32_t>(kTem106RecordSize);
  for (size_t k = 0; k < kTem106RecordSize / kTem106Block; ++k)
    if (!FileReadFlash(static_cast<uint8_t>(Address), start + static_cast<uint32_t>(k * kTem106Block), kTem106Block,
                       record.data() + k * kTem106Block))
      return false;
  return true;
}

// Shows count records from first onward, going round the ring: first 366 and count 4 read 366,
// 367, 0 and 1. A record with a bad sum is reported as such but still shown.
void Tem106Session::ReadArchive(int first, int count, const ShowRecord& show) {
  TEM106_ARCH_RECORD record{};
  ShowProgress(count, "Считывание архива (Esc - прервать)");
  int n = first;
  for (int i = 0; i < count; ++i) {
    // A typed number outside the ring still reads its record once; the
    // flash address of a negative number wraps as the meter's does.
    if (!ReadArchiveRecord(n, record)) {
      Report(std::to_string(n) + " ERROR reading archive record !!!");
      break;
    }
    Report(std::to_string(n) + (Tem106RecordSumOk(record) ? " Archive record OK KS=OK" : " Archive record OK BAD KS !!!"));
    show(n, record);
    if (SetProgress(i)) break;
    host_->ProcessMessages();
    n = Tem106StepRecord(n, 1);
    // The step refuses a number outside 0..367, which ends the reading after that one record.
    if (n == -1) {
      Report("RecNum==-1 !!!");
      break;
    }
  }
  ShowProgress(0, kIdleProgressCaption);
}

// Goes through the ring by record number, 0 to 367, and not by date, so the newest record may
// appear anywhere in the list.
void Tem106Session::ReadArchiveFromFile(const ShowRecord& show) {
  TEM106_ARCH_RECORD record{};
  ShowProgress(kTem106DayRecords, "Считывание архива (Esc - прервать)");
  for (int n = 0; n < kTem106DayRecords; ++n) {
    if (!FileReadArchiveRecord(n, record)) {
      Report(std::to_string(n) + " ERROR reading archive record !!!");
      break;
    }
    Report(std::to_string(n) + (Tem106RecordSumOk(record) ? " Archive record OK KS=OK" : " Archive record OK BAD KS !!!"));
    show(n, record);
    host_->ProcessMessages();
    if (SetProgress(n)) break;
  }
  ShowProgress(0, kIdleProgressCaption);
}

// Reads only the four time bytes that begin the record, sparing a search the other 380. A date of
// 0 with a true return means the record was read but holds no valid date.
bool Tem106Session::ReadDayRecordTime(int n, int* date) {
  std::array<uint8_t, 4> time{};
  const uint32_t start = DayArchiveBase() + static_cast<uint32_t>(n) * static_cast<uint32_t>(kTem106RecordSize);
  if (!ReadFlash(static_cast<uint8_t>(Address), start, 4, time.data())) {
    Report("ERROR: ReadDayArchiveRecordTime ! RecNumber=" + std::to_string(n));
    *date = 0;
    return false;
  }
  *date = Tem106RecordDate(time);
  return true;
}

// Halves lo..hi until the date is found, which needs dates rising with the record number and lo
// not above hi on entry. False covers both a failed read and a date not found. For 0..258 the
// first record read is 129; if its date is later, hi becomes 128 and the next is 64.
bool Tem106Session::BinarySearchDay(int lo, int hi, int date, int* result) {
  *result = -1;
  int mid = lo + (hi - lo) / 2;
  for (;;) {
    int read = 0;
    if (!ReadDayRecordTime(mid, &read)) {
      Report("ReadDayArchiveRecordTime ERROR !");
      return false;
    }
    Report("Start=" + std::to_string(lo) + " Cur=" + std::to_string(mid) + " End=" + std::to_string(hi));
    Report("Считано: " + Tem106DateText(read));
    if (read == date) {
      *result = mid;
      return true;
    }
    // A record without a valid date counts as later than the sought one, so the search turns to
    // lower numbers.
    if (read > date || read == 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
    mid = lo + (hi - lo) / 2;
    if (lo > hi) {
      Report("ReadDayArchiveRecordTime NOT FOUND !");
      return false;
    }
  }
}

// Searches the ring as two spans, each of which has to be in date order by itself. The second is
// tried whenever the first gives nothing, even after a failed read; range names the span tried
// last.
bool Tem106Session::FindDayRecord1(int date, int* result, int* range) {
  *range = 1;
  if (BinarySearchDay(0, 258, date, result)) {
    Report("Find 1=" + std::to_string(*result));
    return true;
  }
  *range = 2;
  if (BinarySearchDay(259, 367, date, result)) {
    Report("Find 2=" + std::to_string(*result));
    return true;
  }
  return false;
}

// Guesses the record from the meter's clock, then walks forward to the date. True means only that
// no read failed; a date not found leaves result at -1, so callers have to test both.
bool Tem106Session::FindDayRecord2(int date, int* result) {
  *result = -1;
  // The record before the one the pointer stands at is taken as today's, so pointer record 0 gives
  // 367.
  const int last = Tem106StepRecord(
      static_cast<int>((static_cast<int64_t>(Data.adr_day) - DayArchiveBase()) / static_cast<int64_t>(kTem106RecordSize)),
      -1);
  const int today = Tem106CalendarDate(BcdToByte(Data.rtc[5]) + 2000, BcdToByte(Data.rtc[4]),
                                       BcdToByte(Data.rtc[3]));
  const int diff = date - today;
  // Counts one record per day: with last 9, a date 12 days back gives (9 - 12) modulo 368 = 365. A
  // last of -1, or a date 368 or more days away, gives -1. An invalid meter clock makes today 0
  // and so normally ends here as well.
  int n = Tem106StepRecord(last, diff);
  if (n == -1) {
    Report("RecNum==-1");
    return true;
  }
  // Once round the ring at most: a ring whose dates all lie before the
  // sought one would otherwise be walked for ever.
  for (int walked = 0; walked < kTem106DayRecords; ++walked) {
    int read = 0;
    if (!ReadDayRecordTime(n, &read)) return false;
    char line[256];
    std::snprintf(line, sizeof line, "LastRecNum=%d  CurDate=%s  SearchingDate=%s  DateDiff=%d  RecNum=%d  FoundDate=%s",
                  last, Tem106DateText(today).c_str(), Tem106DateText(date).c_str(), diff, n,
                  Tem106DateText(read).c_str());
    Report(line);
    if (read == date) *result = n;
    n = Tem106StepRecord(n, 1);
    if (n == -1) {
      Report("RecNum==-1");
      return true;
    }
    // Walks on only while the dates are earlier, which makes up for a guess that fell too early;
    // one that fell too late ends at once. A record without a valid date reads as 0 and is passed
    // over, unlike in BinarySearchDay.
    if (!(read < date)) return true;
  }
  return true;
}

}  // namespace heat
