#pragma once
// The configuration checksums of a site as the program computes them from
// the site's files, in the form the controller's firmware uses, so that they
// can be set beside the ones the controller reports (ReadChecksums and
// ReadZoneChecksum of the connection).
//
// The form follows the number within its class of the site's stored
// controller version:
//   below 240   no comparison: kChecksumsRefusedText;
//   below 284   the additive forms; from 284 on the CRC forms;
//   from 249    the zone checksum takes part.
//
// Each checksum comes from a source. The equipment table, the legends and a
// compiled control program are given as they are; the links, the zones and
// the poll parameters come through ChecksumSource seams (the poll
// parameters live in the site record, the links and zones with their own
// lists). A checksum without a source is left out, never guessed.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "site/controller_records.h"

class TZVDList;
class TLegendList;
struct SObjectRecord;

enum class ChecksumForm { kAdditive, kCrc };

inline constexpr const char* kChecksumsRefusedText = "Данная функция доступна для ФНВ начиная с версии 240 !";
inline constexpr int kFirstChecksumVersion = 240;
inline constexpr int kFirstZoneChecksumVersion = 249;
inline constexpr int kFirstCrcChecksumVersion = 284;

struct SChecksumChoice {
  bool refused = true;                       // below 240
  ChecksumForm form = ChecksumForm::kAdditive;
  bool zones = false;                        // the zone checksum takes part
};

namespace site {

// The rule for a stored controller version.
SChecksumChoice ChooseChecksumForm(const SFnvVersion& version);

}  // namespace site

// One checksum in the form asked.
using ChecksumSource = std::function<uint16_t(ChecksumForm)>;

struct SChecksumSources {
  const TZVDList* table = nullptr;           // checksums 0 and 1
  const TLegendList* legends = nullptr;      // checksum 2
  const SProgCommand* program = nullptr;     // checksum 3, `program_count` commands
  int program_count = 0;
  ChecksumSource links;                      // checksum 4
  ChecksumSource poll_params;                // checksum 5
  ChecksumSource zones;                      // the zone checksum
};

struct SSiteChecksums {
  SChecksumChoice choice;
  // In the order of SFnvChecksums; empty where there is no source.
  std::array<std::optional<uint16_t>, 6> values;
  // Empty below 249 or without a zone source.
  std::optional<uint16_t> zones;
};

namespace site {

// The site's side of the comparison; empty values throughout when refused.
SSiteChecksums ComputeSiteChecksums(const SFnvVersion& version, const SChecksumSources& sources);

// The sources of the current site: the equipment table, legends, links and
// zone members (CurrentZvdList, CurrentLegendList, CurrentTraceList,
// CurrentOhrZoneItemList, as the caller loaded them from the site's files)
// and the poll parameters of the site record (PollParamsSum,
// PollParamsChecksum). The compiled control program is given by the caller
// that compiled it. The record must outlive the sources.
SChecksumSources CurrentSiteChecksumSources(const SObjectRecord& record);

// ComputeSiteChecksums for the record's stored controller version.
SSiteChecksums ComputeCurrentSiteChecksums(const SObjectRecord& record);

}  // namespace site
