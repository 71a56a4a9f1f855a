/*
 * Runs the frequency scanner window and the small dialog that delays its start. The constructor
 * gives the scan machine a set of hooks through which it logs, auto-saves and asks for a redraw,
 * then fills the controls from the ini section. Starting a scan validates the fields into one
 * setup and passes it to the machine, which the window's 500 ms timer and incoming packets then
 * drive. The machine owns the results grid and status texts, and the window copies them into its
 * widgets. Closing ends the scan, puts the workbench's send-end option back and stores the
 * settings.
 */
#include "radionet/scanner/ui/frscan_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QSpinBox>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "foundation/dialog_seam.h"
#include "foundation/excel/excel.h"
#include "foundation/fast_ini_file.h"
#include "foundation/float_pattern.h"
#include "foundation/input_dialogs.h"
#include "foundation/number_text.h"
#include "foundation/sound/wave_playback.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/qt_text.h"
#include "platform/process.h"
#include "radio/frames/block_id_field.h"
#include "radio/frames/frequency_divider.h"
#include "radio/frames/ui/frame_fr.h"
#include "radio/packet_format.h"
#include "radionet/scanner/ui/scan_export.h"
#include "radionet/scanner/scan_file.h"

radionet_scanner_ui::TFrScan* FrScan = nullptr;
radionet_scanner_ui::TFrStart* FrStart = nullptr;

namespace radionet_scanner_ui {

namespace {

constexpr const char* kFrScanSection = "FrScan";
// One filter string serves both the save and the open dialog; the part before the bar is shown and
// the part after it is the mask.
constexpr const char* kScanFilter = "Файлы сканера *.scan|*.scan";

int ScanBox(const std::string& text, const std::string& caption, unsigned flags) {
  DialogRequest box;
  box.caption = caption;
  box.text = text;
  box.flags = flags;
  return foundation::RunDialog(box).button;
}

QLabel* ScanLabel(QWidget* owner, const char* name, const char* text) {
  auto* label = new QLabel(foundation::U(text), owner);
  label->setObjectName(name);
  return label;
}

QAction* ScanAction(QMenu* menu, const char* name, const char* text, bool checkable = false) {
  QAction* a = menu->addAction(foundation::U(text));
  a->setObjectName(name);
  a->setCheckable(checkable);
  return a;
}

QLineEdit* ScanEdit(QWidget* owner, const char* name) {
  auto* e = new QLineEdit(owner);
  e->setObjectName(name);
  return e;
}

// Adding the widget to the group's layout makes the group its parent, so an edit created on
// PanelSetup ends up owned by the box around it.
QGroupBox* ScanGroup(QWidget* owner, const char* title, QWidget* inside) {
  auto* g = new QGroupBox(foundation::U(title), owner);
  auto* l = new QVBoxLayout(g);
  l->addWidget(inside);
  return g;
}

// The results grid's own look: fixed cells light grey, data cells white
// while empty and lime once they hold text, each shaded line by line; a
// selected data cell is blue and its text takes the colour the cell would
// have had. Titles and data columns bold, row numbers plain.
class ScanGridDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Colours come from the cell's position and text alone, and the base paint is not called, so
  // backgrounds and fonts set on the items by WriteTitles and ShowGrid have no effect on what is
  // drawn here. To change the look of the grid, change it here.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    constexpr uint32_t kGrey = 0xEFEFEF, kWhite = 0xFFFFFF, kLime = 0x00FF00, kBlue = 0xFF0000;  // 0x00BBGGRR
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool fixed = index.row() == 0 || index.column() == 0;
    uint32_t fill = fixed ? kGrey : (text.isEmpty() ? kWhite : kLime);
    uint32_t ink = 0;
    if (!fixed && (option.state & QStyle::State_Selected)) {
      // The ink must take the fill before blue replaces it: a selected cell with text becomes lime
      // on blue, an empty one would be white on blue. Row 0 and column 0 do not show selection.
      ink = fill;
      fill = kBlue;
    }
    painter->save();
    FillRectFadingGradient(*painter, option.rect, fill);
    QFont font = option.font;
    font.setBold(index.row() == 0 || index.column() > 0);
    painter->setFont(font);
    // The low byte is red, so kBlue 0xFF0000 unpacks to red 0, green 0, blue 255; reading it as
    // RRGGBB would give red.
    painter->setPen(QColor(ink & 0xFF, (ink >> 8) & 0xFF, (ink >> 16) & 0xFF));
    painter->drawText(option.rect, Qt::AlignCenter, text);
    painter->restore();
  }
};

}  // namespace

