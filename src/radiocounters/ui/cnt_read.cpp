/*
 * Reads counter records from a device one at a time and shows them in a grid that can be exported.
 * The first show starts the reading: a request goes out through the SendRequest callback, the
 * owner passes incoming packets to AddPacket, and an accepted record becomes a grid row and
 * triggers the next request. A one-second timer asks again when no record comes. The reading_
 * object decides which record is next and when to stop, while records_ keeps the accepted ones for
 * the XML export. MasterIp, the total and SendRequest must be set before the window is shown. One
 * window exists at a time, reached through a global pointer.
 */
#include "radiocounters/ui/cnt_read.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QEvent>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/qt_text.h"
#include "platform/safe_file.h"
#include "radio/counter_params.h"
#include "radio/counters/par_monitor.h"
#include "radio/receive_path.h"

// Set at the end of the constructor and cleared on close or destruction, so it is null when there
// is no window to reuse.
TCntRead* CntRead = nullptr;

namespace {

constexpr const char* kReadSection = "CntRead";
// The position in this table is the grid column. AddPacket fills cells and FormResize picks widths
// by the same numbers, so moving a title means changing all three.
constexpr const char* kReadTitles[21] = {
    "№",     "ID",    "Тип",   "Время", "Сч.1", "Саб.1", "Сч.2", "Саб.2", "Сч.3",  "Саб.3",  "Сч.4",
    "Саб.4", "Блок",  "Шкаф",  "Клапан", "Клап.саб.", "U бат,В", "Сатус БД сч. 1", "Сатус БД сч. 2",
    "Сатус БД сч. 3", "Сатус БД сч. 4"};

// Colours here keep red in the low byte: 0xCCCCFF is red 255, green 204, blue 204, a light red.
QColor ReadBgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The lowest byte is printed first, so a low byte of 0x0A becomes a leading 10.
std::string ReadIpText(uint32_t ip) {
  return foundation::CFormat("%u.%u.%u.%u", ip & 0xFF, (ip >> 8) & 0xFF, (ip >> 16) & 0xFF, (ip >> 24) & 0xFF);
}

// The grid's cells: each filled fading from its colour with its text
// centred (never closer than 1 pixel to the left and top edges): the title
// row from white with black text, a data row from its row colour with
// black text, the selected row from blue with white text.
class TCntReadPainter final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    uint32_t fill = 0xFFFFFF;
    uint32_t text = 0x000000;
    // Row 0 holds the titles and keeps white with black text even when it is selected.
    if (index.row() > 0) {
      if (option.state & QStyle::State_Selected) {
        fill = 0xFF0000;
        text = 0xFFFFFF;
      } else {
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.canConvert<QBrush>()) {
          const QColor c = background.value<QBrush>().color();
          // Packs the colour back with red in the low byte, the reverse of ReadBgr, which is the
          // form the gradient call takes.
          fill = static_cast<uint32_t>(c.red() | c.green() << 8 | c.blue() << 16);
        }
      }
    }
    painter->save();
    FillRectFadingGradient(*painter, option.rect, fill);
    painter->setPen(foundation::WinColor(text));
    painter->setFont(option.font);
    const QString value = index.data(Qt::DisplayRole).toString();
    const QFontMetrics metrics(option.font);
    const QRect& r = option.rect;
    // In a cell 100 wide a text of 40 starts 30 pixels in. A text of 120 would start at -10, so
    // max moves it to 1 and the text loses its end rather than its beginning.
    const int left = std::max(r.left() + 1, r.left() + (r.width() - metrics.horizontalAdvance(value)) / 2);
    const int top = std::max(r.top() + 1, r.top() + (r.height() - metrics.height()) / 2);
    // QRect::right() is left + width - 1, so 1 is added to get the width that remains.
    painter->drawText(QRect(left, top, r.right() - left + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop, value);
    painter->restore();
  }
};

}  // namespace

