/*
 * Edits which temperature sensor sits at which of a line's 128 positions, by moving tiles over a
 * page of 16 slots. A tile knows its slot on screen (current_slot), its slot in the controller's
 * table (saved_slot) and its index in the last search (search_index), a negative number meaning
 * none; the methods work by comparing and changing these. Requests go out through FormTnz; tables
 * and temperatures come in through the Load and Set methods. A timer glides the tiles and starts
 * due temperature reads. Saving needs a table loaded first.
 */
#include "engineering/ui/tnz_editor_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>

#include "engineering/tnz_worker.h"
#include "engineering/ui/tnz_form.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/stored_number.h"
#include "foundation/touch_memory.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/qt_text.h"
#include "platform/ticks.h"

namespace engineering_ui {

namespace {

constexpr const char* kDtEditorSection = "FormDtEditor";
constexpr int kDtTileWidth = 200;
// Two pixels less than a 24-pixel slot row; tiles sit one pixel below the row's line, so the grid
// stays visible around them.
constexpr int kDtTileHeight = 22;

// Label colours through the palette (style sheets cost a tile's load).
void DtColours(QLabel* label, const QColor& background, const QColor& text) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, text);
  label->setPalette(palette);
}

// Red is in the low byte: 0x0000FF gives QColor(255, 0, 0).
QColor DtColour(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Signed, so that times can share a type with the -1 that marks an unset one.
int64_t DtNowMs() { return static_cast<int64_t>(sys::GetTickCount64()); }

int DtAsk(const std::string& text) {
  DialogRequest box;
  box.caption = "ВНИМАНИЕ";
  box.text = text;
  box.flags = MB_YESNO | MB_ICONQUESTION;
  return foundation::RunDialog(box).button;
}

// The longest update period the input box takes (six digits), seconds.
constexpr int kDtEditorLongestPeriod = 999999;

}  // namespace

// ---- TFrameDt ----

TFrameDt::TFrameDt(QWidget* parent, TFormDtEditor* editor) : QFrame(parent), editor_(editor) {
  setFixedSize(kDtTileWidth, kDtTileHeight);
  LabelT = new QLabel(this);
  LabelT->setObjectName("LabelT");
  LabelT->setGeometry(2, 2, 47, 18);
  LabelT->setAlignment(Qt::AlignCenter);
  LabelT->setAutoFillBackground(true);
  LabelCode = new QLabel("AA-BB-CC-DD-EE-FF-00-11", this);
  LabelCode->setObjectName("LabelCode");
  LabelCode->setGeometry(52, 2, 146, 18);
  LabelCode->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  QFont code_font = LabelCode->font();
  code_font.setPointSizeF(code_font.pointSizeF() * 0.8);
  LabelCode->setFont(code_font);
  // Presses on the text go straight to the tile, whose handlers run the drag.
  for (QLabel* l : {LabelT, LabelCode}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  SetTemperature(-2032);
  SetMissing(false);
  ShowBorder();
}

void TFrameDt::ShowBorder() { update(); }

void TFrameDt::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!selected) return;
  QPainter p(this);
  p.setPen(QPen(Qt::red, 2));
  // The two-pixel pen runs on a rectangle one pixel in, so the frame fills the tile's outer two
  // pixels, which the labels leave free.
  p.drawRect(rect().adjusted(1, 1, -1, -1));
}

void TFrameDt::SetSelected(bool on) {
  selected = on;
  ShowBorder();
  if (on) raise();
}

void TFrameDt::SetTemperature(int16_t raw) {
  // Kept for a faulty sensor too, as SortedByTemperature recognises it by this value.
  temperature = raw;
  if (raw == engineering::kTnzFaultySensor) {
    LabelT->setText("ERR");
    DtColours(LabelT, Qt::red, Qt::white);
    return;
  }
  LabelT->setText(foundation::U(engineering::TnzTemperatureText(raw, true)));
  // The colour goes by raw / 16 in whole numbers: 360 gives 22, the rest is dropped.
  DtColours(LabelT, DtColour(engineering::TemperatureColor(raw / 16)), Qt::black);
}

void TFrameDt::SetCode(const engineering::TnzCode& c) {
  code = c;
  // Only the text follows ReversedTmCode. The stored code keeps its byte order, so comparing tiles
  // with a table does not depend on the setting.
  LabelCode->setText(foundation::U(ReversedTmCode ? KeyCodeToHex(code.data()) : KeyCodeToHexReversed(code.data())));
}