// The hook builder reads workbench_, so that member must stay declared before scan_ in the class.
// The folders are set up after scan_, which works because the hooks read them when called and not
// while being built. program_folder must end with a separator, since ExtendedLogPath appends the
// file name directly; save_folder must not need one, as AutoSave adds the slash.
TFrScan::TFrScan(QWidget* owner, ScanWorkbench workbench, TFastIniFile* ini, std::string program_folder,
                 std::string save_folder)
    : QWidget(owner, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint),
      workbench_(std::move(workbench)),
      scan_([this] {
        // A copy of the workbench's queue hooks, completed with the window's own; later changes to
        // workbench_ do not reach the machine through it.
        radionet_scanner::ScanHooks hooks = workbench_.queue;
        hooks.PlayEnd = [] { PlayWaveFile("End.wav"); };
        hooks.AppendLog = [this](const std::string& text) {
          // The protocol is a help, not the result: a file that cannot be
          // written is left out.
          (void)radionet_scanner::AppendScanLog(ExtendedLogPath(), text);
        };
        hooks.AutoSave = [this] { AutoSave(); };
        hooks.Now = [] { return radionet_scanner::DateTimeToDays(QDateTime::currentDateTime()); };
        hooks.Changed = [this] {
          ShowGrid();
          ShowStatus();
        };
        return hooks;
      }()),
      ini_(ini),
      program_folder_(std::move(program_folder)),
      save_folder_(std::move(save_folder)) {
  setObjectName("FrScan");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(foundation::U("Сканер по частоте"));
  scan_.separator = foundation::SystemDecimalSeparator();
  // The option is forced on while the scanner is open and its former state kept. It is switched
  // off again later if it was off before; with no SendEndChecked function it counts as having been
  // off.
  saved_send_end_ = workbench_.SendEndChecked ? workbench_.SendEndChecked() : false;
  if (workbench_.SetSendEnd) workbench_.SetSendEnd(true);
  // The order matters: LoadSettings writes into widgets that BuildForm creates, and the timer
  // starts last, when its handler has everything it reads.
  BuildForm();
  LoadSettings();
  FrScan = this;
  Timer1->start();
}

// closeEvent has normally cleared the pointer already. The comparison keeps a late deletion of
// this window from wiping the pointer of a newer one.
TFrScan::~TFrScan() {
  if (FrScan == this) FrScan = nullptr;
}

