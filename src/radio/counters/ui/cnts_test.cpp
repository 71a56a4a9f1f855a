/*
 * Keeps a list of radio blocks under test and shows each as one grid row, where row r stands for
 * tests_[r]. An arriving packet is matched to blocks by identifier, its level is stored in the
 * block's record, and the row is drawn again from that record. The menu's check marks decide
 * whether packets are taken, whether the packet limit applies and how levels are shown. Options,
 * window and grid layout are read from the settings in the constructor and written back on close.
 */
#include "radio/counters/ui/cnts_test.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/qt_text.h"
#include "radio/packet_bytes.h"
#include "radio/packet_format.h"
#include "radio/receive_path.h"

TCntsTest* CntsTest = nullptr;

namespace {

constexpr const char* kCntsTestTitles[8] = {"№",         "Радиоблок",
                                            "Пакет",     "Прием ср.",
                                            "Перед ср.", "Прием блоком ТДВ-Э или ретр.",
                                            "Передача (прием радиоблока)", "U бат."};

}  // namespace

// Without `ini` the global ParamsIni is used, and that may be null too, so each later use of ini_
// is guarded. With no settings at all the three options start ticked and the limit is 10.
TCntsTest::TCntsTest(QWidget* owner, TFastIniFile* ini) : QWidget(owner, Qt::Window), ini_(ini ? ini : ParamsIni) {
  setObjectName("CntsTest");
  setWindowTitle(foundation::U("Тестирование качества радиосвязи с блоками"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(760, 300);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  StringGrid1 = new QTableWidget(0, 8, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int c = 0; c < 8; ++c)
    StringGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(foundation::U(kCntsTestTitles[c])));
  layout->addWidget(StringGrid1);
  PopupMenu1 = new QMenu(this);
  const auto check = [this](const char* name, const char* caption, bool on) {
    QAction* a = PopupMenu1->addAction(foundation::U(caption));
    a->setObjectName(name);
    a->setCheckable(true);
    a->setChecked(on);
    return a;
  };
  const bool have = ini_ != nullptr;
  pmShowDb = check("pmShowDb", "Показывать уровни в децибелах", have ? ini_->ReadBool("CntsTest", "ShowDb", true) : true);
  pmUseMax = check("pmUseMax", "Не принимать больше пакетов, чем задано",
                   have ? ini_->ReadBool("CntsTest", "UseMax", true) : true);
  pmUseBrelok = check("pmUseBrelok", "Принимать пакеты радиобрелков",
                      have ? ini_->ReadBool("CntsTest", "UseBrelok", true) : true);
  // The stored limit is forced into 1..256: 0 becomes 1 and 1000 becomes 256.
  max_packets = std::clamp(have ? ini_->ReadInteger("CntsTest", "Max", 10) : 10, 1, 256);
  // The records don't depend on the display unit, so switching it only needs the rows drawn again.
  // The triggered signal comes from the operator's click, not from setChecked, so a change made in
  // code doesn't redraw.
  connect(pmShowDb, &QAction::triggered, this, [this] {
    for (int r = 0; r < BlockCount(); ++r) ShowRow(r);
  });
  if (have) {
    foundation::LoadForm(*ini_, "CntsTest", this);
    foundation::LoadGrid(*ini_, "CntsTest", StringGrid1);
  }
  CntsTest = this;
}

TCntsTest::~TCntsTest() {
  // A window created later may own the pointer by now, and then it must stay.
  if (CntsTest == this) CntsTest = nullptr;
}

namespace {
// The highest battery voltage a block's key may hold.
constexpr double kCntsTestMaxBattery = 10.0;
}  // namespace

void TCntsTest::AddBlock(uint32_t id, bool) {
  auto test = std::make_unique<radio_counters::BLOCKTEST>();
  // Only the low 24 bits identify a block: 0x01170005 is kept as 0x170005, number 5 and year byte
  // 0x17.
  test->Id = BLOCK_ID::FromValue(id & 0xFFFFFF);
  const std::string key = radio::BlockIdToText(test->Id);
  // The voltage is looked up under the block's own identifier, then under the common "Battery"
  // key, then taken as 3.67. With "Battery" at 3.60, a block without a key gets 3.60, and so does
  // one whose key holds "12", which is above the limit of 10.
  const std::string fallback = ini_ ? ini_->ReadString("CntsTest", "Battery", "3.67") : "3.67";
  const std::string battery = ini_ ? ini_->ReadString("CntsTest", key, fallback) : fallback;
  // The voltage kept as typed, with a comma or a point; a text that is not
  // one voltage alone falls back to the default, never to its leading digits.
  std::optional<double> volts = foundation::ReadFieldDecimal(battery, 0, kCntsTestMaxBattery);
  if (!volts) volts = foundation::ReadFieldDecimal(fallback, 0, kCntsTestMaxBattery);
  test->Battery = static_cast<float>(volts.value_or(3.67));
  // The record goes in before the row is drawn, because BlockCount and ShowRow both work from
  // tests_. Each record has its own allocation, so a reference from Block stays valid while the
  // list grows.
  tests_.push_back(std::move(test));
  const int row = BlockCount() - 1;
  StringGrid1->setRowCount(BlockCount());
  ShowRow(row);
  StringGrid1->selectRow(0);
}

// Redraws one row from its record; an index outside the list is ignored. The grid must already
// have the row, which AddBlock sees to by setting the row count first.
void TCntsTest::ShowRow(int row) {
  if (row < 0 || row >= BlockCount()) return;
  const radio_counters::BLOCKTEST& t = *tests_[static_cast<size_t>(row)];
  const bool db = pmShowDb->isChecked();
  const std::string battery = radio::FixedText(t.Battery, 2);
  const std::string cells[8] = {std::to_string(row + 1),
                                radio::BlockIdToText(t.Id),
                                std::to_string(t.Count),
                                radio_counters::LinkTestMeanRxText(t, db),
                                radio_counters::LinkTestMeanTxText(t, db),
                                radio_counters::LinkTestRxListText(t, db),
                                radio_counters::LinkTestTxListText(t, db),
                                battery};
  for (int c = 0; c < 8; ++c) {
    // Cells are created on the first draw and reused afterwards, so a redraw changes only their
    // text.
    auto* item = StringGrid1->item(row, c);
    if (!item) {
      item = new QTableWidgetItem();
      StringGrid1->setItem(row, c, item);
    }
    item->setText(foundation::U(cells[c]));
  }
}

void TCntsTest::OnBlockAnswer(const BUFFER_PACKET& packet) {
  if (stopped || !pmUseBrelok->isChecked()) return;
  const auto id = radio::PacketBlockId(packet.Bytes());
  if (!id) return;
  // The search goes on after a match, so a block added twice records the packet in both rows. A
  // row is redrawn only when StoreKeyFobLevel returns true.
  for (int r = 0; r < BlockCount(); ++r) {
    auto& t = *tests_[static_cast<size_t>(r)];
    if (t.Id.Value() != id->Value()) continue;
    if (radio_counters::StoreKeyFobLevel(t, packet.Info.Level, max_packets, pmUseMax->isChecked(),
                                         radio::LocalTDateTimeNow()))
      ShowRow(r);
  }
}

// Saving happens here, while the grid and actions still exist; the destructor writes nothing. The
// packet limit is not written back.
void TCntsTest::closeEvent(QCloseEvent* event) {
  if (ini_) {
    foundation::StoreForm(*ini_, "CntsTest", this);
    foundation::StoreGrid(*ini_, "CntsTest", StringGrid1);
    ini_->WriteBool("CntsTest", "ShowDb", pmShowDb->isChecked());
    ini_->WriteBool("CntsTest", "UseMax", pmUseMax->isChecked());
    ini_->WriteBool("CntsTest", "UseBrelok", pmUseBrelok->isChecked());
  }
  QWidget::closeEvent(event);
}

void TCntsTest::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }
