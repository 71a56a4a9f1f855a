/*
 * Draws one key fob's tile and turns the operator's clicks on it into commands for that fob. Data
 * flows one way: a packet, tick or new number first changes the state object state_, and then
 * labels, bars and pictures are redrawn from it. Commands go the other way, from a menu item or
 * double-click through an input dialog and a parser to the workbench's queue, after which the
 * state is told that something is pending. The tile has no timer or packet source of its own, so
 * its owner has to feed it. The pictures are painted in code, and an opaque panel over the whole
 * tile shows EPROM data.
 */
#include "radiocounters/fobs/ui/frame_brelok.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <ctime>

#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"
#include "foundation/window_message.h"

namespace {

// The tile's pictures, drawn: a round lamp, the signal bars, the fob.
QPixmap FobLampPicture(const QColor& color, int size) {
  QPixmap pixmap(size, size);
  // A new QPixmap has undefined contents, so it is cleared before anything is painted on it.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color.darker(160), 1));
  p.setBrush(color);
  // The circle is inset by one pixel on each side so that its outline stays inside the pixmap: a
  // lamp of size 12 gets a circle 10 wide starting at 1.
  p.drawEllipse(1, 1, size - 2, size - 2);
  return pixmap;
}

// Draws five rising bars on a common base line, the first `bars` of them green and the rest grey.
// Five such pictures are made in BuildTile, one for each strength.
QPixmap FobSignalPicture(int bars) {
  QPixmap pixmap(26, 18);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  for (int i = 0; i < 5; ++i) {
    // Heights run 3, 6, 9, 12, 15 and left edges 1, 6, 11, 16, 21. Each top is 17 minus the
    // height, so all bars end at the same row, and the last one ends at 25 inside the width of 26.
    const int h = 3 + i * 3;
    p.fillRect(1 + i * 5, 17 - h, 4, h, i < bars ? QColor(0, 160, 0) : QColor(200, 200, 200));
  }
  return pixmap;
}

QPixmap FobBodyPicture() {
  QPixmap pixmap(40, 56);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(QColor(70, 70, 90));
  p.drawRoundedRect(2, 2, 36, 52, 10, 10);
  p.setBrush(QColor(200, 200, 200));
  p.drawEllipse(12, 10, 16, 16);
  p.drawEllipse(12, 30, 16, 16);
  return pixmap;
}

QLabel* FobPictureLabel(QWidget* owner, const char* name, const QPixmap& pixmap, int x, int y) {
  auto* label = new QLabel(owner);
  label->setObjectName(name);
  label->setPixmap(pixmap);
  label->setGeometry(x, y, pixmap.width(), pixmap.height());
  return label;
}

QLabel* FobTextLabel(QWidget* owner, const char* name, int x, int y, int w, int h) {
  auto* label = new QLabel(owner);
  label->setObjectName(name);
  label->setGeometry(x, y, w, h);
  return label;
}

// An input dialog: the typed text, nothing on cancel.
std::optional<std::string> FobAskText(const char* caption, const char* prompt, std::string preset) {
  // `preset` is a by-value copy that serves as both the initial text and the buffer for the
  // answer. OK with an empty field gives an empty string, which callers can tell from the nullopt
  // of a cancel.
  if (InputStringWithPrompt(caption, prompt, preset, 300, 0, false, false) != IDOK) return std::nullopt;
  return preset;
}

}  // namespace

TFobAxisBox::TFobAxisBox(QWidget* owner, char axis, uint32_t color) : QWidget(owner), axis_(axis), color_(color) {}