void TFrScan::BuildForm() {
  // The window is still hidden, so Qt holds the resize event back until it is shown. Delivered at
  // once, it would reach WriteTitles through resizeEvent before StringGrid1 exists.
  resize(780, 560);
  auto* root = new QVBoxLayout(this);
  PanelSetup = new QWidget(this);
  PanelSetup->setObjectName("PanelSetup");
  auto* setup = new QGridLayout(PanelSetup);
  Label1 = ScanLabel(this, "Label1", "Настройка сканирования");
  Label1->setStyleSheet("background-color: #00FF00;");
  root->addWidget(Label1);
  TdveStartFr = new TFrameFr(PanelSetup);
  TdveStartFr->setObjectName("TdveStartFr");
  TdveStartFr->setTitle(foundation::U("Начальная частота"));
  TdveEndFr = new TFrameFr(PanelSetup);
  TdveEndFr->setObjectName("TdveEndFr");
  TdveEndFr->setTitle(foundation::U("Конечная частота"));
  auto* step_box = new QGroupBox(foundation::U("Шаг по частоте"), PanelSetup);
  step_box->setObjectName("GroupBox1");
  auto* step_layout = new QVBoxLayout(step_box);
  UpDownStep = new QSpinBox(step_box);
  UpDownStep->setObjectName("UpDownStep");
  // The lower bound of 1 keeps a zero step from reaching ScanStepCount.
  UpDownStep->setRange(1, radio_frames::kMaxDivider);
  UpDownStep->setValue(25);
  LabelStep = ScanLabel(step_box, "LabelStep", "");
  LabelSteps = ScanLabel(step_box, "LabelSteps", "Всего шагов:");
  step_layout->addWidget(UpDownStep);
  step_layout->addWidget(LabelStep);
  step_layout->addWidget(LabelSteps);
  CheckBoxSetFrTdve = new QCheckBox(foundation::U("Устанавливать частоту в ТДВ-Э"), PanelSetup);
  CheckBoxSetFrTdve->setObjectName("CheckBoxSetFrTdve");
  CheckBoxSetFrRadioblock = new QCheckBox(foundation::U("Устанавливать частоту в радиоблоке"), PanelSetup);
  CheckBoxSetFrRadioblock->setObjectName("CheckBoxSetFrRadioblock");
  CheckBoxFast = new QCheckBox(foundation::U("Ускоренный тест"), PanelSetup);
  CheckBoxFast->setObjectName("CheckBoxFast");
  EditBlockId = ScanEdit(PanelSetup, "EditBlockId");
  EditPackets = ScanEdit(PanelSetup, "EditPackets");
  EditMinMax = ScanEdit(PanelSetup, "EditMinMax");
  BitBtnStart = new QPushButton(foundation::U("    Запуск"), PanelSetup);
  BitBtnStart->setObjectName("BitBtnStart");
  setup->addWidget(TdveStartFr, 0, 0, 3, 1);
  setup->addWidget(TdveEndFr, 0, 1, 3, 1);
  setup->addWidget(step_box, 0, 2, 3, 1);
  setup->addWidget(CheckBoxSetFrTdve, 0, 3, 1, 2);
  setup->addWidget(CheckBoxSetFrRadioblock, 1, 3, 1, 2);
  setup->addWidget(CheckBoxFast, 2, 3, 1, 2);
  setup->addWidget(ScanGroup(PanelSetup, "Радиоблок", EditBlockId), 3, 0);
  setup->addWidget(ScanGroup(PanelSetup, "Принимать пакетов", EditPackets), 3, 1);
  setup->addWidget(ScanGroup(PanelSetup, "Отбрасывать", EditMinMax), 3, 2);
  setup->addWidget(BitBtnStart, 3, 3, 1, 2);
  root->addWidget(PanelSetup);
  Label2 = ScanLabel(this, "Label2", "Результаты");
  Label2->setStyleSheet("background-color: #FFFFFF;");
  root->addWidget(Label2);
  // Both Qt headers are hidden: row 0 of the table holds the titles and column 0 the row numbers,
  // so data starts at row 1. The machine's grid uses the same row indexes.
  StringGrid1 = new QTableWidget(20, radionet_scanner::kScanColumns, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  const int widths[] = {48, 130, 110, 101, 91, 93, 70, 56};
  // The widths are indexed by column, so the array needs at least kScanColumns entries; extend it
  // whenever a column is added.
  for (int c = 0; c < radionet_scanner::kScanColumns; ++c) StringGrid1->setColumnWidth(c, widths[c]);
  StringGrid1->setItemDelegate(new ScanGridDelegate(StringGrid1));
  root->addWidget(StringGrid1, 1);
  auto* status = new QHBoxLayout;
  const int status_widths[] = {300, 150, 50};
  for (size_t i = 0; i < StatusBar1.size(); ++i) {
    StatusBar1[i] = new QLabel(this);
    StatusBar1[i]->setObjectName(QString("StatusBar1_%1").arg(i));
    StatusBar1[i]->setFrameShape(QFrame::Panel);
    StatusBar1[i]->setMinimumWidth(status_widths[i]);
    // The last panel gets the stretch and takes the spare width; the other two stay near their
    // minimum.
    status->addWidget(StatusBar1[i], i == 2 ? 1 : 0);
  }
  root->addLayout(status);
  Timer1 = new QTimer(this);
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // Connected after the initial setValue(25), so that call cannot run UpdateSteps while the labels
  // and the start button it touches are not yet created. During a scan a changed step does not
  // recount.
  connect(UpDownStep, &QSpinBox::valueChanged, this, [this] {
    if (!scan_.Running()) UpdateSteps();
  });
  connect(BitBtnStart, &QPushButton::clicked, this, [this] { BitBtnStartClick(); });

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  pmSaveFile = ScanAction(PopupMenu1, "pmSaveFile", "Сохранить результаты в файл");
  pmLoad = ScanAction(PopupMenu1, "pmLoad", "Загрузить результаты из файла");
  // It has no handler: the mark is read by ReadSetup when a scan begins and by StoreSettings on
  // closing, so a change during a scan does not alter the setup already handed over.
  pmAutoSave = ScanAction(PopupMenu1, "pmAutoSave", "Автосохранение", true);
  PopupMenu1->addSeparator();
  pmText = ScanAction(PopupMenu1, "pmText", "Экспорт в текстовый файл");
  pmCVS = ScanAction(PopupMenu1, "pmCVS", "Экспорт в CSV - файл для Microsoft Excel и Open Office");
  pmExcel = ScanAction(PopupMenu1, "pmExcel", "Экспорт таблицы в Microsoft Excel");
  pmMicrosoftExcelStolb =
      ScanAction(PopupMenu1, "pmMicrosoftExcelStolb", "Экспорт результатов в Microsoft Excel (в столбцы)");
  pmResMicrosoftExcel =
      ScanAction(PopupMenu1, "pmResMicrosoftExcel", "Экспорт результатов в Microsoft Excel (в строки)");
  PopupMenu1->addSeparator();
  pmExtendLog = ScanAction(PopupMenu1, "pmExtendLog", "Вести расширенный протокол (RadioScaner.csv)", true);
  pmExtShow = ScanAction(PopupMenu1, "pmExtShow", "Показать расширенный протокол");
  pmClearLog = ScanAction(PopupMenu1, "pmClearLog", "Очистить протокол");
  PopupMenu1->addSeparator();
  pmBatt = ScanAction(PopupMenu1, "pmBatt", "Указать напряжение батареи блока");
  // For a scroll area such as the table, Qt reports this point in viewport coordinates, hence the
  // mapping through viewport() and not through the table itself.
  connect(StringGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });
  connect(pmSaveFile, &QAction::triggered, this, [this] { pmSaveFileClick(); });
  connect(pmLoad, &QAction::triggered, this, [this] { pmLoadClick(); });
  connect(pmText, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, false); });
  connect(pmCVS, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid1, true); });
  connect(pmExcel, &QAction::triggered, this,
          [this] { ExportGridToExcel(this, StringGrid1, "Результаты сканирование по частоте"); });
  connect(pmMicrosoftExcelStolb, &QAction::triggered, this, [this] { pmExcelRowsClick(false); });
  connect(pmResMicrosoftExcel, &QAction::triggered, this, [this] { pmExcelRowsClick(true); });
  // The triggered signal comes from the operator's click and not from setChecked, so restoring the
  // mark in LoadSettings does not delete the protocol. Ticking the item by hand starts a new file;
  // clearing the mark leaves the old one in place.
  connect(pmExtendLog, &QAction::triggered, this, [this](bool on) {
    if (on) pmClearLogClick();
  });
  connect(pmExtShow, &QAction::triggered, this, [this] { sys::OpenDocument(ExtendedLogPath()); });
  connect(pmClearLog, &QAction::triggered, this, [this] { pmClearLogClick(); });
  connect(pmBatt, &QAction::triggered, this, [this] { pmBattClick(); });
  WriteTitles();
}

