#pragma once
// The links editor's rules without its window: the caption, the labels of a
// link's two ends, switching a link off and on, and the in-place write of
// one link after the control program in the controller's record memory.

#include <string>

#include "site/controller_records.h"

class TLegendList;
class TZVDConnection;
class TZVDList;

namespace editors {

// "Связи%s: " and the site name in double quotes, %s the level suffix.
std::string LinksCaption(int level, const std::string& site_name);

// "%s: %s": the type name of the device's row (an empty row's when the
// table has none) and the legend of that device and channel.
std::string LinkEndText(const TZVDList& table, const TLegendList& legends, uint8_t device, uint8_t channel);

// Switches both channels: below 100 they get 100 added (off), from 100 on
// 100 taken away (on again).
void ToggleLink(STrace* link);

// Record position of link `number` (1-based): the controller's program
// capacity (the version record's third field) + number - 1.
int LinkRecordPosition(const SFnvVersion& version, int number);

// "&Записать связь в ЗВД": writes the link as record LinkRecordPosition in
// link byte order without the progress window, between BeginUse and EndUse.
// The position comes from the controller's identification, read just
// before (not from a version record kept from an earlier visit: new
// firmware may have moved its links); a read that fails writes nothing.
// The result is shown in a box and a success goes to the operator log.
bool WriteLinkInPlace(TZVDConnection& connection, const STrace& link, int number, const std::string& site_name);

}  // namespace editors