// Builds the widgets, restores the stored layout and registers the window, but requests nothing
// yet, because the caller still has to set the address, total and callback. ini_ can be null when
// ParamsIni is null too, so its uses are guarded.
TCntRead::TCntRead(QWidget* owner, TFastIniFile* ini) : QWidget(owner, Qt::Window), ini_(ini ? ini : ParamsIni) {
  setObjectName("CntRead");
  setWindowTitle(foundation::U("Текущее состояние счетчиков"));
  // Closing deletes the window, so a pointer to it must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(1000, 400);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  StringGrid1 = new QTableWidget(2, 21, this);
  StringGrid1->setObjectName("StringGrid1");
  // Resize events go to the table's viewport, not to this window, so eventFilter picks them up
  // there.
  StringGrid1->viewport()->installEventFilter(this);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setItemDelegate(new TCntReadPainter(StringGrid1));
  // A counter's every value, 21 columns with its four channels and their
  // base states: wider than any screen, they scroll sideways.
  foundation::MarkColumnsScrollSideways(StringGrid1);
  for (int c = 0; c < 21; ++c) {
    auto* item = new QTableWidgetItem(foundation::U(kReadTitles[c]));
    item->setTextAlignment(Qt::AlignCenter);
    StringGrid1->setItem(0, c, item);
  }
  layout->addWidget(StringGrid1, 1);
  GroupBoxRead = new QGroupBox(foundation::U("Чтение данных"), this);
  GroupBoxRead->setObjectName("GroupBoxRead");
  auto* read = new QHBoxLayout(GroupBoxRead);
  Gauge1 = new QProgressBar(GroupBoxRead);
  Gauge1->setObjectName("Gauge1");
  Label1 = new QLabel(GroupBoxRead);
  Label1->setObjectName("Label1");
  read->addWidget(Gauge1, 1);
  read->addWidget(Label1);
  layout->addWidget(GroupBoxRead);
  // The buttons stand in two rows so that each shows its caption whole; the
  // window is never narrower than its rows.
  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  // `buttons` is captured by reference: once it is pointed at a second layout below, the same
  // lambda puts the later buttons into the second row.
  const auto button = [this, &buttons](const char* name, const char* caption) {
    auto* b = new QPushButton(foundation::U(caption), this);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  BitBtnExcel = button("BitBtnExcel", "Экспорт в Microsoft Excel");
  BitBtnCsv = button("BitBtnCsv", "Экспорт в CSV - файл для Microsoft Excel и Open Office");
  buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  BitBtnTxt = button("BitBtnTxt", "Экспорт в файл TXT");
  BitBtnXml = button("BitBtnXml", "Экспорт в файл XML");
  BitBtnDb = button("BitBtnDb", "Экспорт в базу данных");
  buttons->addWidget(new QLabel(foundation::U("Прозрачность формы"), this));
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName("TrackBar1");
  // The lower end of 63 gives an opacity of about 0.25 (63 / 255), so the slider cannot make the
  // window vanish.
  TrackBar1->setRange(63, 255);
  TrackBar1->setValue(255);
  TrackBar1->setMaximumWidth(100);
  buttons->addWidget(TrackBar1);
  BitBtnClose = button("BitBtnClose", "Закрыть окно параметров");
  connect(BitBtnExcel, &QPushButton::clicked, this,
          [this] { ExportGridToExcel(this, StringGrid1, "Результаты считывания счетчиков"); });
  connect(BitBtnCsv, &QPushButton::clicked, this, [this] { ExportGridToFile(this, StringGrid1, true); });
  connect(BitBtnTxt, &QPushButton::clicked, this, [this] { ExportGridToFile(this, StringGrid1, false); });
  connect(BitBtnXml, &QPushButton::clicked, this, [this] { ExportXml(); });
  connect(BitBtnDb, &QPushButton::clicked, this, [] {
    DialogRequest box;
    box.text = "Экспорт в данной версии недоступен...";
    box.flags = MB_ICONWARNING;
    foundation::RunDialog(box);
  });
  connect(BitBtnClose, &QPushButton::clicked, this, &QWidget::close);
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) { setWindowOpacity(v >= 255 ? 1.0 : v / 255.0); });
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  if (ini_) {
    foundation::LoadForm(*ini_, kReadSection, this);
    foundation::LoadGrid(*ini_, kReadSection, StringGrid1);
  }
  FormResize();  // the stored widths never cut the titles
  CntRead = this;
}

TCntRead::~TCntRead() {
  // Closing clears the pointer before the object is destroyed, and a new window may have
  // registered itself in between; its pointer must not be wiped here.
  if (CntRead == this) CntRead = nullptr;
}

void TCntRead::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing the window again after hiding it does not restart the reading.
  if (!started_) StartReading();
}

// Runs once per window. ReadTime is the moment the reading began and goes into the XML heading.
void TCntRead::StartReading() {
  if (started_) return;
  started_ = true;
  ReadTime = radio::LocalTDateTimeNow();
  Timer1->start();
  RequestNext();
}