// Puts fresh items into row 0 on each call (setItem deletes the old ones) and reuses those in
// column 0. Numbering follows the table's current row count: 20 rows give numbers 1 to 19.
void TFrScan::WriteTitles() {
  const auto& titles = radionet_scanner::ScanTitles();
  if (StringGrid1->rowCount() < 1) StringGrid1->setRowCount(1);
  for (int c = 0; c < radionet_scanner::kScanColumns; ++c) {
    auto* item = new QTableWidgetItem(foundation::U(titles[static_cast<size_t>(c)]));
    item->setTextAlignment(Qt::AlignCenter);
    item->setBackground(QColor(0xEF, 0xEF, 0xEF));
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
    StringGrid1->setItem(0, c, item);
  }
  for (int r = 1; r < StringGrid1->rowCount(); ++r) {
    QTableWidgetItem* item = StringGrid1->item(r, 0);
    // The assignment inside the call leaves item pointing at the new cell, so the lines below work
    // for new and existing cells alike.
    if (!item) StringGrid1->setItem(r, 0, item = new QTableWidgetItem);
    item->setText(QString::number(r));
    item->setTextAlignment(Qt::AlignCenter);
    item->setBackground(QColor(0xEF, 0xEF, 0xEF));
  }
  // Each head whole ("Перед. без мин/макс"): the columns grow to their
  // texts, never narrower than they were designed.
  foundation::FitColumnsNow(StringGrid1);
}

void TFrScan::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  WriteTitles();
}

// Without an ini the controls keep what BuildForm gave them. The general form and grid restore
// comes first, so the explicit keys after it decide the final values of the controls they cover.
void TFrScan::LoadSettings() {
  if (!ini_) return;
  foundation::LoadForm(*ini_, kFrScanSection, this);
  foundation::LoadGrid(*ini_, kFrScanSection, StringGrid1);
  // Clamping comes before the narrowing cast: a stored 70000 becomes 65535, where a bare cast
  // would wrap it to 4464, and -1 becomes 0 and not 65535.
  const auto dividers = [](int v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); };
  TdveStartFr->SetDivider(dividers(ini_->ReadInteger(kFrScanSection, "StartFr", 1)));
  TdveEndFr->SetDivider(dividers(ini_->ReadInteger(kFrScanSection, "EndFr", 3902)));
  UpDownStep->setValue(std::clamp(ini_->ReadInteger(kFrScanSection, "StepFr", 25), 1, int{radio_frames::kMaxDivider}));
  CheckBoxSetFrTdve->setChecked(ini_->ReadBool(kFrScanSection, "SetFrTdve", true));
  CheckBoxSetFrRadioblock->setChecked(ini_->ReadBool(kFrScanSection, "SetFrRadioblock", true));
  Timer1Timer();
  EditBlockId->setText(foundation::U(ini_->ReadString(kFrScanSection, "BlockId", "09-000")));
  EditPackets->setText(QString::number(ini_->ReadInteger(kFrScanSection, "Packets", 20)));
  EditMinMax->setText(QString::number(ini_->ReadInteger(kFrScanSection, "MinMax", 0)));
  const double battery = ini_->ReadFloat(kFrScanSection, "Battery", 3.6);
  // A stored voltage outside 2.5 to 6.0 falls back to 3.6 and is not moved to the nearest limit:
  // 7.2 gives 3.6, not 6.0. pmBattClick accepts the same range.
  battery_ = battery < 2.5 || battery > 6.0 ? 3.6f : static_cast<float>(battery);
  pmExtendLog->setChecked(ini_->ReadBool(kFrScanSection, "Log", true));
  CheckBoxFast->setChecked(ini_->ReadBool(kFrScanSection, "Fast", true));
  pmAutoSave->setChecked(ini_->ReadBool(kFrScanSection, "Auto", true));
  // Gives saves and exports a block before the first scan. If the text cannot be read as a block
  // number, scan_block_ keeps its initial value.
  if (const auto block = radio_frames::ReadBlockIdField(EditBlockId->text().toStdString())) scan_block_ = *block;
  UpdateSteps();
}