void TFrameDt::SetMissing(bool on) {
  missing = on;
  LabelCode->setAutoFillBackground(on);
  if (on)
    DtColours(LabelCode, Qt::red, Qt::white);
  else
    DtColours(LabelCode, palette().color(QPalette::Button), Qt::black);
}

// Jumps at once. The target is set as well, because FreePlace judges by targets, and any glide
// under way ends.
void TFrameDt::PlaceAt(int left, int top) {
  move(left, top);
  target_left = left;
  target_top = top;
  moving = false;
}

// Sets just the target; the tile's real position follows step by step in GlideStep.
void TFrameDt::MoveTo(int left, int top) {
  target_left = left;
  target_top = top;
  moving = true;
}

// One timer tick of a glide. The longer way sets the number of steps and both axes are divided by
// it, so the path is nearly straight: 200 across and 60 down give n = 10 and a step of 20 by 6.
// With n below 2 the limit is 20 on both axes and the clamp lands the tile exactly on its target.
// The next tick finds no way left and ends the glide.
void TFrameDt::GlideStep() {
  if (!moving) return;
  const int dx = target_left - x(), dy = target_top - y();
  const int n = std::max(std::abs(dx) / 20, std::abs(dy) / 20);
  int step_x = 20, step_y = 20;
  if (n >= 2) {
    step_y = std::abs(dy / n);
    step_x = std::abs(dx / n);
  }
  const int mx = std::clamp(dx, -step_x, step_x), my = std::clamp(dy, -step_y, step_y);
  if (mx == 0 && my == 0) {
    moving = false;
    return;
  }
  move(x() + mx, y() + my);
}

void TFrameDt::pmDelClick() {
  if (OnDelete) OnDelete(this);
}

void TFrameDt::pmNextClick() {
  if (OnDistribute) OnDistribute(this);
}

void TFrameDt::mousePressEvent(QMouseEvent* event) {
  // Positions are passed in the parent's coordinates: the tile moves under the pointer, so its own
  // coordinates would shift during the drag.
  if (event->button() == Qt::LeftButton) editor_->BeginDrag(this, mapToParent(event->position().toPoint()));
}

void TFrameDt::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) editor_->DragTo(mapToParent(event->position().toPoint()));
}

void TFrameDt::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) editor_->Drop();
}

QMenu* TFrameDt::Menu() {
  if (PopupMenu) return PopupMenu;
  // Made at its first use: an editor holds up to 128 tiles more than once.
  PopupMenu = new QMenu(this);
  QAction* del = PopupMenu->addAction(foundation::U("Удалить"));
  del->setObjectName("pmDel");
  connect(del, &QAction::triggered, this, [this] { pmDelClick(); });
  PopupMenu->addSeparator();
  QAction* next = PopupMenu->addAction(foundation::U("Распределить"));
  next->setObjectName("pmNext");
  connect(next, &QAction::triggered, this, [this] { pmNextClick(); });
  return PopupMenu;
}

void TFrameDt::contextMenuEvent(QContextMenuEvent* event) { Menu()->popup(event->globalPos()); }

// ---- TFormDtEditor ----