// Paints the bar between the middle line, which stands for zero, and the end that KeyFobBarEnd
// works out from the widget's height and Value. Value is a plain field, so whoever sets it must
// also call update(), as ShowAxes does.
void TFobAxisBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect box = rect();
  FillRectFadingGradient(p, box, 0xFFFFFF);
  const int h = height() / 2;
  const int end = radio_fobs::KeyFobBarEnd(height(), Value);
  // The end may lie above or below the middle, and a QRect built from two corners needs the
  // smaller y first, hence min and max. With a height of 58 the middle is 29: an end at 10 fills
  // rows 10 to 29, an end at 40 fills rows 29 to 40.
  p.fillRect(QRect(QPoint(0, std::min(h, end)), QPoint(width() - 1, std::max(h, end))), foundation::WinColor(color_));
  p.setPen(Qt::white);
  p.drawRect(box.adjusted(0, 0, -1, -1));
  p.drawLine(0, h, width() - 1, h);
  p.drawLine(0, end, width() - 1, end);
  p.setPen(Qt::black);
  p.drawText(QRect(1, 1, width() - 2, 14), Qt::AlignLeft | Qt::AlignTop, QString(QChar(axis_)));
}

// The order matters: ShowAxes reads the check state of pmG and ShowPictures enables pmAccel, so
// the menu must exist before either runs. `bench` may be null; the tile then still displays
// packets but queues no commands and writes no CSV.
TFrameBrelok::TFrameBrelok(QWidget* owner, radio_fobs::KeyFobWorkbench* bench) : QWidget(owner), bench_(bench) {
  BuildTile();
  BuildMenu();
  ShowAxes();
  ShowPictures();
}