// Reads the widgets directly, so it must run while they still exist; closeEvent calls it before
// the window is deleted.
void TFrScan::StoreSettings() {
  if (!ini_) return;
  foundation::StoreForm(*ini_, kFrScanSection, this);
  foundation::StoreGrid(*ini_, kFrScanSection, StringGrid1);
  ini_->WriteInteger(kFrScanSection, "StartFr", TdveStartFr->GetDivider());
  ini_->WriteInteger(kFrScanSection, "EndFr", TdveEndFr->GetDivider());
  ini_->WriteInteger(kFrScanSection, "StepFr", UpDownStep->value());
  ini_->WriteBool(kFrScanSection, "SetFrTdve", CheckBoxSetFrTdve->isChecked());
  ini_->WriteBool(kFrScanSection, "SetFrRadioblock", CheckBoxSetFrRadioblock->isChecked());
  ini_->WriteString(kFrScanSection, "BlockId", EditBlockId->text().toStdString());
  // Fields are stored without a message, as the window is closing: text that does not read as a
  // whole number from 0 to 1000000 is written as 0. The strict limits are applied by ReadSetup at
  // the next start.
  const auto whole = [](const QLineEdit* e) {
    return static_cast<int>(foundation::ReadFieldInteger(e->text().toStdString(), 0, 1000000).value_or(0));
  };
  ini_->WriteInteger(kFrScanSection, "Packets", whole(EditPackets));
  ini_->WriteInteger(kFrScanSection, "MinMax", whole(EditMinMax));
  ini_->WriteFloat(kFrScanSection, "Battery", battery_);
  ini_->WriteBool(kFrScanSection, "Log", pmExtendLog->isChecked());
  ini_->WriteBool(kFrScanSection, "Fast", CheckBoxFast->isChecked());
  ini_->WriteBool(kFrScanSection, "Auto", pmAutoSave->isChecked());
}

// Refreshes what depends on the range and step, and blocks the start button when they give no
// steps. It also remembers the two dividers it counted with, which is how Timer1Timer notices a
// later edit.
void TFrScan::UpdateSteps() {
  // One unit of the step is 2.5 kHz: the default 25 gives 62.5, shown as "62,5 кГц" where the
  // system separator is a comma.
  std::string khz = foundation::FormatFixedPoint(UpDownStep->value() * 2.5, 1);
  for (char& c : khz)
    if (c == '.') c = scan_.separator;
  LabelStep->setText(foundation::U(khz + " кГц"));
  shown_start_ = TdveStartFr->GetDivider();
  shown_end_ = TdveEndFr->GetDivider();
  const int steps = radionet_scanner::ScanStepCount(shown_start_, shown_end_, static_cast<uint16_t>(UpDownStep->value()));
  LabelSteps->setText(foundation::U("Всего шагов: " + std::to_string(steps)));
  BitBtnStart->setEnabled(steps != 0);
  scan_.start_time = radionet_scanner::DateTimeToDays(QDateTime::currentDateTime());
}

// Puts the field's name on the line above the range message, so the operator can tell which entry
// was refused.
void TFrScan::Refuse(const std::string& field, const std::string& text, double min, double max, int decimals) {
  ScanBox(field + "\n" + foundation::FieldRangeMessage(text, min, max, decimals), "Внимание", MB_OK | MB_ICONWARNING);
}

// Checks the block, then the packets, then the discard count, and stops with a message at the
// first bad one. The setup is filled after the last check, so a false return leaves the caller's
// structure untouched.
bool TFrScan::ReadSetup(ScanSetup& setup) {
  const std::string block_text = EditBlockId->text().toStdString();
  const auto block = radio_frames::ReadBlockIdField(block_text);
  if (!block) {
    ScanBox("Неверный номер радиоблока: " + block_text +
                "\nВведите год и номер через \"-\" (год 0..255, номер 0..65535)",
            "Внимание", MB_OK | MB_ICONWARNING);
    return false;
  }
  const std::string packets_text = EditPackets->text().toStdString();
  const auto packets = foundation::ReadFieldInteger(packets_text, 1, radionet_scanner::kMaxPacketsPerStep);
  if (!packets) {
    Refuse("Принимать пакетов", packets_text, 1, radionet_scanner::kMaxPacketsPerStep, 0);
    return false;
  }
  const std::string discard_text = EditMinMax->text().toStdString();
  // Zero is accepted here, unlike for the packets: it means that no levels are dropped.
  const auto discard = foundation::ReadFieldInteger(discard_text, 0, radionet_scanner::kMaxPacketsPerStep);
  if (!discard) {
    Refuse("Отбрасывать", discard_text, 0, radionet_scanner::kMaxPacketsPerStep, 0);
    return false;
  }
  setup.start = TdveStartFr->GetDivider();
  setup.end = TdveEndFr->GetDivider();
  setup.step = static_cast<uint16_t>(UpDownStep->value());
  setup.set_tdve = CheckBoxSetFrTdve->isChecked();
  setup.set_block = CheckBoxSetFrRadioblock->isChecked();
  setup.fast = CheckBoxFast->isChecked();
  setup.block = *block;
  setup.packets = static_cast<int>(*packets);
  setup.discard = static_cast<int>(*discard);
  setup.extend_log = pmExtendLog->isChecked();
  setup.auto_save = pmAutoSave->isChecked();
  setup.battery = battery_;
  return true;
}

