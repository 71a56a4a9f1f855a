#pragma once
// The checksum sources a site has in the program today, for the comparison
// of site/config_checksums.h: the current equipment table and legends (as
// the caller loaded them from the site's files) and the poll parameters of
// the site record. The links, the zones and the compiled control program
// are left to their own lists: their seams stay empty here.

#include "site/config_checksums.h"

struct SObjectRecord;

namespace link_layer {

// Sources over CurrentZvdList, CurrentLegendList and the record's poll
// parameters (PollParamsSum, PollParamsChecksum); the record must outlive
// the sources.
SChecksumSources CurrentSiteChecksumSources(const SObjectRecord& record);

// ComputeSiteChecksums for the record's stored controller version.
SSiteChecksums ComputeCurrentSiteChecksums(const SObjectRecord& record);

}  // namespace link_layer
