// The radio packet viewer window: its header, byte list and rows, the tabs
// each packet type shows, the gas meter tab's captions, the inner packet of
// a retransmitted one, the packet line's copy, Esc, the menu entry and the
// window's pictures.

#include "radio/viewer/ui/view_packet_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QKeyEvent>

#include <cstring>
#include <string>

#include "devkit/ui/family_kit.h"
#include "radio/packet_catalogue.h"
#include "radio/packet_format.h"
#include "radio/viewer/packet_view.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

// Checks the packet viewer window against packets written out byte by byte. Byte 0 is the length
// and byte 1 the type, and the form's labels, byte list, parameter grid and tabs are compared with
// what those bytes should give. Some tests open the window through ShowPacketViewer, which also
// takes the signature text; others build the form themselves, call ShowPacket on raw bytes and
// delete it by hand. Several show a second packet in the same form, to see what is replaced and
// what stays from the first.
BUFFER_PACKET ViewerPacket(std::initializer_list<uint8_t> bytes) {
  BUFFER_PACKET p;
  size_t i = 0;
  for (uint8_t b : bytes) p.Packet[i++] = b;
  return p;
}

// 'G' of a model-4 meter, length 26: 12.345 m3, 3.5 V.
BUFFER_PACKET ViewerGasMessage(uint8_t model) {
  // Bytes 2 to 4 make the id 21-300 (0x012C is 300, then 21), byte 5 is version 5, bytes 10 and 11
  // hold 0x3039 = 12345 for the volume, byte 16 is 35 for 3.5 V and byte 17 is the model. Only 19
  // of the 26 bytes are spelled out.
  BUFFER_PACKET p = ViewerPacket({26, 'G', 0x2C, 0x01, 21, 5, 0, 0, 0, 0, 0x39, 0x30, 0, 0, 0, 20, 35, model, 0x00});
  return p;
}

std::string ViewerText(const QLabel* label) { return label->text().toStdString(); }

// A cell that has no item reads as empty text, so callers can't tell it from a cell holding an
// empty string.
std::string ViewerCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

}  // namespace

TEST(RadioPacketViewer, ShowsHeaderBytesRowsAndTab) {
  testsupport::EnsureApp();
  BUFFER_PACKET packet = ViewerGasMessage(4);
  packet.Info.Source = 254;
  std::strcpy(packet.Info.ServerName, "Сервер");
  std::strcpy(packet.Info.TdveName, "ТДВЭ-1");
  // A QPointer, because the window is closed further down and the test has to see it become null
  // instead of keeping a dangling pointer.
  QPointer<TFormViewPacket> form = radio_viewer_ui::ShowPacketViewer(nullptr, packet, "58302947");
  ASSERT_TRUE(form);
  // The global follows the open window: it equals the form here and is null again once Esc has
  // closed it.
  EXPECT_EQ(FormViewPacket, form.data());
  EXPECT_EQ(form->windowTitle().toStdString(), radio::PacketTypeNameOf(packet.Area()));
  EXPECT_EQ(ViewerText(form->findChild<QLabel*>("LabelCapRcv")), "Приёмник:");
  EXPECT_EQ(ViewerText(form->findChild<QLabel*>("LabelCapPodpis")), "Подпись:");
  EXPECT_EQ(ViewerText(form->findChild<QLabel*>("LabelCapIB")), "IB:");
  EXPECT_EQ(ViewerText(form->LabelRcv), "Сервер:ТДВЭ-1");
  EXPECT_EQ(ViewerText(form->LabelHeader), "Сообщение от счетчика газа \"<Ирбас-УВ>\"");
  EXPECT_EQ(ViewerText(form->LabelId), "21-300");
  EXPECT_EQ(ViewerText(form->LabelIB), "G  (0x47)");
  EXPECT_EQ(ViewerText(form->LabelLen), "26");
  EXPECT_EQ(ViewerText(form->LabelVersion), "5");
  EXPECT_EQ(ViewerText(form->LabelPodpis), radio::ViewPacketSignatureText(packet.Area(), "58302947"));
  EXPECT_EQ(form->PageControl1->tabText(0).toStdString(), " Поля пакета ");
  EXPECT_EQ(form->PageControl1->tabText(1).toStdString(), " Байты пакета ");
  EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet1);
  // The list is as long as the length byte says, not as long as the 128-byte buffer.
  ASSERT_EQ(form->ListBoxHex->count(), 26);
  // Index, hex, three-digit decimal, then the character: 'G' is 0x47 = 71. A byte such as 0x0C
  // gets no character part.
  EXPECT_EQ(form->ListBoxHex->item(1)->text().toStdString(), "[01]: 47 (071)  'G'");
  EXPECT_EQ(ViewerCell(form->StringGrid1, 0, 0), "Параметр");
  EXPECT_EQ(ViewerCell(form->StringGrid1, 1, 0), "Счётчик газа");
  // The row's colour is kept as data in its first cell, so it can be checked without looking at
  // pixels.
  EXPECT_EQ(form->StringGrid1->item(1, 0)->data(Qt::UserRole).toUInt(), radio_view::kRowGreen);
  EXPECT_EQ(ViewerCell(form->StringGrid1, form->StringGrid1->rowCount() - 1, 0), "Количество полюсов");
  EXPECT_TRUE(form->IsTabShown(form->TabSheetIrbas));
  EXPECT_FALSE(form->IsTabShown(form->TabSheetTdvk));
  EXPECT_TRUE(form->BitBtnGazCor->isEnabled());
  EXPECT_GT(form->StringGrid1->columnWidth(0), 32);
  form->PageControl1->setCurrentWidget(form->TabSheetData);
  EXPECT_FALSE(testsupport::Screenshot(*form, "radio_view_packet").empty());

  // Esc closes the window wherever the focus is.
  form->activateWindow();
  form->ListBoxHex->setFocus();
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key goes to the list, not to the form, so this passes only if Esc works from a focused
  // child.
  QApplication::sendEvent(form->ListBoxHex, &esc);
  // Waits on the pointer itself, so the checks below run after the window is really gone and not
  // just hidden.
  testsupport::PumpEventsUntil([&] { return form.isNull(); });
  EXPECT_FALSE(form);
  EXPECT_EQ(FormViewPacket, nullptr);
}