TFormDtEditor::TFormDtEditor(QWidget* owner, int line) : ormix_dialog(owner, Qt::Window), line_(line) {
  setObjectName("FormDtEditor");
  setWindowTitle(foundation::U("Редактор линии " + std::to_string(line + 1)));
  resize(720, 470);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* body = new QHBoxLayout();
  layout->addLayout(body);
  auto* buttons = new QVBoxLayout();
  body->addLayout(buttons);
  const auto button = [this, buttons](const char* name, const char* hint, QStyle::StandardPixmap icon,
                                      std::function<void()> handler) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setToolTip(foundation::U(hint));
    b->setIcon(style()->standardIcon(icon));
    b->setIconSize(QSize(24, 24));
    buttons->addWidget(b);
    connect(b, &QToolButton::clicked, this, [handler] { handler(); });
    return b;
  };
  SpeedButtonPrev = button("SpeedButtonPrev", "Предыдущие 16 датчиков", QStyle::SP_ArrowUp, [this] { PrevPage(); });
  SpeedButtonNext = button("SpeedButtonNext", "Следующие 16 датчиков", QStyle::SP_ArrowDown, [this] { NextPage(); });
  SpeedButtonRenew = button("SpeedButtonRenew", "Обновить показания температуры", QStyle::SP_BrowserReload,
                            [this] { ReadTemperatures(); });
  SpeedButtonSearch = button("SpeedButtonSearch", "Искать датчики в линии", QStyle::SP_FileDialogContentsView,
                             [this] { StartSearch(); });
  SpeedButtonHot = button("SpeedButtonHot", "Показать с наибольшей температурой", QStyle::SP_ArrowRight,
                          [this] { ShowHottest(); });
  SpeedButtonSort = button("SpeedButtonSort", "Упорядочить по температуре", QStyle::SP_FileDialogListView,
                           [this] { Arrange(); });
  SpeedButtonSave = button("SpeedButtonSave", "Сохранить изменения", QStyle::SP_DialogSaveButton,
                           [this] { ButtonSaveClick(); });
  SpeedButtonSave->setEnabled(false);  // until the line's table is read
  SpeedButtonClose = button("SpeedButtonClose", "Закрыть окно", QStyle::SP_DialogCloseButton, [this] { close(); });
  buttons->addStretch();

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName("ScrollBox1");
  // The content keeps its own size instead of following the scroll area, since tiles are placed by
  // pixel coordinates.
  ScrollBox1->setWidgetResizable(false);
  ScrollContent = new QWidget();
  ScrollContent->setObjectName("ScrollContent");
  ScrollContent->resize(1300, 420);
  ScrollBox1->setWidget(ScrollContent);
  body->addWidget(ScrollBox1, 1);
  ImageSlots = new QLabel(ScrollContent);
  ImageSlots->setObjectName("ImageSlots");
  ImageSlots->setGeometry(0, 0, 244, 384);
  PanelReading = new QLabel(foundation::U("Выполняется чтение датчиков..."), ScrollContent);
  PanelReading->setObjectName("PanelReading");
  PanelReading->setGeometry(20, 170, 220, 30);
  PanelReading->setAlignment(Qt::AlignCenter);
  PanelReading->setStyleSheet("background: #f0f0f0; border: 1px solid gray;");

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  const int widths[3] = {150, 150, 50};
  for (size_t i = 0; i < panels_.size(); ++i) {
    panels_[i] = new QLabel(StatusBar1);
    panels_[i]->setMinimumWidth(widths[i]);
    StatusBar1->addWidget(panels_[i]);
  }
  layout->addWidget(StatusBar1);
  StatusBar1->installEventFilter(this);

  setContextMenuPolicy(Qt::ActionsContextMenu);
  mAuto = new QAction(foundation::U("Автообновление"), this);
  mAuto->setObjectName("mAuto");
  mAuto->setCheckable(true);
  addAction(mAuto);
  mAutoPeriod = new QAction(foundation::U("Период автообновления..."), this);
  mAutoPeriod->setObjectName("mAutoPeriod");
  addAction(mAutoPeriod);
  connect(mAutoPeriod, &QAction::triggered, this, [this] {
    std::string value = std::to_string(auto_period_);
    if (InputStringWithPrompt("Период обновления", "Введите значение 1... [с]", value, 400, 6, true, false) != IDOK)
      return;
    // A whole number of seconds (0 is taken as 1); anything else is
    // refused with the range and the period stays.
    const std::optional<int64_t> n = foundation::ReadFieldInteger(value, 0, kDtEditorLongestPeriod);
    if (!n) {
      foundation::MessageBoxCaption("ВНИМАНИЕ", foundation::FieldRangeMessage(value, 1, kDtEditorLongestPeriod),
                                    MB_OK | MB_ICONWARNING);
      return;
    }
    auto_period_ = std::max(1, static_cast<int>(*n));
  });

  if (ParamsIni) {
    auto_period_ = foundation::ReadStoredBounded(*ParamsIni, kDtEditorSection, "AutoPeriod", 30, 1, kDtEditorLongestPeriod);
    mAuto->setChecked(ParamsIni->ReadBool(kDtEditorSection, "Auto", false));
    foundation::LoadForm(*ParamsIni, kDtEditorSection, this);
  }
  // Holds also without ParamsIni, when the member keeps its initial value.
  if (auto_period_ <= 0) auto_period_ = 1;
  DrawSlots();

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // A tile that has 400 pixels to go needs 20 ticks, about 0.4 seconds.
  Timer1->setInterval(20);
  connect(Timer1, &QTimer::timeout, this, [this] { OnTimer(); });
  Timer1->start();
  // The first automatic read is counted from the opening, not from zero.
  last_read_ms_ = DtNowMs();
  if (FormTnz) {
    FormTnz->ReadLineTable(line_);
    FormTnz->ReadLineTemperatures(line_);
  }
}

