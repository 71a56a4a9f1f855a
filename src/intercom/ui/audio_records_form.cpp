/*
 * Shows the talk recordings on a controller's card: one header at a time by its number, all of
 * them in a grid, and a chosen one fetched to a WAV file and played. The constructor connects the
 * widgets before it creates the reader, so ShowRecord and ShowAll test reader_. The number box
 * picks the record: a click on a grid row only sets its value, and its change signal runs
 * ShowRecord. LoadRecordFile calls ShowRecord to wipe the previous state, then sets wav_name_ for
 * the play button. Positions count from 1, card slots from 0.
 */
#include "intercom/ui/audio_records_form.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"
#include "foundation/sound/wave_playback.h"
#include "foundation/typed_number.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/window_params.h"
#include "link/controller_connection.h"
#include "services/progress_seam.h"

namespace {

QString RecordText(const std::string& text) { return QString::fromStdString(text); }

const QColor kRecordColumnColours[6] = {QColor(239, 239, 239), QColor(215, 255, 215), QColor(255, 255, 213),
                                  QColor(213, 234, 255), QColor(255, 228, 202), QColor(255, 225, 240)};

// Packs the colour with red in the low byte, as 0x00BBGGRR: QColor(255, 228, 202) becomes
// 0xCAE4FF. In the same order the 0xFF0000 in paint is blue.
uint32_t RecordWinColour(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 | static_cast<uint32_t>(c.blue()) << 16;
}

// The number column light grey; an empty cell white, a filled one in its
// column's colour with black text, or pure blue with the column's colour as
// text when selected; each over the fading gradient, the text centred.
class RecordGridDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int column = std::clamp(index.column(), 0, 5);
    const QString text = index.data().toString();
    const QColor colour = column == 0 || !text.isEmpty() ? kRecordColumnColours[column] : QColor(Qt::white);
    const bool selected = option.state & QStyle::State_Selected;
    // The painter is shared by the cells of the view, so the pen and font set here must not carry
    // over to the next one.
    painter->save();
    FillRectFadingGradient(*painter, option.rect, selected ? 0xFF0000u : RecordWinColour(colour));
    painter->setPen(selected ? colour : QColor(Qt::black));
    painter->setFont(option.font);
    painter->drawText(option.rect, Qt::AlignCenter, text);
    painter->restore();
  }
};

}  // namespace

