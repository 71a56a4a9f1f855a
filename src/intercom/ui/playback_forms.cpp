/*
 * Provides the dialog that picks a sound file and the units to play it on, and the window that
 * offers controls during playback. The first builds its list from state flags, restores earlier
 * ticks from ParamsIni and stores them again on closing; the caller reads the outcome from
 * FileName and GetSelection. The second publishes itself in the global FormLziPlay while open and
 * reports button presses as numeric codes through a callback.
 */
#include "intercom/ui/playback_forms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"

using foundation::U;

TFormLziPlay* FormLziPlay = nullptr;

namespace {

std::string WithoutFolder(const std::string& name) { return std::filesystem::path(name).filename().string(); }

}  // namespace

// The flags are read only during construction and must cover every row below unit_count, up to
// index 63. Entry 0 is not looked at.
TFormPuSelect::TFormPuSelect(QWidget* owner, const std::string& file_name, const uint8_t* flags, int unit_count)
    : QDialog(owner), FileName(file_name) {
  setObjectName("SelectPu");
  setWindowTitle(U("Выбор ПУ для воспроизведения"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(U("Звуковой файл (Microsoft WAV, 8 kHz, MONO)"), this));
  auto* file = new QHBoxLayout();
  LabelFileName = new QLabel(U(WithoutFolder(FileName)), this);
  SpeedButtonSelFile = new QToolButton(this);
  SpeedButtonSelFile->setText(U("..."));
  connect(SpeedButtonSelFile, &QToolButton::clicked, this, [this] { SpeedButtonSelFileClick(); });
  file->addWidget(LabelFileName, 1);
  file->addWidget(SpeedButtonSelFile);
  layout->addLayout(file);
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setFlow(QListView::TopToBottom);
  CheckListBox1->setWrapping(true);
  CheckListBox1->setResizeMode(QListView::Adjust);
  layout->addWidget(CheckListBox1, 1);
  auto* master = new QListWidgetItem(U("0 ВТИ Мастер"), CheckListBox1);
  // Without ItemIsEnabled the row is greyed and can't be ticked. It keeps row 0 occupied, so the
  // loops over ticked units start at row 1.
  master->setFlags(Qt::ItemIsUserCheckable);
  master->setCheckState(Qt::Unchecked);
  for (int i = 1; i < unit_count && i < 64; ++i) {
    auto* item = new QListWidgetItem(U(std::to_string(i) + (flags[i] & 0x80 ? " ВТИ" : " ЛЗИ")), CheckListBox1);
    item->setData(Qt::UserRole, i);
    // Bit 0x20 makes a row selectable and 0x80 picks its label: 0xA0 gives an enabled "ВТИ", 0x20
    // an enabled "ЛЗИ", and 0x80 a greyed "ВТИ". A stored tick is restored only on an enabled row.
    const bool present = flags[i] & 0x20;
    item->setFlags(present ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::ItemIsUserCheckable);
    const bool stored = ParamsIni && ParamsIni->ReadString("SelectPu", std::to_string(i), "") == "1";
    item->setCheckState(present && stored ? Qt::Checked : Qt::Unchecked);
  }
  auto* buttons = new QHBoxLayout();
  auto* ok = new QPushButton(U("OK"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(U("Отмена"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  LoadFormParams(this);
}

// The ticks are stored on cancel as well, as result is not examined. Erasing the section first
// matters because only ticked units are written; otherwise units unticked now would come back next
// time.
void TFormPuSelect::done(int result) {
  SaveFormParams(this);
  if (ParamsIni) {
    ParamsIni->EraseSection("SelectPu");
    for (int row = 1; row < CheckListBox1->count(); ++row) {
      const QListWidgetItem* item = CheckListBox1->item(row);
      if (item->checkState() == Qt::Checked)
        ParamsIni->WriteString("SelectPu", std::to_string(item->data(Qt::UserRole).toInt()), "1");
    }
  }
  QDialog::done(result);
}

// Uses the address kept in each item's UserRole, not the row text. The return value is 0 when
// nothing is ticked, which the caller has to expect because OK is accepted without a tick.
int TFormPuSelect::GetSelection(intercom::VTI_BYTE_LIST& list) const {
  list = intercom::VTI_BYTE_LIST{};
  for (int row = 1; row < CheckListBox1->count(); ++row) {
    const QListWidgetItem* item = CheckListBox1->item(row);
    if (item->checkState() == Qt::Checked)
      intercom::VtiListAdd(list, static_cast<uint8_t>(item->data(Qt::UserRole).toInt()));
  }
  return list.count;
}

void TFormPuSelect::SpeedButtonSelFileClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "Выбор звукового файла в формате mLaw";
  request.text = "Файл в формате mLaw 8 кГц (*8k.wav)|*8k.wav";
  // Starts from the current file, or from the Wave folder while none has been chosen. A cancelled
  // dialog leaves FileName and its label as they were.
  request.value = FileName.empty() ? ProgramFolder + "Wave/" : FileName;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  FileName = answer.value;
  LabelFileName->setText(U(WithoutFolder(FileName)));
}

TFormLziPlay::TFormLziPlay(QWidget* owner) : QDialog(owner) {
  setObjectName("FormLziPlay");
  setWindowTitle(U("Воспроизведение звука на ПУ"));
  setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  // Qt deletes the window once it is closed, so it must be created with new, and a pointer to it
  // must not be kept past closing.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(U("Выполняется проигрывание звукового файла:"), this));
  LabelFileName = new QLabel(this);
  LabelOnPu = new QLabel(this);
  layout->addWidget(LabelFileName);
  layout->addWidget(LabelOnPu);
  ButtonStop = new QPushButton(U("Прервать воспроизведение"), this);
  ButtonAmpOn = new QPushButton(U("Включить усилитель"), this);
  ButtonAmpOff = new QPushButton(U("Выключить усилитель"), this);
  ButtonClose = new QPushButton(U("Закрыть"), this);
  ButtonClose->setDefault(true);
  int code = 1;
  // The order of this list fixes the codes 1, 2 and 3. The lambda captures code by value, so each
  // button keeps its own number after the increment.
  for (QPushButton* b : {ButtonStop, ButtonAmpOn, ButtonAmpOff}) {
    layout->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, code] {
      if (SetPlaybackControl) SetPlaybackControl(code);
    });
    ++code;
  }
  layout->addWidget(ButtonClose);
  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  LoadFormParams(this);
  FormLziPlay = this;
}

// Covers deletion without done, for example by the owner. The comparison keeps a window that goes
// late from clearing the pointer of a newer one.
TFormLziPlay::~TFormLziPlay() {
  if (FormLziPlay == this) FormLziPlay = nullptr;
}

void TFormLziPlay::SetFileName(const std::string& text) { LabelFileName->setText(U(text)); }

// The global is cleared here already, so code that checks FormLziPlay stops seeing the window as
// soon as it closes, not only when it is destroyed.
void TFormLziPlay::done(int result) {
  SaveFormParams(this);
  if (FormLziPlay == this) FormLziPlay = nullptr;
  QDialog::done(result);
}