void TFrScan::BitBtnStartClick() {
  // Recounts before looking at the button, because a frequency edited within the last 500 ms may
  // not have been seen by the timer yet, and the enabled state would then belong to the old range.
  UpdateSteps();
  if (scan_.Running() || !BitBtnStart->isEnabled()) return;
  ScanSetup setup;
  if (!ReadSetup(setup)) return;
  scan_block_ = setup.block;
  // The green title marks the part in use. It passes from the set-up to the results as the set-up
  // panel is locked and its button hidden.
  Label1->setStyleSheet("background-color: #FFFFFF;");
  PanelSetup->setEnabled(false);
  Label2->setStyleSheet("background-color: #00FF00;");
  BitBtnStart->hide();
  scan_.Begin(setup);
  if (workbench_.CheckAutoDeleteTask && !workbench_gone_) workbench_.CheckAutoDeleteTask();
}

// Runs on each timer tick while the scan is held. The first tick opens the dialog and later ones
// poll its StartResult, so a choice takes effect up to half a second after the click.
void TFrScan::DelayedStartTick() {
  if (!FrStart) {
    FrStart = new TFrStart(this);
    FrStart->show();
    StatusBar1[2]->setText(foundation::U("Отложенный старт..."));
    return;
  }
  switch (FrStart->StartResult) {
    // Cancelling the delay closes the whole scanner, and closeEvent then disposes of the dialog.
    // WA_DeleteOnClose defers the deletion of this window, so the timer handler can still return
    // normally.
    case TFrStart::kCancelled: close(); return;
    case TFrStart::kStartNow:
    case TFrStart::kTimeCame: {
      // The dialog's buttons just record a result, so it is deleted from the scanner's tick and
      // not from inside its own click handler. Its destructor sets FrStart to null.
      TFrStart* start = FrStart;
      start->close();
      delete start;
      raise();
      activateWindow();
      scan_.StartNow();
      return;
    }
    default: return;
  }
}

// One timer serves three phases. Idle, it compares the dividers, as no change signal of the
// frequency frames is connected; delayed, it polls the start dialog; otherwise it advances the
// machine.
void TFrScan::Timer1Timer() {
  if (!scan_.Running()) {
    if (TdveStartFr->GetDivider() != shown_start_ || TdveEndFr->GetDivider() != shown_end_) UpdateSteps();
    return;
  }
  if (scan_.State() == FrequencyScan::kDelayed) {
    DelayedStartTick();
    return;
  }
  const bool was_running = scan_.Running();
  scan_.Tick();
  // The scan ended within this tick, so the send-end option goes back to off if it was off before
  // the window opened. If it was on, nothing needs undoing.
  if (was_running && !scan_.Running() && !saved_send_end_ && workbench_.SetSendEnd && !workbench_gone_)
    workbench_.SetSendEnd(false);
}

// The last awaited packet can end a scan between two ticks, so the same end check as in
// Timer1Timer is needed here. Without it the next tick would find the scan idle and skip the
// restore.
void TFrScan::OnPacket(std::span<const uint8_t> packet, uint8_t rx_level, bool via_retrans, const BLOCK_ID& retrans) {
  const bool was_running = scan_.Running();
  scan_.OnPacket(packet, rx_level, via_retrans, retrans);
  if (was_running && !scan_.Running() && !saved_send_end_ && workbench_.SetSendEnd && !workbench_gone_)
    workbench_.SetSendEnd(false);
}

// Emptying workbench_ does not touch the hooks copied into scan_, so the flag is needed as well:
// closeEvent tests it before asking the machine to close.
void TFrScan::ForgetWorkbench() {
  workbench_gone_ = true;
  workbench_ = ScanWorkbench{};
}

// Copies the machine's grid into the table from row 1 on, leaving the titles alone. Cells whose
// text has not changed are skipped, so a redraw after one new result touches few items.
void TFrScan::ShowGrid() {
  const auto& grid = scan_.grid();
  // The table grows but does not shrink: a grid of 30 rows stretches the initial 20 to 30, while
  // one of 5 leaves 20.
  const int rows = std::max<int>(static_cast<int>(grid.size()), StringGrid1->rowCount());
  if (StringGrid1->rowCount() != rows) StringGrid1->setRowCount(rows);
  for (size_t r = 1; r < grid.size(); ++r) {
    for (int c = 0; c < radionet_scanner::kScanColumns; ++c) {
      const QString text = foundation::U(grid[r][static_cast<size_t>(c)]);
      QTableWidgetItem* item = StringGrid1->item(static_cast<int>(r), c);
      if (item && item->text() == text) continue;
      if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        StringGrid1->setItem(static_cast<int>(r), c, item);
      }
      item->setText(text);
      if (c == 0) {
        item->setBackground(QColor(0xEF, 0xEF, 0xEF));
      } else {
        item->setBackground(text.isEmpty() ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x00, 0xFF, 0x00));
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
      }
    }
  }
  foundation::FitColumnsNow(StringGrid1);
}