TFormAudioRecords::TFormAudioRecords(QWidget* owner, TZVDConnection* connection) : ormix_dialog(owner) {
  setObjectName("FormAudioRecords");
  setWindowTitle(QString::fromUtf8("Записи разговоров"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  UpDownRecordIndex = new QSpinBox(this);
  UpDownRecordIndex->setMinimum(1);
  LabelName = new QLabel(this);
  LabelPuName = new QLabel(this);
  LabelDate = new QLabel(this);
  LabelTime = new QLabel(this);
  LabelLen = new QLabel(this);
  ButtonShowAll = new QPushButton(QString::fromUtf8("Все записи"), this);
  ButtonLoadRecordFile = new QPushButton(QString::fromUtf8("Загрузить разговор"), this);
  BitBtnPlay = new QPushButton(QString::fromUtf8("Воспроизвести"), this);
  BitBtnStop = new QPushButton(QString::fromUtf8("Стоп"), this);
  top->addWidget(new QLabel(QString::fromUtf8("Запись №"), this), 0, 0);
  top->addWidget(UpDownRecordIndex, 0, 1);
  top->addWidget(LabelName, 1, 0);
  top->addWidget(LabelPuName, 1, 1);
  top->addWidget(LabelDate, 2, 0);
  top->addWidget(LabelTime, 2, 1);
  top->addWidget(LabelLen, 3, 0);
  top->addWidget(ButtonShowAll, 4, 0);
  top->addWidget(ButtonLoadRecordFile, 4, 1);
  top->addWidget(BitBtnPlay, 5, 0);
  top->addWidget(BitBtnStop, 5, 1);
  layout->addLayout(top);

  StringGrid1 = new QTableWidget(1, 6, this);
  StringGrid1->setHorizontalHeaderLabels({QString::fromUtf8("№"), QString::fromUtf8("Название"),
                                          QString::fromUtf8("Название ПУ"), QString::fromUtf8("Дата"),
                                          QString::fromUtf8("Время"), QString::fromUtf8("Длит.,с")});
  StringGrid1->verticalHeader()->setVisible(false);
  // The view does not take ownership of a delegate; the grid given as its parent deletes it.
  StringGrid1->setItemDelegate(new RecordGridDelegate(StringGrid1));
  // Every row 4 pixels taller than the tallest title.
  StringGrid1->verticalHeader()->setMinimumSectionSize(1);
  StringGrid1->verticalHeader()->setDefaultSectionSize(StringGrid1->horizontalHeader()->sizeHint().height() + 4);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Must follow the call above, which sets the mode of every column and would make this one
  // stretch again.
  StringGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  StringGrid1->setColumnWidth(0, fontMetrics().horizontalAdvance("0990"));
  // The stretched columns share the width equally and keep their heads in
  // full: the list (and so the window) is never narrower than that with the
  // vertical scroll bar.
  int widest_head = 0;
  for (int column = 1; column < StringGrid1->columnCount(); ++column)
    widest_head = std::max(widest_head, StringGrid1->horizontalHeader()->sectionSizeHint(column));
  StringGrid1->setMinimumWidth(StringGrid1->columnWidth(0) + (StringGrid1->columnCount() - 1) * widest_head +
                               2 * StringGrid1->frameWidth() +
                               style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, StringGrid1));
  layout->addWidget(StringGrid1, 1);
  StatusBar = new QStatusBar(this);
  for (QLabel*& panel : StatusPanels) {
    panel = new QLabel(StatusBar);
    StatusBar->addWidget(panel, 1);
  }
  layout->addWidget(StatusBar);
  for (QPushButton* b : {ButtonLoadRecordFile, BitBtnPlay, BitBtnStop}) b->setVisible(false);

  connect(UpDownRecordIndex, qOverload<int>(&QSpinBox::valueChanged), this, [this] {
    if (!updating_) ShowRecord();
  });
  connect(StringGrid1, &QTableWidget::cellClicked, this, [this](int row, int) {
    const QTableWidgetItem* item = StringGrid1->item(row, 0);
    // The grid starts with one row that has no items, so a click before ShowAll finds none.
    if (!item) return;
    const auto number = foundation::ReadFieldInteger(item->text().toStdString(), 1, 1 << 30);
    // Column 0 holds the slot plus 1, the same count the box uses. ShowRecord then runs through
    // valueChanged, and not at all when the box already has this value.
    if (number) UpDownRecordIndex->setValue(static_cast<int>(*number));
  });
  connect(ButtonShowAll, &QPushButton::clicked, this, [this] { ShowAll(); });
  connect(ButtonLoadRecordFile, &QPushButton::clicked, this, [this] { LoadRecordFile(); });
  connect(BitBtnPlay, &QPushButton::clicked, this, [this] {
    if (!wav_name_.empty()) PlayWaveFile(wav_name_);
  });
  connect(BitBtnStop, &QPushButton::clicked, this, [] { StopWaveFile(); });
  LoadFormParams(this);

  reader_ = std::make_unique<intercom::CardRecordReader>(connection);
  card_size_ = reader_->CardSize();
  // Without a card nothing more is read: the count, the slot limit and the first header are
  // skipped, and the box keeps its initial range.
  if (card_size_ == 0) {
    StatusPanels[0]->setText(QString::fromUtf8(intercom::kNoCardText));
    return;
  }
  StatusPanels[0]->setText(RecordText(intercom::CardSizeText(card_size_)));
  record_count_ = reader_->RecordCount();
  StatusPanels[1]->setText(RecordText("Записей: " + std::to_string(record_count_)));
  const uint32_t slot_count = intercom::MaxRecordSlots(card_size_);
  // Changing the maximum and the value can each emit valueChanged; the flag holds back the header
  // reads these would cause, and the ShowRecord at the end makes a single one.
  updating_ = true;
  // Kept between 1, the box's minimum, and 1 << 30, which fits an int and equals the limit for a
  // clicked row.
  UpDownRecordIndex->setMaximum(static_cast<int>(std::max<uint32_t>(1, std::min<uint32_t>(slot_count, 1 << 30))));
  UpDownRecordIndex->setValue(static_cast<int>(std::min<uint32_t>(record_count_ + 1, std::max<uint32_t>(1, slot_count))));
  updating_ = false;
  StatusPanels[2]->setText(RecordText("Максимальное количество записей: " + std::to_string(slot_count)));
  ShowRecord();
}

TFormAudioRecords::~TFormAudioRecords() = default;

void TFormAudioRecords::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  QDialog::closeEvent(event);
}

// `panel` is used as an index unchecked: 0 holds the card size or the no-card text, 1 the record
// count, 2 the slot limit.
std::string TFormAudioRecords::StatusText(int panel) const { return StatusPanels[panel]->text().toStdString(); }

