#pragma once
// The checksum sources of the current site, for the comparison of
// site/config_checksums.h: the current equipment table, legends, links and
// zone members (as the caller loaded them from the site's files) and the
// poll parameters of the site record. The compiled control program is given
// by the caller that compiled it.

#include "site/config_checksums.h"

struct SObjectRecord;

// Sources over CurrentZvdList, CurrentLegendList, CurrentTraceList,
// CurrentOhrZoneItemList and the record's poll
// parameters (PollParamsSum, PollParamsChecksum); the record must outlive
// the sources.
SChecksumSources CurrentSiteChecksumSources(const SObjectRecord& record);

// ComputeSiteChecksums for the record's stored controller version.
SSiteChecksums ComputeCurrentSiteChecksums(const SObjectRecord& record);
