/*
 * Builds the tabbed settings dialogs of the two position windows and the small dialog for picking
 * a radio block. The shared base constructor lays out the pages and connects the buttons; a flag
 * chooses the captions, the units and the extra controls of each variant. Pressing OK runs through
 * done() into the derived TakeFields, which parses the typed text and stores the results in public
 * members, or reports a refusal and keeps the dialog open. The calibration grid is the one store
 * of the points being edited: files and tables are written into it, and TakePoints reads them
 * back. The receiver page edits its own list of receivers, with filling_ separating changes made
 * by code from those made by the user.
 */
#include "radionet/positions/ui/position_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"
#include "link/serial_log.h"

namespace radionet_positions_ui {

using foundation::U;
using radionet_positions::CalibrationPoint;

namespace {

// Grid code counts rows from 1 to this number, matching the numbers shown in column 0; CellText
// and SetCell subtract 1 for the table widget.
constexpr int kGridRows = 100;
constexpr const char* kTdveFilter = "Калибровка ТДВ-Э|*.tdve";

// Shows the message and nothing more: the caller has to return its own failure value afterwards.
void Refuse(const std::string& text) {
  foundation::MessageBoxCaption("Ошибка", text, MB_OK | MB_ICONERROR);
}

// Row is counted from 1 and column from 0, so row 1 reads the widget's row 0. A cell without an
// item reads as empty, and a cell holding just spaces does too, because the text is trimmed.
std::string CellText(const QTableWidget* grid, int row, int col) {
  const QTableWidgetItem* item = grid->item(row - 1, col);
  return item ? item->text().trimmed().toStdString() : std::string();
}

// Creates the item on first use and hands it to the table, which then owns it. Row is counted from
// 1, as in CellText.
void SetCell(QTableWidget* grid, int row, int col, const std::string& text) {
  QTableWidgetItem* item = grid->item(row - 1, col);
  if (!item) {
    item = new QTableWidgetItem();
    grid->setItem(row - 1, col, item);
  }
  item->setText(U(text));
  // Column 0 holds the row number, so its cells are made read-only while the other columns stay
  // editable.
  if (col == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
}

// A colour sample: a rectangle filled with the circle's colour.
class ColorSample final : public QLabel {
 public:
  ColorSample(QWidget* owner, std::function<void()> pressed) : QLabel(owner), pressed_(std::move(pressed)) {
    setFixedSize(40, 16);
  }
  // Changes just the picture; the value that Colour() returns is kept by TPositionSettings, so
  // colours should be set through SetColour, which updates both.
  void SetColor(uint32_t colour) {
    colour_ = colour;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), foundation::WinColor(colour_));
    p.setPen(Qt::black);
    // A one-pixel outline covers one pixel more than the rectangle's size, so a 40 by 16 sample
    // needs a 39 by 15 rectangle to keep its right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  // A press of whichever mouse button runs the callback; the owner decides whether the press has
  // an effect.
  void mousePressEvent(QMouseEvent*) override {
    if (pressed_) pressed_();
  }

 private:
  std::function<void()> pressed_;
  uint32_t colour_ = 0;
};

}  // namespace

TPositionSettings::TPositionSettings(QWidget* owner, bool object_window)
    : QDialog(owner), object_window_(object_window) {
  setObjectName(object_window ? "BrPoSet" : "RadioPosSet");
  setWindowTitle(U("Настройки"));
  // Labels the scale, the grid spacing and the cell size. It converts nothing: the calibration
  // headings are in metres in both variants.
  const char* unit = object_window ? "см" : "м";
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1, 1);