// The previous record's data is cleared first, so an unreadable slot leaves empty labels and
// hidden buttons; the result tells LoadRecordFile whether to go on.
bool TFormAudioRecords::ShowRecord() {
  const int position = UpDownRecordIndex->value();
  const uint32_t slot = position > 0 ? static_cast<uint32_t>(position - 1) : 0;
  for (QLabel* label : {LabelName, LabelPuName, LabelDate, LabelTime, LabelLen}) label->clear();
  for (QPushButton* b : {BitBtnPlay, BitBtnStop, ButtonLoadRecordFile}) b->setVisible(false);
  // A file fetched for another record must not stay playable once the selection changes.
  wav_name_.clear();
  if (!reader_) return false;
  const auto header = reader_->ReadHeader(slot);
  if (!header) return false;
  const auto t = intercom::SecondsSince2000ToDateTime(header->StartSeconds);
  // Follows the system's short date format: a point when it contains one, as in dd.MM.yyyy, else a
  // slash, so a format with dashes also gets a slash.
  const QString date_separator = QLocale::system().dateFormat(QLocale::ShortFormat).contains('.') ? "." : "/";
  // Names from the card are decoded in the system's 8-bit encoding, unlike RecordText, which takes
  // UTF-8.
  LabelName->setText(QString::fromLocal8Bit(header->Subscriber.c_str()));
  LabelPuName->setText(QString::fromLocal8Bit(header->Panel.c_str()));
  LabelDate->setText(RecordText(intercom::CardDateText(t, date_separator.at(0).toLatin1())));
  LabelTime->setText(RecordText(intercom::CardTimeText(t)));
  LabelLen->setText(RecordText(intercom::CardLengthText(header->LengthSeconds(), foundation::SystemDecimalSeparator()) + " c"));
  ButtonLoadRecordFile->setVisible(true);
  return true;
}

void TFormAudioRecords::ShowAll() {
  if (!reader_) return;
  const uint32_t slot_count = intercom::MaxRecordSlots(card_size_);
  ShowProgress(static_cast<int>(std::max<uint32_t>(slot_count, 1)), "Выполняется чтение записей... (Esc - прервать)");
  StringGrid1->setRowCount(1);
  // The loop below asks row 0 for the text of its item, and the item is null until one is set;
  // these blanks also replace the row's old content.
  for (int c = 0; c < 6; ++c) StringGrid1->setItem(0, c, new QTableWidgetItem());
  int row = 0;
  uint32_t slot = 0;
  const char separator = foundation::SystemDecimalSeparator();
  // Slot by slot up to the first one without a record (the rule of
  // intercom::ListAudioRecords), each row shown as it is read.
  for (slot = 0; slot < slot_count; ++slot) {
    // A true result means the reading is to stop; rows read so far stay in the grid.
    if (SetProgress(static_cast<int>(slot))) break;
    const auto header = reader_->ReadHeader(slot);
    if (!header) break;
    if (row > 0 || !StringGrid1->item(0, 1)->text().isEmpty()) StringGrid1->setRowCount(++row + 1);
    const auto t = intercom::SecondsSince2000ToDateTime(header->StartSeconds);
    const QString cells[6] = {QString::number(slot + 1), QString::fromLocal8Bit(header->Subscriber.c_str()),
                              QString::fromLocal8Bit(header->Panel.c_str()), RecordText(intercom::CardDateText(t, '.')),
                              RecordText(intercom::CardTimeText(t)), RecordText(intercom::CardLengthText(header->LengthSeconds(), separator))};
    for (int c = 0; c < 6; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setTextAlignment(Qt::AlignCenter);
      item->setBackground(kRecordColumnColours[c]);
      StringGrid1->setItem(row, c, item);
    }
    ProcessMessagesThrottled();
  }
  // Reached after a full scan, an empty slot and a stop alike, so the progress display does not
  // stay on.
  ShowProgress(0, kIdleProgressCaption);
}

void TFormAudioRecords::LoadRecordFile() {
  // Rereads the chosen slot and clears wav_name_, so after a failed or stopped fetch no older file
  // can be played.
  if (!ShowRecord()) return;
  const int position = UpDownRecordIndex->value();
  const uint32_t slot = position > 0 ? static_cast<uint32_t>(position - 1) : 0;
  const auto header = reader_->ReadHeader(slot);
  if (!header) return;
  ShowProgress(std::max<int>(header->Sectors, 1), "Выполняется чтение разговора... (Esc - прервать)");
  std::string refused;
  const std::string wav = intercom::FetchAudioRecord(
      *reader_, slot, DataFolder,
      [](uint32_t done, uint32_t) {
        ProcessMessagesThrottled();
        // SetProgress returns true on a stop, so the callback returns false then and true
        // otherwise.
        return !SetProgress(static_cast<int>(done));
      },
      &refused);
  ShowProgress(0, kIdleProgressCaption);
  if (!refused.empty()) foundation::MessageBoxText(refused, MB_OK | MB_ICONERROR);
  // An empty path means there is no file to play; wav_name_ stays cleared and the play buttons
  // stay hidden.
  if (wav.empty()) return;
  wav_name_ = wav;
  DialogRequest request;
  request.caption = "Запись";
  request.text = "Разговор сохранён в файл \"record.wav\"\nВоспроизвести?";
  request.flags = MB_YESNO | MB_ICONQUESTION;
  if (foundation::RunDialog(request).button == IDYES) PlayWaveFile(wav_name_);
  // Shown whatever the answer was, so the talk can still be played after a No.
  BitBtnPlay->setVisible(true);
  BitBtnStop->setVisible(true);
}
