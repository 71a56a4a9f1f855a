/*
 * Reads the link test's stored retransmitter field by field, so that one damaged entry leaves the
 * other usable.
 */
#include "radio/frames/link_test_choices.h"

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/stored_choice.h"
#include "radio/frames/block_id_field.h"

namespace radio_frames {

LinkTestRetrans LoadLinkTestRetrans(const TFastIniFile& ini, foundation::SavedFileCheck* check) {
  const char* s = kLinkTestSection;
  LinkTestRetrans choice;
  // A missing key keeps the default silently; one that is present but unreadable, even empty, is
  // reported to check.
  if (ini.ValueExists(s, "RetransId")) {
    const std::string text = ini.ReadString(s, "RetransId", "");
    if (ReadBlockIdField(text))
      choice.id = text;
    else if (check)
      check->RefuseIni(s, "RetransId");
  }
  choice.zone = static_cast<int>(foundation::ReadStoredNumber(ini, s, "RetransZona", choice.zone, 1, 99, check));
  return choice;
}

}  // namespace radio_frames