  // "Основные".
  auto* main_page = new QWidget();
  main_page->setObjectName("TabSheetMain");
  auto* main_layout = new QVBoxLayout(main_page);
  const auto edit = [](QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
  };
  auto* scale_group = new QGroupBox(U("Масштаб карты"), main_page);
  auto* scale_row = new QHBoxLayout(scale_group);
  scale_row->addWidget(new QLabel(U("1 пиксель = "), scale_group));
  EditScale = edit(scale_group, "EditScale");
  scale_row->addWidget(EditScale);
  scale_row->addWidget(new QLabel(U(unit), scale_group));
  main_layout->addWidget(scale_group);
  auto* grid_group = new QGroupBox(U("Линии сетки"), main_page);
  auto* grid_row = new QHBoxLayout(grid_group);
  EditSetka = edit(grid_group, "EditSetka");
  grid_row->addWidget(EditSetka);
  grid_row->addWidget(new QLabel(U(unit), grid_group));
  ButtonNoSetka = new QPushButton(U("Не показывать"), grid_group);
  ButtonNoSetka->setObjectName("ButtonNoSetka");
  grid_row->addWidget(ButtonNoSetka);
  main_layout->addWidget(grid_group);
  auto* back_group = new QGroupBox(U("Файл подложки"), main_page);
  auto* back_row = new QHBoxLayout(back_group);
  EditPodl = edit(back_group, "EditPodl");
  back_row->addWidget(EditPodl, 1);
  BitBtn1 = new QPushButton(U("Выбор"), back_group);
  BitBtn1->setObjectName("BitBtn1");
  back_row->addWidget(BitBtn1);
  main_layout->addWidget(back_group);
  auto* log_group = new QGroupBox(U("Журнал приема "), main_page);
  auto* log_row = new QHBoxLayout(log_group);
  CheckBoxLog = new QCheckBox(U("Вести журнал приема"), log_group);
  CheckBoxLog->setObjectName("CheckBoxLog");
  log_row->addWidget(CheckBoxLog);
  ButtonShowLog = new QPushButton(U("Показать"), log_group);
  ButtonShowLog->setObjectName("ButtonShowLog");
  ButtonClearLog = new QPushButton(U("Очистить"), log_group);
  ButtonClearLog->setObjectName("ButtonClearLog");
  log_row->addWidget(ButtonShowLog);
  log_row->addWidget(ButtonClearLog);
  main_layout->addWidget(log_group);
  CheckBoxGraph = new QCheckBox(U("Показывать график приема радиопакетов"), main_page);
  CheckBoxGraph->setObjectName("CheckBoxGraph");
  CheckBoxPanel = new QCheckBox(U("Показывать панель управления"), main_page);
  CheckBoxPanel->setObjectName("CheckBoxPanel");
  main_layout->addWidget(CheckBoxGraph);
  main_layout->addWidget(CheckBoxPanel);
  main_layout->addStretch(1);
  PageControl1->addTab(main_page, U("Основные"));

  // "Определение положения".
  auto* find_page = new QWidget();
  find_page->setObjectName("TabSheetFind");
  auto* find_layout = new QVBoxLayout(find_page);
  auto* mode_group = new QGroupBox(U("Вид отображения обнаружения"), find_page);
  auto* mode_column = new QVBoxLayout(mode_group);
  const char* modes[3] = {"Окружности обнаружения", "Карта вероятностей", "Не показывать"};
  // The button's index is the mode number used by Mode and SetMode, so the order of these captions
  // fixes the meaning of the numbers. Sharing one parent makes the buttons exclude each other.
  for (int i = 0; i < 3; ++i) {
    RadioMode[static_cast<size_t>(i)] = new QRadioButton(U(modes[i]), mode_group);
    RadioMode[static_cast<size_t>(i)]->setObjectName(QString("RadioMode%1").arg(i));
    mode_column->addWidget(RadioMode[static_cast<size_t>(i)]);
  }
  find_layout->addWidget(mode_group);
  auto* cell_group = new QGroupBox(U("Точность положения"), find_page);
  auto* cell_row = new QHBoxLayout(cell_group);
  EditLocSetka = edit(cell_group, "EditLocSetka");
  cell_row->addWidget(EditLocSetka);
  cell_row->addWidget(new QLabel(U(unit), cell_group));
  find_layout->addWidget(cell_group);
  auto* circle_group = new QGroupBox(U("Окружности обнаружения"), find_page);
  auto* circles = new QGridLayout(circle_group);
  circles->addWidget(new QLabel(U("Цвет"), circle_group), 0, 1);
  circles->addWidget(new QLabel(U("Перо"), circle_group), 0, 2);
  const char* rows[3] = {"Расстояние", "Ближняя зона", "Дальняя зона"};
  const char* shape_names[3] = {"ShapeDistColor", "ShapeNearColor", "ShapeFarColor"};
  const char* pen_names[3] = {"UpDownDistPW", "UpDownNearPW", "UpDownFarPW"};
  for (int i = 0; i < 3; ++i) {
    circles->addWidget(new QLabel(U(rows[i]), circle_group), i + 1, 0);
    // The index is captured by value, since the loop variable is gone by the time a sample is
    // pressed.
    auto* sample = new ColorSample(circle_group, [this, i] { ShapeColorMouseDown(i); });
    sample->setObjectName(shape_names[i]);
    // Kept as a QLabel pointer, but SetColour casts it back to ColorSample, so nothing else may be
    // stored in this array.
    ShapeColor[static_cast<size_t>(i)] = sample;
    circles->addWidget(sample, i + 1, 1);
    auto* pen = new QSpinBox(circle_group);
    pen->setObjectName(pen_names[i]);
    // The spin box itself holds the pen width within 0 to 100, which is why TakeFields has no
    // check for it.
    pen->setRange(0, 100);
    UpDownPen[static_cast<size_t>(i)] = pen;
    circles->addWidget(pen, i + 1, 2);
  }
  find_layout->addWidget(circle_group);
  auto* speed_group = new QGroupBox(U("Скорость движения объекта"), find_page);
  auto* speed_row = new QHBoxLayout(speed_group);
  EditVelocity = edit(speed_group, "EditVelocity");
  speed_row->addWidget(EditVelocity);
  speed_row->addWidget(new QLabel(U(object_window ? "см/сек" : "м/сек"), speed_group));
  find_layout->addWidget(speed_group);
  const auto check = [find_page, find_layout](const char* name, const char* caption) {
    auto* c = new QCheckBox(U(caption), find_page);
    c->setObjectName(name);
    find_layout->addWidget(c);
    return c;
  };
  CheckBoxShowMax = check("CheckBoxShowMax", object_window ? "Показывать максимумы обнаружения"
                                                           : "Показывать максимумы обнаружения (желтый)");
  CheckBoxShowPoint =
      check("CheckBoxShowPoint", object_window ? "Показывать точку обнаружения" : "Показывать точку обнаружения (зеленый)");
  // One member serves both windows, with a different object name and caption in each; code that
  // looks the box up by name must use the name of its own variant.
  CheckBoxShowKind = check(object_window ? "CheckBoxShowBrelok" : "CheckBoxShowType",
                           object_window ? "Показывать объект на карте" : "Показывать типы радиоустройств");
  CheckBoxShowSignal = check("CheckBoxShowSignal", "Показывать уровень сигнала ");
  CheckBoxSignalDb = check("CheckBoxSignalDb", "Показывать уровень сигнала в децибеллах");
  // In the object window this pointer stays null, so shared code must test it before use.
  if (!object_window) CheckBoxDoubleBuffered = check("CheckBoxDoubleBuffered", "Быстрая перерисовка");
  find_layout->addStretch(1);
  PageControl1->addTab(find_page, U("Определение положения"));

  // "Калибровка".
  auto* calibration_page = new QWidget();
  calibration_page->setObjectName("TabSheetKalib");
  auto* calibration_layout = new QHBoxLayout(calibration_page);
  StringGrid1 = new QTableWidget(kGridRows, 5, calibration_page);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->verticalHeader()->setVisible(false);
  const std::array<const char*, 5> headings =
      object_window ? std::array<const char*, 5>{"", "Уровень", "Удаление,м", "Зона ближе,м", "Зона дальше,м"}
                    : std::array<const char*, 5>{"№", "Уровень,ед", "удаление,м", "Зона ближе,м", "Зона дальше,м"};
  const std::array<int, 5> widths = object_window ? std::array<int, 5>{64, 64, 96, 117, 100}
                                                  : std::array<int, 5>{64, 64, 96, 110, 100};
  for (int c = 0; c < 5; ++c) {
    StringGrid1->setHorizontalHeaderItem(c, new QTableWidgetItem(U(headings[static_cast<size_t>(c)])));
    StringGrid1->setColumnWidth(c, widths[static_cast<size_t>(c)]);
  }
  calibration_layout->addWidget(StringGrid1, 1);
  auto* calibration_side = new QVBoxLayout();
  auto* picture = new QLabel(
      U("Удаление: от ТДВ-Э до брелка.\nЗона ближе: часть удаления\nсо стороны ТДВ-Э.\nЗона дальше: за удалением."),
      calibration_page);
  picture->setObjectName("ImageKalib");
  picture->setFrameShape(QFrame::Box);
  calibration_side->addWidget(picture);
  BitBtnSaveKalib = new QPushButton(U("Сохранить в файл..."), calibration_page);
  BitBtnSaveKalib->setObjectName("BitBtnSaveKalib");
  BitBtnLoadKalib = new QPushButton(U("Прочитать из файла..."), calibration_page);
  BitBtnLoadKalib->setObjectName("BitBtnLoadKalib");
  calibration_side->addWidget(BitBtnSaveKalib);
  calibration_side->addWidget(BitBtnLoadKalib);
  calibration_side->addStretch(1);
  calibration_layout->addLayout(calibration_side);
  // This must remain the third tab: TakePoints brings it forward by index 2. TBrPoSet adds its own
  // page later, at index 3, and so doesn't disturb that.
  PageControl1->addTab(calibration_page, U("Калибровка"));
  if (object_window) {
    PopupMenuGrid = new QMenu(this);
    pmDelStr = PopupMenuGrid->addAction(U("Удалить строку"));
    pmDelStr->setObjectName("pmDelStr");
    connect(pmDelStr, &QAction::triggered, this, [this] { pmDelStrClick(); });
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the coordinates of the grid's viewport, which excludes the headers,
    // so it is mapped from the viewport and not from the grid widget.
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenuGrid->popup(StringGrid1->viewport()->mapToGlobal(at)); });
  }

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  ButtonOk = new QPushButton(U("OK"), this);
  ButtonOk->setObjectName("ButtonOk");
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(U("Отмена"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);
  // Both accept and reject end in the overridden done(), so the field check there also covers OK
  // pressed through the Enter key.
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonNoSetka, &QPushButton::clicked, this, [this] { ButtonNoSetkaClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtnSaveKalib, &QPushButton::clicked, this, [this] { BitBtnSaveKalibClick(); });
  connect(BitBtnLoadKalib, &QPushButton::clicked, this, [this] { BitBtnLoadKalibClick(); });
  // The handlers read log at the moment of the click, so the window may set it after construction;
  // while it is null the buttons do nothing.
  if (object_window) {
    connect(ButtonShowLog, &QPushButton::clicked, this, [this] {
      if (log) log->show(this, "Журнал принятых пакетов всеми ТДВ-Э...");
    });
    connect(ButtonClearLog, &QPushButton::clicked, this, [this] {
      if (log) log->clear();
    });
  }
  // The grid starts without items; this call creates them all, with their row numbers, before a
  // window fills in points.
  ClearGrid();
  resize(640, 520);
}

// Returns the index of the checked button, or 0 when none is checked, as is the case until SetMode
// is called or the user chooses one.
int TPositionSettings::Mode() const {
  for (int i = 0; i < 3; ++i)
    if (RadioMode[static_cast<size_t>(i)]->isChecked()) return i;
  return 0;
}

// A number outside 0 to 2 falls back to mode 0, so 5 or -1 from stored settings can't index past
// the array. Checking one button unchecks the others.
void TPositionSettings::SetMode(int mode) { RadioMode[static_cast<size_t>(mode >= 0 && mode <= 2 ? mode : 0)]->setChecked(true); }

// Keeps the value for Colour() and repaints the sample. The circle must be 0, 1 or 2, as the index
// isn't checked.
void TPositionSettings::SetColour(int circle, uint32_t colour) {
  colours_[static_cast<size_t>(circle)] = colour;
  static_cast<ColorSample*>(ShapeColor[static_cast<size_t>(circle)])->SetColor(colour);
}

