/*
 * Measures a gas meter's flow in a window per meter: received packets are offered to the open
 * windows, and each window's FlowMeasure decides whether to take them and produces the texts
 * shown. Show is the one path from those texts to the labels, so code that changes the measurement
 * calls it afterwards, except Stop, which leaves the last texts in place. SetMeter has to follow
 * construction, as the measurement starts out for meter 0. The last accepted packet, together with
 * the reception info saved beside it, is the basis for the correction dialog and its queued write.
 * Unit, organisation, on-top mark and window placement are kept in ParamsIni.
 */
#include "gasverify/ui/flow_measure_form.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "platform/process.h"
#include "platform/safe_file.h"
#include "radio/counters/tile_answers.h"
#include "radio/meter_packets.h"
#include "radio/packet_format.h"

namespace gasverify_ui {

namespace {

QLabel* ValueLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  // Needed for SetValue: without a filled background the palette colour set there would not be
  // painted.
  l->setAutoFillBackground(true);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setMinimumWidth(140);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

constexpr const char* kFlowSection = "FormGasRashod";

// Returns null when there is no ini, or when the section is absent and create is false, so callers
// must check. Readers pass false to avoid adding an empty section just by looking.
TIniSection* FlowSection(bool create) {
  if (!ParamsIni) return nullptr;
  TIniSection* s = ParamsIni->FindSection(kFlowSection);
  if (!s && create) s = ParamsIni->AddSection(kFlowSection);
  return s;
}

// An empty text turns the field white and any other text green, so the operator sees which values
// are already there.
void SetValue(QLabel* label, const std::string& text) {
  label->setText(QString::fromStdString(text));
  QPalette p = label->palette();
  p.setColor(QPalette::Window, text.empty() ? Qt::white : QColor(0, 255, 0));
  label->setPalette(p);
}

}  // namespace

// All widgets must exist before FormCreate runs at the end, because it calls SetCubicMetres and
// through it Show, which writes to nearly every label.
TFormGasRashod::TFormGasRashod(QWidget* owner, GasRashodWorkbench workbench)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint),
      workbench_(std::move(workbench)) {
  setObjectName(QStringLiteral("FormGasRashod"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Расход"));
  auto* layout = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  mFile = menu->addMenu(QStringLiteral("Файл"));
  // The folders are read at the click, not when the menu is built, so a later change of the
  // globals is honoured.
  mReport = mFile->addAction(QStringLiteral("Отчёт..."), this, [this] { mReportClick(DataFolder, ProgramFolder); });
  mOrg = mFile->addAction(QStringLiteral("Название организации..."), this, [this] { mOrgClick(); });
  mFile->addSeparator();
  mExit = mFile->addAction(QStringLiteral("Выход"), this, [this] { close(); });
  QMenu* view = menu->addMenu(QStringLiteral("Вид"));
  mOnTop = view->addAction(QStringLiteral("Поверх остальных окон"));
  mOnTop->setCheckable(true);
  connect(mOnTop, &QAction::triggered, this, [this] { mOnTopClick(); });
  view->addSeparator();
  QMenu* units = view->addMenu(QStringLiteral("Единицы измерения"));
  auto* group = new QActionGroup(this);
  mLitr = units->addAction(QStringLiteral("Литры"));
  mM3 = units->addAction(QStringLiteral("Кубометры"));
  for (QAction* a : {mLitr, mM3}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  mLitr->setChecked(true);
  // The unit chosen is kept at once.
  auto keep_unit = [this](bool cubic) {
    // Only the menu path writes the ini. SetCubicMetres itself does not, so FormCreate can apply
    // the stored unit without saving it again.
    SetCubicMetres(cubic);
    if (TIniSection* s = FlowSection(true)) s->WriteBool("Unit", cubic);
  };
  // QAction emits triggered on a user's choice but not on setChecked, so the check mark set inside
  // SetCubicMetres does not come back here.
  connect(mLitr, &QAction::triggered, this, [keep_unit] { keep_unit(false); });
  connect(mM3, &QAction::triggered, this, [keep_unit] { keep_unit(true); });
  layout->setMenuBar(menu);

  auto* buttons = new QHBoxLayout;
  ButtonStart = new QPushButton(QStringLiteral("Старт"), this);
  ButtonStop = new QPushButton(QStringLiteral("Стоп"), this);
  ButtonStop->setEnabled(false);
  buttons->addWidget(ButtonStart);
  buttons->addWidget(ButtonStop);
  layout->addLayout(buttons);
  connect(ButtonStart, &QPushButton::clicked, this, [this] { ButtonStartClick(); });
  connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(); });

  auto* grid = new QGridLayout;
  const char* rows[4] = {"Начало", "Окончание", "Расчёт", "Результат"};
  const char* titles[4][2] = {{"Показания счётчика", "Время"},
                              {"Показания счётчика", "Время"},
                              {"Объём", "Продолжительность"},
                              {"Расход газа", "Погрешность"}};
  // Addresses of the members, filled by the loop below. Row r takes two grid rows, titles above
  // values: for r = 2 the titles are in grid row 4 and LabelVolume and LabelMeasureTime in row 5,
  // columns 1 and 2.
  QLabel** cells[4][2] = {{&LabelStartVolume, &LabelStartTime},
                          {&LabelLastVolume, &LabelLastTime},
                          {&LabelVolume, &LabelMeasureTime},
                          {&LabelRashod, &LabelError}};
  for (int r = 0; r < 4; ++r) {
    grid->addWidget(new QLabel(QString::fromUtf8(rows[r]), this), r * 2 + 1, 0);
    for (int c = 0; c < 2; ++c) {
      grid->addWidget(new QLabel(QString::fromUtf8(titles[r][c]), this), r * 2, c + 1);
      *cells[r][c] = ValueLabel(this);
      grid->addWidget(*cells[r][c], r * 2 + 1, c + 1);
    }
  }
  layout->addLayout(grid);
  auto* reference = new QHBoxLayout;
  reference->addWidget(new QLabel(QStringLiteral("Расход по образцовому счётчику"), this));
  EditEtalon = new QLineEdit(this);
  LabelUnit = new QLabel(QStringLiteral("л/ч"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  // Ctrl+K belongs to the window even while the reference is edited.
  EditEtalon->installEventFilter(this);
  reference->addWidget(EditEtalon);
  reference->addWidget(LabelUnit);
  reference->addWidget(ok);
  layout->addLayout(reference);
  connect(ok, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
  for (const char* t : {"Точки коррекции", "Минимвльный расход Qmin:  40 л/ч", "Средний расход 0.2 Qmax:  1200 л/ч",
                        "Максимальный расход Qmax:  6000 л/ч"}) {
    layout->addWidget(new QLabel(QString::fromUtf8(t), this));
  }
  auto* status2 = new QHBoxLayout;
  status2->addWidget(new QLabel(QStringLiteral("Коррекция:"), this));
  const char* corrections[3] = {"Qmin", "Qmid", "Qmax"};
  for (int i = 0; i < 3; ++i) {
    StatusCorrections[i] = new QLabel(QString::fromUtf8(corrections[i]), this);
    status2->addWidget(StatusCorrections[i]);
  }
  layout->addLayout(status2);
  auto* status1 = new QHBoxLayout;
  StatusPackets = new QLabel(QStringLiteral("Пакетов:"), this);
  StatusImpulses = new QLabel(QStringLiteral("Импульсов:"), this);
  StatusOrg = new QLabel(QString::fromStdString(organisation), this);
  status1->addWidget(StatusPackets);
  status1->addWidget(StatusImpulses);
  status1->addWidget(StatusOrg, 1);
  layout->addLayout(status1);

  // "Копировать корекцию": the correction that cancels the error shown.
  LabelError->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(QStringLiteral("Копировать корекцию"), LabelError);
  LabelError->addAction(copy);
  connect(copy, &QAction::triggered, this, [this] { pmErrorCopyClick(); });
  FormCreate();
  Show();
}

void TFormGasRashod::FormCreate() {
  const TIniSection* s = FlowSection(false);
  mOnTop->setChecked(s && s->ReadBool("OnTop", false));
  // The current name is passed as the default, so a section without "Org" keeps the built-in one.
  organisation = s ? s->ReadString("Org", organisation) : organisation;
  StatusOrg->setText(QString::fromStdString(organisation));
  SetCubicMetres(s && s->ReadBool("Unit", false));
  // The constructor calls this before the window is shown, so the show() that mOnTopClick needs
  // after changing the flag is not needed here.
  if (mOnTop->isChecked()) setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TFormGasRashod::mOnTopClick() {
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, mOnTop->isChecked());
  // Changing the flag hides the window; it comes back as it was.
  if (shown) show();
}

// The name is saved at once and used by the next report. An empty answer confirmed with OK is
// accepted and replaces the old name.
bool TFormGasRashod::mOrgClick() {
  DialogRequest ask;
  ask.kind = "input";
  ask.caption = "Отчёт";
  ask.text = "Введите название организации";
  ask.value = organisation;
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK) return false;
  organisation = answer.value;
  if (TIniSection* s = FlowSection(true)) s->WriteString("Org", organisation);
  StatusOrg->setText(QString::fromStdString(organisation));
  return true;
}

void TFormGasRashod::pmErrorCopyClick() {
  const std::string text = LabelError->text().toStdString();
  // Only the part before the first space is read as a number; with no space, the whole text is. A
  // label of "1.25 %" gives 1.25 and puts -1.25 on the clipboard. If no number can be read, the
  // clipboard keeps its content.
  const std::optional<double> error = foundation::ReadFieldDecimal(text.substr(0, text.find(' ')), -1e12, 1e12);
  if (!error) return;
  QApplication::clipboard()->setText(QString::fromStdString(radio_counters::TileFixedText(-*error, 2)));
}

bool TFormGasRashod::WriteCorrection() {
  // Before the first accepted packet there are no corrections to start from, so no dialog opens.
  if (!measure_.HasLastPacket()) return false;
  // The packet and the radio block the dialog is filled from: packets that
  // arrive while it is open change nothing of this write.
  const std::array<uint8_t, 25> last = measure_.LastPacket();
  // ExecModal runs an event loop in which AddPacket can still replace info_. The copy keeps the
  // write paired with the radio block that heard the packet copied above.
  const TTDVE info = info_;
  const std::array<std::string, 3> shown = gasverify::FlowCorrectionTexts(last);
  TFGazCor dialog(this);
  QLineEdit* edits[3] = {dialog.EditMin, dialog.EditMid, dialog.EditMax};
  for (int i = 0; i < 3; ++i) edits[i]->setText(QString::fromStdString(shown[i]));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return false;
  const std::array<std::string, 3> typed{edits[0]->text().toStdString(), edits[1]->text().toStdString(),
                                         edits[2]->text().toStdString()};
  // Gets the texts as first shown beside those typed, so a field the operator left alone can be
  // told from an edited one. The packet supplies the bytes behind the shown texts.
  const gasverify::FlowCorrectionWrite write = gasverify::ReadFlowCorrections(last, shown, typed);
  if (!write.refusal.empty()) {
    // Refused with its range: nothing goes to the meter.
    foundation::MessageBoxCaption("Внимание", write.refusal, MB_OK | MB_ICONWARNING);
    return false;
  }
  // The workbench argument defaults to an empty struct, and calling an empty std::function throws,
  // hence the test.
  if (!workbench_.queue_correction) return false;
  workbench_.queue_correction(info, meter_id_, write);
  return true;
}

void TFormGasRashod::showEvent(QShowEvent* event) {
  // Placement is restored on the first show only. Later shows, such as the one in mOnTopClick,
  // would otherwise throw the window back to its stored place after the operator moved it.
  if (!placed_ && ParamsIni) foundation::LoadForm(*ParamsIni, this);
  placed_ = true;
  QWidget::showEvent(event);
}

void TFormGasRashod::closeEvent(QCloseEvent* event) {
  if (ParamsIni) foundation::StoreForm(*ParamsIni, this);
  // The on-top mark is saved only on closing, while the unit and the organisation are written when
  // they change.
  if (TIniSection* s = FlowSection(true)) s->WriteBool("OnTop", mOnTop->isChecked());
  QWidget::closeEvent(event);
}

void TFormGasRashod::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_K && (event->modifiers() & Qt::ControlModifier)) {
    // The access check comes first and may ask for the code. With no check supplied nothing is
    // opened, so a window without a workbench cannot write corrections. The key counts as handled
    // in either case.
    if (workbench_.check_access && workbench_.check_access()) WriteCorrection();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Qt sends ShortcutOverride before KeyPress for the same stroke. Both are kept from the line edit,
// but only KeyPress is passed on, otherwise one Ctrl+K would run the handler twice.
bool TFormGasRashod::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditEtalon && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_K && (key->modifiers() & Qt::ControlModifier)) {
      if (event->type() == QEvent::KeyPress) keyPressEvent(key);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFormGasRashod::SetMeter(uint32_t meter_id) {
  // Meter numbers are compared and kept as 24 bits: 0x01ABCDEF becomes 0xABCDEF.
  // ShowGasRashodWindow applies the same mask when it looks for an open window.
  meter_id_ = meter_id & 0xFFFFFF;
  const bool cubic = mM3->isChecked();
  // A fresh FlowMeasure discards the previous meter's measurement and its unit as well, so the
  // unit is read from the menu and set again.
  measure_ = gasverify::FlowMeasure(meter_id_);
  measure_.SetCubicMetres(cubic);
  setWindowTitle(QString::fromStdString("Расход счётчика: " + radio::BlockIdToText(BLOCK_ID::FromValue(meter_id_))));
  Show();
}

void TFormGasRashod::Show() {
  const gasverify::FlowTexts& t = measure_.Texts();
  SetValue(LabelStartVolume, t.start_volume);
  SetValue(LabelStartTime, t.start_time);
  SetValue(LabelLastVolume, t.last_volume);
  SetValue(LabelLastTime, t.last_time);
  SetValue(LabelVolume, t.volume);
  SetValue(LabelMeasureTime, t.measure_time);
  SetValue(LabelRashod, t.rashod);
  LabelRashod->setToolTip(QString::fromStdString(t.rashod_hint));
  SetValue(LabelError, t.error);
  LabelUnit->setText(QString::fromStdString(t.unit));
  StatusPackets->setText(QString::fromStdString(t.packets));
  StatusImpulses->setText(QString::fromStdString(t.impulses));
  // Until a packet is accepted, the three correction labels keep the bare names given in the
  // constructor.
  if (measure_.HasLastPacket()) {
    const char* names[3] = {"Qmin=", "Qmid=", "Qmax="};
    for (int i = 0; i < 3; ++i) {
      StatusCorrections[i]->setText(QString::fromStdString(
          names[i] + radio::GasCalibrationPercentText(measure_.LastPacket(), i) + "%"));
    }
  }
}

void TFormGasRashod::AddPacket(std::span<const uint8_t> packet, double time, const TTDVE& info) {
  // Windows are offered packets without regard to the meter, and a false result means this one was
  // not taken. Returning before info_ is stored keeps info_ matched to the last accepted packet.
  if (!measure_.AddPacket(packet, time)) return;
  info_ = info;
  Show();
}

void TFormGasRashod::ButtonStartClick() {
  ButtonStop->setEnabled(true);
  ButtonStart->setEnabled(false);
  // The reference is read before Start, so a value typed without pressing OK still counts from the
  // beginning.
  measure_.SetReference(EditEtalon->text().toStdString());
  measure_.Start();
  Show();
}

// The labels are left as they are, so the result stays readable and can still be put into a
// report.
void TFormGasRashod::ButtonStopClick() {
  ButtonStart->setEnabled(true);
  ButtonStop->setEnabled(false);
  measure_.Stop();
}

// Works during a measurement and after it: the new reference is applied and the texts are shown
// again without a restart.
void TFormGasRashod::ButtonOkClick() {
  measure_.SetReference(EditEtalon->text().trimmed().toStdString());
  Show();
}

// Checking one action unchecks the other through the exclusive group, so menu and measurement stay
// on the same unit. mReportClick relies on this when it takes the reference unit from the menu.
void TFormGasRashod::SetCubicMetres(bool on) {
  (on ? mM3 : mLitr)->setChecked(true);
  measure_.SetCubicMetres(on);
  Show();
}

bool TFormGasRashod::mReportClick(const std::string& data_folder, const std::string& program_folder) {
  gasverify::FlowReport report;
  report.start_time = measure_.StartTime();
  report.serial = radio::BlockIdToText(BLOCK_ID::FromValue(meter_id_));
  report.organisation = organisation;
  report.reference = EditEtalon->text().toStdString();
  report.reference_unit = mM3->isChecked() ? " м3/ч" : " л/ч";
  report.texts = measure_.Texts();
  // The folder and the name are simply joined, so both folder arguments must end with a separator:
  // "data/" gives "data/NTabler3.ini".
  const std::string ini = data_folder + "NTabler3.ini";
  int error = 0;
  // Written before the program is looked for, so after a "missing program" message the new ini is
  // already on disk. The atomic write keeps a failure from leaving a half-written file.
  if (!sys::WriteFileAtomically(ini, gasverify::FlowReportIniText(report), &error)) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", "Не удалось записать файл " + ini + ": " + std::strerror(error),
                                  MB_OK | MB_ICONWARNING);
    return false;
  }
  const std::string program = program_folder + "NTabler3.exe";
  if (const auto missing = gasverify::MissingReportProgramText(program)) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", *missing, MB_OK | MB_ICONWARNING);
    return false;
  }
  pid_t pid = 0;
  // Does not wait for the program: true means it was started, not that a report was made.
  return sys::SpawnProcess({program, ini}, {}, &pid) == 0;
}

namespace {

// There is no list of windows to maintain; Qt's own is searched. Owned windows are found too,
// because the Qt::Window flag makes them top-level in spite of their parent.
std::vector<TFormGasRashod*> OpenGasRashodWindows() {
  std::vector<TFormGasRashod*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* form = dynamic_cast<TFormGasRashod*>(w)) out.push_back(form);
  }
  return out;
}

}  // namespace

TFormGasRashod* ShowGasRashodWindow(QWidget* owner, uint32_t meter_id, GasRashodWorkbench workbench) {
  for (TFormGasRashod* form : OpenGasRashodWindows()) {
    // An open window keeps the services it was created with; the workbench passed in this call is
    // then dropped.
    if (form->MeterId() == (meter_id & 0xFFFFFF)) {
      form->show();
      form->raise();
      return form;
    }
  }
  auto* form = new TFormGasRashod(owner, std::move(workbench));
  // Done before show, so the window appears with its meter's number in the title.
  form->SetMeter(meter_id);
  form->show();
  return form;
}

// Hands over the packet's reception info, which a later correction write needs to reach the meter
// through the same radio block.
void FeedGasRashodWindows(const BUFFER_PACKET& packet, double time) {
  for (TFormGasRashod* form : OpenGasRashodWindows()) form->AddPacket(packet.Area(), time, packet.Info);
}

void FeedGasRashodWindows(std::span<const uint8_t> packet, double time) {
  // Without reception info AddPacket uses an empty TTDVE, and an accepted packet stores that in
  // info_ in place of the earlier one.
  for (TFormGasRashod* form : OpenGasRashodWindows()) form->AddPacket(packet, time);
}

}  // namespace gasverify_ui