TFormDtEditor::~TFormDtEditor() {
  // Cleared only if it still points here; another editor may have taken the place.
  if (FormDtEditor == this) FormDtEditor = nullptr;
}

QString TFormDtEditor::PanelText(int index) const {
  return index >= 0 && index < 3 ? panels_[static_cast<size_t>(index)]->text() : QString();
}

bool TFormDtEditor::ReadingPanelShown() const { return !PanelReading->isHidden(); }

// Takes a row of the page, 0 to 15, not a slot number, and answers in ScrollContent's coordinates:
// row 2 covers y from 48 to 72.
QRect TFormDtEditor::SlotRect(int row) { return QRect(QPoint(40, 24 * row), QPoint(240, 24 * row + 24)); }

// The visible height, but at least 100, so that FreePlace and ArrangedPlace have room for some
// rows.
int TFormDtEditor::ContentHeight() const { return std::max(ScrollBox1->viewport()->height(), 100); }

void TFormDtEditor::DrawSlots() {
  QPixmap picture(244, 384);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setPen(Qt::black);
  p.drawRect(0, 0, 243, 383);
  for (int r = 0; r < 16; ++r) p.drawLine(0, 24 * (r + 1), 244, 24 * (r + 1));
  p.drawLine(40, 0, 40, 384);
  QFont font = p.font();
  font.setPointSize(12);
  p.setFont(font);
  // Numbers are shown from 1: with first_ at 16 the rows read 17 to 32. This is why each page
  // change draws the picture anew.
  for (int r = 0; r < 16; ++r) p.drawText(QRect(0, 24 * r, 40, 24), Qt::AlignCenter, QString::number(first_ + r + 1));
  p.end();
  ImageSlots->setPixmap(picture);
}

// Takes the slot number within the whole line, first_ plus the row; nullptr means the slot is
// free.
TFrameDt* TFormDtEditor::TileAtSlot(int slot) const {
  for (TFrameDt* t : tiles_)
    if (t->current_slot == slot) return t;
  return nullptr;
}

TFrameDt* TFormDtEditor::TileOfCode(const engineering::TnzCode& code) const {
  for (TFrameDt* t : tiles_)
    if (t->code == code) return t;
  return nullptr;
}

int TFormDtEditor::PlacedCount() const {
  return static_cast<int>(std::count_if(tiles_.begin(), tiles_.end(), [](TFrameDt* t) { return t->current_slot >= 0; }));
}

int TFormDtEditor::UnplacedCount() const { return static_cast<int>(tiles_.size()) - PlacedCount(); }

// A tile taken off its slot counts as a change, just like one moved to another slot.
bool TFormDtEditor::LayoutChanged() const {
  return std::any_of(tiles_.begin(), tiles_.end(), [](TFrameDt* t) { return t->current_slot != t->saved_slot; });
}

// Looks for a place right of the slots, down a column in steps of 24 and then 204 further right. A
// place is taken if its centre lies in a tile's target area; targets are used so that a gliding
// tile counts where it will end. With a height of 100 the column offers y = 4, 28, 52 and 76
// before the next one starts.
QPoint TFormDtEditor::FreePlace() const {
  const int h = ContentHeight();
  int x = 264, y = 4;
  for (;;) {
    const QPoint probe(x + 100, y + 11);
    const bool taken = std::any_of(tiles_.begin(), tiles_.end(), [&](TFrameDt* t) {
      return probe.x() >= t->target_left && probe.x() <= t->target_left + kDtTileWidth && probe.y() >= t->target_top &&
             probe.y() <= t->target_top + kDtTileHeight;
    });
    if (!taken) return QPoint(x, y);
    y += 24;
    if (y >= h - 22) {
      y = 4;
      x += 204;
    }
  }
}

// The k-th place of the sorted layout, column by column. With a height of 100 there are (100 - 22)
// / 24 = 3 rows, so k = 4 lands in the second column and second row, at 468, 28.
QPoint TFormDtEditor::ArrangedPlace(int k) const {
  const int rows = std::max(1, (ContentHeight() - 22) / 24);
  return QPoint(264 + 204 * (k / rows), 4 + 24 * (k % rows));
}

