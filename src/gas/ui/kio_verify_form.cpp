/*
 * Records a KIO channel's response to a test gas and turns it into a verification protocol.
 * Readings enter through TakeReading, which passes them to the plot frame's record, waits for a
 * settled value, then waits for the fall and calls Stop. ShowResult and Stop keep the outcome in
 * the shown_ fields as well as in the labels, and FillReport copies those fields to the report
 * page, from which the protocol is saved or printed. KIO_TEST_LIST holds one window per address
 * and channel, and a closing window reports itself through on_close before it is deleted.
 */
#include "gas/ui/kio_verify_form.h"

#include <QCloseEvent>
#include <QDate>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/my_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "platform/safe_file.h"
#include "gas/kio_protocol.h"
#include "gas/ui/kio_protocol_print.h"
#include "gas/ui/kio_verify_frame.h"

namespace gas_ui {

namespace {

// The mixture's nominal value typed by the operator, % vol.
constexpr double kMixMin = gas::kKioMixMin;
constexpr double kMixMax = gas::kKioMixMax;
// Largest error, in % vol either way, that ShowResult still shows in black. The plot draws its
// tolerance lines at the same 0.22 with its own literal, so change both together.
constexpr double kErrorLimit = 0.22;

// One line of the report page. The edit string becomes the widget's object name, by which Edit()
// finds it, so renaming one here means renaming it in FillReport and SaveProtocol too.
struct ReportRow {
  const char* label;
  const char* edit;
  const char* initial;
};
// In the protocol file's order.
constexpr ReportRow kReportRows[gas::kKioProtocolFields] = {
    {"Дата поверки:", "EditDate", ""},
    {"Температура,°С:", "EditTemperature", "25"},
    {"Влажность,%:", "EditHumitity", "25"},
    {"Атм. давление,кПа:", "EditPressure", "101"},
    {"Внешний осмотр:", "EditView", "СООТВЕТСТВУЕТ"},
    {"Опробование:", "EditOprob", "СООТВЕТСТВУЕТ"},
    {"Cопр. изоляции, мОм:", "EditR", "> 1"},
    {"ПГС,%:", "EditMix", ""},
    {"Заводской номер КИО:", "EditKio", ""},
    {"Заводской номер ЗУТ:", "EditZut", ""},
    {"Показания ЗУТ,%:", "EditValue", ""},
    {"Погрешность,%:", "EditError", ""},
    {"t1,c:", "EditT1", ""},
    {"t2,c:", "EditT2", ""},
    {"t(90),c:", "EditT90", ""},
    {"Показания сигнал.,%:", "EditPorogValue", "0,88"},
    {"Порог сигнал.,%:", "EditPorog", "0,88"},
};

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

// Builds today's date as day, month and four-digit year in that fixed order, taking only the
// separator from the system's short format. A system format of M/d/yyyy therefore gives
// dd/MM/yyyy, and a format without any separator falls back to points.
QString SystemDate() {
  QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
  QChar separator('.');
  for (QChar c : format)
    if (!c.isLetter()) {
      separator = c;
      break;
    }
  return QDate::currentDate().toString(QStringLiteral("dd%1MM%1yyyy").arg(separator));
}

}  // namespace

// The channel counts from 0 and the title shows it from 1, so channel 0 reads as "канал 1". Note
// that the channel comes before the address here, while KIO_TEST_LIST takes them the other way
// round.
TFormKioTest::TFormKioTest(QWidget* owner, int channel, int address)
    : ormix_dialog(owner, Qt::Window), address_(address), channel_(channel) {
  setObjectName("FormKioTest");
  setWindowTitle(foundation::U("КИО A=" + std::to_string(address) + " канал " + std::to_string(channel + 1)));
  resize(916, 583);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  layout->addWidget(PageControl1, 1);

  // ---- "Поверка"
  auto* page = new QWidget;
  page->setObjectName("TabSheet1");
  auto* page_layout = new QVBoxLayout(page);
  auto* graph = new QWidget(page);
  graph->setObjectName("PanelGraph");
  graph->setMinimumSize(870, 350);
  auto* caption = new QLabel(foundation::U("Показания сигнализатора, %"), graph);
  caption->move(10, 2);
  frame = new TFrameKioTest(graph);
  frame->move(10, 20);
  page_layout->addWidget(graph);
  auto* lower = new QHBoxLayout;
  auto* mix_box = new QGroupBox(foundation::U("Поверочная смесь, %"), page);
  auto* mix_layout = new QVBoxLayout(mix_box);
  EditMixValue = new QLineEdit(mix_box);
  EditMixValue->setObjectName("EditMixValue");
  mix_layout->addWidget(EditMixValue);
  lower->addWidget(mix_box);
  const auto button = [&](QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(foundation::U(text), parent);
    b->setObjectName(name);
    return b;
  };
  BtnStart = button(page, "BtnStart", "Старт");
  BtnStop = button(page, "BtnStop", "Стоп");
  BtnStop->setEnabled(false);
  lower->addWidget(BtnStart);
  lower->addWidget(BtnStop);
  const auto value_label = [&](QGroupBox* box, QFormLayout* form, const char* text, const char* name) {
    auto* l = new QLabel("---", box);
    l->setObjectName(name);
    form->addRow(foundation::U(text), l);
    return l;
  };
  auto* result_box = new QGroupBox(foundation::U("Результат,%"), page);
  auto* result_form = new QFormLayout(result_box);
  LabelOnValue = value_label(result_box, result_form, "Показания:", "LabelOnValue");
  LabelOnError = value_label(result_box, result_form, "Погрешность осн.:", "LabelOnError");
  lower->addWidget(result_box);
  auto* time_box = new QGroupBox(foundation::U("Время, c"), page);
  auto* time_form = new QFormLayout(time_box);
  LabelOnTime = value_label(time_box, time_form, "Подача:", "LabelOnTime");
  LabelOffTime = value_label(time_box, time_form, "Снятие:", "LabelOffTime");
  lower->addWidget(time_box);
  BitBtnLeft = button(page, "BitBtnLeft", "<<");
  BitBtnRight = button(page, "BitBtnRight", ">>");
  BitBtnLeft->setEnabled(false);
  BitBtnRight->setEnabled(false);
  lower->addWidget(BitBtnLeft);
  lower->addWidget(BitBtnRight);
  QPushButton* to_report = button(page, "BitBtnReport", "Отчёт");
  lower->addWidget(to_report);
  page_layout->addLayout(lower);
  PageControl1->addTab(page, foundation::U("Поверка"));

  // ---- "Отчёт"
  TabSheetReport = new QWidget;
  TabSheetReport->setObjectName("TabSheetReport");
  auto* report_layout = new QVBoxLayout(TabSheetReport);
  report_layout->addWidget(new QLabel(foundation::U("Данные для протокола поверки"), TabSheetReport));
  auto* grid = new QGridLayout;
  // Nine rows fill one label and edit column pair, then the next pair begins: index 10 lands in
  // grid row 1, with its label in column 2 and its edit in column 3.
  const auto add_edit = [&](int row, const ReportRow& r) {
    auto* edit = new QLineEdit(foundation::U(r.initial), TabSheetReport);
    edit->setObjectName(r.edit);
    grid->addWidget(new QLabel(foundation::U(r.label), TabSheetReport), row % 9, (row / 9) * 2);
    grid->addWidget(edit, row % 9, (row / 9) * 2 + 1);
    return edit;
  };
  // The position in protocol_edits is the field's position in the protocol file, and ProtocolTexts
  // and SetProtocolTexts rely on that alone.
  for (int i = 0; i < gas::kKioProtocolFields; ++i) protocol_edits[static_cast<size_t>(i)] = add_edit(i, kReportRows[i]);
  // The conclusion stays outside protocol_edits, so saving does not pass it on and loading leaves
  // it as it is.
  EditResult = add_edit(gas::kKioProtocolFields, {"Заключение:", "EditResult", "ГОДЕН"});
  report_layout->addLayout(grid);
  auto* report_buttons = new QHBoxLayout;
  QPushButton* save = button(TabSheetReport, "BitBtnSave", "Сохранить");
  QPushButton* load = button(TabSheetReport, "BitBtnLoad", "Загрузить");
  QPushButton* print = button(TabSheetReport, "BitBtnPrint", "Печать");
  report_buttons->addWidget(save);
  report_buttons->addWidget(load);
  report_buttons->addWidget(print);
  report_buttons->addStretch();
  report_layout->addLayout(report_buttons);
  report_layout->addStretch();
  PageControl1->addTab(TabSheetReport, foundation::U("Отчёт"));
  // The report page is chosen before currentChanged is connected, so this does not call
  // FillReport; showEvent does that when the window first appears.
  PageControl1->setCurrentWidget(TabSheetReport);

  PanelInfo = new QLabel(foundation::U("Нажмите кнопку \"Старт\" и начните подачу ПГС"), this);
  PanelInfo->setObjectName("PanelInfo");
  QFont big = PanelInfo->font();
  big.setPixelSize(27);
  PanelInfo->setFont(big);
  PanelInfo->setAlignment(Qt::AlignCenter);
  layout->addWidget(PanelInfo);
  auto* status = new QHBoxLayout;
  const int widths[] = {200, 200, 50};
  for (size_t i = 0; i < StatusBar1.size(); ++i) {
    StatusBar1[i] = new QLabel(this);
    StatusBar1[i]->setFixedWidth(widths[i]);
    status->addWidget(StatusBar1[i]);
  }
  status->addStretch();
  layout->addLayout(status);

  // Creation: the placement and the mixture kept under the resource name.
  LoadFormParams(this);
  {
    // A damaged mixture keeps the usual one and is reported naming the
    // file's line: the readings' error is worked out against it.
    TMYIniFile ini(PositionFileName);
    std::string bytes;
    // The check needs the file's bytes to point at the damaged line. When they cannot be read, the
    // contents as the ini object holds them are checked instead.
    if (!foundation::ReadSavedFile(PositionFileName, sys::kSettingsFileLimit, bytes, nullptr)) bytes = ini.ToFileBytes();
    foundation::SavedFileCheck check(PositionFileName, bytes);
    mix_value_ = static_cast<float>(gas::KioStoredMixValue(ini, "FormKioTest", &check));
    if (!check.ok()) foundation::MessageBoxText(check.error(), MB_OK | MB_ICONWARNING);
  }
  EditMixValue->setText(foundation::U(FormatFloat2(mix_value_)));
  // setText does not emit editingFinished, so MixValueLeft will not run for the stored value and
  // the frame has to be told directly.
  frame->SetMixValue(mix_value_);
  frame->PaintBox1->on_mouse_move = [this](int x) { PlotMouseMove(x); };

  connect(EditMixValue, &QLineEdit::editingFinished, this, [this] { MixValueLeft(); });
  connect(BtnStart, &QPushButton::clicked, this, [this] { Start(); });
  connect(BtnStop, &QPushButton::clicked, this, [this] { Stop(); });
  // The arrows move the marker by one sample and recompute the whole result from it, so the
  // operator can correct the automatically found point.
  connect(BitBtnLeft, &QPushButton::clicked, this, [this] { ShowResult(frame->record().marker() - 1); });
  connect(BitBtnRight, &QPushButton::clicked, this, [this] { ShowResult(frame->record().marker() + 1); });
  connect(to_report, &QPushButton::clicked, this, [this] { PageControl1->setCurrentWidget(TabSheetReport); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    if (PageControl1->currentWidget() == TabSheetReport) FillReport();
  });
  connect(save, &QPushButton::clicked, this, [this] { SaveProtocol(); });
  connect(load, &QPushButton::clicked, this, [this] { LoadProtocol(); });
  connect(print, &QPushButton::clicked, this, [this] { PrintProtocol(); });
}

TFormKioTest::~TFormKioTest() = default;

// Returns null for a name no edit carries. The callers here use the result unchecked, so they may
// ask only for names that exist in the form.
QLineEdit* TFormKioTest::Edit(const char* name) const { return findChild<QLineEdit*>(name); }

void TFormKioTest::Info(const char* text, const QColor& colour) {
  PanelInfo->setText(foundation::U(text));
  PanelInfo->setStyleSheet(QStringLiteral("color: %1").arg(colour.name()));
}

// Takes over the mixture when the operator leaves the field or presses Enter. Text that is not a
// number from kMixMin to kMixMax changes nothing: the last accepted value is written back and the
// allowed range is shown.
void TFormKioTest::MixValueLeft() {
  const std::string text = Text(EditMixValue);
  const std::optional<double> value = foundation::ReadFieldDecimal(text, kMixMin, kMixMax);
  if (!value) {
    // The blocker lives until the return and so covers the message box as well. The box takes the
    // focus from the edit, which would otherwise emit editingFinished again and re-enter this
    // method.
    const QSignalBlocker quiet(EditMixValue);
    EditMixValue->setText(foundation::U(FormatFloat2(mix_value_)));
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, kMixMin, kMixMax, 2), MB_OK | MB_ICONWARNING);
    return;
  }
  mix_value_ = static_cast<float>(*value);
  frame->SetMixValue(mix_value_);
}