void TPositionSettings::ShapeColorMouseDown(int circle) {
  // The positions window's samples only show the colours.
  if (!object_window_) return;
  // The colour dialog works on a copy, so cancelling it leaves both the stored colour and the
  // sample as they were.
  uint32_t colour = colours_[static_cast<size_t>(circle)];
  if (foundation::ChooseColor(colour)) SetColour(circle, colour);
}

void TPositionSettings::ClearGrid() {
  for (int r = 1; r <= kGridRows; ++r) {
    SetCell(StringGrid1, r, 0, std::to_string(r));
    for (int c = 1; c <= 4; ++c) SetCell(StringGrid1, r, c, "");
  }
}

// Clears the grid first, so a shorter list leaves no old rows behind it. Points beyond the
// hundredth are not shown.
void TPositionSettings::ShowPoints(const std::vector<CalibrationPoint>& points) {
  ClearGrid();
  for (size_t i = 0; i < points.size() && i < kGridRows; ++i) {
    // Level 0 ends the list here just as it does in TakePoints: levels 200, 150, 0, 90 fill two
    // rows, and the 90 is not shown.
    if (points[i].level == 0) break;
    const int r = static_cast<int>(i) + 1;
    SetCell(StringGrid1, r, 1, std::to_string(points[i].level));
    SetCell(StringGrid1, r, 2, FormatFloat2(points[i].distance));
    SetCell(StringGrid1, r, 3, FormatFloat2(points[i].near_zone));
    SetCell(StringGrid1, r, 4, FormatFloat2(points[i].far_zone));
  }
}

void TPositionSettings::ShowCalibration(const radio::LevelDistanceTable& table) {
  ShowPoints(radionet_positions::CalibrationPointsOf(table));
}

// Reads rows from the top until an empty or zero level, so rows below a gap are ignored: 200, 150,
// empty, 90 yields two points. An empty grid gives an empty list, which is a success; no value at
// all means that a cell was refused.
std::optional<std::vector<CalibrationPoint>> TPositionSettings::TakePoints(bool show_refusal) {
  std::vector<CalibrationPoint> points;
  const auto refuse = [&](int row, const std::string& text) -> std::optional<std::vector<CalibrationPoint>> {
    if (show_refusal) {
      // Brings the calibration page forward and moves to the bad row before the message appears,
      // since OK may have been pressed from another tab.
      PageControl1->setCurrentIndex(2);
      StringGrid1->setCurrentCell(row - 1, 1);
      Refuse("Строка " + std::to_string(row) + ": " + text);
    }
    return std::nullopt;
  };
  for (int r = 1; r <= kGridRows; ++r) {
    const std::string level_text = CellText(StringGrid1, r, 1);
    if (level_text.empty()) break;
    const auto level = foundation::ReadFieldInteger(level_text, 0, 255);
    if (!level) return refuse(r, foundation::FieldRangeMessage(level_text, 0, 255));
    if (*level == 0) break;
    CalibrationPoint p;
    p.level = static_cast<uint8_t>(*level);
    // Ordered like the grid columns, so column c fills entry c - 2: column 2 is the distance, 3
    // the near zone and 4 the far zone.
    std::array<float*, 3> values{&p.distance, &p.near_zone, &p.far_zone};
    for (int c = 2; c <= 4; ++c) {
      const std::string text = CellText(StringGrid1, r, c);
      // An empty distance or zone is not an error; the point keeps the value it was created with.
      if (text.empty()) continue;
      const auto value = foundation::ReadFieldDecimal(text, 0, 10000);
      if (!value) return refuse(r, foundation::FieldRangeMessage(text, 0, 10000, 2));
      *values[static_cast<size_t>(c - 2)] = static_cast<float>(*value);
    }
    points.push_back(p);
  }
  return points;
}

void TPositionSettings::BitBtnSaveKalibClick() {
  // The grid is checked before a file name is asked for, so a bad cell stops the save before a
  // file is touched.
  const auto points = TakePoints();
  if (!points) return;
  DialogRequest request;
  request.kind = "savefile";
  request.text = kTdveFilter;
  request.value = "tdve";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string error;
  if (!radionet_positions::SaveTdveFile(answer.value, *points, &error))
    Refuse("Ошибка записи файла \"" + answer.value + "\": " + error);
}