TEST(RadioPacketViewer, ByteListLineAndEmptyPacket) {
  testsupport::EnsureApp();
  auto* form = new TFormViewPacket(nullptr);
  BUFFER_PACKET packet = ViewerPacket({12, 'A', 1, 0, 21});
  form->ShowPacket(packet.Packet);
  EXPECT_EQ(form->ListBoxHex->item(0)->text().toStdString(), "[00]: 0C (012)");
  // ShowPacket is given only the bytes, with no signature text, and the label stays empty.
  EXPECT_EQ(ViewerText(form->LabelPodpis), "");
  EXPECT_FALSE(form->PageControl2->isVisible());
  // The first row fills row 1 of the two-row grid, the next makes three.
  form->AddParamRow("a", "1", 0xFFFFFF);
  form->AddParamRow("b", "2", 0xFFFFFF);
  EXPECT_EQ(form->StringGrid1->rowCount(), 3);
  EXPECT_EQ(ViewerCell(form->StringGrid1, 1, 0), "a");
  EXPECT_EQ(ViewerCell(form->StringGrid1, 2, 0), "b");

  // A zero length byte means no bytes at all: the twelve list items of the packet before must go,
  // and the header falls back to the unknown-packet text.
  uint8_t empty[128] = {};
  form->ShowPacket(empty);
  EXPECT_EQ(form->ListBoxHex->count(), 0);
  EXPECT_EQ(ViewerText(form->LabelData), "Длина 0");
  EXPECT_EQ(ViewerText(form->LabelLen), "0");
  EXPECT_EQ(ViewerText(form->LabelHeader), "Неизвестный радиопакет");
  delete form;
}

TEST(RadioPacketViewer, GasMeterTabByModel) {
  testsupport::EnsureApp();
  struct Case {
    uint8_t model;
    const char* caption;
    bool enabled;
  };
  // Models 4 and 27 share a caption but only 4 has its buttons enabled, so the caption can't be
  // used to tell whether commands are allowed.
  for (const Case& c : {Case{4, "Управление счётчиком Ирбас-УВ", true},
                        Case{30, "Управление Интеллектуальным клапаном газа", false},
                        Case{7, "Управление радиоадаптером: <ЛОБУС G4>", false},
                        Case{27, "Управление счётчиком Ирбас-УВ", false}}) {
    SCOPED_TRACE(c.model);
    auto* form = new TFormViewPacket(nullptr);
    const BUFFER_PACKET packet = ViewerGasMessage(c.model);
    form->ShowPacket(packet.Packet);
    // The tab is looked up by its page, since its index depends on which tabs are present; a page
    // that isn't in the control gives -1 and so an empty caption, which fails the check.
    EXPECT_EQ(form->PageControl2->tabText(form->PageControl2->indexOf(form->TabSheetIrbas)).toStdString(),
              c.caption);
    for (QPushButton* b : {form->BitBtnCounterGaz, form->BitBtnGazCor, form->BitBtnGazSN, form->BitBtnKalibGazOn,
                           form->BitBtnKalibGazOff})
      EXPECT_EQ(b->isEnabled(), c.enabled);
    if (c.model == 30) {
      form->show();
      EXPECT_FALSE(testsupport::Screenshot(*form, "radio_view_packet_valve").empty());
    }
    delete form;
  }
}