// Sends the next request and updates the progress display. It is called at the start, after an
// accepted record and when the wait has run out, and does nothing once the reading has stopped.
void TCntRead::RequestNext() {
  if (reading_.stopped()) return;
  const auto next = reading_.NextRequest();
  // No further record to ask for means that the reading is over.
  if (!next) {
    StopReading();
    return;
  }
  const int received = reading_.received();
  if (reading_.total() > 0) {
    Gauge1->setMaximum(reading_.total());
    Label1->setText(foundation::U("Запись " + std::to_string(received) + " из " + std::to_string(reading_.total())));
  } else {
    // With the total unknown the maximum is twice the count, so the bar stays at half: 10 received
    // of 20. At the start 2 is used, because a QProgressBar with a maximum of 0 turns into a busy
    // indicator.
    Gauge1->setMaximum(received == 0 ? 2 : received * 2);
    Label1->setText(foundation::U("Запись " + std::to_string(received)));
  }
  Gauge1->setValue(received);
  GroupBoxRead->show();
  // Calling an empty std::function throws, so the callback is checked; the countdown starts either
  // way.
  if (SendRequest) SendRequest(*next, MasterIp);
  countdown_ = 3;
}

// After a request three ticks count 3 down to 0 and the fourth asks again, so a missing answer
// costs between 3 and 4 seconds. The timer keeps running after the reading has stopped, when
// RequestNext returns at once.
void TCntRead::Timer1Timer() {
  if (countdown_ > 0) {
    --countdown_;
    return;
  }
  RequestNext();
}

// Takes one received packet. Those that do not parse as a counter record, or that reading_
// refuses, leave the grid, records_ and countdown untouched.
void TCntRead::AddPacket(const BUFFER_PACKET& packet) {
  const auto record = radio_counters::ParseCounterRecord(packet.Bytes());
  if (!record || !reading_.Take(*record)) return;
  records_.push_back(*record);
  // The count after Take serves directly as the row number because row 0 holds the titles: with
  // three records received, the latest goes into row 3 and the grid needs four rows.
  const int row = reading_.received();
  if (StringGrid1->rowCount() < row + 1) StringGrid1->setRowCount(row + 1);
  const radio::COUNTER_STATE& s = record->state;
  std::string cells[21];
  cells[0] = std::to_string(row);
  cells[1] = radio::CounterRecordIdText(s);
  cells[2] = radio_counters::CounterRecordTypeText(record->TypeBits());
  cells[3] = radio::CounterRecordDateTimeText(s);
  for (int c = 0; c < 4; ++c) {
    // Value and line state of a channel stand side by side: channel index 0 fills columns 4 and 5,
    // index 3 fills 10 and 11.
    cells[4 + 2 * c] = radio::CounterChannelValueText(s, c);
    cells[5 + 2 * c] = radio::CounterLineStateText(s, c);
  }
  cells[12] = radio::InternalTamperText(s);
  cells[13] = radio::ExternalTamperText(s);
  cells[14] = radio::CaseOpenText(s);
  cells[15] = radio::SabotageText(s);
  cells[16] = radio::CounterBatteryText(s);
  // Light green for records with type bits set, light red for those with none.
  const QColor color = ReadBgr(record->TypeBits() != 0 ? 0xECFFEC : 0xCCCCFF);
  for (int c = 0; c < 21; ++c) {
    auto* item = new QTableWidgetItem(foundation::U(cells[c]));
    item->setTextAlignment(Qt::AlignCenter);
    item->setBackground(color);
    // The table takes ownership of the item and deletes one it replaces.
    StringGrid1->setItem(row, c, item);
  }
  // The new texts may need wider columns than the samples allow for.
  FormResize();
  // Take may have completed the reading. Otherwise the next request goes out at once instead of
  // waiting for the timer, which also restarts the countdown.
  if (reading_.stopped()) StopReading();
  else RequestNext();
}

// Marks the reading as finished and hides the progress box; the rows and records collected so far
// stay available for export.
void TCntRead::StopReading() {
  reading_.Stop();
  GroupBoxRead->hide();
}

// Writes the records kept in records_, not the grid's texts, so column layout and selection have
// no effect on the file. The heading's total is the one reading_ holds, which can differ from the
// number of records when the reading is incomplete. Returns false when writing fails.
bool TCntRead::WriteXml(const std::string& path) const {
  radio_counters::CounterXmlHeading heading;
  heading.total = reading_.total();
  heading.read_date = radio_counters::MonitorDateText(ReadTime);
  heading.read_time = radio_counters::MonitorTimeText(ReadTime);
  heading.ip = ReadIpText(MasterIp);
  return sys::WriteFileAtomically(path, radio_counters::CounterReadXml(heading, records_));
}

