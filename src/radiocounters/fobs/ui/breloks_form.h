#pragma once
// "Доступные радиобрелки": the key-fob list window. One tile per radio key
// fob heard through the radio block workbench, laid out in rows of equal
// cells. The workbench owns it: it hands every key-fob packet and every
// EPROM data packet over through PushPacket (the window's own ring and
// message 1035) and reports a confirmed number change (message 1429); a
// tile asks for its own removal (message 1430). F5 opens the link test with
// every fob. While the window exists the program-wide Breloks points to it.

#include <array>
#include <cstdint>
#include <vector>

#include "radio/fobs/key_fob_workbench.h"
#include "radiocounters/ui/packet_list_window.h"
#include "radio/received_packet.h"

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class TCntsTest;
class TFastIniFile;
class TFrameBrelok;

class TBreloks final : public TPacketListWindow {
 public:
  // `owner`: the workbench window; `ini`: the settings file (ParamsIni when
  // null).
  TBreloks(QWidget* owner, radio_fobs::KeyFobWorkbench& bench, TFastIniFile* ini = nullptr);
  ~TBreloks() override;

  // Message 1035 takes one packet out of the ring (PushPacket).
  void ProcessPacket(const BUFFER_PACKET& packet) override;
  // Messages 1429 and 1430.
  void RenumberFob(uint32_t old_number, uint32_t new_number);
  void DeleteFob(uint32_t number);
  void pmDelAllClick();
  void SetShowG(bool in_g);
  // F5: the link test with every fob.
  TCntsTest* OpenLinkTest();
  void FormResize() override;
  void Timer1Timer();

  TFrameBrelok* FindFob(uint32_t number) const;
  int FobCount() const { return static_cast<int>(Fobs.size()); }
  std::vector<TFrameBrelok*> Fobs;

  QScrollArea* ScrollBox;
  QWidget* TileArea;
  std::array<QLabel*, 2> StatusBar1{};
  QTimer* Timer1;
  QAction* pmDelAll;
  QAction* pmDigitG;
  QAction* pmG;
  QAction* pmLink;
  QAction* pmLinkTest;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildForm();
  void BuildMenus();
  void FormCreate();
  void FormClose() override;
  QLabel* RingStatus() const override { return StatusBar1[0]; }

  radio_fobs::KeyFobWorkbench& bench_;
  TFastIniFile* ini_;
  int frame_count_ = 0;
};

// The key-fob window while it exists, else null.
extern TBreloks* Breloks;

namespace radio_fobs_ui {
// The workbench's "Окно радиобрелков": the existing window shown and
// brought to the front, or a new one owned by `owner` on `bench`.
TBreloks* ShowKeyFobs(QWidget* owner, radio_fobs::KeyFobWorkbench& bench);
}  // namespace radio_fobs_ui
