/*
 * Maps a line device's kind, refined by id, version or sub-variant for some kinds, to the class
 * name of its test or setup window. Both functions are pure lookups that only return a name;
 * creating the window is left to the caller.
 */
#include "lines/block_dispatch.h"

namespace lines {

std::string TestWindowClass(const SRufDevice& d, bool alt_and_ctrl) {
  switch (d.kind) {
    // Both conditions must hold: id 15 with version 100 gets the newer class name, id 15 with
    // version 99 does not.
    case 2: return (d.id == 15 || d.id == 16) && d.version >= 100 ? "TEgz2sTst" : "TEgzTestForm";
    case 3: return "TLbnTestForm";
    case 4:
    case 5: return "TTuoTestForm";
    case 6: return "TUvlTestForm";
    case 7: return "TNztTestForm";
    case 9: return "TOMVRTestForm";
    case 10: return d.id == 92 || d.id == 95 ? "TGpn2Test" : "TGpnTestForm";
    case 11: return "TZMITestForm";
    case 12: return "TZdtTestForm";
    case 16: return "TUoTestForm";
    case 17: return "TKZATestForm2";
    case 18: return "TGevTestForm";
    case 19: return "TRvkTestForm";
    case 24: return "TFSelZfr";
    // The same id choice stands in SetupWindowClass, so a change here usually belongs there too.
    case 26:
      if (d.id == 1 || d.id == 3) return "TFnvTMSetupForm";
      if (d.id == 2) return "TAllTestForm";
      if (d.id == 4) return "TFnvT2SetupForm";
      return "EditFnvTParams";
    case 28: return "TDrbfTestForm";
    case 29: return "TAozrTestForm";
    case 30: return "TOkvSetupForm";
    case 31: return "TUpsTestForm";
    case 32: return "TEgz5TestForm";
    case 33:
      if (d.sub_variant2 == 16) return "";
      // The high part of the version decides: 1540 >> 8 is 6, so versions 1536 to 1791 take the
      // first class.
      return (d.version >> 8) == 6 ? "TZodvSetupForm" : "TFnvmSetupForm";
    case 34: return "TLbn8TestForm";
    case 35:
      if (d.id == 210) return "TCoTestForm";
      if (d.id == 211) return "TFormZot";
      return "";
    case 36: return "TTestLBN64";
    case 38: return "TZodTestForm";
    case 39: return "TTestTuor";
    case 40: return "TTestLbns";
    case 41:
      // Tested first, so the key combination wins even for sub-variant 20; no other kind looks at
      // it.
      if (alt_and_ctrl) return "TBrPos";
      return d.sub_variant2 == 20 ? "TFormLoRa" : "TGpnE";
    case 42: return "TZSFTestForm";
    case 43: return "TFormDimel";
    case 44: return "TLziTestForm";
    case 45: return "TFormFilore";
    case 46: return "TFormTuron";
    case 48: return "TFnvmSetupForm";
    case 49: return "TFormVOrorad";
    // Kinds without a case of their own, such as 1 or 8, get the general test window.
    default: return "TAllTestForm";
  }
}

std::string SetupWindowClass(const SRufDevice& d) {
  switch (d.kind) {
    case 26:
      if (d.id == 1 || d.id == 3) return "TFnvTMSetupForm";
      if (d.id == 2) return "TAllTestForm";
      if (d.id == 4) return "TFnvT2SetupForm";
      return "EditFnvTParams";
    // The version plays no part here, unlike in the test window's choice for this kind.
    case 33: return d.sub_variant2 == 16 ? "" : "TFnvmSetupForm";
    case 48: return "TFnvmSetupForm";
    case 17:
    case 28: return "EditDrbfParams";
    case 24: return "TPuskoNal";
    case 6: return "device_UVL";
    // Kinds not listed yield this marker name, not an empty string, so callers have to tell the
    // two apart.
    default: return "NoSetup";
  }
}

}  // namespace lines