void TPositionSettings::BitBtnLoadKalibClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = kTdveFilter;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string error;
  const auto points = radionet_positions::LoadTdveFile(answer.value, &error);
  // The grid is replaced only after a successful read; a failed one reports the error and leaves
  // the typed points in place.
  if (!points) {
    Refuse("Ошибка чтения файла \"" + answer.value + "\": " + error);
    return;
  }
  ShowPoints(*points);
}

// Both texts mean a spacing of 0 in the end, because TakeFields reads an empty spacing field as 0.
void TPositionSettings::ButtonNoSetkaClick() { EditSetka->setText(object_window_ ? QString() : QString("0")); }

void TPositionSettings::BitBtn1Click() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = "Изображения|*.bmp *.png *.jpg *.jpeg";
  request.value = EditPodl->text().toStdString();
  const DialogAnswer answer = foundation::RunDialog(request);
  // Cancelling or an empty answer keeps the old path. The picture isn't opened here, so the dialog
  // doesn't find out whether it can be read.
  if (answer.button == IDOK && !answer.value.empty()) EditPodl->setText(U(answer.value));
}

// Moves the rows below the current one up by one and blanks the last: deleting row 3 copies 4 into
// 3 and so on up to 100 into 99, then clears 100. Column 0 is left alone, so the numbering stays 1
// to 100. Without a current row, r is 0 and nothing happens.
void TPositionSettings::pmDelStrClick() {
  const int r = StringGrid1->currentRow() + 1;
  if (r < 1) return;
  for (int row = r; row < kGridRows; ++row)
    for (int c = 1; c <= 4; ++c) SetCell(StringGrid1, row, c, CellText(StringGrid1, row + 1, c));
  for (int c = 1; c <= 4; ++c) SetCell(StringGrid1, kGridRows, c, "");
}

// Returns no value after a refusal, having moved the focus to the field and shown its range. An
// empty text is replaced by empty_value without a range check; when none is given, it goes to the
// parser like other text.
std::optional<double> TPositionSettings::Decimal(QLineEdit* edit, double min, double max,
                                                 std::optional<double> empty_value) {
  const std::string text = edit->text().trimmed().toStdString();
  if (text.empty() && empty_value) return empty_value;
  const auto value = foundation::ReadFieldDecimal(text, min, max);
  if (!value) {
    edit->setFocus();
    Refuse(foundation::FieldRangeMessage(text, min, max, 2));
  }
  return value;
}

// The whole-number counterpart of Decimal, with the same handling of empty text and refusals.
std::optional<int64_t> TPositionSettings::Integer(QLineEdit* edit, int64_t min, int64_t max,
                                                  std::optional<int64_t> empty_value) {
  const std::string text = edit->text().trimmed().toStdString();
  if (text.empty() && empty_value) return empty_value;
  const auto value = foundation::ReadFieldInteger(text, min, max);
  if (!value) {
    edit->setFocus();
    Refuse(foundation::FieldRangeMessage(text, static_cast<double>(min), static_cast<double>(max)));
  }
  return value;
}

void TPositionSettings::done(int result) {
  // Returning without calling the base class keeps the dialog open after a refusal. Cancelling
  // skips the check, so bad text never prevents leaving.
  if (result == QDialog::Accepted && !TakeFields()) return;
  QDialog::done(result);
}

// The log buttons of this window do nothing: its log records nothing.
TRadioPosSet::TRadioPosSet(QWidget* owner) : TPositionSettings(owner, false) {}

// Reads everything into locals and assigns the members last, so a refusal at a later field leaves
// the earlier results unchanged. The first bad field stops the reading, and the user sees one
// message at a time.
bool TRadioPosSet::TakeFields() {
  const auto s = Decimal(EditScale, 0, 1000);
  if (!s) return false;
  const auto g = Decimal(EditSetka, 0, 100000, 0.0);
  if (!g) return false;
  const auto c = Decimal(EditLocSetka, 0, 1000);
  if (!c) return false;
  const auto v = Decimal(EditVelocity, 0, 1000);
  if (!v) return false;
  const auto p = TakePoints();
  if (!p) return false;
  scale = *s;
  grid_spacing = *g;
  cell = *c;
  velocity = *v;
  points = *p;
  return true;
}

