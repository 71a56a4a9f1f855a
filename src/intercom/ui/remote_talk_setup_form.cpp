/*
 * Edits the stored settings of the remote talk. The constructor builds the controls and fills them
 * from ParamsIni, or from fallbacks when there is none, and done() writes them all back through
 * Store. The sliders for times work in milliseconds while the stored numbers are eight times
 * larger, so each load divides by 8 and each store multiplies by 8. Nothing here passes the values
 * to a running talk.
 */
#include "intercom/ui/remote_talk_setup_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/secret_store.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/stored_number.h"
#include "foundation/ui/qt_text.h"
#include "intercom/remote_talk.h"

using foundation::U;

namespace {

// The talk window uses the same section, and its recording item reads and writes the same "Save"
// key as the check box here.
constexpr const char* kSetupSection = "DistSpk";

// The fallback also serves when the program has no settings file at all.
int ReadSetup(const char* key, int fallback) { return ParamsIni ? ParamsIni->ReadInteger(kSetupSection, key, fallback) : fallback; }

}  // namespace

TFormDistSpeakSetup::TFormDistSpeakSetup(QWidget* owner) : QDialog(owner) {
  setWindowTitle(U("Настройка дистанционного разговора"));
  auto* layout = new QVBoxLayout(this);
  auto* autogroup = new QGroupBox(U("Автопереключение направления звука"), this);
  auto* al = new QVBoxLayout(autogroup);
  CheckBoxAuto = new QCheckBox(U("Разрешить"), autogroup);
  al->addWidget(CheckBoxAuto);
  al->addWidget(new QLabel(U("Допустимо только для гарнитуры и  устройств "), autogroup));
  al->addWidget(new QLabel(U("с подавлением акустического эха"), autogroup));
  layout->addWidget(autogroup);
  auto* grid = new QGridLayout();
  // Each slider takes two grid rows, the title above and the bar with its number below: row 3
  // fills grid rows 6 and 7. The bar comes in by reference so that the member pointer is set here.
  // Row also indexes Labels, so it must stay within 0 to 3.
  auto slider = [&](int row, const char* title, int maximum, int ticks, QSlider*& bar) {
    grid->addWidget(new QLabel(U(title), this), row * 2, 0, 1, 2);
    bar = new QSlider(Qt::Horizontal, this);
    bar->setRange(0, maximum);
    bar->setTickInterval(ticks);
    bar->setTickPosition(QSlider::TicksBelow);
    Labels[row] = new QLabel(U("---"), this);
    grid->addWidget(bar, row * 2 + 1, 0);
    grid->addWidget(Labels[row], row * 2 + 1, 1);
    // A copy of the pointer for the connection, which outlives this constructor and its local
    // variables.
    QLabel* label = Labels[row];
    // Connected before the stored values are loaded, so loading them also fills the numbers beside
    // the bars.
    connect(bar, &QSlider::valueChanged, label, [label](int v) { label->setText(QString::number(v)); });
  };
  slider(0, "Уровень определения голоса диспетчера", 8000, 200, TrackBarDispLevel);
  slider(1, "Задержка переключения направления звука, мс", 3000, 100, TrackBarDispDelay);
  TrackBarDispDelay->setPageStep(10);
  slider(2, "Время возврата звука при переключении, мс", 250, 10, TrackBarReturnLevel);
  slider(3, "Джиттер буфер, мс", 2000, 100, TrackBarJitter);
  layout->addLayout(grid);
  layout->addWidget(new QLabel(U("ВНИМАНИЕ! Размер джиттер буфера может быть"), this));
  layout->addWidget(new QLabel(U("задан сервером ВТИ (из ЦДП)"), this));
  CheckBoxSave = new QCheckBox(U("Записывать переговоры на жёсткий диск"), this);
  layout->addWidget(CheckBoxSave);
  auto* server = new QGroupBox(U("Адрес центрального диспетчерского пункта"), this);
  auto* sl = new QVBoxLayout(server);
  EditCdpIp = new QLineEdit(server);
  sl->addWidget(EditCdpIp);
  layout->addWidget(server);
  auto* pass = new QGroupBox(U("Пароль доступа"), this);
  auto* pl = new QVBoxLayout(pass);
  EditCdpPassword = new QLineEdit(pass);
  pl->addWidget(EditCdpPassword);
  layout->addWidget(pass);
  auto* buttons = new QHBoxLayout();
  auto* standard = new QToolButton(this);
  standard->setText(U("Стандарт"));
  standard->setToolTip(U("Назначить стандартные параметры"));
  connect(standard, &QToolButton::clicked, this, [this] { SpeedButtonDefClick(); });
  auto* ok = new QPushButton(U("OK"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(U("Отмена"), this);
  // accept and reject both lead to done(), so the buttons differ only in the result the caller
  // gets.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(standard);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  CheckBoxAuto->setChecked(ReadSetup("Auto", 0) != 0);
  // The level is not a time and is stored as shown, without the factor of 8. The slider itself
  // limits it to 0 to 8000.
  TrackBarDispLevel->setValue(ReadSetup("Level", 3000));
  // The stored delay and jitter within what the sliders let through.
  TrackBarDispDelay->setValue(
      (ParamsIni ? foundation::ReadStoredBounded(*ParamsIni, kSetupSection, "Delay", 5600, 0, intercom::kLongestTalkDelay)
                 : 5600) /
      8);
  // The fallback 800 gives 100 ms. The division drops a remainder, so a stored 805 also shows 100
  // and is written back as 800; anything above 2000 is held at the slider's maximum of 250.
  TrackBarReturnLevel->setValue(ReadSetup("ReturnLevel", 800) / 8);
  TrackBarJitter->setValue(
      (ParamsIni ? foundation::ReadStoredBounded(*ParamsIni, kSetupSection, "Jitter", 2000, 0, intercom::kLongestTalkJitter)
                 : 2000) /
      8);
  CheckBoxSave->setChecked(ReadSetup("Save", 0) != 0);
  EditCdpIp->setText(U(ParamsIni ? ParamsIni->ReadString(kSetupSection, "IP", "localhost") : "localhost"));
  // Read with the same section, key and name that Store writes with; the two calls have to be
  // changed together.
  EditCdpPassword->setText(U(ParamsIni ? foundation::ReadSettingSecret(*ParamsIni, kSetupSection, "Pass", "cdp/server", "qzv") : "qzv"));
}

// Moves the four sliders only; the check boxes, address and password stay. The times equal the
// constructor's fallbacks divided by 8: 5600 gives 700, 800 gives 100 and 2000 gives 250. Nothing
// is written until the dialog closes.
void TFormDistSpeakSetup::SpeedButtonDefClick() {
  TrackBarDispLevel->setValue(3000);
  TrackBarDispDelay->setValue(700);
  TrackBarReturnLevel->setValue(100);
  TrackBarJitter->setValue(250);
}

// Without a settings file the edits are dropped silently. Times go back to stored units here, for
// example 700 ms as 5600.
void TFormDistSpeakSetup::Store() {
  if (!ParamsIni) return;
  ParamsIni->WriteString(kSetupSection, "Auto", CheckBoxAuto->isChecked() ? "1" : "0");
  ParamsIni->WriteInteger(kSetupSection, "Level", TrackBarDispLevel->value());
  ParamsIni->WriteInteger(kSetupSection, "Delay", TrackBarDispDelay->value() * 8);
  ParamsIni->WriteInteger(kSetupSection, "ReturnLevel", TrackBarReturnLevel->value() * 8);
  ParamsIni->WriteString(kSetupSection, "Save", CheckBoxSave->isChecked() ? "1" : "0");
  ParamsIni->WriteString(kSetupSection, "IP", EditCdpIp->text().toStdString());
  foundation::WriteSettingSecret(*ParamsIni, kSetupSection, "Pass", "cdp/server", EditCdpPassword->text().toStdString());
  ParamsIni->WriteInteger(kSetupSection, "Jitter", TrackBarJitter->value() * 8);
}

void TFormDistSpeakSetup::done(int result) {
  // Stored before the base class ends the dialog and emits its signals, so a caller that reads the
  // settings afterwards finds the new values. Esc and the window's close box pass through here
  // too.
  Store();
  QDialog::done(result);
}
