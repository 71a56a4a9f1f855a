/*
 * Builds a window that polls one Filore installation and paints the decoded answer onto its
 * labels. The constructor creates the labels, asks for the model byte and only then starts the
 * timer; from there Tick leads to Timer1Timer, which fetches a block, has
 * gasstand::ReadFiloreState decode it with that model byte, and shows the result. Requests go
 * through the global CurrentConnection, and hold_ keeps the line from construction until
 * FormClose.
 */
#include "gasstand/ui/filore_form.h"

#include <QLabel>

#include <algorithm>
#include <span>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/fnv_m_connection.h"
#include "devkit/ui/family_kit.h"
#include "foundation/number_text.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/filore.h"
#include "services/current_connection.h"

namespace gasstand_ui {

namespace {

devkit::PollWindowSetup FiloreSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.timer_ms = 1000;
  setup.holds_connection = true;
  return setup;
}

void FiloreColour(QLabel* label, const char* colour) {
  label->setAutoFillBackground(true);
  label->setStyleSheet(QString("background-color: %1;").arg(colour));
}

}  // namespace

TFormFilore::TFormFilore(QWidget* owner, uint8_t address)
    : devkit::TPollWindow(owner, FiloreSetup()), address_(address), hold_(address) {
  setObjectName("FormFilore");
  auto* layout = new QVBoxLayout(this);
  auto label = [this, layout](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    layout->addWidget(l);
    return l;
  };
  L_STATE = label("L_STATE");
  L_QT = label("L_QT");
  L_Time = label("L_Time");
  L_Len = label("L_Len");
  const char* names[] = {"L_T1", "L_T2", "L_T3", "L_I", "L_T4", "L_T5", "L_T6", "L_I2", "L_I3"};
  // Index i here is also the index into view->readings in Timer1Timer, so the order of names must
  // follow the decoder's order.
  for (int i = 0; i < 9; ++i) Readings[i] = label(names[i]);
  BNT = new QPushButton(QStringLiteral("BNT"), this);
  BNT->setObjectName("BNT");
  layout->addWidget(BNT);

  // Identification: command 255, up to ten times until one answers.
  if (TZVDConnection* connection = CurrentConnection) {
    // The loop ends as soon as model_ is set. If ten tries fail it stays empty; the window still
    // opens, and the polls decode with model 0.
    for (int i = 0; i < 10 && !model_; ++i) {
      uint8_t first = 0, second = 0;
      if (connection->LineExchange(address_, 0, gasstand::kFiloreIdentifyCommand, 0, &first, &second, 1, 10))
        model_ = second;
    }
  }
  setWindowTitle(QString::fromStdString(gasstand::FiloreCaption(model_, address_)));
  resize(420, 360);
  // Polling starts last: a tick writes to the labels above and reads model_.
  StartPolling();
}

TFormFilore::~TFormFilore() = default;

void TFormFilore::Timer1Timer() {
  // The block command is the FNV-M controllers' own: on any other
  // connection it fails at once with no answer.
  auto* block = dynamic_cast<TFNV_MConnection*>(CurrentConnection);
  uint8_t answer[64] = {};
  int32_t length = 0;
  const bool ok = block && block->LineBlockCommand(address_, gasstand::kFiloreStateCommand, 0, nullptr, &length,
                                                   answer, 20);
  // The reported length is clamped to the 64-byte buffer before it sizes the span: 70 becomes 64
  // and -1 becomes 0, so decoding stays inside answer.
  const auto view = ok ? gasstand::ReadFiloreState(std::span<const uint8_t>(answer, static_cast<size_t>(
                                                                                        std::clamp(length, 0, 64))),
                                                   model_.value_or(0), foundation::SystemDecimalSeparator())
                       : std::nullopt;
  if (!view) {
    for (int i = 0; i < 4; ++i) Readings[i]->setText(QStringLiteral("---"));
    return;
  }
  L_Len->setText(QString::fromStdString(view->length));
  L_STATE->setText(QString::fromStdString(view->state));
  L_QT->setText(QString::fromStdString(view->counter));
  L_Time->setText(QString::fromStdString(view->time));
  for (int i = 0; i < 9; ++i) {
    const auto& r = view->readings[i];
    Readings[i]->setVisible(r.visible);
    // A hidden reading keeps its old text and colour; both are set again when it becomes visible.
    if (!r.visible) continue;
    Readings[i]->setText(QString::fromStdString(r.text));
    FiloreColour(Readings[i], r.faulty ? "red" : "lime");
  }
}

void TFormFilore::FormClose() {
  hold_.Release();
  devkit::TPollWindow::FormClose();
}

void RegisterFilore() {
  devkit::AddLineBlockWindow(gasstand::kFiloreDeviceId, devkit::LineBlockCommand::kTest,
                             [](QWidget* owner, int32_t, uint8_t address) {
                               // The form lives on the stack, so it must be run modally: ExecModal
                               // has to finish before the form is destroyed.
                               TFormFilore form(owner, address);
                               return foundation::ExecModal(form);
                             });
}

}  // namespace gasstand_ui
