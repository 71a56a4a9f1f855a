#pragma once
// "Создать файлы .tr, .map и каналы ...": the source table of the site
// ("object.txt") through the channel-list generator, with its options asked
// first; on success the site's "object.cfg" and "object.leg" are rewritten
// (roll-back copies kept), the two link channels go into the site record and
// the statistics are shown.

class QWidget;

namespace channels_ui {

// False when nothing was made (no site, the table did not load, the dialog
// was cancelled, the generator stopped).
bool CreateGorKevFiles(QWidget* owner, int site_index, bool old_panel_firmware);

}  // namespace channels_ui
