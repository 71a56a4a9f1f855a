/*
 * Gathers the current site's globals and record into checksum callbacks, so each sum is worked out
 * only when its callback runs.
 */
#include "link/site_checksums.h"

#include "site/equipment_table.h"
#include "site/legend_list.h"
#include "site/ohr_zones.h"
#include "site/site_list.h"
#include "site/trace_list.h"

SChecksumSources CurrentSiteChecksumSources(const SObjectRecord& record) {
  SChecksumSources sources;
  sources.table = CurrentZvdList;
  sources.legends = CurrentLegendList;
  sources.poll_params = [&record](ChecksumForm form) {
    return form == ChecksumForm::kCrc ? PollParamsChecksum(record) : PollParamsSum(record);
  };
  // A null list leaves the callback unset. The pointer is captured here, so later reassigning the
  // global has no effect, but the list must still exist when called.
  if (const TTraceList* links = CurrentTraceList) {
    sources.links = [links](ChecksumForm form) { return form == ChecksumForm::kCrc ? links->Crc() : links->Sum(); };
  }
  if (const TOhrZoneItemList* members = CurrentOhrZoneItemList) {
    sources.zones = [members](ChecksumForm form) {
      return form == ChecksumForm::kCrc ? members->Crc() : members->Sum();
    };
  }
  return sources;
}

SSiteChecksums ComputeCurrentSiteChecksums(const SObjectRecord& record) {
  // The temporary sources last until this call returns.
  return ComputeSiteChecksums(record.Version, CurrentSiteChecksumSources(record));
}