void TCntRead::ExportXml() {
  DialogRequest save;
  save.kind = "savefile";
  save.caption = "Экспорт в файл XML";
  save.text = "XML файлы (*.xml)|*.xml|Все файлы (*.*)|*.*";
  save.value = "xml";
  save.flags = MB_OKCANCEL;
  const DialogAnswer chosen = foundation::RunDialog(save);
  // Cancelling, or confirming without a file name, ends the export without a message.
  if (chosen.button != IDOK || chosen.value.empty()) return;
  if (!WriteXml(chosen.value)) ShowErrorMessage("Ошибка записи в файл \"%s\" !", chosen.value.c_str());
}

// Sizes the columns in two steps: first those with predictable texts, then the four channel value
// columns, which share the space left over. It runs after construction, on a viewport resize and
// after each new row.
void TCntRead::FormResize() {
  const QFontMetrics metrics = StringGrid1->fontMetrics();
  int used = 0;
  for (int c = 0; c < 21; ++c) {
    // The channel value columns are set at the end, once the width used by the others is known.
    if (c == 4 || c == 6 || c == 8 || c == 10) continue;
    // The samples reserve room for typical texts even while the grid is empty; columns 17 to 20
    // use their own titles.
    const char* sample = c == 0                                        ? "09990"
                         : c == 1                                      ? "099-999990"
                         : c == 2                                      ? " Неизвестно "
                         : c == 3                                      ? "  99/99/9999 99:99:99  "
                         : c == 5 || c == 7 || c == 9 || c == 11 || c == 15 ? " Замыкание "
                         : c >= 12 && c <= 14                          ? " Закрыт "
                         : c == 16                                     ? " U бат,В "
                                                                       : kReadTitles[c];
    // A column is never narrower than its title and its texts: the grid
    // scrolls sideways instead of cutting them.
    const int width = std::max(metrics.horizontalAdvance(foundation::U(sample)), foundation::ColumnNeed(StringGrid1, c));
    StringGrid1->setColumnWidth(c, width);
    // Columns 17 to 20 are not counted, so the value columns are fitted as if the grid ended at
    // column 16 and the last four are reached by scrolling.
    if (c <= 16) used += width;
  }
  // Each value column gets a quarter of the rest after a margin of 16. With a viewport of 1000 and
  // 700 used, 284 is left and each gets 71. When the others already fill the view the result is 0,
  // and ColumnNeed then sets the width.
  const int value = std::max(0, (StringGrid1->viewport()->width() - used - 16) * 25 / 100);
  for (const int c : {4, 6, 8, 10}) StringGrid1->setColumnWidth(c, std::max(value, foundation::ColumnNeed(StringGrid1, c)));
}

bool TCntRead::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed: it still goes on to the base class, so the table handles its own
  // resize as usual.
  if (watched == StringGrid1->viewport() && event->type() == QEvent::Resize) FormResize();
  return QWidget::eventFilter(watched, event);
}

// Stores position and column widths while the widgets still exist, as the window is deleted after
// closing.
void TCntRead::closeEvent(QCloseEvent* event) {
  Timer1->stop();
  if (ini_) {
    foundation::StoreForm(*ini_, kReadSection, this);
    foundation::StoreGrid(*ini_, kReadSection, StringGrid1);
  }
  // Cleared here and not just in the destructor, since deletion comes later; until then
  // ShowCounterRead would bring back a window that is about to disappear.
  if (CntRead == this) CntRead = nullptr;
  QWidget::closeEvent(event);
}

namespace radio_counters_ui {

// Shows the reading window, creating it if there is none. If one is already open, `ip`, `total`
// and `send_request` are ignored and that window is brought forward with its own reading.
TCntRead* ShowCounterRead(QWidget* owner, uint32_t ip, int total,
                          std::function<void(uint16_t record, uint32_t ip)> send_request) {
  if (!CntRead) {
    auto* read = new TCntRead(owner);
    read->MasterIp = ip;
    // Clamped before the cast to 16 bits, which would otherwise wrap: 70000 becomes 65535 instead
    // of 4464, and a negative total becomes 0.
    read->SetTotal(static_cast<uint16_t>(std::clamp(total, 0, 65535)));
    read->SendRequest = std::move(send_request);
  }
  // The first show sends the first request from showEvent, so the fields above must be set by now.
  CntRead->show();
  CntRead->raise();
  return CntRead;
}

}  // namespace radio_counters_ui