TBrPoSet::TBrPoSet(QWidget* owner) : TPositionSettings(owner, true) {
  auto* page = new QWidget();
  page->setObjectName("TabSheetTdve");
  auto* layout = new QHBoxLayout(page);
  ListBox1 = new QListWidget(page);
  ListBox1->setObjectName("ListBox1");
  layout->addWidget(ListBox1, 1);
  auto* side = new QVBoxLayout();
  GroupBoxParams = new QGroupBox(U("Параметры"), page);
  GroupBoxParams->setObjectName("GroupBoxParams");
  auto* params = new QGridLayout(GroupBoxParams);
  // Builds one row of the parameter box: caption, edit field and, when given, a unit.
  const auto field = [this, params](int row, const char* caption, const char* name, const char* unit) {
    params->addWidget(new QLabel(U(caption), GroupBoxParams), row, 0);
    auto* e = new QLineEdit(GroupBoxParams);
    e->setObjectName(name);
    params->addWidget(e, row, 1);
    if (unit) params->addWidget(new QLabel(U(unit), GroupBoxParams), row, 2);
    // textChanged also fires when code sets the text, so ListBox1Click has to raise filling_ while
    // it loads a receiver.
    connect(e, &QLineEdit::textChanged, this, [this] { EditNameChange(); });
    return e;
  };
  EditName = field(0, "Название", "EditName", nullptr);
  EditX = field(1, "Координата X", "EditX", "м");
  EditY = field(2, "Координата Y", "EditY", "м");
  EditAddress = field(3, "Адрес в УЛЗ", "EditAddress", nullptr);
  BitBtnToTdve = new QPushButton(U("OK"), GroupBoxParams);
  BitBtnToTdve->setObjectName("BitBtnToTdve");
  params->addWidget(BitBtnToTdve, 4, 1);
  side->addWidget(GroupBoxParams);
  BitBtnAddTdve = new QPushButton(U("Добавить"), page);
  BitBtnAddTdve->setObjectName("BitBtnAddTdve");
  BitBtnDel = new QPushButton(U("Удалить"), page);
  BitBtnDel->setObjectName("BitBtnDel");
  side->addWidget(BitBtnAddTdve);
  side->addWidget(BitBtnDel);
  side->addStretch(1);
  layout->addLayout(side);
  PageControl1->addTab(page, U("Блоки ТДВ-Э"));
  // Reacts to the current row changing, so arrow keys and setCurrentRow load a receiver just as a
  // mouse click does.
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
  connect(BitBtnToTdve, &QPushButton::clicked, this, [this] { BitBtnToTdveClick(); });
  connect(BitBtnAddTdve, &QPushButton::clicked, this, [this] { BitBtnAddTdveClick(); });
  connect(BitBtnDel, &QPushButton::clicked, this, [this] { BitBtnDelClick(); });
  GroupBoxParams->hide();
}

// Rebuilds the list from receivers, which must be filled before the dialog is shown, and then
// selects the first row. The selection comes after ShowReceivers has lowered filling_, so it loads
// the parameters.
void TBrPoSet::showEvent(QShowEvent* event) {
  ShowReceivers();
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
  TPositionSettings::showEvent(event);
}

// Rebuilds the list so that each row number equals the receiver's index, which the other methods
// rely on. Afterwards no row is current and the parameter box is hidden; filling_ keeps the row
// changes made here from reaching ListBox1Click.
void TBrPoSet::ShowReceivers() {
  filling_ = true;
  ListBox1->clear();
  for (int i = 0; i < receivers.Count(); ++i) ListBox1->addItem(U(receivers.Get(i)->Name()));
  ListBox1->setCurrentRow(-1);
  filling_ = false;
  GroupBoxParams->hide();
}