// Begins a new record. The arrows stay disabled until ShowResult finds a result in it.
void TFormKioTest::Start() {
  frame->Start();
  BtnStart->setEnabled(false);
  BtnStop->setEnabled(true);
  BitBtnLeft->setEnabled(false);
  BitBtnRight->setEnabled(false);
  Info("Выполняется подача смеси...", QColor(0, 0x80, 0));
}

// Drives the run, one call per reading. While the record is rising it looks for five steady
// readings and shows the first of them as the result; after that it waits for the gas to clear and
// stops by itself. Outside a run the reading still reaches the frame, which shows it as the
// current value.
void TFormKioTest::TakeReading(float value) {
  frame->AddReading(value);
  const gas::KioTestRecord& r = frame->record();
  if (!r.recording()) return;
  if (r.rising()) {
    if (frame->IsStable(5)) {
      // Index of the first of the last five samples: with 12 samples stored, the steady ones are 7
      // to 11 and the marker goes to 7.
      ShowResult(r.count() - 5);
      // Sample 0 cannot carry the marker: a record that is steady from its
      // first sample settles on its sixth equal reading, at sample 1.
      if (!r.result()) return;
      // Ends the rising phase, so the next reading goes to the fall test below instead of being
      // searched for stability again.
      frame->record().ClearRising();
      Info("Прекратите подачу смеси...", Qt::red);
    }
    return;
  }
  // The fall is over once a reading drops below a tenth of the marked value: with 2.10 marked, the
  // first one under 0.21 stops the run. Moving the marker with the arrows during the fall moves
  // this threshold too.
  if (static_cast<double>(value) < 0.1 * static_cast<double>(frame->MarkerValue())) Stop();
}

