#pragma once
// The radio link test window's remembered retransmitter (section "CntsTest"
// of "params.ini"): its identifier "RetransId" as typed ("05-13", a year
// 0..255, '-' and a number 0..65535) and its zone "RetransZona" (1..99).
// None stored: "5-13" and zone 1. A damaged one ("abc", empty, "7x", a
// number beyond its range) keeps its default, never its leading digits or
// a number cut into range: the test packets are not sent through a
// retransmitter nobody chose. Each damage is refused in `check` (when
// given) naming its line.

#include <string>

class TFastIniFile;
namespace foundation {
class SavedFileCheck;
}

namespace radio_frames {

struct LinkTestRetrans {
  std::string id = "5-13";
  int zone = 1;
};
inline constexpr const char* kLinkTestSection = "CntsTest";
LinkTestRetrans LoadLinkTestRetrans(const TFastIniFile& ini, foundation::SavedFileCheck* check = nullptr);

}  // namespace radio_frames