TEST(RadioPacketViewer, KeyFobAndInnerPacketOfRetransmitter) {
  testsupport::EnsureApp();
  auto* form = new TFormViewPacket(nullptr);
  const BUFFER_PACKET gas = ViewerGasMessage(4);
  form->ShowPacket(gas.Packet);
  // Includes the heading row, which is why the sum further down takes one off.
  const int gas_rows = form->StringGrid1->rowCount();
  const BUFFER_PACKET fob = ViewerPacket({12, '9', 0x2C, 0x01, 0x15, 0x01});
  form->ShowPacket(fob.Packet);
  // The fob's id is one 32-bit number from bytes 2 to 5, low byte first: 0x0115012C = 18153772.
  // Byte 5, the version in the gas message, is the top byte of the id here, and the version label
  // is empty and hidden.
  EXPECT_EQ(ViewerText(form->LabelId), "18153772");
  EXPECT_EQ(ViewerText(form->LabelVersion), "");
  // isHidden reads the label's own flag, so it works although this form is never shown.
  EXPECT_TRUE(form->LabelVersion->isHidden());
  EXPECT_TRUE(form->IsTabShown(form->TabSheetBrelok));
  EXPECT_FALSE(form->IsTabShown(form->TabSheetIrbas));
  // The key fob keeps the title line.
  EXPECT_EQ(ViewerText(form->LabelHeader), "Сообщение от счетчика газа \"<Ирбас-УВ>\"");
  delete form;

  // An 'R' from retransmitter 22-7 in zone 3 carrying a 'G'.
  form = new TFormViewPacket(nullptr);
  // The retransmitter's own part takes bytes 0 to 10, with the zone in byte 10. The inner packet
  // starts at byte 11 with its own length byte, 26, and ends at byte 36 of the 38.
  BUFFER_PACKET outer = ViewerPacket({38, 'R', 7, 0, 22, 1, 0, 0, 0, 0, 3});
  std::memcpy(outer.Packet + 11, gas.Packet, 26);
  form->ShowPacket(outer.Packet);
  EXPECT_EQ(ViewerText(form->LabelHeader), "Пакет от ретранслятора к мастеру");
  EXPECT_TRUE(form->IsTabShown(form->TabSheetRetr));
  EXPECT_TRUE(form->LabelVPO->isHidden());
  // No route is set by merely showing the outer packet; pressing ButtonRetrans takes it from that
  // packet.
  EXPECT_EQ(form->RetransAddr.Enabled, 0);
  // The outer packet's data rows (row 1 stays empty when it has none).
  const int outer_rows = ViewerCell(form->StringGrid1, 1, 0).empty() ? 0 : form->StringGrid1->rowCount() - 1;
  form->ButtonRetrans->click();
  const radio::RETRANS_ADDR expected = radio::GetPacketRetransAddr(outer.Area());
  EXPECT_EQ(form->RetransAddr.Id.Value(), expected.Id.Value());
  EXPECT_EQ(form->RetransAddr.Zone, expected.Zone);
  EXPECT_EQ(form->RetransAddr.Enabled, expected.Enabled);
  EXPECT_EQ(ViewerText(form->LabelHeader), "Сообщение от счетчика газа \"<Ирбас-УВ>\"");
  // The inner rows are added below the outer ones under the one heading. With 3 outer rows and a
  // gas grid of 10 rows, heading included, that would be 1 + 3 + 10 - 1 = 13.
  EXPECT_EQ(form->StringGrid1->rowCount(), 1 + outer_rows + gas_rows - 1);
  EXPECT_EQ(ViewerCell(form->StringGrid1, form->StringGrid1->rowCount() - 1, 0), "Количество полюсов");
  EXPECT_TRUE(form->IsTabShown(form->TabSheetIrbas));
  EXPECT_FALSE(form->LabelVPO->isHidden());
  // A second press on the inner (not retransmitted) packet does nothing.
  const int rows = form->StringGrid1->rowCount();
  form->ButtonRetrans->click();
  EXPECT_EQ(form->StringGrid1->rowCount(), rows);
  delete form;
}

TEST(RadioPacketViewer, CopiesThePacketLine) {
  testsupport::EnsureApp();
  auto* form = new TFormViewPacket(nullptr);
  const BUFFER_PACKET packet = ViewerPacket({3, 0x2B, 0x5E});
  form->ShowPacket(packet.Packet);
  form->findChild<QAction*>("pmCopyComma")->trigger();
  // The separator stands between the bytes only, and the line ends with a space in both forms. The
  // length byte 3 counts itself, so it is copied as the first of three bytes.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "03,2B,5E ");
  form->findChild<QAction*>("pmCopy")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "03 2B 5E ");
  delete form;
}