void TBrPoSet::ListBox1Click() {
  if (filling_) return;
  const radionet_positions::TDVE* r = receivers.Get(ListBox1->currentRow());
  if (!r) {
    GroupBoxParams->hide();
    return;
  }
  filling_ = true;
  EditName->setText(U(r->Name()));
  EditAddress->setText(QString::number(r->address));
  EditX->setText(U(FormatFloat2(static_cast<float>(r->x))));
  EditY->setText(U(FormatFloat2(static_cast<float>(r->y))));
  filling_ = false;
  GroupBoxParams->show();
  // Filling the fields is not an edit, and the button may still be visible from an edit of the
  // previous receiver, so it is hidden until the user types.
  BitBtnToTdve->hide();
}

void TBrPoSet::EditNameChange() {
  if (!filling_) BitBtnToTdve->show();
}

// Typed parameters reach the receiver only through this button; choosing another row first
// overwrites them. All three numbers are checked before the first assignment, so a refusal leaves
// the receiver whole.
void TBrPoSet::BitBtnToTdveClick() {
  radionet_positions::TDVE* r = receivers.Get(ListBox1->currentRow());
  if (!r) return;
  const auto address = Integer(EditAddress, 0, 255);
  if (!address) return;
  const auto x = Decimal(EditX, -100000, 100000);
  if (!x) return;
  const auto y = Decimal(EditY, -100000, 100000);
  if (!y) return;
  r->SetName(EditName->text().toStdString());
  r->address = static_cast<uint8_t>(*address);
  r->x = *x;
  r->y = *y;
  ListBox1->currentItem()->setText(U(r->Name()));
  BitBtnToTdve->hide();
}

void TBrPoSet::BitBtnAddTdveClick() {
  radionet_positions::TDVE r;
  // The suggested name uses the new count: with two receivers present, the third is "ТДВ-Э 3".
  // After a deletion a name can repeat, which does no harm to the list, since receivers are found
  // by row.
  r.SetName("ТДВ-Э " + std::to_string(receivers.Count() + 1));
  if (!receivers.Add(r)) {
    Refuse("Можно добавить не более " + std::to_string(radionet_positions::TDVE_LIST::kMaxReceivers) +
           " блоков ТДВ-Э");
    return;
  }
  ShowReceivers();
}

void TBrPoSet::BitBtnDelClick() {
  const int row = ListBox1->currentRow();
  if (row < 0) return;
  // The row serves as the receiver's index, so the list is rebuilt right after the deletion to
  // bring the two back into step.
  receivers.Delete(row);
  ShowReceivers();
}

bool TBrPoSet::TakeFields() {
  // The limits are those of TRadioPosSet in centimetres: 100000 cm equals its 1000 m, and 10000000
  // cm equals its 100000 m. They also keep the casts to int below within range.
  const auto s = Integer(EditScale, 0, 100000);
  if (!s) return false;
  const auto g = Integer(EditSetka, 0, 10000000, 0);
  if (!g) return false;
  const auto c = Integer(EditLocSetka, 0, 100000);
  if (!c) return false;
  const auto v = Integer(EditVelocity, 0, 100000);
  if (!v) return false;
  const auto p = TakePoints();
  if (!p) return false;
  scale = static_cast<int>(*s);
  grid_spacing = static_cast<int>(*g);
  cell = static_cast<int>(*c);
  velocity = static_cast<int>(*v);
  points = *p;
  return true;
}

// The button and a double click both accept. Accepting doesn't require a selected row, so the
// caller should allow for ListBox1 having no current row.
TFAddTdve::TFAddTdve(QWidget* owner) : QDialog(owner) {
  setObjectName("FAddTdve");
  setWindowTitle(U("Добавить блок ТДВ-Э на карту"));
  auto* layout = new QVBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  layout->addWidget(ListBox1, 1);
  ButtonAdd = new QPushButton(U("Добавить"), this);
  ButtonAdd->setObjectName("ButtonAdd");
  layout->addWidget(ButtonAdd);
  connect(ButtonAdd, &QPushButton::clicked, this, &QDialog::accept);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  resize(320, 240);
}

void TFAddTdve::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace radionet_positions_ui
