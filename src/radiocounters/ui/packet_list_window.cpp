/*
 * Carries packets from the caller to a derived window in two steps, a ring and a posted message,
 * so ProcessPacket runs from message handling and not inside PushPacket. Closing ends the intake.
 */
#include "radiocounters/ui/packet_list_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>

#include "foundation/ui/qt_text.h"
#include "foundation/window_message.h"

TPacketListWindow::TPacketListWindow(QWidget* owner, uint32_t packet_message)
    : QWidget(owner, Qt::Window), packet_message_(packet_message) {
  setAttribute(Qt::WA_DeleteOnClose);
}

void TPacketListWindow::PushPacket(const BUFFER_PACKET& packet) {
  packets_.Push(packet);
  foundation::PostWindowMessage(this, packet_message_);
}

void TPacketListWindow::TakePacket() {
  if (closing_) return;
  BUFFER_PACKET packet;
  // A push into a full ring drops old packets yet still posts its message, so messages can
  // outnumber packets and the last ones find nothing.
  if (!packets_.Pop(packet)) {
    RingStatus()->setText(foundation::U("Ошибка выбора пакета из буфера..."));
    return;
  }
  ProcessPacket(packet);
}

void TPacketListWindow::Present() {
  show();
  // Clears only the minimised bit, so a maximised window stays maximised.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

void TPacketListWindow::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    FormClose();
    closing_ = true;
  }
  QWidget::closeEvent(event);
}

void TPacketListWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TPacketListWindow::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }
