#pragma once
// TBitfieldsEditFrame: edits one register value bit by bit. It shows a
// title, the value as a decimal number that can be typed, and the bit digits
// that toggle on a click; hovering a digit shows the bit's name and frames
// the group of adjacent bits forming one field. The panel turns pink while
// the value differs from the reference (the device's value), with a button
// to go back to it.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/bitfields.h"

class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

class TBitfieldsEditFrame final : public QWidget {
 public:
  using ChangeHandler = std::function<void(TBitfieldsEditFrame*, void*)>;

  // `bit_names`: one name per bit, bit 0 first, or null.
  TBitfieldsEditFrame(QWidget* owner, void* context, const char* const* bit_names, int width,
                      const std::string& title, uint32_t value);
  ~TBitfieldsEditFrame() override;

  void SetValue(uint32_t value);
  uint32_t GetValue() const { return value_; }
  void SetReferenceValue(uint32_t value);
  ChangeHandler OnChange;

  QFrame* panel = nullptr;
  QLabel* TitleLabel = nullptr;
  QLineEdit* ValueEdit = nullptr;
  QLabel* BitsLabel = nullptr;
  QLabel* HintLabel = nullptr;
  QFrame* BitGroupShape = nullptr;
  QToolButton* Reset = nullptr;

  // Mouse handlers; x and y in the bit label's coordinates.
  void BitsLabelMouseDown(int x, int y);
  void BitsLabelMouseMove(int x, int y);
  void panelMouseMove();
  void ValueEditChange();
  void ResetClick();

  // The bit under column x of the bit label, -1 for a blank or outside.
  int BitAtColumn(int x) const;
  // Panel colour as a value 0x00BBGGRR.
  uint32_t PanelColor() const { return panel_color_; }

 private:
  void Show(uint32_t value);
  void HideHint();

  void* context_;
  std::vector<std::string> names_;
  bool has_names_ = false;
  int width_ = 8;
  uint32_t value_ = 0;
  uint32_t reference_ = 0;
  uint32_t panel_color_ = 0xE1FFFF;
  std::vector<uint8_t> bit_table_;
  std::vector<bitfields::Group> groups_;
  std::vector<uint8_t> group_of_;
};
