// The page "Послать радиопакет" before its periodic packet: the zone groups
// of "Зона маршрутизации" with their stored identifiers, zones and levels,
// and the manual request (typed bytes sent with their CRC-8, and the check
// symbols a signed request with them would carry); and the graph's colour
// of this window's transmissions.

#include <QAction>
#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/text_hex.h"
#include "foundation/typed_number.h"
#include "foundation/ui/frame_graph.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/paint_box.h"
#include "foundation/ui/qt_text.h"
#include "radio/packet_files.h"
#include "radio/packet_format.h"
#include "radiobench/ui/gpne_form.h"

namespace {

// The most bytes a typed packet gives; its CRC comes after them.
constexpr size_t kManualPacketBytes = 128;

QString SendPagesHex2(uint8_t value) { return QString("%1").arg(value, 2, 16, QChar('0')).toUpper(); }

}  // namespace

void TGpnE::InstallSendPages() {
  // "Зона маршрутизации": the zone groups, shown with their stored values.
  TabSheetZone = new QWidget(PageControlSend);
  TabSheetZone->setObjectName("TabSheetZone");
  PageControlSend->insertTab(0, TabSheetZone, foundation::U("Зона маршрутизации"));
  auto* zone_page = new QVBoxLayout(TabSheetZone);
  GroupBoxZona->setParent(TabSheetZone);
  zone_page->addWidget(GroupBoxZona);
  zone_page->addStretch();
  for (size_t g = 0; g < settings_.zones.size(); ++g) {
    EditId[g]->setText(foundation::U(settings_.zones[g].id));
    UpDownZona[g]->setValue(settings_.zones[g].zone);
    UpDownLevel[g]->setValue(settings_.zones[g].level);
  }

  // The manual request.
  TabSheet2 = new QWidget(PageControlSend);
  TabSheet2->setObjectName("TabSheet2");
  PageControlSend->insertTab(1, TabSheet2, foundation::U("Ручной запрос"));
  auto* manual = new QVBoxLayout(TabSheet2);
  manual->addWidget(new QLabel(foundation::U("Байты радиопакета через запятую"), TabSheet2));
  EditPacket = new QLineEdit(foundation::U(settings_.edit_packet), TabSheet2);
  EditPacket->setObjectName("EditPacket");
  manual->addWidget(EditPacket);
  auto* crc_row = new QHBoxLayout();
  crc_row->addWidget(new QLabel(foundation::U("При посылке в конец блока добавляется байт CRC:"), TabSheet2));
  LabelCRC = new QLabel(TabSheet2);
  LabelCRC->setObjectName("LabelCRC");
  crc_row->addWidget(LabelCRC);
  crc_row->addStretch();
  manual->addLayout(crc_row);
  auto* buttons = new QHBoxLayout();
  BitBtnTrans = new QPushButton(foundation::U("Послать"), TabSheet2);
  BitBtnTrans->setObjectName("BitBtnTrans");
  ButtonCheckprov = new QPushButton(foundation::U("Проверка"), TabSheet2);
  ButtonCheckprov->setObjectName("ButtonCheckprov");
  buttons->addWidget(BitBtnTrans);
  buttons->addWidget(ButtonCheckprov);
  buttons->addStretch();
  manual->addLayout(buttons);
  LabelProv = new QLabel(TabSheet2);
  LabelProv->setObjectName("LabelProv");
  manual->addWidget(LabelProv);
  manual->addStretch();
  connect(BitBtnTrans, &QPushButton::clicked, this, [this] { BitBtnTransClick(); });
  connect(ButtonCheckprov, &QPushButton::clicked, this, [this] { ButtonCheckprovClick(); });
  PageControlSend->setCurrentWidget(TabSheetZone);

  // The graph's menu: the colour of this window's transmissions.
  pmSendColor = Graph->PopupMenu2->addAction(foundation::U("Цвет передаваемых пакетов"));
  pmSendColor->setObjectName("pmSendColor");
  connect(pmSendColor, &QAction::triggered, this, [this] { pmSendColorClick(); });
}

void TGpnE::StoreSendPages() {
  settings_.edit_packet = EditPacket->text().toStdString();
  for (size_t g = 0; g < settings_.zones.size(); ++g) {
    settings_.zones[g].id = EditId[g]->text().toStdString();
    settings_.zones[g].zone = UpDownZona[g]->value();
    settings_.zones[g].level = UpDownLevel[g]->value();
  }
}

void TGpnE::RefuseLongPacket(size_t limit) {
  foundation::MessageBoxText("Пакет: " + foundation::ListLimitMessage(limit, "байтов"), MB_OK | MB_ICONERROR);
}

void TGpnE::BitBtnTransClick() {
  std::optional<std::vector<uint8_t>> typed = HexTextToBytes(EditPacket->text().toStdString(), kManualPacketBytes);
  if (!typed) {
    RefuseLongPacket(kManualPacketBytes);
    return;
  }
  std::vector<uint8_t> packet = std::move(*typed);
  if (packet.empty()) return;
  // The bytes go as typed: no length byte, signature or check is added;
  // only the CRC-8 follows them.
  const uint8_t crc = radio::Crc8Maxim(packet, packet.size());
  LabelCRC->setText(SendPagesHex2(crc));
  packet.push_back(crc);
  send_path_.SendPacket(send_path_.DefaultSendInfo(), packet, static_cast<uint8_t>(packet.size()),
                        radio::ClearRetransAddr());
}

void TGpnE::ButtonCheckprovClick() {
  const std::optional<std::vector<uint8_t>> packet =
      HexTextToBytes(EditPacket->text().toStdString(), kManualPacketBytes);
  if (!packet) {
    RefuseLongPacket(kManualPacketBytes);
    return;
  }
  const std::string text = radio::CheckSymbolsText(*packet, settings_.password);
  if (!text.empty()) LabelProv->setText(foundation::U(text));
}

void TGpnE::pmSendColorClick() {
  uint32_t color = static_cast<uint32_t>(settings_.send_packet_color);
  if (!foundation::ChooseColor(color)) return;
  settings_.send_packet_color = static_cast<int>(color);
  send_path_.send_color = color;
  Graph->update();
  Graph->PaintBox1->update();
}