void TFrScan::ShowStatus() {
  // An empty status text means no news for that panel, so what the window wrote itself, such as
  // the loaded file's name, stays until the machine has something to show.
  for (size_t i = 0; i < StatusBar1.size(); ++i)
    if (!scan_.status()[i].empty()) StatusBar1[i]->setText(foundation::U(scan_.status()[i]));
}

std::string TFrScan::StatusText(int panel) const {
  return StatusBar1[static_cast<size_t>(panel)]->text().toStdString();
}

// The file name is derived from the scan's start time alone, so start_time must be set before the
// machine asks for a save.
void TFrScan::AutoSave() {
  const std::string name =
      radionet_scanner::AutoSaveName(radionet_scanner::DaysToDateTime(scan_.start_time));
  // An automatic save that fails is left out: the results stay in the grid.
  (void)SaveResults(save_folder_.empty() ? name : save_folder_ + "/" + name);
}

bool TFrScan::SaveResults(const std::string& path) {
  return radionet_scanner::SaveScanFile(path, radio::BlockIdToText(scan_block_), scan_.start_time, scan_.end_time,
                                        scan_.grid());
}

// The file is read completely before anything is assigned, which is what keeps the shown results
// intact on failure. Afterwards the block, the times and the machine's grid are replaced together,
// so a later save or export describes the loaded scan.
bool TFrScan::LoadResults(const std::string& path, std::string* error) {
  const auto data = radionet_scanner::LoadScanFile(path, error);
  if (!data) return false;
  BLOCK_ID id;
  radio::ParseBlockId(id, data->id.c_str());
  scan_block_ = id;
  EditBlockId->setText(foundation::U(radio::BlockIdToText(id)));
  scan_.start_time = data->start;
  scan_.end_time = data->end;
  auto& grid = scan_.grid();
  for (const auto& [r, row] : data->rows) {
    // File rows carry their own index, so the grid is extended to reach it: row 7 with a grid of 5
    // rows makes it 8 rows long.
    if (grid.size() <= static_cast<size_t>(r)) grid.resize(static_cast<size_t>(r) + 1);
    grid[static_cast<size_t>(r)] = row;
  }
  ShowGrid();
  StatusBar1[0]->setText(foundation::U("Файл:" + path));
  StatusBar1[2]->setText(foundation::U(
      "Выполнен:" + radionet_scanner::ScanDateTimeText(radionet_scanner::DaysToDateTime(scan_.start_time))));
  return true;
}

void TFrScan::pmSaveFileClick() {
  DialogRequest ask;
  ask.kind = "savefile";
  ask.text = kScanFilter;
  ask.value = "scan";
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK || answer.value.empty()) return;
  if (!SaveResults(answer.value))
    ScanBox("Не удалось сохранить файл " + answer.value, "Ошибка", MB_OK | MB_ICONERROR);
}

void TFrScan::pmLoadClick() {
  DialogRequest ask;
  ask.kind = "openfile";
  ask.text = kScanFilter;
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string error;
  // The reader's own message is preferred, as it can name the damaged line; the general text
  // covers a failure that left it empty.
  if (!LoadResults(answer.value, &error))
    ScanBox(error.empty() ? "Не удалось прочитать файл " + answer.value : error, "Ошибка", MB_OK | MB_ICONERROR);
}

// Works from the machine's grid and the stored times, whereas the plain table export takes
// StringGrid1 as shown. The Excel object lives inside the try block, so it is destroyed before the
// handler runs if a step throws.
void TFrScan::pmExcelRowsClick(bool in_rows) {
  radionet_scanner::ScanExportHead head;
  head.block = radio::BlockIdToText(scan_block_);
  head.start = radionet_scanner::DaysToDateTime(scan_.start_time);
  head.end = radionet_scanner::DaysToDateTime(scan_.end_time);
  try {
    TExcel excel(1);
    excel.Open(1, "");
    excel.SetVisible(true);
    radionet_scanner::FillScanWorkbook(excel, head, scan_.grid(), in_rows);
    excel.Close(false, "");
  } catch (const std::exception& e) {
    if (!in_rows) ScanBox(std::string("Ошибка экспорта в Excel: ") + e.what(), "Ошибка", MB_OK | MB_ICONERROR);
  }
}

void TFrScan::pmClearLogClick() {
  // The operator's "Очистить протокол", or a new protocol as its mark is
  // set: the old one goes (a missing one is no failure).
  std::remove(ExtendedLogPath().c_str());
}

