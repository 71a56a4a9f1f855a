#pragma once
// "Просмотр радиосообщений от счётчика": the impulse packets one run meter
// sent at one flow point, one row each, with the meter's volume against the
// stand's reference volume from the reference packet on. Made by the stand
// window for one showing; closing frees it.

#include <QWidget>
#include <array>
#include <span>

#include "gasstand/packet_list.h"

class QLabel;
class QStatusBar;
class QTableWidget;

namespace gasstand_ui {

class TFormViewPacketg final : public QWidget {
 public:
  explicit TFormViewPacketg(QWidget* owner);

  // The caller sets the flow, the temperature factor, the place error and
  // the incremental switch before the first packet.
  double& Q() { return list_.Q; }
  double& K() { return list_.K; }
  double& E() { return list_.E; }
  int& Incremental() { return list_.incremental; }
  void AddPacket(std::span<const uint8_t> packet);
  const gasstand::PacketList& List() const { return list_; }

  // The grid's menu: the grid with its titles into a workbook, or into a
  // CSV or text file.
  void pmExcelClick();
  void pmCsvClick();
  void pmTextClick();

  QTableWidget* StringGrid1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  std::array<QLabel*, 3> StatusPanels{};

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  gasstand::PacketList list_;
};

}  // namespace gasstand_ui
