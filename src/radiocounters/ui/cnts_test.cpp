/*
 * Measures the radio link to a list of blocks by sending each one test commands and collecting the
 * signal levels of the answers. Each block has one entry in tests_ and one grid row with the same
 * index. SendTestPacket queues a command, the three packet handlers filter what comes back and
 * pass it to StoreAnswer, and that stores the level, redraws the row and queues the next command.
 * A timer queues commands again for blocks that have none pending. Once every block has its count
 * of packets the test stops and its results can be appended to a file. The task queue must be set
 * before anything can be sent.
 */
#include "radiocounters/ui/cnts_test.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QEvent>
#include <QSlider>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>

#include "foundation/excel/excel.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "lines/ui/form_res_ok.h"
#include "platform/folders.h"
#include "radio/frames/block_id_field.h"
#include "radio/frames/link_test_choices.h"
#include "radio/packet_bytes.h"
#include "radio/receive_path.h"
#include "radio/task_queue.h"

// Set as the constructor's last step and cleared on close or destruction, so it never points to a
// half-built window.
TCntsTest* CntsTest = nullptr;

namespace {

// The section holds the window's own settings and also one battery voltage per block, under the
// block's number as text.
constexpr const char* kTestSection = radio_frames::kLinkTestSection;
// The order must match the cells array in ShowRow. The painter and FormResize also count on
// columns 5 and 6 being the two level lists and column 7 the battery.
constexpr const char* kCntsTestTitles[8] = {"№",         "Радиоблок",
                                            "Пакет",     "Прием ср.",
                                            "Перед ср.", "Прием блоком ТДВ-Э или ретр.",
                                            "Передача (прием радиоблока)", "U бат."};
// The highest battery voltage a block's key may hold.
constexpr double kCntsTestMaxBattery = 10.0;
// The answer time of a test command (the queue's usual one is 1.5 s).
constexpr uint32_t kTestAnswerMs = 40000;
// The results of the runs since the program started.
int results_run = 0;

// Reads the 24-bit block number from bytes 2 to 4, lowest byte first. Bytes 01 02 03 give
// 0x030201, which is 197121.
uint32_t PacketBlock(const uint8_t* b) { return b[2] | b[3] << 8 | static_cast<uint32_t>(b[4]) << 16; }

// The grid's cells: a selected cell on a blue fading fill with white text,
// every other on a white one with black text; the text centred both ways
// (the two level lists from 4 pixels in), never nearer than 1 pixel to the
// cell's left or top edge.
class TCntsTestPainter final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QRect r = option.rect;
    // The view uses the same painter for other cells, so the font, pen and clip set here must be
    // undone by the restore at the end.
    painter->save();
    FillRectFadingGradient(*painter, r, selected ? 0xFF0000 : 0xFFFFFF);
    painter->setFont(option.font);
    painter->setPen(selected ? Qt::white : Qt::black);
    const QString text = index.data().toString();
    const QFontMetrics metrics(option.font);
    const int column = index.column();
    // Centring by example: in a cell 100 pixels wide, a text of 40 starts at 30. A text of 120
    // would start at -10, so the maximum moves it to 1 and the clip cuts off its right end.
    const int left = column == 5 || column == 6
                         ? r.left() + 4
                         : std::max(r.left() + 1, r.left() + (r.width() - metrics.horizontalAdvance(text)) / 2);
    const int top = std::max(r.top() + 1, r.top() + (r.height() - metrics.height()) / 2);
    painter->setClipRect(r);
    // QRect::right() is the last pixel inside the cell, hence the + 1 to let the text use the full
    // remaining width.
    painter->drawText(QRect(left, top, r.right() - left + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
  }
};

}  // namespace

