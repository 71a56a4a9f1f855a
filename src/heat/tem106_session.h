#pragma once
// The TEM-106 window's work without the window: the exchange with its 20
// attempts and read passes, the three memory reads from the meter or from
// the dump files, the channel opening, the current-values read into the
// data mirror, the error bytes, the memory dumps and the daily archive with
// its two searches by date. Everything it reports goes to the host (the
// window's status bar and protocol list) and to the exchange journal.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "heat/tem106_frames.h"

class SERIAL_LOG;
class TZVDConnection;

namespace heat {

class Tem106Host {
 public:
  virtual ~Tem106Host() = default;
  // The status bar and the protocol list.
  virtual void Report(const std::string& text) = 0;
  // Lets pending window messages run.
  virtual void ProcessMessages() = 0;
};

// The three dumps.
enum class Tem106Dump { kMem128, kMem2K, kFlash };

// The meter's address of an opening text (the instrument list, the adapter
// menu or the main window's prompt): one whole decimal number 0..99, blanks
// around it allowed; nullopt for any other text (never its leading digits,
// never 0 for a slip). The window refuses such a text: no window is made.
inline constexpr int kTem106LastAddress = 99;
// The speed index of 19200 baud: the window's speed where none is named.
inline constexpr int kTem106DefaultSpeedIndex = 7;
std::optional<int> Tem106AddressFromText(const std::string& text);
// Its refusal: "Адрес: Значение «TEXT» не принято: введите число от 0 до 99".
std::string Tem106AddressRefusal(const std::string& text);

class Tem106Session {
 public:
  Tem106Session(TZVDConnection* connection, Tem106Host* host, uint8_t channel, int speed_index,
                const std::string& folder, const std::string& address_text);
  ~Tem106Session();

  // Exchanges one command; copies at most answer.size() data bytes.
  bool Exchange(uint8_t address, uint8_t command, std::span<const uint8_t> data, std::span<uint8_t> answer);
  bool ReadMem2K(uint8_t address, uint16_t memory_address, uint8_t count, uint8_t* buffer);
  bool ReadMem128(uint8_t address, uint8_t offset, uint8_t count, uint8_t* buffer);
  bool ReadFlash(uint8_t address, uint32_t offset, uint8_t count, uint8_t* buffer);
  bool FileReadMem128(uint8_t address, uint8_t offset, uint8_t count, uint8_t* buffer);
  bool FileReadMem2K(uint8_t address, uint16_t memory_address, uint8_t count, uint8_t* buffer);
  bool FileReadFlash(uint8_t address, uint32_t offset, uint8_t count, uint8_t* buffer);
  bool InitChannel();
  void Report(const std::string& text);
  void ReportAddr(const std::string& text);

  // The current values: the configuration steps while not read yet, then
  // the values; the meter's error bytes (none when their read failed).
  bool ReadCurrent(bool from_file);
  std::optional<std::array<uint8_t, 6>> ReadErrors(bool from_file);

  // Dumps a memory into its file, block by block under the progress window
  // (Esc stops). The blocks read are saved through the safe save, so an
  // earlier dump is kept as the roll-back copy.
  bool DumpMemory(Tem106Dump dump);
  const std::string& DumpFile(Tem106Dump dump) const;

  uint32_t DayArchiveBase() const { return Tem106DayArchiveBase(Variant); }
  uint32_t MonthArchiveBase() const { return Tem106MonthArchiveBase(Variant); }
  // The record number of the daily pointer (0 when it is negative).
  int DayPointerRecord() const;
  bool ReadArchiveRecord(int n, TEM106_ARCH_RECORD& record);
  bool FileReadArchiveRecord(int n, TEM106_ARCH_RECORD& record);
  // Reads `count` records from record `first` of the meter (or all 368 of
  // the flash dump), each handed to `show`, under the progress window.
  using ShowRecord = std::function<void(int n, const TEM106_ARCH_RECORD& record)>;
  void ReadArchive(int first, int count, const ShowRecord& show);
  void ReadArchiveFromFile(const ShowRecord& show);
  // The date value of record n's time (0: invalid); false when the read failed.
  bool ReadDayRecordTime(int n, int* date);
  // The searches: the record found (-1: none); false when a read failed.
  bool BinarySearchDay(int lo, int hi, int date, int* result);
  bool FindDayRecord1(int date, int* result, int* range);
  bool FindDayRecord2(int date, int* result);

  uint8_t Channel;
  int SpeedIndex;
  int Address = 0;
  // The read passes of an exchange ("Количество повторов обмена").
  int ReadPasses = 2;
  std::string ChannelText;
  std::string Caption;
  bool ConfigRead = false;
  TEM106_DATA Data;
  uint16_t Variant = 0;
  std::unique_ptr<SERIAL_LOG> Log;

 private:
  bool ReadMemory(bool from_file, uint16_t memory_address, uint8_t count, uint8_t* buffer);
  bool FileRead(const std::string& file, uint64_t offset, uint8_t count, uint8_t* buffer);
  uint32_t Elapsed() const;

  TZVDConnection* connection_;
  Tem106Host* host_;
  std::array<std::string, 3> dump_files_;
  uint64_t t0_ = 0;
};

}  // namespace heat
