#pragma once
// "Создать файлы .tr, .map и каналы ...": the source table of the site
// ("object.txt") through the channel-list generator, with its options asked
// first; on success the site's "object.cfg", "object.leg" and "object.trs"
// are rewritten (roll-back copies kept), the two link channels go into the
// site record and the statistics are shown. Without the channels and the
// map (the source-table editor's translation answered No) no group or
// channel reaches the monitoring server, "GorKev.map" and the site's link
// channels stay as they are, and the controller's files are made as usual.

class QWidget;

namespace channels_ui {

// False when nothing was made (no site, the table did not load, the dialog
// was cancelled, the generator stopped).
bool CreateGorKevFiles(QWidget* owner, int site_index, bool channels_and_map, bool old_panel_firmware);

}  // namespace channels_ui
