#pragma once
// The FBD program state of a ZIB-5XX controller without its window: the
// point lists read once (count by function 0x68 sub-function 2 or 3, then
// each description by sub-function 4 or 5 with the point's number), the
// values of the points read in blocks of at most 30 points (two registers
// each, from 8192 for control points and 10240 for set points), the
// input/output block (41 registers from 0) and the write of one set point.
// Every request goes through the ZIB-5XX window's session, which opens and
// closes the port around it; function 0x68 and the write need Modbus TCP.

#include <array>
#include <cstdint>
#include <string>

#include "engineering/fbd_points.h"

namespace engineering {

class ZibSession;

inline constexpr uint16_t kFbdControlValues = 8192;
inline constexpr uint16_t kFbdSetValues = 10240;
inline constexpr int kFbdBlockPoints = 30;
inline constexpr size_t kFbdIoBytes = 82;

class FbdState {
 public:
  ZibSession* zib = nullptr;  // the open ZIB-5XX window's session; null: none
  WP_FBD_LIST control;
  SP_FBD_LIST set;
  std::array<uint8_t, kFbdIoBytes> io{};
  // The text of the last failure (the window's status panel 1 and box).
  std::string error;

  // Count and descriptions; a description that fails leaves the list empty
  // (so the next refresh reads it again). The count read may fail with its
  // own text: "Не удалось прочитать количество точек ...".
  bool ReadControlPoints();
  bool ReadSetPoints();
  bool ReadControlValues();
  bool ReadSetValues();
  bool ReadIo();
  // Point k's new value, as an IEEE single low byte first, to 10240 + 2k.
  bool WriteSetPoint(int k, float value);

  // The input/output block's fields.
  uint16_t Outputs() const;
  uint16_t Inputs() const;
  float Float(size_t byte) const;
  bool ValueError(int bit) const { return (io[60] >> bit) & 1; }
  std::string DateText() const;
  std::string TimeText() const;

 private:
  template <class List, size_t N>
  bool ReadPoints(List& list, uint8_t count_sub, uint8_t item_sub, const char* count_error);
  template <class List>
  bool ReadValues(List& list, uint16_t first_register);
};

}  // namespace engineering
