#pragma once
// The register window of a ГДУ-31 KIO module: its twelve channels as a
// table (state, concentration, voltage, current, name, and on request the
// leakage and tap currents), each row coloured by the channel's state, with
// the module's address, serial, firmware, board, inputs, relays and link
// quality underneath. After a poll only the cells whose words changed are
// written again. The grid's menu opens the channel's graphs and
// verification and exports the table.

#include <QDialog>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"
#include "gas/kio_registers.h"

class QAction;
class QLabel;
class QMenu;
class QTableWidget;

namespace gas_ui {

// Row colours (0x00RRGGBB).
inline constexpr uint32_t kKioRowOff = 0xFFFFFF;
inline constexpr uint32_t kKioRowAlarm = 0xFFBBBB;
inline constexpr uint32_t kKioRowFault = 0xFFFFCC;
inline constexpr uint32_t kKioRowNormal = 0xD7FFD7;
uint32_t KioRowColour(const gas::KioBlock& block, int channel);

class TFrameKioRegs : public QWidget {
 public:
  explicit TFrameKioRegs(QWidget* parent);

  void SetRegisters(const gas::KioBlock& block);
  void UpdateRegisters(const gas::KioBlock& block);
  void SetLinkQuality(double q);
  void SetInfoText(const std::string& text_cp1251);
  void AutoSizeColumns();
  std::string Cell(int column, int row) const;

  // Opening the graph (series) and verification of a channel of the shown
  // module; set by the register window.
  std::function<void(int address, int series)> open_graph;
  std::function<void(int address, int channel)> open_test;

  QTableWidget* StringGrid1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* pmDebug = nullptr;
  QLabel* LabelAdr = nullptr;
  QLabel* LabelSerNum = nullptr;
  QLabel* LabelPO = nullptr;
  QLabel* LabelKS = nullptr;
  QLabel* LabelID = nullptr;
  QLabel* LabelBlk = nullptr;
  QLabel* LabelOhr = nullptr;
  QLabel* LabelQuality = nullptr;
  QLabel* LabelX15 = nullptr;
  QLabel* LabelX16 = nullptr;
  QLabel* LabelX17 = nullptr;
  int quality_updates = 0;

 private:
  void SetCell(int column, int row, const std::string& text);
  void WriteState(int i);
  void WriteConcentration(int i);
  void WriteVoltage(int i);
  void WriteCurrent(int i);
  void WriteLeak(int i);
  void WriteTap(int i);
  void WriteRow(int i);
  void WriteLabels();
  void PaintRow(int i);
  void MenuItem(int tag_series, bool test);

  gas::KioBlock block_{};
  double quality_ = -1.0;
  gas::KIO_INFO info_;
};

class TFormKioRegs : public ormix_dialog {
 public:
  TFormKioRegs(QWidget* owner, int address);
  int address() const { return address_; }
  void set_address(int address) { address_ = address; }
  int Tag() const { return tag_; }
  TFrameKioRegs* FrameKioRegs1 = nullptr;
  std::function<void(TFormKioRegs*)> on_close;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int address_;
  int tag_;
};

class FORMS_KIOREGS_LIST {
 public:
  FORMS_KIOREGS_LIST() = default;
  ~FORMS_KIOREGS_LIST() { CloseAll(); }
  FORMS_KIOREGS_LIST(const FORMS_KIOREGS_LIST&) = delete;
  FORMS_KIOREGS_LIST& operator=(const FORMS_KIOREGS_LIST&) = delete;
  int Count() const { return static_cast<int>(windows_.size()); }
  void Add(TFormKioRegs* window) { windows_.push_back(window); }
  TFormKioRegs* Get(int index) const;
  TFormKioRegs* FindByAddress(int address) const;
  void Remove(TFormKioRegs* window);
  void CloseAt(int index);
  void CloseAll();
  void CloseByAddress(int address);

 private:
  std::vector<TFormKioRegs*> windows_;
};

}  // namespace gas_ui
