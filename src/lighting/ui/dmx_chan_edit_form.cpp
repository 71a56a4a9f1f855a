/*
 * Edits one DMX frame in a modal window and exchanges it with the R-DMX module and with files. The
 * working copy is FrameDmx->Frame: the sliders, edits, file loading and colour-music window change
 * it, and done copies it back to the caller's frame. FrameDmx also holds SentFrame, the state last
 * sent, and while "Записывать в DMX" is ticked a 50 ms timer sends the difference between the two.
 * The connection comes from DmxForm through Session and may be absent, so each exchange checks it.
 * ShowDmxChanEditor gives the order of calls: construct, FormCreate, run, done.
 */
#include "lighting/ui/dmx_chan_edit_form.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "lighting/dmx_live_write.h"
#include "lighting/rdmx_session.h"
#include "lighting/ui/colour_music_form.h"
#include "lighting/ui/dmx_form.h"
#include "lighting/ui/frame_dmx.h"

namespace lighting_ui {

// ShowDmxChanEditor points this at its own stack object for the modal run and clears it
// afterwards.
TDmxChanEditForm* DmxChanEditForm = nullptr;

namespace {

constexpr const char* kChanEditSection = "DmxChanEditForm";
// Pairs of caption and pattern. The filter picked in the dialog does not decide the format;
// ChanEditFormat goes by the extension of the returned name.
constexpr const char* kChanEditFilter = "Формат INI (*.frm)|*.frm|Бинарный файл (*.dmx)|*.dmx|Формат XML (*.xml)|*.xml";

void ChanEditBox(const std::string& caption, const std::string& text, unsigned flags) {
  foundation::MessageBoxCaption(caption, text, MB_OK | flags);
}

// A number typed into a box: one whole number of min..max, or nothing after
// a message naming the text and the range.
std::optional<int> ChanEditTyped(const std::string& text, int min, int max) {
  // The number is read as 64 bits and checked against two int bounds, so the narrowing on return
  // cannot change it.
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max);
  if (!value) {
    ChanEditBox("ВНИМАНИЕ", foundation::FieldRangeMessage(text, min, max), MB_ICONWARNING);
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

// The file format by the chosen name's extension: 'f' (.frm, also the
// default), 'd' (.dmx) or 'x' (.xml).
char ChanEditFormat(const std::string& path) {
  // Lower-cased first, so "SHOW.DMX" is taken as 'd' like "show.dmx".
  const QString lower = foundation::U(path).toLower();
  if (lower.endsWith(".dmx")) return 'd';
  if (lower.endsWith(".xml")) return 'x';
  return 'f';
}

// A number typed into an edit that applies as it changes: one whole number
// of min..max, or nothing; a refused text marks the edit (its hint naming
// the text and the range) and is not applied.
std::optional<int> ChanEditNumber(QLineEdit* edit, int min, int max) {
  // Runs on each keystroke, which is why it marks the box instead of opening a message as
  // ChanEditTyped does. Typing 300 into a 0..255 box colours it and returns nothing, and the next
  // accepted text clears both colour and hint.
  const std::string text = edit->text().toStdString();
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max);
  edit->setStyleSheet(value ? QString() : QStringLiteral("background-color: rgb(255, 198, 198);"));
  edit->setToolTip(value ? QString() : foundation::U(foundation::FieldRangeMessage(text, min, max)));
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

QSlider* ChanEditTrackBar(QWidget* parent, const char* name) {
  auto* bar = new QSlider(Qt::Vertical, parent);
  bar->setObjectName(name);
  bar->setRange(0, 255);
  // Position 0 at the top: the value shown is 255 - position.
  bar->setInvertedAppearance(true);
  // Since the position falls as the value rises, the keys are inverted too: arrow up lowers the
  // position and so raises the channel's value.
  bar->setInvertedControls(true);
  return bar;
}

}  // namespace

// EditFrame refers to the caller's frame, which must outlive the window. It is read here and
// written back in done; all editing in between happens on the copy in FrameDmx.
TDmxChanEditForm::TDmxChanEditForm(QWidget* owner, lighting::DMX512FRAME& frame) : QDialog(owner), EditFrame(frame) {
  setObjectName("DmxChanEditForm");
  setWindowTitle(foundation::U("Редактор каналов DMX-512"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  // The kind is read here and not in FormCreate, because TFrameDmx takes it in its constructor.
  const int kind = ParamsIni ? ParamsIni->ReadInteger(kChanEditSection, "Kind", 0) : 0;
  FrameDmx = new TFrameDmx(this, kind);
  FrameDmx->OnSelect = [this](int channel) { OnChannelSelect(channel); };
  // BuildWindow places FrameDmx in its layout, so FrameDmx must exist already. BuildMenus needs
  // the layout made here, and the frame is loaded only when the controls that OnChannelSelect
  // fills are in place.
  BuildWindow();
  BuildMenus();
  FrameDmx->LoadFrame(EditFrame);
  ShowLen();
  PageControl1->setCurrentWidget(TabV);
}

TDmxChanEditForm::~TDmxChanEditForm() {
  if (DmxChanEditForm == this) DmxChanEditForm = nullptr;
}

void TDmxChanEditForm::BuildWindow() {
  auto* root = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  body->addWidget(FrameDmx, 1);
  PanelValue = new QWidget(this);
  PanelValue->setObjectName("PanelValue");
  auto* panel = new QVBoxLayout(PanelValue);
  PageControl1 = new QTabWidget(PanelValue);
  PageControl1->setObjectName("PageControl1");
  TabV = new QWidget;
  TabV->setObjectName("TabV");
  auto* v = new QVBoxLayout(TabV);
  LabelSel = new QLabel(TabV);
  LabelSel->setObjectName("LabelSel");
  EditVal = new QLineEdit(TabV);
  EditVal->setObjectName("EditVal");
  TrackBarV = ChanEditTrackBar(TabV, "TrackBarV");
  v->addWidget(LabelSel);
  v->addWidget(EditVal);
  v->addWidget(TrackBarV, 1, Qt::AlignHCenter);
  PageControl1->addTab(TabV, "  V");
  TabRGB = new QWidget;
  TabRGB->setObjectName("TabRGB");
  auto* rgb = new QGridLayout(TabRGB);
  const char* colours[3] = {"red", "green", "blue"};
  // Pointers to the member pointers, so that the loop below can create each colour's controls and
  // store them in the form's own fields. Column 0 is red, 1 green and 2 blue, and ShowColor and
  // ApplyValue keep the same order.
  QLabel** labels[3] = {&LabelChanR, &LabelChanG, &LabelChanB};
  QLineEdit** edits[3] = {&EditR, &EditG, &EditB};
  QSlider** bars[3] = {&TrackBarR, &TrackBarG, &TrackBarB};
  const char* label_names[3] = {"LabelChanR", "LabelChanG", "LabelChanB"};
  const char* edit_names[3] = {"EditR", "EditG", "EditB"};
  const char* bar_names[3] = {"TrackBarR", "TrackBarG", "TrackBarB"};
  for (int k = 0; k < 3; ++k) {
    *labels[k] = new QLabel(TabRGB);
    (*labels[k])->setObjectName(label_names[k]);
    (*labels[k])->setStyleSheet(QString("color: %1").arg(colours[k]));
    *edits[k] = new QLineEdit(TabRGB);
    (*edits[k])->setObjectName(edit_names[k]);
    (*edits[k])->setMaximumWidth(40);
    *bars[k] = ChanEditTrackBar(TabRGB, bar_names[k]);
    rgb->addWidget(*labels[k], 0, k);
    rgb->addWidget(*edits[k], 1, k);
    rgb->addWidget(*bars[k], 2, k, Qt::AlignHCenter);
  }
  PageControl1->addTab(TabRGB, "  RGB");
  panel->addWidget(PageControl1);
  PanelValue->setFixedWidth(150);
  body->addWidget(PanelValue);
  root->addLayout(body, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(foundation::U("Каналов"), this));
  EditDmxLen = new QLineEdit(this);
  EditDmxLen->setObjectName("EditDmxLen");
  EditDmxLen->setMaximumWidth(50);
  bottom->addWidget(EditDmxLen);
  // autoDefault is switched off so that Enter in an edit box does not press one of these buttons,
  // which could start a read or a write.
  const auto button = [this, bottom](const char* name, const char* caption) {
    auto* b = new QPushButton(foundation::U(caption), this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    bottom->addWidget(b);
    return b;
  };
  ButtonRead = button("ButtonRead", "Прочитать из R-DMX");
  ButtonWrite = button("ButtonWrite", "Записать в R-DMX");
  ButtonOpen = button("ButtonOpen", "Открыть");
  ButtonSave = button("ButtonSave", "Сохранить");
  CheckBoxAuto = new QCheckBox(foundation::U("Записывать в DMX"), this);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  bottom->addWidget(CheckBoxAuto);
  bottom->addStretch();
  root->addLayout(bottom);
  resize(760, 520);

  connect(ButtonRead, &QPushButton::clicked, this, [this] { ReadFrameClick(); });
  connect(ButtonWrite, &QPushButton::clicked, this, [this] { WriteFrameClick(); });
  connect(ButtonOpen, &QPushButton::clicked, this, [this] { OpenClick(); });
  connect(ButtonSave, &QPushButton::clicked, this, [this] { SaveClick(); });

  // Only the engineer's own changes act: the program fills the controls
  // with Updating set, and a slider moved by setValue is not the engineer's.
  const auto slider = [this](QSlider* bar, int mark) {
    // When actionTriggered arrives, sliderPosition has already moved but value() has not, so the
    // position is the one to read. Position 55 gives channel value 200.
    connect(bar, &QSlider::actionTriggered, this, [this, bar, mark] {
      if (!Updating) ApplyValue(mark, 255 - bar->sliderPosition(), true);
    });
  };
  // The marks 0 to 3 stand for the single value, red, green and blue. ApplyValue uses them both as
  // array indexes and to choose the setter.
  slider(TrackBarV, 0);
  slider(TrackBarR, 1);
  slider(TrackBarG, 2);
  slider(TrackBarB, 3);
  const auto edit = [this](QLineEdit* box, int mark) {
    connect(box, &QLineEdit::textEdited, this, [this, box, mark] {
      if (Updating) return;
      if (const std::optional<int> value = ChanEditNumber(box, 0, 255)) ApplyValue(mark, *value, false);
    });
  };
  edit(EditVal, 0);
  edit(EditR, 1);
  edit(EditG, 2);
  edit(EditB, 3);
  // A new length goes straight into the working frame. A refused one leaves the old length in
  // force while the box stays marked.
  connect(EditDmxLen, &QLineEdit::textEdited, this, [this] {
    const std::optional<int> n = ChanEditNumber(EditDmxLen, 1, lighting::kDmxChannels);
    if (!n) return;
    FrameDmx->Frame.Len = static_cast<uint16_t>(*n);
    FrameDmx->PaintBox1->update();
  });

  // Ticks run from construction on, but each does nothing until "Записывать в DMX" is ticked.
  Timer1 = new QTimer(this);
  Timer1->setInterval(50);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
}

void TDmxChanEditForm::BuildMenus() {
  auto* bar = new QMenuBar(this);
  // The cast relies on BuildWindow having installed a QVBoxLayout as the window's layout, so this
  // method must run after it.
  static_cast<QVBoxLayout*>(layout())->setMenuBar(bar);
  // A key of 0 means no shortcut. The handler is passed as a member pointer, so only methods of
  // this class that take nothing and return void fit.
  const auto item = [this](QMenu* menu, const char* name, const char* caption, int key, void (TDmxChanEditForm::*slot)()) {
    QAction* action = menu->addAction(foundation::U(caption));
    action->setObjectName(name);
    if (key) action->setShortcut(QKeySequence(key));
    connect(action, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    return action;
  };
  QMenu* file = bar->addMenu(foundation::U("&Файл"));
  mSave = item(file, "mSave", "Сохранить...", Qt::Key_F2, &TDmxChanEditForm::SaveClick);
  mOpen = item(file, "mOpen", "Открыть...", Qt::Key_F3, &TDmxChanEditForm::OpenClick);
  mExit = file->addAction(foundation::U("&Выход"));
  mExit->setObjectName("mExit");
  // Connected by hand because close() returns bool and does not fit the helper's pointer type.
  // Closing ends in done, like the window's close button.
  connect(mExit, &QAction::triggered, this, [this] { close(); });
  QMenu* module = bar->addMenu(foundation::U("&Модуль R-DMX"));
  mWriteFrame = item(module, "mWriteFrame", "Записать кадр", Qt::Key_F5, &TDmxChanEditForm::WriteFrameClick);
  mReadFrame = item(module, "mReadFrame", "Прочитать кадр", Qt::Key_F6, &TDmxChanEditForm::ReadFrameClick);
  mFlashStore = item(module, "mFlashStore", "Сохранить кадр в энергонезависимой памяти...", 0,
                     &TDmxChanEditForm::FlashStoreClick);
  mFlashRecall = item(module, "mFlashRecall", "Извлечь кадр из  энергонезависимой памяти...", 0,
                      &TDmxChanEditForm::FlashRecallClick);
  mFlashClear = item(module, "mFlashClear", "Удалить кадр в энергонезависимой памяти...", 0,
                     &TDmxChanEditForm::FlashClearClick);
  mFader = item(module, "mFader", "Эффект FADER", Qt::Key_F7, &TDmxChanEditForm::FaderClick);
  mFaderStart = item(module, "mFaderStart", "Запустить эффект FADER", Qt::Key_F8, &TDmxChanEditForm::FaderStartClick);
  // "Цветомузыка" opens the colour-music window on this editor.
  mColorMusic = module->addAction(foundation::U("Цветомузыка"));
  mColorMusic->setObjectName("mColorMusic");
  mColorMusic->setShortcut(QKeySequence(Qt::Key_F9));
  connect(mColorMusic, &QAction::triggered, this, [this] { ShowColourMusic(this); });
  QMenu* settings = bar->addMenu(foundation::U("&Настройки"));
  QMenu* view = settings->addMenu(foundation::U("Вид"));
  // An exclusive group, so SetKind need only check the new item. Its setChecked does not emit
  // triggered and therefore does not call SetKind again.
  auto* kinds = new QActionGroup(this);
  const char* kind_names[3] = {"Оформление 1", "Оформление 2", "Оформление 3"};
  for (int k = 0; k < 3; ++k) {
    mKind[static_cast<size_t>(k)] = view->addAction(foundation::U(kind_names[k]));
    mKind[static_cast<size_t>(k)]->setObjectName(QString("mKind%1").arg(k + 1));
    mKind[static_cast<size_t>(k)]->setCheckable(true);
    kinds->addAction(mKind[static_cast<size_t>(k)]);
    connect(mKind[static_cast<size_t>(k)], &QAction::triggered, this, [this, k] { SetKind(k); });
  }
  QMenu* size = settings->addMenu(foundation::U("Визуальный размер канала"));
  mCellWidth = item(size, "mCellWidth", "По горизонтали", 0, &TDmxChanEditForm::CellWidthClick);
  mCellHeight = item(size, "mCellHeight", "По вертикали", 0, &TDmxChanEditForm::CellHeightClick);
}

// Runs after the constructor, because it checks menu items and sizes the cells of FrameDmx.
// Without a settings file FlashNum and FaderLen keep the values they already have.
void TDmxChanEditForm::FormCreate() {
  int width = 48, height = 32;
  if (ParamsIni) {
    const TFastIniFile& ini = *ParamsIni;
    FlashNum = ini.ReadInteger(kChanEditSection, "FlashNum", 1);
    foundation::LoadForm(ini, kChanEditSection, this);
    width = ini.ReadInteger(kChanEditSection, "ChW", 48);
    height = ini.ReadInteger(kChanEditSection, "ChH", 32);
    FaderLen = ini.ReadInteger(kChanEditSection, "FaderLen", 2000);
  }
  // The stored kind is not checked when it is read, so this test keeps a stray number from
  // indexing past the three menu items; none is checked then.
  if (FrameDmx->Kind >= 0 && FrameDmx->Kind <= 2) mKind[static_cast<size_t>(FrameDmx->Kind)]->setChecked(true);
  // A size no one could choose in the menu is taken as the default.
  FrameDmx->CellWidth = width >= 32 && width <= 300 ? width : 48;
  FrameDmx->CellHeight = height >= 24 && height <= 200 ? height : 32;
}

// Writes the keys that FormCreate reads, plus "Kind", which the constructor reads. A key renamed
// here must be renamed there as well.
void TDmxChanEditForm::SaveSettings() {
  if (!ParamsIni) return;
  TFastIniFile& ini = *ParamsIni;
  foundation::StoreForm(ini, kChanEditSection, this);
  ini.WriteInteger(kChanEditSection, "Kind", FrameDmx->Kind);
  ini.WriteInteger(kChanEditSection, "FlashNum", FlashNum);
  ini.WriteInteger(kChanEditSection, "ChW", FrameDmx->CellWidth);
  ini.WriteInteger(kChanEditSection, "ChH", FrameDmx->CellHeight);
  ini.WriteInteger(kChanEditSection, "FaderLen", FaderLen);
}

// The common end of the window: QDialog leads both Esc and closing here. ShowDmxChanEditor calls
// it once more after the modal run, and closed_ keeps that second call from saving and copying
// again.
void TDmxChanEditForm::done(int result) {
  if (!closed_) {
    closed_ = true;
    // Stopped first, so no tick starts a live write once the window is ending.
    Timer1->stop();
    SaveSettings();
    // The caller always gets the edited frame back.
    EditFrame = FrameDmx->Frame;
  }
  QDialog::done(result);
}

// Null while there is no DmxForm. The result is fetched anew for each operation and not stored, so
// callers must test it every time.
lighting::RdmxSession* TDmxChanEditForm::Session() const { return DmxForm ? &DmxForm->session() : nullptr; }

void TDmxChanEditForm::ShowLen() { EditDmxLen->setText(QString::number(FrameDmx->Frame.Len)); }

void TDmxChanEditForm::OnChannelSelect(int channel) {
  // Fills the V page for the channel. Updating is set around the changes so that the control
  // handlers do not take them for input; the label counts from 1, so channel 0 shows as 1.
  const auto show_single = [this, channel] {
    Updating = true;
    const int value = FrameDmx->Frame.Value[static_cast<size_t>(channel)];
    LabelSel->setText(QString::number(channel + 1));
    TrackBarV->setValue(255 - value);
    EditVal->setText(QString::number(value));
    Updating = false;
  };
  if (channel < 0 || channel >= lighting::kDmxChannels) return;
  // A channel with no lamp uses the V page alone. Otherwise the lamp's red channel is looked up
  // and the next two are taken as green and blue: red at 9 gives 9, 10 and 11, labelled 10, 11 and
  // 12.
  if (FrameDmx->Frame.Lamp[static_cast<size_t>(channel)] == 0) {
    show_single();
    PageControl1->setCurrentWidget(TabV);
    return;
  }
  PageControl1->setCurrentWidget(TabRGB);
  const int red = FrameDmx->Frame.LampRed(channel);
  for (int k = 0; k < 3; ++k) ShowColor(k + 1, red + k);
  // The V page is filled for a lamp too, so switching to it by hand shows the selected channel.
  show_single();
}

// mark runs from 1 to 3 and is used as mark - 1, with no check. A channel outside the frame leaves
// that colour's controls as they were.
void TDmxChanEditForm::ShowColor(int mark, int channel) {
  if (channel < 0 || channel >= lighting::kDmxChannels) return;
  QLabel* labels[3] = {LabelChanR, LabelChanG, LabelChanB};
  QLineEdit* edits[3] = {EditR, EditG, EditB};
  QSlider* bars[3] = {TrackBarR, TrackBarG, TrackBarB};
  const int value = FrameDmx->Frame.Value[static_cast<size_t>(channel)];
  Updating = true;
  labels[mark - 1]->setText(QString::number(channel + 1));
  edits[mark - 1]->setText(QString::number(value));
  bars[mark - 1]->setValue(255 - value);
  Updating = false;
}

// Carries a change from one control to its partner and into the frame. The control being used is
// not rewritten, which would disturb the cursor or the drag: typing 200 moves the slider to 55,
// and dragging to 55 writes "200" into the edit.
void TDmxChanEditForm::ApplyValue(int mark, int value, bool from_slider) {
  QLineEdit* edits[4] = {EditVal, EditR, EditG, EditB};
  QSlider* bars[4] = {TrackBarV, TrackBarR, TrackBarG, TrackBarB};
  Updating = true;
  if (from_slider) edits[mark]->setText(QString::number(value));
  else bars[mark]->setValue(255 - std::clamp(value, 0, 255));
  Updating = false;
  // The edits take 0..255 only (ChanEditNumber), the sliders likewise.
  const auto v = static_cast<uint8_t>(std::clamp(value, 0, 255));
  // The setters act on the selection held by FrameDmx. Nothing is sent from here; with the box
  // ticked, the next timer tick finds the changed values.
  switch (mark) {
    case 0: FrameDmx->SetSelectedValue(v); break;
    case 1: FrameDmx->SetSelectedRed(v); break;
    case 2: FrameDmx->SetSelectedGreen(v); break;
    default: FrameDmx->SetSelectedBlue(v); break;
  }
}

void TDmxChanEditForm::ReadFrameClick() {
  lighting::RdmxSession* session = Session();
  if (!session) return;
  // The read goes into a copy, so a failed exchange leaves the edited frame as it was.
  lighting::DMX512FRAME copy = FrameDmx->Frame;
  if (!session->ReadFrame(copy)) return;
  FrameDmx->LoadFrame(copy);
  EditDmxLen->setText(QString::number(copy.Len));
}

void TDmxChanEditForm::WriteFrameClick() {
  lighting::RdmxSession* session = Session();
  if (session && session->WriteFrame(FrameDmx->Frame)) {
    // Recorded as sent only after success, so the live write has nothing to repeat, while after a
    // failure the difference remains.
    FrameDmx->MarkSent();
    return;
  }
  ChanEditBox("ВНИМАНИЕ", "Не удалось выполнить запись в DMX ...", MB_ICONERROR);
}

void TDmxChanEditForm::Timer1Timer() {
  // One write at a time: a tick that comes while the last one still waits
  // for the controller is skipped.
  if (!CheckBoxAuto->isChecked() || live_busy_) return;
  live_busy_ = true;
  LiveWriteStep();
  live_busy_ = false;
}

// Sends at most one step per tick, chosen by comparing the working frame with SentFrame. Edits
// made while the box is unticked stay as a difference and are picked up when it is ticked again.
void TDmxChanEditForm::LiveWriteStep() {
  lighting::RdmxSession* session = Session();
  const lighting::DmxLiveWrite step = lighting::NextLiveWrite(FrameDmx->Frame, FrameDmx->SentFrame);
  // Checked before the session, so a missing connection does not untick the box while there is
  // nothing to send.
  if (step.kind == lighting::DmxLiveWrite::kNothing) return;
  bool ok = false;
  if (!session) {
    ok = false;
  } else if (step.kind == lighting::DmxLiveWrite::kWholeFrame) {
    ok = session->WriteFrame(FrameDmx->Frame);
    if (ok) FrameDmx->MarkSent();
  } else {
    const std::vector<uint16_t> values = lighting::LiveWriteValues(FrameDmx->Frame, step);
    // The test for an empty list comes first because values[0] is read in the single-register
    // case.
    ok = !values.empty() &&
         (step.kind == lighting::DmxLiveWrite::kOneRegister
              ? session->WriteRegister(step.first_register, values[0])
              : session->WriteRegisters(step.first_register, static_cast<uint16_t>(values.size()), values.data()));
    // Only the values of this step are recorded as sent; differences elsewhere in the frame are
    // left for later ticks.
    if (ok) lighting::MarkLiveWriteSent(FrameDmx->Frame, step, FrameDmx->SentFrame);
  }
  // A failure turns live writing off, otherwise the failing exchange would be tried again every 50
  // ms. The box has to be ticked again to resume.
  if (!ok) CheckBoxAuto->setChecked(false);
}

// Offers the last number used. Only an accepted answer changes number and FlashNum, so after a
// cancel or a refused text the next prompt starts from the old one.
bool TDmxChanEditForm::AskFlashNumber(int& number) {
  std::string text = std::to_string(FlashNum);
  if (InputString("Задайте номер кадра 1..64", text, 3, true, false) != 1) return false;
  const std::optional<int> typed = ChanEditTyped(text, 1, 64);
  if (!typed) return false;
  number = *typed;
  FlashNum = number;
  return true;
}

// Shows its own message naming the register, so callers just return on false.
bool TDmxChanEditForm::WriteRegisterChecked(uint16_t reg, uint16_t value) {
  lighting::RdmxSession* session = Session();
  if (session && session->WriteRegister(reg, value)) return true;
  ChanEditBox("ВНИМАНИЕ", "Не удалось выполнить запись в регистр " + std::to_string(reg) + " ...", MB_ICONERROR);
  return false;
}

void TDmxChanEditForm::FlashStoreClick() {
  int n = 0;
  if (!AskFlashNumber(n)) return;
  lighting::RdmxSession* session = Session();
  // The edited frame goes to the module's buffer first; if that fails, no register is touched and
  // the stored frames are not affected by this command.
  if (!session || !session->WriteFrameBuffer(FrameDmx->Frame)) {
    ChanEditBox("ВНИМАНИЕ", "Не удалось выполнить запись в буфер DMX ...", MB_ICONERROR);
    return;
  }
  // Frames are numbered from 1 for the user and from 0 in the registers, so frame 5 is written as
  // 4.
  const auto index = static_cast<uint16_t>(n - 1);
  // The || stops at the first failure, so 1039 is written only after 1036 has been accepted.
  // Recall and clear follow the same order with 1040 and 1041.
  if (!WriteRegisterChecked(1036, index) || !WriteRegisterChecked(1039, index)) return;
  ChanEditBox("ВНИМАНИЕ", "Кадр DMX сохранён в энергонезависимой памяти под номером " + std::to_string(n), 0);
}

void TDmxChanEditForm::FlashRecallClick() {
  int n = 0;
  if (!AskFlashNumber(n)) return;
  const auto index = static_cast<uint16_t>(n - 1);
  if (!WriteRegisterChecked(1036, index) || !WriteRegisterChecked(1040, index)) return;
  // Reads the frame back into the editor, which replaces the one being edited.
  ReadFrameClick();
}

void TDmxChanEditForm::FlashClearClick() {
  int n = 0;
  if (!AskFlashNumber(n)) return;
  const auto index = static_cast<uint16_t>(n - 1);
  if (!WriteRegisterChecked(1036, index)) return;
  lighting::RdmxSession* session = Session();
  if (!session || !session->WriteRegister(1041, index)) return;
  ChanEditBox("ВНИМАНИЕ", "Кадр DMX номер " + std::to_string(n) + " очищен...", 0);
}

void TDmxChanEditForm::FaderClick() {
  std::string text = std::to_string(FaderLen);
  if (InputString("Задайте длительность эффекта 0..60000 мс", text, 5, true, false) != 1) return;
  // A length outside the box's range is refused, not replaced by 2000.
  const std::optional<int> length = ChanEditTyped(text, 0, 65535);
  if (!length) return;
  // Kept before the exchange, so the typed length is offered again and used by FaderStartClick
  // even if this start fails. The accepted range ends at 65535, so the cast to uint16_t below
  // keeps the number.
  FaderLen = *length;
  lighting::RdmxSession* session = Session();
  if (!session || !session->StartFader(FrameDmx->Frame, static_cast<uint16_t>(FaderLen)))
    ChanEditBox("ВНИМАНИЕ", "Не удалось записать в R-DMX", MB_ICONWARNING);
}

void TDmxChanEditForm::FaderStartClick() {
  // FaderLen comes from the settings without a range check. A stored 70000 would be cut to 4464 by
  // the cast, so anything outside the 16-bit range becomes 2000 instead.
  if (FaderLen < 0 || FaderLen > 65535) FaderLen = 2000;
  if (lighting::RdmxSession* session = Session()) session->StartFader(FrameDmx->Frame, static_cast<uint16_t>(FaderLen));
}

void TDmxChanEditForm::OpenClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = kChanEditFilter;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  switch (ChanEditFormat(answer.value)) {
    case 'x':
      ChanEditBox("Сообщение", "Не реализовано...", MB_ICONWARNING);
      return;
    case 'd': {
      // Loaded into a copy that replaces the working frame only after the load has succeeded.
      lighting::DMX512FRAME frame = FrameDmx->Frame;
      // A file that cannot be read or is empty changes nothing.
      if (!lighting::LoadRawFrameFile(answer.value, &frame)) return;
      FrameDmx->Frame = frame;
      break;
    }
    default: {
      // A file that cannot be read or holds a damaged number changes nothing.
      std::string error;
      if (!lighting::LoadFrameFile(answer.value, &FrameDmx->Frame, &error)) {
        // A failure without an error text ends silently; a box appears only when the loader gives
        // a reason.
        if (!error.empty()) ChanEditBox("ВНИМАНИЕ", error, MB_ICONERROR);
        return;
      }
      break;
    }
  }
  // Reached only after a successful load in either format. SentFrame is not touched, so with live
  // writing on, the next tick compares the loaded frame with what was last sent.
  ShowLen();
  FrameDmx->PaintBox1->update();
}

void TDmxChanEditForm::SaveClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.text = kChanEditFilter;
  request.value = "frm";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  // The answered name decides the format, and the extension is then settled by
  // DmxFileNameWithExtension. A plain "show" has no known extension and so takes the .frm branch.
  switch (ChanEditFormat(answer.value)) {
    case 'x':
      ChanEditBox("Сообщение", "Не реализовано...", MB_ICONWARNING);
      return;
    case 'd':
      // A file that cannot be written is left as it was, without a box.
      lighting::SaveRawFrameFile(lighting::DmxFileNameWithExtension(answer.value, ".dmx"), FrameDmx->Frame);
      return;
    default: {
      // The completed path is kept so that the message names the file actually tried and not the
      // name as typed.
      const std::string path = lighting::DmxFileNameWithExtension(answer.value, ".frm");
      if (!lighting::SaveFrameFile(path, FrameDmx->Frame))
        ChanEditBox("ВНИМАНИЕ", "Не удалось записать файл \"" + path + "\" !", MB_ICONERROR);
      return;
    }
  }
}

void TDmxChanEditForm::SetKind(int kind) {
  // The range test protects the index into mKind, which has three items.
  if (kind < 0 || kind > 2) return;
  mKind[static_cast<size_t>(kind)]->setChecked(true);
  FrameDmx->Kind = kind;
  FrameDmx->PaintBox1->update();
}

void TDmxChanEditForm::CellWidthClick() {
  std::string text = std::to_string(FrameDmx->CellWidth);
  if (InputString("Задайте ширину визуального представления канала 32..300", text, 3, true, false) != 1) return;
  // The same 32..300 that FormCreate accepts from the settings. Widening only this range would
  // make a wider choice fall back to 48 at the next opening.
  const std::optional<int> n = ChanEditTyped(text, 32, 300);
  if (!n) return;
  FrameDmx->CellWidth = *n;
  FrameDmx->PaintBox1->update();
}

void TDmxChanEditForm::CellHeightClick() {
  std::string text = std::to_string(FrameDmx->CellHeight);
  if (InputString("Задайте высоту визуального представления канала 24..200", text, 3, true, false) != 1) return;
  // Likewise tied to the 24..200 check in FormCreate, where a height outside it falls back to 32.
  const std::optional<int> n = ChanEditTyped(text, 24, 200);
  if (!n) return;
  FrameDmx->CellHeight = *n;
  FrameDmx->PaintBox1->update();
}

// Blocks until the editor ends and then leaves the edited frame in frame, whichever way the window
// was closed; there is no cancel that discards the edits.
void ShowDmxChanEditor(QWidget* owner, lighting::DMX512FRAME& frame) {
  TDmxChanEditForm editor(owner, frame);
  editor.FormCreate();
  DmxChanEditForm = &editor;
  foundation::ExecModal(editor);
  // A runner that answers without closing still hands the frame back.
  static_cast<QDialog&>(editor).done(editor.result());
  // Cleared while the editor still exists, so the global does not point at a destroyed object.
  DmxChanEditForm = nullptr;
}

}  // namespace lighting_ui
