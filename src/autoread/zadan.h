#pragma once
// Auto-read jobs. A job names, for each site of the site list, the steps the
// auto-read runner performs on the site's controller, as a bit mask per site
// index. The program keeps ten jobs, each in its own file "ZADAN<n>.DAT"
// (n = 1..10) of the data folder, holding the 352 bytes of the record as
// they stand.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Step bits of a site's mask, in the runner's column order.
inline constexpr uint32_t kStepChecksums = 0x01;
inline constexpr uint32_t kStepClock = 0x02;
inline constexpr uint32_t kStepDeviceStates = 0x04;
inline constexpr uint32_t kStepLinkStatistics = 0x08;
inline constexpr uint32_t kStepControllerVersion = 0x10;
inline constexpr uint32_t kStepLineUnitVersion = 0x20;
inline constexpr uint32_t kStepJournal = 0x40;
inline constexpr uint32_t kStepTable = 0x80;
inline constexpr int kZadanSteps = 8;
inline constexpr int kZadanSites = 38;
inline constexpr int kZadanCount = 10;
// Characters of a job name (the field holds one more for the terminator).
inline constexpr size_t kZadanNameSize = 100;

#pragma pack(push, 1)
struct SZadan {
  char name[kZadanNameSize];      // Windows Cyrillic, zero-terminated
  uint32_t masks[kZadanSites];    // little-endian, one per site index
  uint8_t reserved[100];
  SZadan();
};
#pragma pack(pop)
static_assert(sizeof(SZadan) == 352);

// The column captions of the eight steps, in bit order.
extern const std::array<const char*, kZadanSteps> kZadanStepCaptions;

// The program-wide jobs, all zero at start; job n is ZadanJobs[n - 1].
extern std::array<SZadan, kZadanCount> ZadanJobs;

// Reads the 352 bytes of a job file into `record`; false (the record
// unchanged) when the file cannot be read or is shorter.
bool LoadZadan(SZadan& record, const std::string& path);
// Writes the 352 bytes anew; false on failure (the old file stays).
bool SaveZadan(const SZadan& record, const std::string& path);
// Reads jobs 1..10 from their files; a missing file leaves its job zero.
void LoadAllZadans();
// Sites 0 .. site_count - 1 whose mask is not zero.
int CountZadanSites(const SZadan& record, int site_count);

namespace autoread {

// The file of job n (1..10) in the data folder.
std::string ZadanFilePath(int job_number);
// The job name as UTF-8, and setting it (cut to 99 characters).
std::string ZadanName(const SZadan& record);
void SetZadanName(SZadan& record, const std::string& utf8_name);

}  // namespace autoread