// Puts the marker on sample k and derives value, error and rise time from it. Everything is
// cleared first, so when the record has no result the labels stay empty, the shown_ values stay 0
// and the arrows stay disabled. The fall time belongs to Stop and is not touched.
void TFormKioTest::ShowResult(int k) {
  frame->SetMarker(k);
  LabelOnError->clear();
  LabelOnValue->clear();
  LabelOnTime->clear();
  shown_value_ = shown_error_ = shown_rise_ = 0.0f;
  BitBtnLeft->setEnabled(false);
  BitBtnRight->setEnabled(false);
  const gas::KioTestRecord& r = frame->record();
  if (!r.result()) return;
  const float value = frame->MarkerValue();
  shown_value_ = value;
  LabelOnValue->setText(foundation::U(FormatFloat2(value)));
  // Signed, reading minus mixture: 2.00 against 2.11 gives -0.11. The colour below is chosen by
  // the unrounded size, so 2.35 against 2.11 is red at 0.24 while 2.30 is black at 0.19.
  const double error = static_cast<double>(value) - static_cast<double>(mix_value_);
  shown_error_ = static_cast<float>(error);
  LabelOnError->setText(foundation::U(FormatFloat2(static_cast<float>(error))));
  LabelOnError->setStyleSheet(std::fabs(error) > kErrorLimit ? "color: red" : "color: black");
  // Record times are in days, hence the factor to seconds: 0.0002 of a day is 17.28 s. A time of
  // 0.1 s or less counts as none, leaving the label empty and shown_rise_ at 0.
  const double rise = r.rise_time() * 3600 * 24;
  if (rise > 0.1) {
    shown_rise_ = static_cast<float>(rise);
    LabelOnTime->setText(foundation::U(FormatFloat2(shown_rise_)));
  }
  BitBtnLeft->setEnabled(true);
  BitBtnRight->setEnabled(true);
}

