#pragma once
// The radio packet viewer: one received packet of any radio device with
// where it was heard, its header, its bytes, its decoded parameters and the
// command tabs of its sender. Non-modal, one window per opening, freed when
// closed; FormViewPacket points to the one opened last.

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "radio/packet_format.h"
#include "radio/received_packet.h"
#include "radio/viewer/viewer_commands.h"

class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace Ui {
class TFormViewPacket;
}

class TFormViewPacket final : public QWidget {
  Q_OBJECT
 public:
  explicit TFormViewPacket(QWidget* owner);
  ~TFormViewPacket() override;

  // Decodes the 128 raw bytes into the window; a second call (the packet
  // inside a retransmitted one) appends its rows below the first.
  void ShowPacket(const uint8_t* packet);
  void AddParamRow(const std::string& name, const std::string& value, uint32_t color);
  void ShowVersionInfo(bool visible);
  void ShowGasMeterTab(int model_code);
  // Fits the grid's columns to the names.
  void FitColumns();

  // The packet now shown, its reception info, the route of commands from
  // this window, the workbench's radio password.
  uint8_t Packet[BUFFER_PACKET::kAreaSize] = {};
  TTDVE RadioInfo;
  radio::RETRANS_ADDR RetransAddr;
  std::string RadioPassword;
  // The site list's names, for the receiver's text.
  std::vector<std::string> SiteNames;

  QFrame* Panel1;
  QLabel* LabelRcv;
  QLabel* LabelTime;
  QLabel* LabelLevel;
  QLabel* LabelId;
  QLabel* LabelPodpis;
  QFrame* BevelPO;
  QLabel* LabelVPO;
  QLabel* LabelVersion;
  QLabel* LabelType;
  QLabel* LabelIB;
  QLabel* LabelLen;
  QFrame* BevelRp;
  QLabel* LabelData;
  QLabel* LabelHeader;
  QTabWidget* PageControl1;
  QWidget* TabSheetData;
  QWidget* TabSheet1;
  QTableWidget* StringGrid1;
  QListWidget* ListBoxHex;
  QTabWidget* PageControl2;
  QWidget* TabSheetIrbas;
  QWidget* TabSheetTdvk;
  QWidget* TabSheetBrelok;
  QWidget* TabSheetRetr;
  QWidget* TabSheetRtrTable;
  QWidget* TabSheetKio;
  QWidget* TabSheetCtrl;
  QTableWidget* StringGridRT;
  QPushButton* BitBtnCounterGaz;
  QPushButton* BitBtnGazCor;
  QPushButton* BitBtnGazSN;
  QPushButton* BitBtnKalibGazOn;
  QPushButton* BitBtnKalibGazOff;
  QPushButton* ButtonRetrans;
  QMenu* PopupMenu1;
  QMenu* PopupMenu3;
  QTimer* Timer1;

  // The tab's visibility in its page control.
  bool IsTabShown(QWidget* tab) const;
  // "Копировать", "Копировать с запятыми" of the packet line.
  void CopyPacketLine(bool commas);
  // "Просмотр вложенного пакета".
  void ShowInnerPacket();
  // "Запросить таблицу ретрансляторов" for the selected row.
  void AskTableOfSelectedRow();
  // A command of the device tabs for the packet shown, with the window's
  // questions and the installed workbench; nothing without one.
  void RunCommand(const std::function<void(radio_view::ViewerCommands&)>& command);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetTabShown(QWidget* tab, bool shown);
  void HideCommandTabs();
  void ConnectCommands();

  std::unique_ptr<Ui::TFormViewPacket> ui_;
};

// The viewer opened last (null before the first and after it closed).
extern TFormViewPacket* FormViewPacket;

namespace radio_viewer_ui {

// Opens a new viewer owned by `owner` on the received packet: its reception
// info, an empty route, the password, the packet shown. The opener writes
// LabelTime and LabelLevel through the result.
TFormViewPacket* ShowPacketViewer(QWidget* owner, const BUFFER_PACKET& packet, const std::string& radio_password,
                                  std::vector<std::string> site_names = {});

// What the workbench gives the command buttons: its queue and questions,
// and the dialogs of its own the commands open (serial number, memory
// request, gas-meter correction) with the viewer as owner. The workbench
// installs it while it is open; without it the buttons do nothing.
struct ViewerCommandHost {
  radio_view::ViewerWorkbench bench;
  std::function<std::optional<std::pair<uint32_t, radio::RETRANS_ADDR>>(QWidget*, uint32_t,
                                                                        const radio::RETRANS_ADDR&)>
      SerialNumber;
  std::function<std::optional<radio_view::MemoryRequest>(QWidget*, const std::string&, long,
                                                          const radio::RETRANS_ADDR&)>
      Memory;
  std::function<std::optional<std::array<std::string, 3>>(QWidget*)> Correction;
};
// Installs the host (null: none); returns the previous one.
const ViewerCommandHost* SetViewerCommandHost(const ViewerCommandHost* host);


}  // namespace radio_viewer_ui