TFrameDt* TFormDtEditor::AddTile(const engineering::TnzCode& code) {
  // Keeps one tile per code: a known code gets its present tile back, unmoved.
  if (TFrameDt* present = TileOfCode(code)) return present;
  const QPoint place = FreePlace();
  auto* tile = new TFrameDt(ScrollContent, this);
  tile->setObjectName(QString("FrameDt%1").arg(++tile_counter_));
  tile->SetCode(code);
  tile->PlaceAt(place.x(), place.y());
  tile->OnDelete = [this](TFrameDt* t) { DeleteTile(t); };
  tile->OnDistribute = [this](TFrameDt* t) { Distribute(t); };
  tile->show();
  tiles_.push_back(tile);
  return tile;
}

void TFormDtEditor::RemoveTile(TFrameDt* tile) {
  tiles_.erase(std::remove(tiles_.begin(), tiles_.end(), tile), tiles_.end());
  // A drag under way must not go on with a deleted tile.
  if (dragged_ == tile) dragged_ = nullptr;
  delete tile;
}

void TFormDtEditor::SelectOnly(TFrameDt* tile) {
  for (TFrameDt* t : tiles_) t->SetSelected(t == tile);
}

void TFormDtEditor::LoadTable(const std::vector<uint16_t>& words) {
  // A table that arrives after the engineer began placing sensors (a read
  // that came late, or a second one) must not undo that work: the tiles he
  // put on a slot keep it and the tiles found by a search stay; the rest is
  // built again from the table. A table sensor whose slot he has taken
  // waits unplaced.
  std::vector<TFrameDt*> kept;
  // Goes over a copy, because RemoveTile erases from tiles_ during the loop.
  for (TFrameDt* t : std::vector<TFrameDt*>(tiles_)) {
    const bool placed_by_hand = t->current_slot >= 0 && t->current_slot != t->saved_slot;
    if (placed_by_hand || t->search_index >= 0) {
      // The old table no longer counts; the loop below sets the slot again if the new table has
      // the sensor.
      t->saved_slot = -1;
      kept.push_back(t);
    } else {
      RemoveTile(t);
    }
  }
  const auto is_kept = [&](TFrameDt* t) { return std::find(kept.begin(), kept.end(), t) != kept.end(); };
  const std::vector<engineering::TnzCode> codes = engineering::TnzCodesOf(words);
  for (size_t i = 0; i < codes.size(); ++i) {
    const int slot = static_cast<int>(i);
    TFrameDt* tile = TileOfCode(codes[i]);
    const bool placed_by_hand = tile != nullptr && is_kept(tile) && tile->current_slot >= 0;
    if (tile == nullptr) {
      tile = AddTile(codes[i]);
      tile->SetSelected(false);
      // Shown as faulty until the first temperatures arrive.
      tile->SetTemperature(engineering::kTnzFaultySensor);
    }
    // The table's slot is noted even for a tile that stays elsewhere on screen, since temperatures
    // are matched by it.
    tile->saved_slot = slot;
    if (placed_by_hand) continue;
    TFrameDt* holder = TileAtSlot(slot);
    if (holder == nullptr || holder == tile) tile->current_slot = slot;
  }
  table_read_ = true;
  // Handed to WriteLineTable at saving together with the new table.
  read_table_ = words;
  SpeedButtonSave->setEnabled(true);
  panels_[0]->setText(foundation::U("Датчиков в ТНЗ: " + std::to_string(codes.size())));
  // Temperatures that came before the table found no tiles with a saved slot, so they are asked
  // for again.
  if (FormTnz) FormTnz->ReadLineTemperatures(line_);
  // With tiles kept, the page in work stays open; otherwise the first one shows.
  ShowPage(kept.empty() ? 0 : first_);
}

// The values come in the order of the controller's table, so they are matched by saved_slot: a
// tile moved from slot 3 to slot 10 still takes values[3] until ConfirmSaved. The end-of-list
// value stops the loop.
void TFormDtEditor::SetTemperatures(const std::vector<uint16_t>& values) {
  last_read_ms_ = DtNowMs();
  for (size_t i = 0; i < values.size() && i < 128; ++i) {
    const int16_t v = static_cast<int16_t>(values[i]);
    if (v == engineering::kTnzEndOfList) break;
    for (TFrameDt* t : tiles_)
      if (t->saved_slot == static_cast<int>(i)) t->SetTemperature(v);
  }
}