// Ends the run, either from the button or from TakeReading when the gas has cleared. The arrows
// keep their state, so a result that was found can still be stepped through afterwards.
void TFormKioTest::Stop() {
  frame->Stop();
  BtnStart->setEnabled(true);
  BtnStop->setEnabled(false);
  Info("Нажмите кнопку \"Старт\" и начните подачу", Qt::black);
  LabelOffTime->clear();
  shown_fall_ = 0.0f;
  // Read after the frame has stopped, with the same days to seconds conversion and 0.1 s threshold
  // as the rise time.
  const double fall = frame->record().fall_time() * 3600 * 24;
  if (fall > 0.1) {
    shown_fall_ = static_cast<float>(fall);
    LabelOffTime->setText(foundation::U(FormatFloat2(shown_fall_)));
  }
}

void TFormKioTest::PlotMouseMove(int x) {
  const gas::KioTestRecord& r = frame->record();
  // Maps a cursor position to the sample drawn near it. At 8 pixels per sample, sample 2 is drawn
  // at x = 20 and is picked from x = 15 to 22. PixelStep is the divisor and must never be 0; the
  // plot uses the same step to place its points.
  const int i = (x + 1) / r.PixelStep();
  if (i >= 0 && i < r.count()) {
    StatusBar1[0]->setText(foundation::U("Показания: " + FormatFloat2(r.reading(i)) + " %"));
    // The fraction of the day as milliseconds: 0.75 becomes 64800000, shown as 18:00. The whole
    // days are dropped.
    const double ms = (r.time(i) - std::floor(r.time(i))) * 86400000.0;
    const QTime t = QTime(0, 0).addMSecs(static_cast<int>(std::lround(ms)));
    StatusBar1[1]->setText(foundation::U("Время: ") + QLocale::system().toString(t, QLocale::LongFormat));
  } else {
    StatusBar1[0]->clear();
    StatusBar1[1]->clear();
  }
}

