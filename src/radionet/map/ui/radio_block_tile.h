#pragma once
// TFrameRadioBlock: the tile of one radio device on the radio map: the
// device's picture, identifier and (retransmitter, TDV-E) zone, a
// background colour telling its state, a hint with what is known of it, and
// the links that join it to the tiles of its receivers. The map window
// creates, places, moves, selects and deletes tiles and routes the mouse of
// their parts to itself; the tile never acts on its own.

#include <QFrame>
#include <QPointer>

#include <cstdint>
#include <vector>

#include "radionet/map/map_model.h"

class QLabel;
class QListWidget;
class TIniSection;
class TMapLink;

// The tile's background: a rounded rectangle or a circle in the tile colour.
class TMapTileShape : public QWidget {
 public:
  explicit TMapTileShape(QWidget* parent);
  void SetColor(uint32_t color);
  void SetCircle(bool circle);
  uint32_t Color() const { return color_; }
  bool Circle() const { return circle_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  uint32_t color_ = 0xC0C0C0;
  bool circle_ = false;
};

class TFrameRadioBlock : public QFrame, public radionet::RadioBlockRecord {
 public:
  // `owner`: the map tab, the tile's parent.
  explicit TFrameRadioBlock(QWidget* owner);
  ~TFrameRadioBlock() override;

  TMapTileShape* Shape;
  QLabel* Image;
  QLabel* LabelId;
  QLabel* LabelZona;

  uint8_t ColorState = 0;
  uint8_t SavedColorState = 0;
  // The view mode now applied (0..3); 255: none yet.
  uint8_t ViewMode = 255;
  // The links this tile owns; every one ends at this tile.
  std::vector<QPointer<TMapLink>> Links;

  void SetDeviceType(uint8_t kind);
  void SetBlockId(uint32_t packed);
  void SetMasterIndex(uint8_t number);
  void SetZona(uint8_t zone);
  // Rebuilds the receivers from the statistics' texts (the time error of a
  // page passes to the caller).
  void SetReceivers(const std::string& receivers, const std::string& levels, const std::string& times,
                    const std::string& counts);
  void SetColorState(uint8_t state);
  void UpdateColor();
  // Colour from the status; the hint (shown from then on) follows the data.
  void UpdateHint();
  // The hint's text (empty before the first UpdateHint).
  QString Hint() const;
  void FillInfoList(QListWidget* list) const;
  void SaveToIni(TIniSection& section) const;
  // False when the section could not be read whole.
  bool LoadFromIni(const TIniSection& section);
  // Takes a record read from a map file: the kind first, then the
  // identifier, number, zone through their setters, the rest directly, the
  // position as stored; finally the hint.
  void ApplyRecord(const radionet::RadioBlockRecord& record, int left, int top);
  void SetViewMode(uint8_t mode);
  // Kept inside the map area while a map window exists.
  void MoveTo(int x, int y);
  bool IsInside(int left, int top, int right, int bottom) const;
  void SetSelected(bool selected);
  bool IsSelected() const { return ColorState == radionet::kColorSelected; }
  void AddLink(TFrameRadioBlock* other, const QString& text, uint32_t color, float level);
  void UpdateLinks();
  void RepaintLinks();
  void ClearLinks();
  // Destroys the links of this tile that start at `other`.
  void ClearLinksFrom(const TFrameRadioBlock* other);
  TMapLink* GetLink(int index) const;
  int LinkCount() const { return static_cast<int>(Links.size()); }
  std::string DeviceTypeName() const { return radionet::DeviceTypeName(DeviceType); }

 protected:
  bool event(QEvent* event) override;

 private:
  void ShowPicture();
  // Writes the number in the largest font of the view mode that fits the tile.
  void FitIdText();
  // Sizes the zone number's label to its font, inside the tile.
  void FitZonaText();
  bool hint_shown_ = false;
  bool hint_made_ = false;
};