// Like SetTemperatures, but the values follow the order of the search result and go by
// search_index.
void TFormDtEditor::SetFoundTemperatures(const std::vector<uint16_t>& values) {
  for (size_t i = 0; i < values.size() && i < 128; ++i) {
    const int16_t v = static_cast<int16_t>(values[i]);
    if (v == engineering::kTnzEndOfList) break;
    for (TFrameDt* t : tiles_)
      if (t->search_index == static_cast<int>(i)) t->SetTemperature(v);
  }
}

void TFormDtEditor::LoadSearchResult(const std::vector<uint16_t>& words) {
  // All tiles are first taken for missing; those whose code is in the result are cleared below,
  // and the rest stay red.
  for (TFrameDt* t : tiles_) {
    t->SetMissing(true);
    t->search_index = -1;
  }
  const std::vector<engineering::TnzCode> codes = engineering::TnzCodesOf(words);
  for (size_t i = 0; i < codes.size(); ++i) {
    if (TFrameDt* present = TileOfCode(codes[i])) {
      present->SetMissing(false);
      present->search_index = static_cast<int>(i);
      continue;
    }
    // Found before AddTile, which would itself occupy the place. The new tile then starts beyond
    // the top left corner and glides there.
    const QPoint place = FreePlace();
    TFrameDt* tile = AddTile(codes[i]);
    tile->PlaceAt(-100, -18);
    tile->MoveTo(place.x(), place.y());
    tile->search_index = static_cast<int>(i);
    tile->SetSelected(false);
    tile->SetTemperature(engineering::kTnzFaultySensor);
  }
  search_result_ms_ = DtNowMs();
  // Without automatic refresh one read follows after a second per tile, so 12 tiles wait 12000 ms.
  // With it, -1 leaves the reading to the period.
  read_delay_ms_ = mAuto->isChecked() ? -1 : static_cast<int64_t>(tiles_.size()) * 1000;
  UpdateCounts();
}

// Once the write is through, the slots on screen are those of the table, so temperatures sent in
// table order find the right tiles.
void TFormDtEditor::ConfirmSaved() {
  for (TFrameDt* t : tiles_)
    if (t->current_slot >= 0) t->saved_slot = t->current_slot;
}

// Writes the texts again after ReversedTmCode has changed.
void TFormDtEditor::RefreshCodes() {
  for (TFrameDt* t : tiles_) t->SetCode(t->code);
}

void TFormDtEditor::ShowPage(int first) {
  // 112 is 128 - 16, the first slot of the last page.
  first_ = std::clamp(first, 0, 112);
  PanelReading->hide();
  DrawSlots();
  for (TFrameDt* t : tiles_) {
    const bool placed = t->current_slot >= 0;
    const bool in_page = placed && t->current_slot >= first_ && t->current_slot < first_ + 16;
    // Slot 18 on the page that starts at 16 is row 2, so its tile goes to y = 49.
    if (in_page) t->PlaceAt(41, 24 * (t->current_slot - first_) + 1);
    // Unplaced tiles show on every page, so they can be dropped on any of them.
    t->setVisible(!placed || in_page);
  }
  SpeedButtonPrev->setEnabled(first_ != 0);
  SpeedButtonNext->setEnabled(first_ != 112);
  UpdateCounts();
}

void TFormDtEditor::UpdateCounts() {
  panels_[1]->setText(foundation::U("Расположено: " + std::to_string(PlacedCount())));
  panels_[2]->setText(foundation::U("Осталось: " + std::to_string(UnplacedCount())));
}

void TFormDtEditor::ReadTemperatures() {
  // Noted before anything is asked; otherwise OnTimer would find the period over again at each 20
  // ms tick.
  last_read_ms_ = DtNowMs();
  if (!FormTnz) return;
  // After StartSearch the values asked for are those of the found sensors, and nothing is asked
  // while no tile has a search index.
  if (!search_mode_) {
    FormTnz->ReadLineTemperatures(line_);
  } else if (std::any_of(tiles_.begin(), tiles_.end(), [](TFrameDt* t) { return t->search_index >= 0; })) {
    FormTnz->ReadFoundTemperatures(line_);
  }
}

void TFormDtEditor::StartSearch() {
  if (FormTnz) FormTnz->FindLineSensors(line_);
  search_mode_ = true;
}

// Hottest first: each pass moves the hottest remaining tile to position p, and the others keep
// their order. Faulty sensors are passed over and so gather at the end: 320, faulty, 400 becomes
// 400, 320, faulty.
std::vector<TFrameDt*> TFormDtEditor::SortedByTemperature() const {
  std::vector<TFrameDt*> order = tiles_;
  for (size_t p = 0; p + 1 < order.size(); ++p) {
    size_t best = order.size();
    for (size_t k = p; k < order.size(); ++k) {
      if (order[k]->temperature == engineering::kTnzFaultySensor) continue;
      if (best == order.size() || order[k]->temperature > order[best]->temperature) best = k;
    }
    if (best == order.size()) continue;
    TFrameDt* hottest = order[best];
    order.erase(order.begin() + static_cast<long>(best));
    order.insert(order.begin() + static_cast<long>(p), hottest);
  }
  return order;
}

void TFormDtEditor::ShowHottest() {
  tiles_ = SortedByTemperature();
  const auto hottest = std::find_if(tiles_.begin(), tiles_.end(), [](TFrameDt* t) {
    return t->current_slot < 0 && t->temperature != engineering::kTnzFaultySensor;
  });
  if (hottest == tiles_.end()) return;
  // The hottest unplaced tile glides to the first free row of the page, or to the last row if all
  // are taken. It is only shown there: current_slot does not change until it is dropped or
  // distributed.
  int row = 15;
  for (int r = 0; r < 16; ++r)
    if (!TileAtSlot(first_ + r)) {
      row = r;
      break;
    }
  (*hottest)->MoveTo(140, 24 * row + 1);
  (*hottest)->raise();
}

void TFormDtEditor::Arrange() {
  tiles_ = SortedByTemperature();
  int k = 0;
  for (TFrameDt* t : tiles_) {
    if (t->current_slot >= 0) continue;
    // k counts unplaced tiles only, so the layout has no gaps for those in slots.
    const QPoint place = ArrangedPlace(k++);
    t->MoveTo(place.x(), place.y());
  }
}

void TFormDtEditor::ButtonSaveClick() {
  // The write replaces the line's whole table: without the table read in
  // this visit every sensor the engineer did not place again would be erased.
  if (!table_read_) return;
  std::map<int, engineering::TnzCode> by_slot;
  for (TFrameDt* t : tiles_)
    if (t->current_slot >= 0) by_slot[t->current_slot] = t->code;
  std::map<int, int> positions;
  const std::vector<uint16_t> words = engineering::TnzPackTable(by_slot, &positions);
  // TnzPackTable reports where each slot ended up in the packed table; the tiles take over that
  // position, so the screen matches what is written.
  for (TFrameDt* t : tiles_)
    if (t->current_slot >= 0) t->current_slot = positions[t->current_slot];
  uint8_t table[1024];
  // 512 words make 1024 bytes, low byte first: 0x1234 is stored as 0x34, 0x12.
  for (int k = 0; k < 512; ++k) {
    table[2 * k] = static_cast<uint8_t>(words[static_cast<size_t>(k)]);
    table[2 * k + 1] = static_cast<uint8_t>(words[static_cast<size_t>(k)] >> 8);
  }
  if (FormTnz) FormTnz->WriteLineTable(line_, table, read_table_);
  // What the controller holds once the write is through: a second save
  // goes over it.
  read_table_ = words;
  ShowPage(first_);
}

void TFormDtEditor::Distribute(TFrameDt* tile) {
  if (tile->current_slot >= 0) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", "Этот датчик уже распределён...!", MB_OK | MB_ICONWARNING);
    return;
  }
  // Takes the first free slot of the shown page; if the page is full, the tile stays where it is.
  for (int r = 0; r < 16; ++r) {
    if (TileAtSlot(first_ + r)) continue;
    tile->current_slot = first_ + r;
    tile->MoveTo(41, 24 * r + 1);
    UpdateCounts();
    return;
  }
}

void TFormDtEditor::DeleteTile(TFrameDt* tile) {
  if (DtAsk("Действительно удалить\nдатчик температуры\n" + tile->LabelCode->text().toStdString() + "?...") != IDYES)
    return;
  RemoveTile(tile);
  UpdateCounts();
}

void TFormDtEditor::BeginDrag(TFrameDt* tile, const QPoint& at) {
  SelectOnly(tile);
  dragged_ = tile;
  drag_start_ = at;
  drag_origin_ = tile->pos();
  // Ends a glide, or the timer would pull the tile away from the pointer.
  tile->moving = false;
  tile->raise();
}