// Builds the controls with their stored values first and connects the signals afterwards, so
// loading the settings fires no handler. What a handler would have set is therefore set directly,
// as with max_packets, or by calling the handler once, as with retrans and opacity. Without a
// settings file every control gets its default.
TCntsTest::TCntsTest(QWidget* owner, TFastIniFile* ini)
    : QWidget(owner, Qt::Window), results_folder(ProgramFolder), ini_(ini ? ini : ParamsIni) {
  setObjectName("CntsTest");
  setWindowTitle(foundation::U("Тестирование качества радиосвязи с блоками"));
  // Qt deletes the window after it closes, so nobody may keep a pointer to it past that point;
  // CntsTest is cleared for this reason.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(820, 360);
  const bool have = ini_ != nullptr;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);
  const auto label = [this, top](const char* text) { top->addWidget(new QLabel(foundation::U(text), this)); };
  label("Пакетов:");
  UpDownMax = new QSpinBox(this);
  UpDownMax->setObjectName("UpDownMax");
  UpDownMax->setRange(1, 256);
  // A stored value outside the range is pulled to its nearest end: 0 becomes 1 and 1000 becomes
  // 256. The spin box then shows the same number the test uses.
  max_packets = std::clamp(have ? ini_->ReadInteger(kTestSection, "Max", 10) : 10, 1, 256);
  UpDownMax->setValue(max_packets);
  top->addWidget(UpDownMax);
  label("Ретранслятор:");
  const radio_frames::LinkTestRetrans stored = have ? radio_frames::LoadLinkTestRetrans(*ini_) : radio_frames::LinkTestRetrans{};
  EditRetransId = new QLineEdit(foundation::U(stored.id), this);
  EditRetransId->setObjectName("EditRetransId");
  top->addWidget(EditRetransId);
  label("Зона:");
  UpDownZona = new QSpinBox(this);
  UpDownZona->setObjectName("UpDownZona");
  UpDownZona->setRange(1, 99);
  UpDownZona->setValue(stored.zone);
  top->addWidget(UpDownZona);
  CheckBoxUseRetrans = new QCheckBox(foundation::U("Использовать"), this);
  CheckBoxUseRetrans->setObjectName("CheckBoxUseRetrans");
  CheckBoxUseRetrans->setChecked(have ? ini_->ReadBool(kTestSection, "RetransUse", false) : false);
  top->addWidget(CheckBoxUseRetrans);
  label("U бат.:");
  // This text is also the voltage for blocks that have no key of their own; AddBlock reads it from
  // the field each time.
  EditBattery = new QLineEdit(foundation::U(have ? ini_->ReadString(kTestSection, "Battery", "3.67") : "3.67"), this);
  EditBattery->setObjectName("EditBattery");
  EditBattery->setMaximumWidth(60);
  top->addWidget(EditBattery);
  label("Примечание:");
  EditComment = new QLineEdit(this);
  EditComment->setObjectName("EditComment");
  top->addWidget(EditComment, 1);

  StringGrid1 = new QTableWidget(0, 8, this);
  StringGrid1->setObjectName("StringGrid1");
  // The viewport is watched rather than the window, because the column widths depend on the space
  // left inside the grid; see eventFilter.
  StringGrid1->viewport()->installEventFilter(this);
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setItemDelegate(new TCntsTestPainter(StringGrid1));
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int c = 0; c < 8; ++c)
    StringGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(foundation::U(kCntsTestTitles[c])));
  layout->addWidget(StringGrid1, 1);

  // The buttons stand in two rows so that each shows its caption whole; the
  // window is never narrower than its rows.
  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  // The layout pointer is captured by reference on purpose: it is switched to the second row
  // below, and a captured copy would keep putting buttons into the first one.
  const auto button = [this, &buttons](const char* name, const char* caption) {
    auto* b = new QPushButton(foundation::U(caption), this);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  BitBtnStop = button("BitBtnStop", "Стоп");
  BitBtnStart = button("BitBtnStart", "Старт");
  BitBtn2 = button("BitBtn2", "Послать пакет");
  BitBtnExcel = button("BitBtnExcel", "Экспорт в Excel");
  BitBtnCvs = button("BitBtnCvs", "Экспорт в файл CSV");
  BitBtnTxt = button("BitBtnTxt", "Экспорт в файл TXT");
  buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  BitBtnAddRes = button("BitBtnAddRes", "Добавить результаты в файл \"TestRes.csv\" ");
  BitBtn4 = button("BitBtn4", "Открыть результаты \"TestRes.csv\" в Excel");
  buttons->addWidget(new QLabel(foundation::U("Прозрачность"), this));
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName("TrackBar1");
  TrackBar1->setRange(63, 255);
  // The lower end keeps the window visible: 63 / 255 is about a quarter of full opacity.
  TrackBar1->setValue(std::clamp(have ? ini_->ReadInteger(kTestSection, "Transparency", 255) : 255, 63, 255));
  TrackBar1->setMaximumWidth(100);
  buttons->addWidget(TrackBar1);
  BitBtn1 = button("BitBtn1", "Закрыть");
  // Start becomes available only when the test is stopped, and adding results only when every
  // block has reached its count.
  BitBtnStart->setEnabled(false);
  BitBtnAddRes->setEnabled(false);

  PopupMenu1 = new QMenu(this);
  const auto check = [this](const char* name, const char* caption, bool on) {
    QAction* a = PopupMenu1->addAction(foundation::U(caption));
    a->setObjectName(name);
    a->setCheckable(true);
    a->setChecked(on);
    return a;
  };
  const auto item = [this](const char* name, const char* caption) {
    QAction* a = PopupMenu1->addAction(foundation::U(caption));
    a->setObjectName(name);
    return a;
  };
  pmStop = item("pmStop", "Приостановить тестирование");
  pmStart = item("pmStart", "Продолжить тестирование");
  pmRestart = item("pmRestart", "Начать тестирование вновь");
  pmSend = item("pmSend", "Послать пакет");
  PopupMenu1->addSeparator();
  pmShowDb = check("pmShowDb", "Показывать уровни в децибелах", have ? ini_->ReadBool(kTestSection, "ShowDb", true) : true);
  pmRSSI_FNVPK = check("pmRSSI_FNVPK", "Приёмник RSSI от ФНВ-ПК-RF", have ? ini_->ReadBool(kTestSection, "Fnvpk", false) : false);
  QAction* pmBattery = item("pmBattery", "Изменить напряжение батареи");
  pmUseMax = check("pmUseMax", "Не принимать больше пакетов, чем задано",
                   have ? ini_->ReadBool(kTestSection, "UseMax", true) : true);
  pmUseBrelok = check("pmUseBrelok", "Принимать пакеты радиобрелков",
                      have ? ini_->ReadBool(kTestSection, "UseBrelok", true) : true);

  // Both display options change only how the stored levels are turned into text, so redrawing the
  // rows is enough and no measurement is lost.
  const auto redraw = [this] {
    for (int r = 0; r < BlockCount(); ++r) ShowRow(r);
  };
  connect(pmShowDb, &QAction::triggered, this, redraw);
  connect(pmRSSI_FNVPK, &QAction::triggered, this, redraw);
  connect(pmStop, &QAction::triggered, this, [this] { pmStopClick(); });
  connect(BitBtnStop, &QPushButton::clicked, this, [this] { pmStopClick(); });
  connect(pmStart, &QAction::triggered, this, [this] { pmStartClick(); });
  connect(BitBtnStart, &QPushButton::clicked, this, [this] { pmStartClick(); });
  connect(pmRestart, &QAction::triggered, this, [this] { pmRestartClick(); });
  // The current row is -1 when the grid has none, and then nothing is sent.
  const auto send = [this] {
    if (StringGrid1->currentRow() >= 0) SendTestPacket(StringGrid1->currentRow());
  };
  connect(pmSend, &QAction::triggered, this, send);
  connect(BitBtn2, &QPushButton::clicked, this, send);
  connect(BitBtnAddRes, &QPushButton::clicked, this, [this] { BitBtnAddResClick(); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] {
    const std::string path = results_folder + "TestRes.csv";
    // Without a results file yet, the button does nothing.
    if (sys::FileExists(path)) OpenFileInViewer(path);
  });
  connect(BitBtnExcel, &QPushButton::clicked, this, [this] { ExportExcel(); });
  connect(BitBtnCvs, &QPushButton::clicked, this, [this] { ExportGridToFile(this, StringGrid1, true); });
  connect(BitBtnTxt, &QPushButton::clicked, this, [this] { ExportGridToFile(this, StringGrid1, false); });
  connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
  // A new maximum takes effect at once, also in the middle of a test, since sending and storing
  // compare against it each time.
  connect(UpDownMax, &QSpinBox::valueChanged, this, [this](int v) { max_packets = v; });
  // Copies the three retransmitter controls into retrans_, which goes along with each command. A
  // number that cannot be read leaves the last good Id in place, and if the retransmitter is in
  // use it also sets retrans_refused_. That blocks sending, so no command goes out through a
  // retransmitter other than the one typed. The field turns pink and its tooltip gives the reason.
  const auto retrans = [this] {
    const std::string text = EditRetransId->text().toStdString();
    const std::optional<BLOCK_ID> id = radio_frames::ReadBlockIdField(text);
    if (id) retrans_.Id = *id;
    retrans_.Zone = static_cast<uint8_t>(UpDownZona->value());
    retrans_.Enabled = CheckBoxUseRetrans->isChecked() ? 1 : 0;
    retrans_refused_ = retrans_.Enabled && !id;
    EditRetransId->setToolTip(retrans_refused_ ? foundation::U(radio_frames::BlockIdFieldRefusal(text)) : QString());
    EditRetransId->setStyleSheet(retrans_refused_ ? QStringLiteral("background-color: rgb(255, 198, 198);") : QString());
  };
  connect(EditRetransId, &QLineEdit::textChanged, this, retrans);
  connect(UpDownZona, &QSpinBox::valueChanged, this, retrans);
  connect(CheckBoxUseRetrans, &QCheckBox::toggled, this, retrans);
  retrans();
  // 255 is no blending; the stored opacity holds from the opening.
  const auto opacity = [this](int v) { setWindowOpacity(v >= 255 ? 1.0 : v / 255.0); };
  connect(TrackBar1, &QSlider::valueChanged, this, opacity);
  opacity(TrackBar1->value());
  connect(pmBattery, &QAction::triggered, this, [this] {
    const int row = StringGrid1->currentRow();
    if (row < 0 || row >= BlockCount()) return;
    auto& t = *tests_[static_cast<size_t>(row)];
    std::string text = radio::FixedText(t.Battery, 2);
    // The question is a normal window's; the window stays on top of the
    // others afterwards, answered or not.
    const int answer = InputStringWithPrompt("Напряжение", "Введите напряжение батареи", text, 0, 0, false, false);
    // Changing a window flag hides a visible widget in Qt, so the show() that follows is needed to
    // bring the window back.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    if (answer != 1) return;
    // A text that cannot be read or lies outside 0 to 10 V is reported, and the block keeps its
    // old voltage.
    const auto volts = foundation::ReadFieldDecimal(text, 0, kCntsTestMaxBattery);
    if (!volts) {
      ShowErrorMessage("%s", foundation::FieldRangeMessage(text, 0, kCntsTestMaxBattery, 2).c_str());
      return;
    }
    t.Battery = static_cast<float>(*volts);
    ShowRow(row);
    // Written at once under the block's own number, where AddBlock looks it up the next time the
    // block is tested.
    if (ini_) ini_->WriteString(kTestSection, radio::BlockIdToText(t.Id), radio::FixedText(t.Battery, 2));
  });

  Timer1 = new QTimer(this);
  Timer1->setInterval(3000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
  if (have) {
    foundation::LoadForm(*ini_, kTestSection, this);
    foundation::LoadGrid(*ini_, kTestSection, StringGrid1);
  }
  CntsTest = this;
}

// Covers a window destroyed without being closed, for instance together with its owner. The
// comparison protects a newer window: after a close the deletion comes later, and by then CntsTest
// may already point to the next one.
TCntsTest::~TCntsTest() {
  if (CntsTest == this) CntsTest = nullptr;
}

// Appends a block and its grid row and, if asked, sends it the first command. The same number
// added twice gives two rows, and StoreAnswer offers each answer to both.
void TCntsTest::AddBlock(uint32_t id, bool send) {
  auto test = std::make_unique<radio_counters::BLOCKTEST>();
  // Only the low 24 bits are kept, as many as PacketBlock reads from a packet; otherwise the
  // comparison in StoreAnswer could never match.
  test->Id = BLOCK_ID::FromValue(id & 0xFFFFFF);
  const std::string key = radio::BlockIdToText(test->Id);
  const std::string fallback = EditBattery->text().toStdString();
  const std::string battery = ini_ ? ini_->ReadString(kTestSection, key, fallback) : fallback;
  // The voltage kept as typed, with a comma or a point; a text that is not
  // one voltage alone falls back to the default, and an unreadable default
  // to 0, which the conversions take as 3.6 V.
  std::optional<double> volts = foundation::ReadFieldDecimal(battery, 0, kCntsTestMaxBattery);
  if (!volts) volts = foundation::ReadFieldDecimal(fallback, 0, kCntsTestMaxBattery);
  test->Battery = static_cast<float>(volts.value_or(0));
  // The entry goes in before the row is drawn or a command is sent, since ShowRow and
  // SendTestPacket ignore a row at or past BlockCount().
  tests_.push_back(std::move(test));
  const int row = BlockCount() - 1;
  StringGrid1->setRowCount(BlockCount());
  ShowRow(row);
  if (send) SendTestPacket(row);
  // Leaves a row current, so the commands that act on the current row have a block to work on.
  StringGrid1->selectRow(0);
}

// Queues one test command for the row's block unless something speaks against it: no queue, the
// count reached while the limit is on, an unreadable retransmitter number, or a command still
// pending. It does not look at stopped, so a single packet can be sent by hand during a pause, and
// pmStartClick can call it before the test resumes.
void TCntsTest::SendTestPacket(int row) {
  if (row < 0 || row >= BlockCount() || !tasks_) return;
  auto& t = *tests_[static_cast<size_t>(row)];
  if (t.Count >= max_packets && pmUseMax->isChecked()) return;
  if (retrans_refused_) return;
  // One command per block and route at a time. Without this check the timer, the answers and the
  // button could pile up commands for the same block.
  if (tasks_->FindEpromWriteTask(t.Id.Value(), retrans_.Id.Value(), retrans_.Zone, retrans_.Enabled)) return;
  // The route comes from the queue's callback if one is set, else from a default-constructed
  // value.
  const TTDVE route = tasks_->DefaultSendInfo ? tasks_->DefaultSendInfo() : TTDVE{};
  // LastSent moves only when the queue has accepted the command.
  if (tasks_->QueueGasValve(route, t.Id.Value(), false, kTestAnswerMs, 0, retrans_)) t.LastSent = radio::LocalTDateTimeNow();
}

// Keeps the test going when an answer is lost. Normally an answer triggers the next command, so a
// block that stays silent would otherwise never be asked again. Every 3 s each block without a
// pending command gets a new one.
void TCntsTest::Timer1Timer() {
  if (stopped || !tasks_ || retrans_refused_) return;
  for (int r = 0; r < BlockCount(); ++r) {
    auto& t = *tests_[static_cast<size_t>(r)];
    if (tasks_->FindEpromWriteTask(t.Id.Value(), retrans_.Id.Value(), retrans_.Zone, retrans_.Enabled)) continue;
    const TTDVE route = tasks_->DefaultSendInfo ? tasks_->DefaultSendInfo() : TTDVE{};
    if (tasks_->QueueGasValve(route, t.Id.Value(), false, kTestAnswerMs, 0, retrans_)) t.LastSent = radio::LocalTDateTimeNow();
  }
}

// Rebuilds all eight texts of a row from its entry, so it can be called after any change to the
// data or the display options. A row outside the list is ignored.
void TCntsTest::ShowRow(int row) {
  if (row < 0 || row >= BlockCount()) return;
  const radio_counters::BLOCKTEST& t = *tests_[static_cast<size_t>(row)];
  const bool db = pmShowDb->isChecked();
  const bool fnvpk = pmRSSI_FNVPK->isChecked();
  const std::string cells[8] = {std::to_string(row + 1),
                                radio::BlockIdToText(t.Id),
                                std::to_string(t.Count),
                                radio_counters::LinkTestMeanRxText(t, db, fnvpk),
                                radio_counters::LinkTestMeanTxText(t, db),
                                radio_counters::LinkTestRxListText(t, db, fnvpk),
                                radio_counters::LinkTestTxListText(t, db),
                                radio::FixedText(t.Battery, 2)};
  for (int c = 0; c < 8; ++c) {
    // Cell items are created the first time a row is drawn and reused later, so a redraw replaces
    // only the text.
    auto* item = StringGrid1->item(row, c);
    if (!item) {
      item = new QTableWidgetItem();
      StringGrid1->setItem(row, c, item);
    }
    item->setText(foundation::U(cells[c]));
  }
}

// The common end of the three packet handlers. It stores the level in every row with the packet's
// block number, keeps the exchange going and then checks whether the whole test is complete. `rx`
// is the level at which the answer was received, chosen by the handler.
void TCntsTest::StoreAnswer(const BUFFER_PACKET& packet, uint8_t rx, bool key_fob) {
  const uint32_t id = PacketBlock(packet.Packet);
  for (int r = 0; r < BlockCount(); ++r) {
    auto& t = *tests_[static_cast<size_t>(r)];
    if (t.Id.Value() != id) continue;
    // A block at its count drops the answer; the completion is not looked
    // at again.
    if (t.Count >= max_packets && pmUseMax->isChecked()) return;
    const double now = radio::LocalTDateTimeNow();
    // An ordinary answer carries a second level in its byte 7, and both are stored. For a key fob
    // packet only `rx` is.
    const bool kept = key_fob ? radio_counters::StoreKeyFobLevel(t, rx, max_packets, pmUseMax->isChecked(), now)
                              : radio_counters::StoreLevels(t, packet.Packet[7], rx, max_packets,
                                                            pmUseMax->isChecked(), now);
    // A level that was not taken changes nothing in the row and triggers no new command.
    if (!kept) continue;
    ShowRow(r);
    // The next command follows directly on the answer instead of waiting for the timer. Key fob
    // packets were not asked for by a command, so they trigger none. SendTestPacket itself refuses
    // when this answer filled the count.
    if (!key_fob) SendTestPacket(r);
  }
  // With no blocks the loop below would find none short of its count and would announce a finished
  // test.
  if (BlockCount() == 0) return;
  // One block still short of its count keeps the test running. With a maximum of 10 and counts of
  // 10, 10 and 9, it goes on.
  for (const auto& t : tests_)
    if (t->Count < max_packets) return;
  // Stopping comes before the notice, so the handlers already ignore packets that arrive from then
  // on.
  SetStopped(true);
  lines::ShowTestFinishedNotice(this);
  BitBtnAddRes->setEnabled(true);
}

// Takes answers heard directly. With the retransmitter in use these are left out, so levels from
// two different receivers do not mix in one list.
void TCntsTest::OnPacket(const BUFFER_PACKET& packet) {
  if (stopped || retrans_.Enabled || packet.Type() != '+') return;
  StoreAnswer(packet, packet.Info.Level, false);
}

// Takes an answer passed on by the retransmitter: unpacks the block's packet from inside the 'R'
// packet and stores it like a direct one.
void TCntsTest::OnRetransPacket(const BUFFER_PACKET& packet) {
  // The inner packet starts at byte 11, so a length of 12 is the least that holds even its type
  // byte.
  if (stopped || packet.Type() != 'R' || packet.Length() < 12) return;
  // Packets passed on by other retransmitters say nothing about the chosen one and are dropped.
  if (radio::GetPacketRetransAddr(packet.Area()).Id.Value() != retrans_.Id.Value()) return;
  BUFFER_PACKET inner = packet;
  // The copy still holds the outer packet, and the inner area is 11 bytes shorter. Clearing it
  // first keeps outer bytes from remaining at the end.
  std::fill(std::begin(inner.Packet), std::end(inner.Packet), uint8_t{0});
  std::copy(packet.Packet + 11, packet.Packet + BUFFER_PACKET::kAreaSize, inner.Packet);
  if (inner.Type() != '+') return;
  // The level comes from byte 10 of the outer packet, not from Info.Level, which belongs to the
  // reception of the outer packet itself.
  StoreAnswer(inner, packet.Packet[10], false);
}

// Takes key fob packets when the menu option allows them. As with direct answers, none are taken
// while the retransmitter is in use.
void TCntsTest::OnBlockAnswer(const BUFFER_PACKET& packet) {
  if (stopped || !pmUseBrelok->isChecked() || retrans_.Enabled) return;
  StoreAnswer(packet, packet.Info.Level, true);
}

// The timer runs on during a pause; Timer1Timer and the packet handlers check the flag and return.
void TCntsTest::SetStopped(bool on) {
  stopped = on;
  BitBtnStop->setEnabled(!on);
  BitBtnStart->setEnabled(on);
}

void TCntsTest::pmStopClick() { SetStopped(true); }

// Resumes with the counts and levels gathered so far. Blocks that are full under the limit or
// still have a command pending are skipped by SendTestPacket.
void TCntsTest::pmStartClick() {
  for (int r = 0; r < BlockCount(); ++r) SendTestPacket(r);
  SetStopped(false);
}

void TCntsTest::pmRestartClick() {
  for (int r = 0; r < BlockCount(); ++r) {
    // The counts must be back at 0 before pmStartClick sends, or SendTestPacket would refuse the
    // blocks that are full.
    tests_[static_cast<size_t>(r)]->Count = 0;
    ShowRow(r);
  }
  pmStartClick();
}

// Appends one line per block to the results file. All lines of one press share the same run
// number, time and comment, which keeps them together in the file.
void TCntsTest::BitBtnAddResClick() {
  ++results_run;
  const std::string time = QTime::currentTime().toString("hh:mm").toStdString();
  std::string lines;
  for (const auto& t : tests_)
    lines += radio_counters::LinkTestResultLine(results_run, time, *t, EditComment->text().toStdString(),
                                                pmShowDb->isChecked(), pmRSSI_FNVPK->isChecked());
  // The name is joined on without a separator, so results_folder has to end with one.
  const std::string path = results_folder + "TestRes.csv";
  if (!radio_counters::AppendLinkTestResults(path, lines))
    ShowErrorMessage("Ошибка записи в файл \"%s\" !", path.c_str());
  // Stays off until another test finishes, so one result is not added twice.
  BitBtnAddRes->setEnabled(false);
}

// Exports from the stored entries, not from the grid: the heading in rows 1 and 2, titles in row
// 3, blocks from row 4. The battery stands in column 6 here, before the two level lists, whereas
// the grid has it last.
void TCntsTest::ExportExcel() {
  const bool db = pmShowDb->isChecked();
  const bool fnvpk = pmRSSI_FNVPK->isChecked();
  const QDateTime now = QDateTime::currentDateTime();
  try {
    TExcel excel(1);
    excel.Open(1, "");
    excel.SetVisible(true);
    excel.SetSheetName("Результаты тестировани " + now.toString("dd.MM.yyyy hh:mm:ss").toStdString());
    excel.WriteTextCell(1, 4, "Дата:", 0xD1E7FE, false);
    excel.WriteTextCell(2, 4, "Время:", 0xD1E7FE, false);
    excel.WriteTextCell(1, 5, now.toString("dd.MM.yyyy").toStdString(), -1, false);
    excel.WriteTextCell(2, 5, now.toString("hh:mm:ss").toStdString(), -1, false);
    const char* titles[] = {"№", "Радиоблок", "Пакетов", "Прием,ср.", "Перед,ср", "Uбат", "Прием, все пакеты,дБ"};
    for (int c = 0; c < 7; ++c) excel.WriteTextCell(3, c + 1, titles[c], 0xFFE8D0, false);
    // The eighth title is written apart from the others because its unit follows the decibel
    // option.
    excel.WriteTextCell(3, 8, db ? "Передача, все пакеты,дБ." : "Передача, все пакеты,Ед.", 0xFFE8D0, false);
    excel.WriteTextCell(2, 7,
                        retrans_.Enabled ? "Уровень приема ретр. " + EditRetransId->text().toStdString()
                                         : std::string("Уровень приема  блоком ТДВ-Э"),
                        0xFFBFDF, false);
    excel.WriteTextCell(2, 8, "Уровень приема радиоблоком", 0xFFBFDF, false);
    for (int r = 0; r < BlockCount(); ++r) {
      const auto& t = *tests_[static_cast<size_t>(r)];
      const std::string cells[8] = {std::to_string(r + 1), "№ " + radio::BlockIdToText(t.Id), std::to_string(t.Count),
                                    radio_counters::LinkTestMeanRxText(t, db, fnvpk), radio_counters::LinkTestMeanTxText(t, db),
                                    radio::FixedText(t.Battery, 2), radio_counters::LinkTestRxListText(t, db, fnvpk),
                                    radio_counters::LinkTestTxListText(t, db)};
      // Both indexes start at 0 and Excel's cells at 1, so the first block, r = 0, fills row 4
      // from column 1.
      for (int c = 0; c < 8; ++c) excel.WriteTextCell(r + 4, c + 1, cells[c], -1, false);
    }
    excel.SelectRange("A1", ExcelCellReference(BlockCount() + 4, 9, false, false));
    excel.SetHorizontalAlignment(-4108);
    excel.AutoFitColumns();
    excel.Close(false, "");
  } catch (const std::exception& e) {
    ShowErrorMessage("%s", e.what());
  }
}

// Sizes the columns by sample texts in the grid's own font, so they follow a font change. The two
// level lists share what remains.
void TCntsTest::FormResize() {
  const QFontMetrics metrics = StringGrid1->fontMetrics();
  const auto width_of = [&metrics](const char* text) { return metrics.horizontalAdvance(foundation::U(text)); };
  const int fixed[] = {width_of("0990"), width_of("  Радиоблок  "), width_of("  0990  "), width_of(" -99.99 дБ "),
                       width_of(" -99.99 дБ ")};
  int used = 0;
  for (int c = 0; c < 5; ++c) {
    StringGrid1->setColumnWidth(c, fixed[c]);
    used += fixed[c];
  }
  const int battery = width_of(" U бат. ");
  StringGrid1->setColumnWidth(7, battery);
  // Half of the rest for each list, after a reserve of 20 pixels. With a viewport of 800, 400 used
  // and a battery column of 50, each gets 330 * 50 / 100 = 165. In a narrow window the rest would
  // turn negative, so it stops at 0.
  const int rest = std::max(0, (StringGrid1->viewport()->width() - used - battery - 20) * 50 / 100);
  StringGrid1->setColumnWidth(5, rest);
  StringGrid1->setColumnWidth(6, rest);
}

bool TCntsTest::eventFilter(QObject* watched, QEvent* event) {
  // Only reacts to the resize and does not consume it; the event still reaches the grid.
  if (watched == StringGrid1->viewport() && event->type() == QEvent::Resize) FormResize();
  return QWidget::eventFilter(watched, event);
}

// Saves the window's settings on closing. Battery voltages of single blocks are not among them, as
// they are written when edited.
void TCntsTest::closeEvent(QCloseEvent* event) {
  if (ini_) {
    foundation::StoreForm(*ini_, kTestSection, this);
    foundation::StoreGrid(*ini_, kTestSection, StringGrid1);
    ini_->WriteInteger(kTestSection, "Max", max_packets);
    ini_->WriteString(kTestSection, "RetransId", EditRetransId->text().toStdString());
    ini_->WriteInteger(kTestSection, "RetransZona", UpDownZona->value());
    ini_->WriteBool(kTestSection, "RetransUse", CheckBoxUseRetrans->isChecked());
    ini_->WriteString(kTestSection, "Battery", EditBattery->text().toStdString());
    ini_->WriteInteger(kTestSection, "Transparency", TrackBar1->value());
    ini_->WriteBool(kTestSection, "ShowDb", pmShowDb->isChecked());
    ini_->WriteBool(kTestSection, "UseMax", pmUseMax->isChecked());
    ini_->WriteBool(kTestSection, "UseBrelok", pmUseBrelok->isChecked());
    ini_->WriteBool(kTestSection, "Fnvpk", pmRSSI_FNVPK->isChecked());
  }
  Timer1->stop();
  // Cleared already here because Qt deletes the window only later. ShowLinkTest can then create a
  // new one at once instead of raising the one that is closing.
  if (CntsTest == this) CntsTest = nullptr;
  QWidget::closeEvent(event);
}

void TCntsTest::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }
