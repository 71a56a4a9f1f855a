/*
 * Builds the link editor's texts, switches a link's channels and writes one link into the
 * controller. The write runs in a fixed order: take the connection, read the identification,
 * compute the record position from it, send the record, report the result and release the
 * connection.
 */
#include "editors/links_editing.h"

#include <cstdint>

#include "editors/editor_site_access.h"
#include "devkit/device_write.h"
#include "foundation/message_log.h"
#include "link/controller_connection.h"
#include "services/operator_log.h"
#include "site/equipment_table.h"
#include "site/legend_list.h"
#include "site/trace_list.h"

namespace {
DEVKIT_WRITE_ACTION(kLinkWrite, "editors", "link_in_place", "Редактор связей", "&Записать связь в ЗВД");
}  // namespace

std::string editors::LinksCaption(int level, const std::string& site_name) {
  return "Связи" + LevelSuffix(level) + ": \"" + site_name + "\"";
}

std::string editors::LinkEndText(const TZVDList& table, const TLegendList& legends, uint8_t device, uint8_t channel) {
  SZvdRow row;
  // A device missing from the table still gets a label, made from a cleared row.
  if (!table.GetRow(device, &row)) row.Clear();
  return GetEquipmentTypeName(row) + ": " + legends.GetText(device, channel);
}

void editors::ToggleLink(STrace* link) {
  // Each channel is tested on its own: 3 becomes 103 and 103 becomes 3, so a link with just one
  // end off has its ends swapped over, not made equal.
  for (uint8_t* channel : {&link->channel1, &link->channel2}) {
    *channel = static_cast<uint8_t>(*channel < kTraceChannelOff ? *channel + kTraceChannelOff
                                                                 : *channel - kTraceChannelOff);
  }
}

// Links follow the program area: with a capacity of 1000, link 1 is record 1000 and link 3 is
// record 1002.
int editors::LinkRecordPosition(const SFnvVersion& version, int number) { return version.program_length + number - 1; }

bool editors::WriteLinkInPlace(TZVDConnection& connection, const STrace& link, int number,
                               const std::string& site_name) {
  int32_t written = 0;
  // The version record as the controller sends it (the layout of SFnvVersion).
  SFnvVersion version;
  // The identification is read only once the connection is taken, straight over the structure's
  // bytes, so its layout must match what the controller sends.
  bool ok = connection.BeginUse() && connection.ReadId(reinterpret_cast<uint8_t*>(&version));
  if (ok) {
    ok = devkit::SendWrite(kLinkWrite, [&] {
      return connection.WriteLinkRecords(LinkRecordPosition(version, number), 1, link.bytes, &written, true, false);
    });
  }
  if (ok) {
    ShowInfoMessage("Связь №%d успешно записана", number);
    LogOperator("Связь №%d успешно записана в ЗВД объекта: %s", number, site_name.c_str());
  } else {
    ShowErrorMessage("Ошибка записи связи №%d !", number);
  }
  connection.EndUse();
  return ok;
}
