#pragma once
// The tile of one ТОРВИН-Д sensor in the sensors window (TFrameTorvinD):
// serial number, address badge, the three readings with the chips' own
// temperatures, the firmware version and the popup menu of commands. The
// tile does no exchange: its commands are events the window handles.
// TORVIND_LIST owns the tiles, lays them out on the window's panel, finds
// them by address or serial and keeps them in ".trvd" files.

#include <QFrame>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gas/torvin_list_file.h"
#include "gas/torvin_registers.h"

class QAction;
class QLabel;
class QMenu;

namespace gas_ui {

// The pressure unit of the open sensors window: 1 mbar, 2 kPa, 0 mm Hg (also
// when no window is open). The window sets it.
int TorvinDPressureUnit();
void SetTorvinDPressureUnitForWindow(int unit);

// A filled rounded rectangle (the tile's background and the address badge).
class TorvinShape : public QWidget {
 public:
  explicit TorvinShape(QWidget* parent);
  void SetBrush(uint32_t colour);  // 0x00BBGGRR
  void SetPen(uint32_t colour, int width);
  uint32_t brush() const { return brush_; }
  uint32_t pen() const { return pen_; }
  int pen_width() const { return pen_width_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  uint32_t brush_ = 0xFFFFFF;
  uint32_t pen_ = 0x000000;
  int pen_width_ = 1;
};

class TFrameTorvinD : public QFrame {
 public:
  static constexpr int kWidth = 247;
  static constexpr int kHeight = 115;

  explicit TFrameTorvinD(QWidget* parent);

  void UpdateFromRegisters(const gas::TorvinStatusBlock& registers);
  void SetSerial(const gas::TorvinSerial& cells);
  void SetPendingSerial(const gas::TorvinSerial& cells);
  void SetPendingAddress(int address);
  void ShowAddress();
  void MarkNoAnswer();
  void SetSelected(bool flag);
  void SetServiceMenus(bool flag) { service_menus = flag; }
  // Shows and enables the menu items as the tile's state asks (run before
  // the menu opens).
  void PrepareMenu();

  // The readings of the register copy.
  bool IsDs18b20Error() const;
  double Ds18b20Temperature() const;
  std::string Ds18b20ErrorText() const;
  bool IsMs5540cError() const;
  double PressureMbar() const;
  double PressureKpa() const;
  double PressureMmHg() const;
  double PressureInUnit(int unit) const;
  std::string Ms5540cErrorText() const;
  double Ms5540cTemperature() const;
  bool IsCc2d23sError() const;
  std::string Cc2d23sErrorText() const;
  double Humidity() const;
  double Cc2d23sTemperature() const;
  gas::TorvinSerial SerialFromRegisters() const;
  std::string VersionText() const;

  // ---- fields ----
  bool selected = false;
  gas::TorvinSerial serial{};
  gas::TorvinSerial pending_serial{};
  uint8_t pending_address = 0;
  uint8_t address = 0;
  int64_t stamp = 0;  // ms since the epoch, set whenever AddTile returns the tile
  double link_quality = 0.0;
  gas::TorvinStatusBlock registers{};
  uint64_t last_update = 0;
  bool service_menus = false;

  // ---- events (none: the command does nothing) ----
  std::function<void(TFrameTorvinD&)> OnShowLed, OnSerNum, OnAdr, OnErrorInd, OnInterval, OnCorr, OnUpdatePO,
      OnRestartPO, OnRestart, OnDel, OnReadPO, OnReadInfo;
  std::function<void(TFrameTorvinD&, int kind)> OnGraph;  // 0 temperature, 1 humidity, 2 pressure, 3 link
  std::function<void(TFrameTorvinD&, Qt::MouseButton)> OnSelectTile;

  QMenu* PopupMenu1 = nullptr;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QAction* AddItem(const char* name, const QString& caption, std::function<void()> raise);
  void SetSerialColour(uint32_t colour);

  TorvinShape* Shape1;
  QLabel* LabelSerNum;
  QLabel* LabelDsTemperature;
  QLabel* LabelPressure;
  QLabel* LabelHumidity;
  QLabel* LabelPressureT;
  QLabel* LabelHumidityT;
  TorvinShape* ShapeSlave;
  QLabel* LabelSlave;
  QLabel* LabelVerPO;
};

class TORVIND_LIST {
 public:
  explicit TORVIND_LIST(QWidget* panel);
  ~TORVIND_LIST();
  TORVIND_LIST(const TORVIND_LIST&) = delete;
  TORVIND_LIST& operator=(const TORVIND_LIST&) = delete;

  int Count() const { return static_cast<int>(tiles_.size()); }
  TFrameTorvinD* GetTile(int index) const;
  int IndexOfSerial(const gas::TorvinSerial& cells) const;
  void DeleteAt(int index);
  void DeleteBySerial(const gas::TorvinSerial& cells);
  void Clear();
  TFrameTorvinD* FindByAddress(int address) const;
  TFrameTorvinD* FindByPendingAddress(int address) const;
  TFrameTorvinD* AddTile(int address);
  void Arrange();
  void Select(TFrameTorvinD* tile);
  // One section a tile; false when the file could not be written (the old
  // file then stays whole).
  bool SaveToFile(const std::string& path) const;
  // The tiles of the file in place of the list's; false with the
  // operator's text in `error` when it could not be read or was refused,
  // the list then as it was.
  bool LoadFromFile(const std::string& path, std::string* error = nullptr);
  void SetServiceMenus(bool flag);

  // Called with each new tile before it is shown (the window's handlers).
  std::function<void(TFrameTorvinD&)> on_new_tile;

 private:
  std::vector<TFrameTorvinD*> tiles_;
  int counter_ = 0;
  QWidget* panel_;
  bool service_menus_ = false;
};

}  // namespace gas_ui