void TFormDtEditor::DragTo(const QPoint& at) {
  if (!dragged_) return;
  const QPoint moved = at - drag_start_;
  dragged_->move(drag_origin_ + moved);
  // Start and origin move along with each event, so the next difference covers just the way since
  // this one.
  drag_start_ = at;
  drag_origin_ = dragged_->pos();
  // The target follows the pointer, so that FreePlace sees the tile where it really is.
  dragged_->target_left = dragged_->x();
  dragged_->target_top = dragged_->y();
}

// The tile's centre decides, and it must lie strictly inside a slot. A tile at 50, 50 has its
// centre at 149, 60, which is row 2; with first_ at 16 that is slot 18.
void TFormDtEditor::Drop() {
  TFrameDt* tile = dragged_;
  dragged_ = nullptr;
  if (!tile) return;
  const QPoint centre = tile->geometry().center();
  for (int r = 0; r < 16; ++r) {
    const QRect slot = SlotRect(r);
    if (!(centre.x() > slot.left() && centre.x() < slot.right() && centre.y() > slot.top() && centre.y() < slot.bottom()))
      continue;
    const int s = first_ + r;
    TFrameDt* holder = TileAtSlot(s);
    if (holder && holder != tile) {
      // A slot held by another sensor is not taken over: the dropped tile becomes unplaced and
      // glides to the right of the grid.
      tile->current_slot = -1;
      tile->MoveTo(248, slot.top() + 1);
    } else {
      tile->PlaceAt(41, slot.top() + 1);
      tile->current_slot = s;
      SelectOnly(nullptr);
    }
    UpdateCounts();
    return;
  }
  // Dropped outside the slots, the tile is unplaced. If its centre went past the left or top edge,
  // it glides back to where it can be reached.
  tile->current_slot = -1;
  if (centre.x() < 0)
    tile->MoveTo(248, std::max(tile->y(), 0));
  else if (centre.y() < 0)
    tile->MoveTo(tile->x(), 0);
  else
    tile->PlaceAt(tile->x(), tile->y());
  UpdateCounts();
}

void TFormDtEditor::OnTimer() {
  for (TFrameDt* t : tiles_) t->GlideStep();
  const int64_t now = DtNowMs();
  if (mAuto->isChecked()) {
    // Whole seconds are compared and must exceed the period: with 30 the read starts at 31
    // seconds.
    if ((now - last_read_ms_) / 1000 > auto_period_) {
      ReadTemperatures();
      search_result_ms_ = -1;
    }
  } else if (search_result_ms_ >= 0 && read_delay_ms_ >= 0 && now - search_result_ms_ >= read_delay_ms_) {
    ReadTemperatures();
    // Disarms the read after a search, so that it happens once.
    search_result_ms_ = -1;
  }
}

void TFormDtEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Goes through closeEvent, and so through its question and FormClose.
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TFormDtEditor::eventFilter(QObject* watched, QEvent* event) {
  // A click on the status bar counts the tiles anew; the event is then passed on as usual.
  if (watched == StatusBar1 && event->type() == QEvent::MouseButtonPress) UpdateCounts();
  return ormix_dialog::eventFilter(watched, event);
}

void TFormDtEditor::closeEvent(QCloseEvent* event) {
  // A further close event after FormClose neither asks nor stores again.
  if (closed_) {
    event->accept();
    return;
  }
  if (LayoutChanged() && DtAsk("Есть нераспределённые датчики...\nДействительно выйти?") != IDYES) {
    event->ignore();
    return;
  }
  event->accept();
  FormClose();
}

void TFormDtEditor::FormClose() {
  closed_ = true;
  // Stopped first, so that no further read is started while the window waits for its deletion.
  Timer1->stop();
  if (FormTnz) FormTnz->EndSensorSearch();
  if (ParamsIni) {
    ParamsIni->WriteInteger(kDtEditorSection, "AutoPeriod", auto_period_);
    ParamsIni->WriteBool(kDtEditorSection, "Auto", mAuto->isChecked());
    foundation::StoreForm(*ParamsIni, kDtEditorSection, this);
  }
  if (FormDtEditor == this) FormDtEditor = nullptr;
  // Deleted later because the close event is still running on this object; the editor therefore
  // has to be made with new.
  deleteLater();
}

}  // namespace engineering_ui