// Writes the nine derived fields from the shown_ values and the mixture edit, replacing whatever
// was typed or loaded there. The other fields, such as temperature and humidity, keep their texts.
// A label left empty arrives here as 0.
void TFormKioTest::FillReport() {
  Edit("EditDate")->setText(SystemDate());
  Edit("EditKio")->setText(foundation::U(kio_serial));
  Edit("EditZut")->setText(foundation::U(zut_serial));
  Edit("EditValue")->setText(foundation::U(FormatFloat2(shown_value_)));
  Edit("EditError")->setText(foundation::U(FormatFloat2(shown_error_)));
  Edit("EditMix")->setText(EditMixValue->text());
  const float t1 = shown_rise_;
  const float t2 = shown_fall_;
  Edit("EditT1")->setText(foundation::U(FormatFloat2(t1)));
  Edit("EditT2")->setText(foundation::U(FormatFloat2(t2)));
  // T90 is the mean of the rise and fall times: 12 s and 18 s give 15 s.
  Edit("EditT90")->setText(foundation::U(FormatFloat2((t1 + t2) / 2)));
}

// Sets the fields and labels without touching the record, the marker or the colour of the error
// label.
void TFormKioTest::SetShownResults(float value, float error, float rise, float fall) {
  shown_value_ = value;
  shown_error_ = error;
  shown_rise_ = rise;
  shown_fall_ = fall;
  LabelOnValue->setText(foundation::U(FormatFloat2(value)));
  LabelOnError->setText(foundation::U(FormatFloat2(error)));
  LabelOnTime->setText(rise > 0.1f ? foundation::U(FormatFloat2(rise)) : QString());
  LabelOffTime->setText(fall > 0.1f ? foundation::U(FormatFloat2(fall)) : QString());
}

gas::KioProtocolTexts TFormKioTest::ProtocolTexts() const {
  gas::KioProtocolTexts texts;
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = Text(protocol_edits[i]);
  return texts;
}

void TFormKioTest::SetProtocolTexts(const gas::KioProtocolTexts& texts) {
  for (size_t i = 0; i < texts.size(); ++i) protocol_edits[i]->setText(foundation::U(texts[i]));
}

void TFormKioTest::SaveProtocol() {
  DialogRequest request;
  request.kind = "savefile";
  request.text = "Файл протокола (*.ini)|*.ini";
  // The proposed name is the KIO serial and the date; a date whose
  // separator is a slash would name folders, so slashes become points.
  std::string name = Text(Edit("EditKio")) + "_" + Text(Edit("EditDate"));
  std::replace(name.begin(), name.end(), '/', '.');
  std::replace(name.begin(), name.end(), '\\', '.');
  request.value = name + ".ini";
  const DialogAnswer answer = foundation::RunDialog(request);
  // Cancelling, or confirming without a name, ends quietly; only a failed write is reported.
  if (answer.button != IDOK || answer.value.empty()) return;
  if (!gas::SaveKioProtocol(answer.value, ProtocolTexts()))
    foundation::MessageBoxText("Не удалось записать файл " + answer.value, MB_OK | MB_ICONERROR);
}

