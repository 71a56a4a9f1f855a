#pragma once
// The frame of the radio workbench's list windows (the counters and the key
// fobs): a top-level window, deleted when it closes, whose tiles the
// workbench feeds. The workbench hands every packet over through
// PushPacket: into the window's own ring, then the window's packet message,
// which takes one packet out of the ring for ProcessPacket. The closing
// step runs once, at the first close; the window's message handling looks
// at `closing_` and serves nothing after it. PopupMenu1 is the window's
// context menu.

#include <QWidget>

#include <cstdint>

#include "radio/received_packet.h"

class QLabel;
class QMenu;

class TPacketListWindow : public QWidget {
 public:
  // The workbench's hand-over: into the ring, then the packet message.
  // Packets pushed while the ring is full drop its oldest ones.
  void PushPacket(const BUFFER_PACKET& packet);
  RECEIVED_PACKETS& Packets() { return packets_; }
  // The packet message: one packet out of the ring.
  void TakePacket();
  virtual void ProcessPacket(const BUFFER_PACKET& packet) = 0;
  virtual void FormResize() = 0;
  // Shown, restored when minimised and brought to the front.
  void Present();

  QMenu* PopupMenu1 = nullptr;

 protected:
  TPacketListWindow(QWidget* owner, uint32_t packet_message);

  // The status panel that tells of a packet missing from the ring.
  virtual QLabel* RingStatus() const = 0;
  // The closing step.
  virtual void FormClose() = 0;

  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

  bool closing_ = false;

 private:
  uint32_t packet_message_;
  RECEIVED_PACKETS packets_;
};
