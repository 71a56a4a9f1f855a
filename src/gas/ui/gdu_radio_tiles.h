#pragma once
// The tiles of the GDU-31 radio window: TFrameGd shows a sensor module
// (reading, identifier, hint), TFrameKio an indication module (twelve
// LEDs); GDLIST and KIOLIST own the tiles of their tab sheet, find them by
// module identifier and lay them out. Tile menus only raise the events the
// window binds.

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "radio/block_id.h"

class QLabel;
class QMenu;

namespace gas_ui {

class TFrameGd : public QWidget {
 public:
  explicit TFrameGd(QWidget* sheet);
  static constexpr int kWidth = 107, kHeight = 124;

  void SetBlockId(BLOCK_ID id);
  void SetPendingId(BLOCK_ID id);
  void SetSelected(bool selected);
  void ShowPacket(const uint8_t* bytes20);

  BLOCK_ID id{};
  BLOCK_ID pending{};
  bool selected = false;
  std::array<uint8_t, 20> packet{};
  QLabel* LabelValue = nullptr;
  QLabel* LabelId = nullptr;
  QMenu* Popup = nullptr;

  std::function<void(TFrameGd*)> OnDelete, OnCheckSound, OnThreshold, OnSerial, OnSelect;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void PaintId();
};

class TFrameKio : public QWidget {
 public:
  explicit TFrameKio(QWidget* sheet);
  static constexpr int kWidth = 207, kHeight = 63;

  void SetBlockId(BLOCK_ID id);
  void SetPendingId(BLOCK_ID id);
  void SetSelected(bool selected);
  void SetLed(int index, uint8_t code);
  void Blink();
  // The colour 0x00RRGGBB each LED is painted with now.
  uint32_t LedColour(int index) const;

  BLOCK_ID id{};
  BLOCK_ID pending{};
  bool selected = false;
  bool blink_phase = false;
  std::array<uint8_t, 12> leds{};
  QLabel* LabelId = nullptr;
  QMenu* Popup = nullptr;

  std::function<void(TFrameKio*)> OnSerial, OnDelete, OnSelect;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void PaintId();
};

// One list per tile class; the tiles are children of the sheet.
template <class Tile>
class TileList {
 public:
  TileList(QWidget* sheet, const char* name) : sheet_(sheet), name_(name) {}
  ~TileList() = default;

  int Count() const { return static_cast<int>(tiles_.size()); }
  Tile* Get(int index) const { return index >= 0 && index < Count() ? tiles_[index] : nullptr; }
  int IndexOfId(BLOCK_ID id) const {
    for (int k = 0; k < Count(); ++k)
      if (tiles_[k]->id.Value() == id.Value()) return k;
    return -1;
  }
  Tile* FindById(BLOCK_ID id) const { return Get(IndexOfId(id)); }
  Tile* Add(BLOCK_ID id);
  void Delete(int index);
  void DeleteById(BLOCK_ID id) { Delete(IndexOfId(id)); }
  void Arrange();
  void Select(Tile* tile) {
    for (Tile* t : tiles_) t->SetSelected(t == tile);
  }
  void SetPendingId(BLOCK_ID id, BLOCK_ID new_id) {
    if (Tile* t = FindById(id)) t->SetPendingId(new_id);
  }

 protected:
  QWidget* sheet_;
  const char* name_;
  int counter_ = 0;
  std::vector<Tile*> tiles_;
};

class GDLIST : public TileList<TFrameGd> {
 public:
  explicit GDLIST(QWidget* sheet) : TileList(sheet, "FrameGd") {}
};

class KIOLIST : public TileList<TFrameKio> {
 public:
  explicit KIOLIST(QWidget* sheet) : TileList(sheet, "FrameKio") {}
  void Blink() {
    for (TFrameKio* t : tiles_) t->Blink();
  }
};

}  // namespace gas_ui