// Offers the present voltage with the system's separator and reads the edited text back.
// Cancelling or an entry outside 2.5 to 6.0 leaves battery_ as it was; a new value reaches the
// machine through the next ReadSetup.
void TFrScan::pmBattClick() {
  std::string text = foundation::FormatFixedPoint(battery_, 1);
  for (char& c : text)
    if (c == '.') c = scan_.separator;
  if (InputStringWithPrompt("Напряжение", "Введите напряжение батареи", text, 400, 0, false, false) != IDOK) return;
  const auto volts = foundation::ReadFieldDecimal(text, 2.5, 6.0);
  if (!volts) {
    Refuse("Напряжение батареи блока", text, 2.5, 6.0, 1);
    return;
  }
  battery_ = static_cast<float>(*volts);
}

// The start dialog goes first, so it does not outlast the scan it was holding. Settings are stored
// after the timer stops and while the controls still exist.
void TFrScan::closeEvent(QCloseEvent* event) {
  if (FrStart) {
    TFrStart* start = FrStart;
    start->close();
    delete start;
  }
  // A true result from Close means a task restoring the standard frequency was queued, and the
  // operator is told what remains to be done by hand. With the workbench gone there is no queue,
  // so the machine is not asked.
  if (!workbench_gone_ && scan_.Close())
    ScanBox("Добавлено задание по установке стандартной частоты...\nПосле его завершения восстановите \nстандартные "
            "настройки блока ТДВ-Э...",
            "Внимание", MB_OK | MB_ICONWARNING);
  if (!saved_send_end_ && workbench_.SetSendEnd && !workbench_gone_) workbench_.SetSendEnd(false);
  Timer1->stop();
  StoreSettings();
  // Cleared here because the deletion is deferred: until it happens, other code would otherwise
  // still find a closed window through FrScan.
  if (FrScan == this) FrScan = nullptr;
  QWidget::closeEvent(event);
}

// Builds the dialog and starts its clock. The controls report by setting StartResult; the dialog
// neither starts the scan nor closes itself, which is left to DelayedStartTick.
TFrStart::TFrStart(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint) {
  setObjectName("FrStart");
  setWindowTitle(foundation::U("Отложенный запуск сканирования"));
  auto* root = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(foundation::U("Начать выполнение в"), this));
  UpDownHour = new QSpinBox(this);
  UpDownHour->setObjectName("UpDownHour");
  UpDownHour->setRange(0, 24);
  UpDownMin = new QSpinBox(this);
  UpDownMin->setObjectName("UpDownMin");
  UpDownMin->setRange(0, 59);
  row->addWidget(UpDownHour);
  row->addWidget(new QLabel(foundation::U("часов"), this));
  row->addWidget(UpDownMin);
  row->addWidget(new QLabel(foundation::U("минут"), this));
  root->addLayout(row);
  auto* now_row = new QHBoxLayout;
  Image1 = new QLabel(QString::fromUtf8("\u23F0"), this);
  Image1->setObjectName("Image1");
  LabelTime = new QLabel(this);
  LabelTime->setObjectName("LabelTime");
  now_row->addWidget(Image1);
  now_row->addWidget(LabelTime, 1);
  root->addLayout(now_row);
  auto* buttons = new QHBoxLayout;
  BitBtnStart = new QPushButton(foundation::U("    Начать немедленно"), this);
  BitBtnStart->setObjectName("BitBtnStart");
  BitBtn1 = new QPushButton(foundation::U("    Отмена"), this);
  BitBtn1->setObjectName("BitBtn1");
  buttons->addWidget(BitBtnStart);
  buttons->addWidget(BitBtn1);
  root->addLayout(buttons);
  connect(BitBtnStart, &QPushButton::clicked, this, [this] { StartResult = kStartNow; });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { StartResult = kCancelled; });
  // Must be set before the direct Timer1Timer call below, which invokes it; calling an empty
  // std::function throws.
  Now = [] { return QTime::currentTime(); };
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
  // Fills in the time at once, as the first timer tick comes a second later.
  Timer1Timer();
  if (owner) move(owner->geometry().center() - rect().center());
  FrStart = this;
}

// Clearing the pointer is what lets DelayedStartTick open a new dialog for a later delayed scan.
TFrStart::~TFrStart() {
  if (FrStart == this) FrStart = nullptr;
}

void TFrStart::Timer1Timer() {
  // Blinks the clock by flipping it on each tick. While the dialog itself is hidden, as during
  // construction, the second condition keeps the icon on; without it the first state would depend
  // on a parent not yet shown.
  Image1->setVisible(!Image1->isVisible() || !isVisible());
  const QTime now = Now();
  LabelTime->setText(foundation::U("Сейчас ") + QString::asprintf("%02d:%02d", now.hour(), now.minute()));
  // Hour and minute are compared, not seconds: with 07:30 set, a tick from 07:30:00 to 07:30:59
  // matches, so a late tick does no harm. A time already past today is reached when the clock
  // comes round to it the next day.
  if (now.hour() == UpDownHour->value() && now.minute() == UpDownMin->value()) StartResult = kTimeCame;
}

}  // namespace radionet_scanner_ui