void TFormKioTest::LoadProtocol() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = "Файл протокола (*.ini)|*.ini";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  // Loaded into a local first, so a file that cannot be read leaves the page as it was.
  gas::KioProtocolTexts texts;
  if (!gas::LoadKioProtocol(answer.value, texts)) {
    foundation::MessageBoxText("Не удалось прочитать файл " + answer.value, MB_OK | MB_ICONERROR);
    return;
  }
  SetProtocolTexts(texts);
}

// The numbers are checked before the target is asked for, so the operator does not choose one for
// a protocol that would be refused. Declining the target ends quietly.
void TFormKioTest::PrintProtocol() {
  std::string refusal;
  if (!CheckKioProtocolNumbers(*this, &refusal)) {
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  QString target;
  if (!AskKioProtocolTarget(this, &target)) return;
  if (!PrintKioProtocol(*this, target.toStdString()))
    foundation::MessageBoxText("Не удалось напечатать протокол", MB_OK | MB_ICONERROR);
}

void TFormKioTest::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example on restoring a minimised
  // window, and must not overwrite edits made on the page.
  if (!event->spontaneous() && PageControl1->currentWidget() == TabSheetReport) FillReport();
}

// Saves the placement and the mixture, then announces the closing and schedules the deletion. A
// failed settings write is only logged, so it cannot keep the window open.
void TFormKioTest::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  {
    TMYIniFile ini(PositionFileName);
    gas::StoreKioMixValue(ini, objectName().toStdString(), mix_value_);
    if (!ini.UpdateFile()) WriteLog("Не удалось записать %s", PositionFileName.c_str());
  }
  // Runs while the window still exists, so that the receiver can take it out of its list. A
  // pointer left there would dangle after the deletion, and Clear would delete it a second time.
  if (on_close) on_close(this);
  event->accept();
  // Deferred, because the window is still handling its own event here.
  deleteLater();
}

// ---------------------------------------------------------------- list

TFormKioTest* KIO_TEST_LIST::Get(int index) const {
  // An index out of range gives null, which DeleteAt relies on to ignore bad indexes.
  if (index < 0 || index >= Count()) return nullptr;
  return windows_[static_cast<size_t>(index)];
}

int KIO_TEST_LIST::IndexOf(const TFormKioTest* window) const {
  const auto it = std::find(windows_.begin(), windows_.end(), window);
  return it == windows_.end() ? -1 : static_cast<int>(it - windows_.begin());
}

TFormKioTest* KIO_TEST_LIST::Find(int address, int channel) const {
  for (TFormKioTest* w : windows_)
    if (w->address() == address && w->channel() == channel) return w;
  return nullptr;
}

// Takes the window out of the list, then destroys it directly. The form's closeEvent does not run
// on this path, so neither the settings are saved nor on_close called.
void KIO_TEST_LIST::DeleteAt(int index) {
  TFormKioTest* w = Get(index);
  if (w == nullptr) return;
  windows_.erase(windows_.begin() + index);
  delete w;
}

// Only forgets the pointer, leaving the window to delete itself; a window not in the list is
// ignored.
void KIO_TEST_LIST::Remove(TFormKioTest* window) {
  const int i = IndexOf(window);
  if (i >= 0) windows_.erase(windows_.begin() + i);
}

void KIO_TEST_LIST::Clear() {
  while (!windows_.empty()) DeleteAt(0);
}

// Returns the window already open for this pair unchanged, which keeps each pair unique in the
// list, or else creates and shows a new one.
TFormKioTest* KIO_TEST_LIST::Open(int address, int channel) {
  if (TFormKioTest* w = Find(address, channel)) return w;
  auto* w = new TFormKioTest(owner_, channel, address);
  // The counter is not reduced when windows close, so a name is not reused within this list.
  w->setObjectName("FormKioTest" + QString::number(++counter_));
  // Copied at opening, so the list's handler must be set beforehand; a later change does not reach
  // windows already open.
  w->on_close = on_close;
  windows_.push_back(w);
  w->show();
  return w;
}

}  // namespace gas_ui