// Creates the child widgets at fixed positions. Siblings created later lie on top, so the order of
// creation is also the stacking order: lamps over the fob's body, axis labels and bars over the
// bevel, Panel1 over everything.
void TFrameBrelok::BuildTile() {
  setFixedSize(kWidth, kHeight);
  // Without this the Window colour set in the palette below would not be painted for a child
  // widget.
  setAutoFillBackground(true);
  QPalette look = palette();
  look.setColor(QPalette::Window, QColor(236, 236, 244));
  setPalette(look);
  Image1 = FobPictureLabel(this, "Image1", FobBodyPicture(), 4, 4);
  LabelId = FobTextLabel(this, "LabelId", 48, 4, 120, 20);
  QFont bold = LabelId->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  LabelId->setFont(bold);
  LabelLevel = FobTextLabel(this, "LabelLevel", 48, 26, 110, 18);
  const char* signal_names[5] = {"ImageSignal1", "ImageSignal2", "ImageSignal3", "ImageSignal4", "ImageSignal5"};
  // All five strength pictures share one position. ShowLevel picks one by raising it above the
  // others; until its first call the last one created, with five bars, is on top.
  for (int i = 0; i < 5; ++i) ImageSignal[i] = FobPictureLabel(this, signal_names[i], FobSignalPicture(i + 1), 160, 26);
  ImageLed = FobPictureLabel(this, "ImageLed", FobLampPicture(QColor(0, 220, 0), 12), 232, 6);
  ImageYellowSmall = FobPictureLabel(this, "ImageYellowSmall", FobLampPicture(QColor(255, 220, 0), 12), 18, 14);
  // The lamps are placed over the fob's drawn buttons. The body stands at 4, 4 and its lower
  // button at 12, 30 inside it, so a 16 pixel lamp at 16, 34 covers that button exactly.
  ImageYellowBig = FobPictureLabel(this, "ImageYellowBig", FobLampPicture(QColor(255, 220, 0), 16), 16, 34);
  ImageRedBig = FobPictureLabel(this, "ImageRedBig", FobLampPicture(QColor(230, 0, 0), 16), 190, 4);
  ImageRedSmall = FobPictureLabel(this, "ImageRedSmall", FobLampPicture(QColor(230, 0, 0), 12), 210, 6);
  for (QLabel* red : {ImageRedBig, ImageRedSmall}) red->setToolTip(foundation::U("Нажмите две кнопки одновременно..."));
  Bevel1 = new QWidget(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setGeometry(4, 62, 242, 66);
  Bevel1->setStyleSheet("QWidget#Bevel1 { border: 1px solid gray; }");
  LabelX = FobTextLabel(this, "LabelX", 8, 66, 80, 18);
  LabelY = FobTextLabel(this, "LabelY", 8, 86, 80, 18);
  LabelZ = FobTextLabel(this, "LabelZ", 8, 106, 80, 18);
  PaintBoxX = new TFobAxisBox(this, 'X', 0x0000FF);
  PaintBoxY = new TFobAxisBox(this, 'Y', 0x008000);
  PaintBoxZ = new TFobAxisBox(this, 'Z', 0xFF0000);
  PaintBoxX->setObjectName("PaintBoxX");
  PaintBoxY->setObjectName("PaintBoxY");
  PaintBoxZ->setObjectName("PaintBoxZ");
  PaintBoxX->setGeometry(96, 66, 46, 58);
  PaintBoxY->setGeometry(146, 66, 46, 58);
  PaintBoxZ->setGeometry(196, 66, 46, 58);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  // The same size as the tile (kWidth by kHeight) and with a filled background, so nothing of the
  // tile shows through while the panel is open. Change these numbers together with the tile's
  // size.
  Panel1->setGeometry(0, 0, 250, 132);
  Panel1->setAutoFillBackground(true);
  LabelPanel = FobTextLabel(Panel1, "LabelPanel", 4, 2, 160, 18);
  SpeedButtonClose = new QPushButton(foundation::U("Закрыть"), Panel1);
  SpeedButtonClose->setObjectName("SpeedButtonClose");
  SpeedButtonClose->setGeometry(170, 2, 76, 20);
  ListBox1 = new QListWidget(Panel1);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(4, 24, 242, 104);
  Panel1->hide();
  connect(SpeedButtonClose, &QPushButton::clicked, this, [this] { SpeedButtonCloseClick(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { ListBox1DblClick(ListBox1->row(item)); });
  // A QLabel has no double-click signal, so eventFilter catches the event for these three.
  for (QWidget* w : {static_cast<QWidget*>(LabelId), static_cast<QWidget*>(LabelLevel), static_cast<QWidget*>(Image1)})
    w->installEventFilter(this);
}

// Fills the context menu and connects its items. pmToFile has no handler: ShowMessage reads its
// check mark when a packet arrives.
void TFrameBrelok::BuildMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  const auto item = [](QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(foundation::U(caption));
    a->setObjectName(name);
    return a;
  };
  pmNumber = item(PopupMenu1, "pmNumber", "Изменить номер брелка...");
  pmPeriod = item(PopupMenu1, "pmPeriod", "Изменить период сообщения...");
  pmReadT = item(PopupMenu1, "pmReadT", "Прочитать период сообщения");
  pmEPROM = item(PopupMenu1, "pmEPROM", "Чтение EPROM");
  PopupMenu1->addSeparator();
  pmAccel = PopupMenu1->addMenu(foundation::U("Акселерометр"));
  pmAccel->setObjectName("pmAccel");
  pmAccelCalibr = item(pmAccel, "pmAccelCalibr", "Калибровать акселерометр");
  pmReadKalibr = item(pmAccel, "pmReadKalibr", "Прочитать регистры калибровки акселерометра");
  pmG = item(PopupMenu1, "pmG", "Показывать ускорение в единицах G");
  pmDigit = item(PopupMenu1, "pmDigit", "Показывать цифровое значение ускорения");
  pmG->setCheckable(true);
  pmDigit->setCheckable(true);
  // A QActionGroup is exclusive by default, so checking one of the two units unchecks the other.
  // ShowAxes can therefore decide from pmG alone.
  auto* group = new QActionGroup(this);
  group->addAction(pmG);
  group->addAction(pmDigit);
  pmG->setChecked(true);
  PopupMenu1->addSeparator();
  pmToFile = item(PopupMenu1, "pmToFile", "Записывать сообщения в CSV файл");
  pmToFile->setCheckable(true);
  pmLast = item(PopupMenu1, "pmLast", "Показать последнее сообщение");
  PopupMenu1->addSeparator();
  pmDelete = item(PopupMenu1, "pmDelete", "Удалить брелок");
  connect(pmNumber, &QAction::triggered, this, [this] { LabelIdDblClick(); });
  connect(pmPeriod, &QAction::triggered, this, [this] { Image1DblClick(); });
  connect(pmReadT, &QAction::triggered, this, [this] { pmReadTClick(); });
  connect(pmEPROM, &QAction::triggered, this, [this] { pmEPROMClick(); });
  connect(pmAccelCalibr, &QAction::triggered, this, [this] { pmAccelCalibrClick(); });
  connect(pmReadKalibr, &QAction::triggered, this, [this] { pmReadKalibrClick(); });
  connect(pmG, &QAction::triggered, this, [this] { ShowAxes(); });
  connect(pmDigit, &QAction::triggered, this, [this] { ShowAxes(); });
  connect(pmLast, &QAction::triggered, this, [this] { pmLastClick(); });
  connect(pmDelete, &QAction::triggered, this, [this] { pmDeleteClick(); });
}

std::tm TFrameBrelok::TimeNow() const {
  // A set `Now` replaces the clock, which makes the times passed to state_ predictable.
  if (Now) return Now();
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

void TFrameBrelok::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }

// Sends double-clicks on the number or level label to the renumbering dialog and those on the
// fob's picture to the period dialog. Returning true ends the handling of the event there;
// everything else goes on to the base class.
bool TFrameBrelok::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == LabelId || watched == LabelLevel) {
      LabelIdDblClick();
      return true;
    }
    if (watched == Image1) {
      Image1DblClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The menu items are connected to `triggered`, which setChecked does not emit, so the axes have to
// be redrawn here explicitly.
void TFrameBrelok::SetShowG(bool in_g) {
  (in_g ? pmG : pmDigit)->setChecked(true);
  ShowAxes();
}

bool TFrameBrelok::ShowsG() const { return pmG->isChecked(); }

// Refreshes numbers and bars from state_.xyz, whose elements 0, 1 and 2 are X, Y and Z. The unit
// choice changes the texts only; the bars get the raw values in either mode.
void TFrameBrelok::ShowAxes() {
  const bool g = pmG->isChecked();
  LabelX->setText(foundation::U(radio_fobs::KeyFobAxisText('X', state_.xyz[0], g)));
  LabelY->setText(foundation::U(radio_fobs::KeyFobAxisText('Y', state_.xyz[1], g)));
  LabelZ->setText(foundation::U(radio_fobs::KeyFobAxisText('Z', state_.xyz[2], g)));
  PaintBoxX->Value = state_.xyz[0];
  PaintBoxY->Value = state_.xyz[1];
  PaintBoxZ->Value = state_.xyz[2];
  for (TFobAxisBox* box : {PaintBoxX, PaintBoxY, PaintBoxZ}) box->update();
}

// Brings the visibility of lamps, number and accelerometer part in line with state_. It changes no
// state, so it can be called after any change, and a method that alters these flags has to call it
// for the change to be seen.
void TFrameBrelok::ShowPictures() {
  ImageYellowSmall->setVisible(state_.button1 != 0);
  ImageYellowBig->setVisible(state_.button2 != 0);
  ImageLed->setVisible(state_.led_on);
  ImageRedBig->setVisible(state_.red_visible);
  ImageRedSmall->setVisible(state_.red_visible);
  LabelId->setVisible(state_.id_visible);
  for (QWidget* w : {static_cast<QWidget*>(Bevel1), static_cast<QWidget*>(LabelX), static_cast<QWidget*>(LabelY),
                     static_cast<QWidget*>(LabelZ), static_cast<QWidget*>(PaintBoxX),
                     static_cast<QWidget*>(PaintBoxY), static_cast<QWidget*>(PaintBoxZ)})
    w->setVisible(state_.accelerometer);
  // The whole submenu is disabled, so calibration commands cannot be chosen for a fob whose state
  // shows no accelerometer.
  pmAccel->setEnabled(state_.accelerometer);
}

void TFrameBrelok::ShowMessage(const BUFFER_PACKET& packet) {
  // state_ must take the packet first: the number, accelerometer flag, axis values and CSV line
  // used below are read back from it. The signal bars are left alone here; ShowLevel changes them.
  state_.ShowMessage(packet, TimeNow());
  LabelId->setText(QString::number(state_.number));
  LabelLevel->setText(foundation::U(radio_fobs::KeyFobLevelText(packet.Info.Level)));
  setToolTip(foundation::U(state_.accelerometer ? "Брелок - радиоидентификатор с акселерометром"
                                                 : "Брелок - радиоидентификатор"));
  ShowAxes();
  // The folder comes from the workbench, so without one nothing is logged even when the item is
  // checked.
  if (pmToFile->isChecked() && bench_)
    radio_fobs::AppendKeyFobCsv(bench_->CsvFolder(), state_.number, state_.CsvLine());
  ShowPictures();
}

void TFrameBrelok::ShowLevel(uint8_t level) {
  state_.ShowLevel(level);
  const int shown = radio_fobs::KeyFobSignalPicture(level);
  // Picture numbers start at 1 and the array at 0: picture 1, a single bar, is ImageSignal[0].
  // KeyFobSignalPicture has to return 1 to 5, since the index is not checked.
  ImageSignal[static_cast<size_t>(shown - 1)]->raise();
  // The EPROM panel stays in front of the tile while it is shown.
  if (!Panel1->isHidden()) Panel1->raise();
  const QString hint = foundation::U(radio_fobs::KeyFobLevelText(level));
  for (QLabel* s : ImageSignal) s->setToolTip(hint);
}

// Replaces the panel's previous contents with the title and lines state_ derives from the packet,
// then opens the panel over the tile.
void TFrameBrelok::ShowEpromData(const BUFFER_PACKET& packet) {
  state_.ShowEpromData(packet, TimeNow());
  ListBox1->clear();
  LabelPanel->setText(foundation::U(state_.eprom.title));
  for (const std::string& line : state_.eprom.lines) ListBox1->addItem(foundation::U(line));
  Panel1->show();
  Panel1->raise();
  // Called after the panel is shown, because ShowLevel raises a signal picture and then lifts the
  // panel above it again if the panel is not hidden.
  ShowLevel(packet.Info.Level);
  ShowPictures();
}

// Advances the time-dependent part of state_ by one step and shows the result; the pace is set by
// the caller.
void TFrameBrelok::Tick() {
  state_.Tick();
  ShowPictures();
}

// Changes the number the tile shows and uses for later commands. It sends nothing to the fob,
// unlike LabelIdDblClick, which queues the change and leaves the label's text as it is.
void TFrameBrelok::SetNumber(uint32_t number) {
  state_.SetNumber(number);
  LabelId->setText(QString::number(number));
  ShowPictures();
}

void TFrameBrelok::AfterCommand(bool) {
  // The prompt shows even when no workbench took the command.
  state_.StartPending();
  ShowPictures();
}

// Cancel, text that KeyFobNewNumber rejects, and the number the fob already has all end here
// without a command. The queued command is addressed with the old number, which the tile keeps for
// now.
void TFrameBrelok::LabelIdDblClick() {
  const auto text = FobAskText("Номер", "Введите новый номер брелка", std::to_string(state_.number));
  if (!text) return;
  const auto number = radio_fobs::KeyFobNewNumber(*text);
  if (!number || *number == state_.number) return;
  if (bench_) bench_->QueueKeyFobNumber(state_.route, state_.number, *number);
  // Renumbering has its own pending state, so this handler does not go through AfterCommand.
  state_.StartRenumbering();
  ShowPictures();
}

void TFrameBrelok::Image1DblClick() {
  // The 5 is a fixed suggestion, not the period the fob uses now; pmReadTClick asks the fob for
  // that.
  const auto text = FobAskText("Период сообщений", "Введите период в секундах 0..254", "5");
  if (!text) return;
  const auto period = radio_fobs::KeyFobPeriodToSend(*text);
  if (!period) return;
  // With no workbench the && stops before the queue call, so AfterCommand runs but nothing is
  // queued. The other commands below use the same form.
  AfterCommand(bench_ && bench_->QueueKeyFobPeriod(state_.route, state_.number, *period));
}

// Reads a single byte at the period's address as an ordinary EPROM read; an answer passed to
// ShowEpromData appears on the panel.
void TFrameBrelok::pmReadTClick() {
  AfterCommand(bench_ && bench_->QueueKeyFobEpromRead(state_.route, state_.number, radio_fobs::kFobPeriodAddress, 1));
}

void TFrameBrelok::pmEPROMClick() {
  const auto address_text = FobAskText("Чтение EPROM", "Введите адрес в EPROM", "0");
  if (!address_text) return;
  const auto address = radio_fobs::KeyFobEpromAddress(*address_text);
  const auto count_text = FobAskText("Чтение EPROM", "Введите количество байт 1..48", "32");
  // The address is parsed before the second question but checked after it, so the count is asked
  // for even when the address was not accepted. Nothing is queued unless both values parse.
  if (!count_text || !address) return;
  const auto count = radio_fobs::KeyFobEpromReadCount(*count_text);
  if (!count) return;
  AfterCommand(bench_ && bench_->QueueKeyFobEpromRead(state_.route, state_.number, *address, *count));
}

void TFrameBrelok::pmAccelCalibrClick() {
  AfterCommand(bench_ && bench_->QueueKeyFobCalibration(state_.route, state_.number));
}

void TFrameBrelok::pmReadKalibrClick() {
  AfterCommand(bench_ && bench_->QueueKeyFobEpromRead(state_.route, state_.number, radio_fobs::kFobCalibrationAddress,
                                                      radio_fobs::kFobCalibrationCount));
}

// Lets the operator edit a calibration value by double-clicking its line in the panel. The axis,
// address and present number are parsed back from the displayed text, so the wording of those
// lines and KeyFobCalibrationLineOf must stay in step.
void TFrameBrelok::ListBox1DblClick(int row) {
  // QListWidget::row gives -1 for an item that is not in the list, and item() would give null for
  // a row out of range.
  if (row < 0 || row >= ListBox1->count()) return;
  const auto line = radio_fobs::KeyFobCalibrationLineOf(ListBox1->item(row)->text().toStdString());
  if (!line) return;
  const std::string caption = std::string("Калибровка по оси ") + line->axis;
  std::string value = line->number;
  if (InputStringWithPrompt(caption, "Введите калибровочное число", value, 300, 0, false, false) != IDOK) return;
  const auto number = radio_fobs::KeyFobCalibrationNumber(value);
  if (!number) return;
  const auto record = radio_fobs::KeyFobCalibrationRecord(*number);
  AfterCommand(bench_ && bench_->QueueKeyFobEpromWrite(state_.route, state_.number, line->address, record));
  // The panel still holds the number from before the write, so it is closed; a new read fills and
  // opens it again.
  Panel1->hide();
}

// Reopens the panel with whatever the last EPROM packet left in it; nothing is requested from the
// fob.
void TFrameBrelok::pmLastClick() {
  Panel1->show();
  Panel1->raise();
}

void TFrameBrelok::SpeedButtonCloseClick() { Panel1->hide(); }

void TFrameBrelok::pmDeleteClick() {
  // The tile does not delete itself: it posts its number to the top-level window, which owns the
  // list of tiles and does the removal.
  if (QWidget* list = window()) foundation::PostWindowMessage(list, 1430, static_cast<intptr_t>(state_.number));
}
