#pragma once
// TFrameDmx: the 512 channels of one DMX frame as a grid of cells (number,
// value as a grey level or a bar, name, RGB lamp mark), with mouse
// selection (plain, Ctrl toggles, Shift ranges from the anchor) and a
// context menu that copies and pastes a value or a lamp's colour, marks
// single and RGB lamps and names a channel. It keeps the edited frame and a
// copy of the frame as last written, so that its owner can send only what
// changed.

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "lighting/dmx_frame.h"

class QAction;
class QMenu;
class QPainter;

namespace lighting_ui {

class TFrameDmx final : public QWidget {
 public:
  static constexpr uint16_t kNoAnchor = 0xFFFF;

  TFrameDmx(QWidget* owner, int kind);
  ~TFrameDmx() override;

  int Kind = 0;
  int CellWidth = 32;
  int CellHeight = 24;
  int Columns = 1;
  lighting::DMX512FRAME Frame;
  lighting::DMX512FRAME SentFrame;
  std::array<bool, lighting::kDmxChannels> Selected{};
  uint16_t Anchor = kNoAnchor;
  uint16_t MenuChannel = 0;
  std::function<void(int channel)> OnSelect;

  // Copies a frame of at most 512 channels into Frame and SentFrame; the
  // view is repainted in any case.
  void LoadFrame(const lighting::DMX512FRAME& frame);
  void MarkSent() { SentFrame = Frame; }
  void SetValue(int channel, uint8_t value);
  void SetLamp(int channel, uint8_t mark);
  void SetSelectedValue(uint8_t value);
  void SetSelectedRed(uint8_t value);
  void SetSelectedGreen(uint8_t value);
  void SetSelectedBlue(uint8_t value);
  void SelectChannel(int channel);
  void DeselectChannel(int channel);
  void ToggleChannel(int channel);
  void ClearSelection();
  void DrawChannel(int channel);
  int SelectedCount() const;

  // The cell under a point of the paint box (may be 512 or more).
  int CellAt(int x, int y) const;
  // The top-left corner of a cell.
  QPoint CellOrigin(int channel) const;

  // The paint box's mouse button: a click on cell i by its modifiers, the
  // right button opens the context menu (returns after it closes).
  void PaintBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
  void pmCopyClick();
  void pmPasteClick();
  void pmDim1Click();
  void pmDimRGBClick();
  void pmDimNameClick();

  QWidget* PaintBox1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction *pmCopy = nullptr, *pmPaste = nullptr, *pmDim1 = nullptr, *pmDimRGB = nullptr, *pmDimName = nullptr;

  // Paints every cell (the paint box's paint event).
  void PaintBox1Paint(QPainter& painter);

 private:
  void PaintCell(QPainter& painter, int channel);
  void SetSelectedOfLamp(uint8_t mark, uint8_t value);
  uint8_t ValueAt(int channel) const;

  uint8_t copied_value_ = 0;
  std::array<uint8_t, 3> copied_color_{};
};

}  // namespace lighting_ui
