#include "link/site_checksums.h"

#include "site/site_list.h"
#include "site/equipment_table.h"
#include "site/legend_list.h"

SChecksumSources link_layer::CurrentSiteChecksumSources(const SObjectRecord& record) {
  SChecksumSources sources;
  sources.table = CurrentZvdList;
  sources.legends = CurrentLegendList;
  sources.poll_params = [&record](ChecksumForm form) {
    return form == ChecksumForm::kCrc ? PollParamsChecksum(record) : PollParamsSum(record);
  };
  return sources;
}

SSiteChecksums link_layer::ComputeCurrentSiteChecksums(const SObjectRecord& record) {
  return site::ComputeSiteChecksums(record.Version, link_layer::CurrentSiteChecksumSources(record));
}
