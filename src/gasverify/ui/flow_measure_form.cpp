#include "gasverify/ui/flow_measure_form.h"

#include <QActionGroup>
#include <QApplication>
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
#include "platform/process.h"
#include "platform/safe_file.h"
#include "radio/meter_packets.h"
#include "radio/packet_format.h"

namespace gasverify_ui {

namespace {

QLabel* ValueLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setAutoFillBackground(true);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setMinimumWidth(140);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

void SetValue(QLabel* label, const std::string& text) {
  label->setText(QString::fromStdString(text));
  QPalette p = label->palette();
  p.setColor(QPalette::Window, text.empty() ? Qt::white : QColor(0, 255, 0));
  label->setPalette(p);
}

}  // namespace

TFormGasRashod::TFormGasRashod(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("FormGasRashod"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Расход"));
  auto* layout = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  QMenu* view = menu->addMenu(QStringLiteral("Вид"));
  QMenu* units = view->addMenu(QStringLiteral("Единицы измерения"));
  auto* group = new QActionGroup(this);
  mLitr = units->addAction(QStringLiteral("Литры"));
  mM3 = units->addAction(QStringLiteral("Кубометры"));
  for (QAction* a : {mLitr, mM3}) {
    a->setCheckable(true);
    group->addAction(a);
  }
  mLitr->setChecked(true);
  connect(mLitr, &QAction::triggered, this, [this] { SetCubicMetres(false); });
  connect(mM3, &QAction::triggered, this, [this] { SetCubicMetres(true); });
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
  for (QLabel*& l : StatusCorrections) {
    l = new QLabel(this);
    status2->addWidget(l);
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
  Show();
}

void TFormGasRashod::SetMeter(uint32_t meter_id) {
  meter_id_ = meter_id & 0xFFFFFF;
  const bool cubic = mM3->isChecked();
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
  SetValue(LabelError, t.error);
  LabelUnit->setText(QString::fromStdString(t.unit));
  StatusPackets->setText(QString::fromStdString(t.packets));
  StatusImpulses->setText(QString::fromStdString(t.impulses));
  if (measure_.HasLastPacket()) {
    const char* names[3] = {"Qmin=", "Qmid=", "Qmax="};
    for (int i = 0; i < 3; ++i) {
      StatusCorrections[i]->setText(QString::fromStdString(
          names[i] + radio::GasCalibrationPercentText(measure_.LastPacket(), i) + "%"));
    }
  }
}

void TFormGasRashod::AddPacket(std::span<const uint8_t> packet, double time) {
  if (measure_.AddPacket(packet, time)) Show();
}

void TFormGasRashod::ButtonStartClick() {
  ButtonStop->setEnabled(true);
  ButtonStart->setEnabled(false);
  measure_.SetReference(EditEtalon->text().toStdString());
  measure_.Start();
  Show();
}

void TFormGasRashod::ButtonStopClick() {
  ButtonStart->setEnabled(true);
  ButtonStop->setEnabled(false);
  measure_.Stop();
}

void TFormGasRashod::ButtonOkClick() {
  measure_.SetReference(EditEtalon->text().trimmed().toStdString());
  Show();
}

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
  const std::string ini = data_folder + "NTabler3.ini";
  int error = 0;
  if (!sys::WriteFileAtomically(ini, gasverify::FlowReportIniText(report), &error)) {
    DialogRequest box;
    box.caption = "ВНИМАНИЕ";
    box.text = "Не удалось записать файл " + ini + ": " + std::strerror(error);
    box.flags = MB_OK | MB_ICONWARNING;
    foundation::RunDialog(box);
    return false;
  }
  const std::string program = program_folder + "NTabler3.exe";
  if (const auto missing = gasverify::MissingReportProgramText(program)) {
    DialogRequest box;
    box.caption = "ВНИМАНИЕ";
    box.text = *missing;
    box.flags = MB_OK | MB_ICONWARNING;
    foundation::RunDialog(box);
    return false;
  }
  pid_t pid = 0;
  return sys::SpawnProcess({program, ini}, {}, &pid) == 0;
}

namespace {

std::vector<TFormGasRashod*> OpenGasRashodWindows() {
  std::vector<TFormGasRashod*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* form = dynamic_cast<TFormGasRashod*>(w)) out.push_back(form);
  }
  return out;
}

}  // namespace

TFormGasRashod* ShowGasRashodWindow(QWidget* owner, uint32_t meter_id) {
  for (TFormGasRashod* form : OpenGasRashodWindows()) {
    if (form->MeterId() == (meter_id & 0xFFFFFF)) {
      form->show();
      form->raise();
      return form;
    }
  }
  auto* form = new TFormGasRashod(owner);
  form->SetMeter(meter_id);
  form->show();
  return form;
}

void FeedGasRashodWindows(std::span<const uint8_t> packet, double time) {
  for (TFormGasRashod* form : OpenGasRashodWindows()) form->AddPacket(packet, time);
}

}  // namespace gasverify_ui
