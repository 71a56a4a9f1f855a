/*
 * Computes a site's configuration checksums in the one form its controller version calls for.
 * ChooseChecksumForm settles refusal, form and zone use from the version; ComputeSiteChecksums
 * then asks the sources it was given for that form. CurrentSiteChecksumSources wraps the current
 * site's lists and record as such sources, and ComputeCurrentSiteChecksums joins the two steps.
 */
#include "site/config_checksums.h"

#include "site/controller_identity.h"
#include "site/equipment_table.h"
#include "site/legend_list.h"
#include "site/ohr_zones.h"
#include "site/site_list.h"
#include "site/trace_list.h"

SChecksumChoice site::ChooseChecksumForm(const SFnvVersion& version) {
  // The thresholds apply to the number without its class offset: stored 10260 counts as 260, which
  // gives the additive form with zones, while 10284 gives CRC with zones.
  const int number = GetControllerVersionNumber(version);
  SChecksumChoice choice;
  choice.refused = number < kFirstChecksumVersion;
  if (choice.refused) return choice;
  choice.form = number < kFirstCrcChecksumVersion ? ChecksumForm::kAdditive : ChecksumForm::kCrc;
  choice.zones = number >= kFirstZoneChecksumVersion;
  return choice;
}

SSiteChecksums site::ComputeSiteChecksums(const SFnvVersion& version, const SChecksumSources& sources) {
  SSiteChecksums out;
  out.choice = site::ChooseChecksumForm(version);
  // No source is called for a refused version.
  if (out.choice.refused) return out;
  const bool crc = out.choice.form == ChecksumForm::kCrc;
  if (sources.table) {
    out.values[0] = crc ? sources.table->CrcAddrType() : sources.table->SumAddrType();
    out.values[1] = crc ? sources.table->CrcStateLinks() : sources.table->SumStateLinks();
  }
  // The legends as the controller holds them (OEM code page).
  if (sources.legends) out.values[2] = crc ? sources.legends->Crc(true) : sources.legends->Sum();
  if (sources.program) {
    out.values[3] = crc ? CrcProgramCommands(sources.program, sources.program_count)
                        : SumProgramCommands(sources.program, sources.program_count);
  }
  // Calling an empty std::function would throw, hence the test.
  if (sources.links) out.values[4] = sources.links(out.choice.form);
  if (sources.poll_params) out.values[5] = sources.poll_params(out.choice.form);
  if (out.choice.zones && sources.zones) out.zones = sources.zones(out.choice.form);
  return out;
}

SChecksumSources site::CurrentSiteChecksumSources(const SObjectRecord& record) {
  SChecksumSources sources;
  sources.table = CurrentZvdList;
  sources.legends = CurrentLegendList;
  sources.poll_params = [&record](ChecksumForm form) {
    return form == ChecksumForm::kCrc ? PollParamsChecksum(record) : PollParamsSum(record);
  };
  // The lambda copies the pointer, so the list must outlive the sources, and a later change of
  // CurrentTraceList does not reach them.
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

SSiteChecksums site::ComputeCurrentSiteChecksums(const SObjectRecord& record) {
  // No program is set on this path, so values[3] stays empty.
  return site::ComputeSiteChecksums(record.Version, site::CurrentSiteChecksumSources(record));
}