// A packet of the full 128 bytes: its hex line wraps inside the header,
// the window is as wide as for a short packet of its type, and every byte
// is still in the line, in view.
TEST(RadioPacketViewer, ALongPacketLineWrapsInsideTheWindow) {
  testsupport::EnsureApp();
  int short_width = 0;
  {
    // Measured first, on a short packet of the same type and model, so that both windows show the
    // same tabs and only the length of the hex line differs.
    QPointer<TFormViewPacket> form = radio_viewer_ui::ShowPacketViewer(nullptr, ViewerGasMessage(4), "58302947");
    ASSERT_TRUE(form);
    QApplication::processEvents();
    short_width = form->width();
    delete form.data();
  }
  BUFFER_PACKET packet = ViewerGasMessage(4);
  // Starts after the 19 bytes that ViewerGasMessage spells out, so type, id and model stay those
  // of the short packet.
  for (size_t i = 19; i < sizeof packet.Packet; ++i) packet.Packet[i] = static_cast<uint8_t>(i);
  packet.Packet[0] = 128;
  QPointer<TFormViewPacket> form = radio_viewer_ui::ShowPacketViewer(nullptr, packet, "58302947");
  ASSERT_TRUE(form);
  QApplication::processEvents();
  EXPECT_EQ(ViewerText(form->LabelData), radio::PacketHexText(packet.Area(), ' '));
  EXPECT_LE(form->width(), short_width);
  EXPECT_LE(form->minimumSizeHint().width(), short_width);
  // The line wraps onto more lines: the label is as high as they need and
  // lies whole in the header.
  QLabel* data = form->LabelData;
  // The label's height settles only as layout events are handled, so the test pumps until it
  // reaches the height its present width needs.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return data->height() >= data->heightForWidth(data->width()); }));
  EXPECT_GT(data->height(), data->fontMetrics().height() * 2);
  // The label's corner is turned into Panel1 coordinates, because its own geometry is relative to
  // its direct parent; contains then requires the whole rectangle to lie inside.
  const QRect in_header(data->mapTo(form->Panel1, QPoint(0, 0)), data->size());
  EXPECT_TRUE(form->Panel1->rect().contains(in_header));
  EXPECT_GE(form->LabelHeader->height(), form->LabelHeader->sizeHint().height()) << "the header rows keep their height";
  EXPECT_FALSE(testsupport::Screenshot(*form, "radio_view_packet_long").empty());
  delete form.data();
}

TEST(RadioPacketViewer, RetransmitterTableFillsItsGrid) {
  testsupport::EnsureApp();
  auto* form = new TFormViewPacket(nullptr);
  // Table entries are five bytes apart from byte 8, each starting with an address: 5, 0, 21 is
  // 21-5, then 22-6 at byte 13 and 23-7 at byte 18. The byte after the address goes to column 2,
  // so row 2 shows 4.
  BUFFER_PACKET q = ViewerPacket({24, 'Q', 0x2C, 0x01, 21, 1, 2, 100, 5, 0, 21, 1, 113, 6, 0, 22, 4, 90, 7, 0, 23, 2, 0});
  form->ShowPacket(q.Packet);
  EXPECT_TRUE(form->IsTabShown(form->TabSheetRtrTable));
  EXPECT_EQ(ViewerCell(form->StringGridRT, 0, 1), "Идентификатор");
  for (int row = 1; row <= 7; ++row) EXPECT_EQ(ViewerCell(form->StringGridRT, row, 0), std::to_string(row));
  EXPECT_EQ(ViewerCell(form->StringGridRT, 1, 1), "21-5");
  // The address is also kept as a number beside the text, with the 21 above the low 16 bits: 5 +
  // 21 * 65536 = 1376261.
  EXPECT_EQ(form->StringGridRT->item(1, 1)->data(Qt::UserRole).toUInt(), 5u + 21u * 65536u);
  EXPECT_EQ(ViewerCell(form->StringGridRT, 2, 2), "4");
  EXPECT_EQ(ViewerCell(form->StringGridRT, 3, 1), "23-7");
  // The packet has three entries, so the fourth row has its number but no address.
  EXPECT_EQ(ViewerCell(form->StringGridRT, 4, 1), "");
  form->show();
  EXPECT_FALSE(testsupport::Screenshot(*form, "radio_view_packet_rtr_table").empty());
  // A second table first empties the rows.
  q.Packet[0] = 9;
  // Only the length byte was cut, to 9; the old entries are still in the buffer. Rows left empty
  // show that the length decides what is read, and the stored address must drop to 0 with the text
  // while the row numbers stay.
  form->ShowPacket(q.Packet);
  EXPECT_EQ(ViewerCell(form->StringGridRT, 1, 1), "");
  EXPECT_EQ(form->StringGridRT->item(1, 1)->data(Qt::UserRole).toUInt(), 0u);
  EXPECT_EQ(ViewerCell(form->StringGridRT, 1, 0), "1");
  delete form;
}
