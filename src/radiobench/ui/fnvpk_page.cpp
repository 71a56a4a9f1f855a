/*
 * Edits a set of radio registers held in regs_ and moves it between the device, ini files and
 * named profiles. The same registers are shown twice, as one bit editor per register and as named
 * fields such as offset, power and data rate. An edit on either side goes into regs_ first, and
 * the other side is then redrawn from it. While a redraw runs, refreshing_ is up so that the
 * values it sets are not taken for the operator's edits. The device is reached only through the
 * functions in host_, and only when the page is shown or its read and write buttons are pressed.
 */
#include "radiobench/ui/fnvpk_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/ui/bitfields_edit_frame.h"
#include "foundation/ui/qt_text.h"
#include "radio/value_texts.h"

namespace {

constexpr const char* kFnvPkFilter = "FNV-PK radio registers (*.fnv-pk-regs.ini)|*.fnv-pk-regs.ini|All files (*.*)|*.*";
// This section holds only the list of profile names; the registers of each profile go to a section
// of their own, named by FnvPkProfileSection.
constexpr const char* kFnvPkProfilesSection = "GpnE";

QLabel* FnvPkNamedLabel(QWidget* owner, const char* name) {
  auto* l = new QLabel(owner);
  l->setObjectName(name);
  return l;
}

QSpinBox* FnvPkSpin(QWidget* owner, const char* name, int low, int high) {
  auto* b = new QSpinBox(owner);
  b->setObjectName(name);
  b->setRange(low, high);
  return b;
}

// Adding the widgets to the box's layout makes the box their parent, so the owner they were
// created with is only temporary.
QGroupBox* FnvPkGroup(QWidget* owner, const char* caption, std::initializer_list<QWidget*> widgets) {
  auto* g = new QGroupBox(foundation::U(caption), owner);
  auto* row = new QHBoxLayout(g);
  for (QWidget* w : widgets) row->addWidget(w);
  return g;
}

QPushButton* FnvPkButton(QWidget* owner, const char* name, const char* caption) {
  auto* b = new QPushButton(foundation::U(caption), owner);
  b->setObjectName(name);
  return b;
}

}  // namespace

// Builds the page without touching the device; the first read comes with TabSheetFnvPkSetupShow.
// If host.profiles is set, it must outlive the page, because the destructor writes to it.
TFnvPkPage::TFnvPkPage(QWidget* parent, Host host) : QWidget(parent), host_(std::move(host)) {
  setObjectName("TabSheetFnvPkSetup");
  auto* top = new QVBoxLayout(this);
  labelInfo = new QLabel(this);
  labelInfo->setObjectName("labelInfo");
  top->addWidget(labelInfo);

  auto* fields = new QHBoxLayout();
  fields->addWidget(new QLabel(foundation::U("Частота:"), this));
  FnvPkF = new QLabel(this);
  FnvPkF->setObjectName("FnvPkF");
  fields->addWidget(FnvPkF);
  fields->addWidget(new QLabel(foundation::U("Смещение:"), this));
  FnvPkFOff = new QSpinBox(this);
  FnvPkFOff->setObjectName("FnvPkFOff");
  // The ends of this range are also what the two limit captions are computed from in
  // ShowRegisterValues, so changing it changes them too.
  FnvPkFOff->setRange(-512, 511);
  fields->addWidget(FnvPkFOff);
  fields->addWidget(new QLabel(foundation::U("Мощность:"), this));
  FnvPkPower = new QSpinBox(this);
  FnvPkPower->setObjectName("FnvPkPower");
  FnvPkPower->setRange(0, 7);
  fields->addWidget(FnvPkPower);
  FnvPkPowerLabel = new QLabel(this);
  FnvPkPowerLabel->setObjectName("FnvPkPowerLabel");
  fields->addWidget(FnvPkPowerLabel);
  fields->addStretch();
  top->addLayout(fields);
  auto* named = new QGridLayout();
  // Must come before the first ShowRegisterValues, which writes to every control created there.
  BuildFieldControls(this, named);
  top->addLayout(named);

  auto* area = new QWidget(this);
  area->setObjectName("FnvPkRegistersArea");
  auto* grid = new QGridLayout(area);
  grid->setSpacing(4);
  const auto& table = radio::FnvPkRegisterTable();
  for (size_t i = 0; i < table.size(); ++i) {
    auto* editor = new TBitfieldsEditFrame(area, nullptr, table[i].bits.data(), 8, table[i].title, table[i].initial);
    editor->setObjectName(QString("reg_frame_%1").arg(i));
    // Copied by value, since the handler outlives this pass of the loop.
    const uint8_t reg = table[i].address;
    // A bit edit refreshes only the named fields. The editors are left alone because the one being
    // used already shows the new value and no other register has changed.
    editor->OnChange = [this, reg](TBitfieldsEditFrame* e, void*) {
      // Values put in by EditorsFromRegisters must not be stored again as edits.
      if (refreshing_) return;
      regs_.SetEditedBits(reg, static_cast<uint8_t>(e->GetValue()));
      ShowRegisterValues();
    };
    // Five to a row: the whole table in view within the window's height.
    grid->addWidget(editor, static_cast<int>(i / 5), static_cast<int>(i % 5));
    // Kept in table order: EditorsFromRegisters relies on Editors[i] belonging to table[i].
    Editors.push_back(editor);
  }
  top->addWidget(area, 1);

  auto* buttons = new QHBoxLayout();
  auto* read = FnvPkButton(this, "FnvPkRegsRead", "Прочитать");
  auto* write = FnvPkButton(this, "FnvPkRegsWrite", "Записать");
  auto* store = FnvPkButton(this, "FnvPkRegsStore", "Экспортировать в файл");
  auto* restore = FnvPkButton(this, "FnvPkRegsRestore", "Импортировать из файла");
  ProfilesCombo = new QComboBox(this);
  ProfilesCombo->setObjectName("ProfilesCombo");
  ProfilesCombo->setMinimumWidth(160);
  auto* save = FnvPkButton(this, "ProfilesSave", "В новый профиль");
  auto* update = FnvPkButton(this, "ProfilesUpdate", "В выбранный профиль");
  auto* remove = FnvPkButton(this, "ProfilesDelete", "Удалить профиль");
  auto* defaults = FnvPkButton(this, "ProfilesSetDefaults", "По умолчанию");
  for (QWidget* w : std::initializer_list<QWidget*>{read, write, store, restore, ProfilesCombo, save, update, remove,
                                                    defaults})
    buttons->addWidget(w);
  top->addLayout(buttons);
  connect(read, &QPushButton::clicked, this, [this] { FnvPkRegsReadClick(); });
  connect(write, &QPushButton::clicked, this, [this] { FnvPkRegsWriteClick(); });
  connect(store, &QPushButton::clicked, this, [this] { FnvPkRegsStoreClick(); });
  connect(restore, &QPushButton::clicked, this, [this] { FnvPkRegsRestoreClick(); });
  connect(save, &QPushButton::clicked, this, [this] { ProfilesSaveClick(); });
  connect(update, &QPushButton::clicked, this, [this] { ProfilesUpdateClick(); });
  connect(remove, &QPushButton::clicked, this, [this] { ProfilesDeleteClick(); });
  connect(defaults, &QPushButton::clicked, this, [this] { ProfilesSetDefaultsClick(); });
  // activated comes only from the operator's choice. With currentIndexChanged, filling the list or
  // saving a new profile would load a profile over the registers being edited.
  connect(ProfilesCombo, &QComboBox::activated, this, [this] { ProfilesComboChange(); });
  // A named field may touch bits of several registers, so after the change all the bit editors are
  // redrawn, and through them the fields.
  connect(FnvPkFOff, &QSpinBox::valueChanged, this, [this](int v) {
    if (refreshing_) return;
    regs_.SetOffset(v);
    EditorsFromRegisters();
  });
  connect(FnvPkPower, &QSpinBox::valueChanged, this, [this](int v) {
    if (refreshing_) return;
    regs_.SetPower(v);
    EditorsFromRegisters();
  });
  // The first name added becomes the current one without its registers being loaded. Picking it
  // loads them, since activated is emitted even when the choice stays the same.
  if (host_.profiles)
    for (const auto& name : radio::LoadFnvPkProfileNames(*host_.profiles, kFnvPkProfilesSection))
      ProfilesCombo->addItem(foundation::U(name));
  ShowRegisterValues();
}

// Creates the named fields, groups them and connects them to regs_. The ranges are set before the
// connections, so setting them up cannot change a register.
void TFnvPkPage::BuildFieldControls(QWidget* owner, QGridLayout* grid) {
  FnvPkFHigh = new QCheckBox(foundation::U("Высокие частоты"), owner);
  FnvPkFHigh->setObjectName("FnvPkFHigh");
  FnvPkFBand = new QSlider(Qt::Horizontal, owner);
  FnvPkFBand->setObjectName("FnvPkFBand");
  // The ends 0 and 31 also feed the two frequency captions beside the slider.
  FnvPkFBand->setRange(0, 31);
  FnvPkFBandMin = FnvPkNamedLabel(owner, "FnvPkFBandMin");
  FnvPkFBandMax = FnvPkNamedLabel(owner, "FnvPkFBandMax");
  FnvPkFOffMin = FnvPkNamedLabel(owner, "FnvPkFOffMin");
  FnvPkFOffMax = FnvPkNamedLabel(owner, "FnvPkFOffMax");
  FnvPkFNom = FnvPkSpin(owner, "FnvPkFNom", 0, 65535);
  FnvPkFNomMin = FnvPkNamedLabel(owner, "FnvPkFNomMin");
  FnvPkFNomMax = FnvPkNamedLabel(owner, "FnvPkFNomMax");
  FnvPkFChannel = FnvPkSpin(owner, "FnvPkFChannel", 0, 255);
  FnvPkFStep = FnvPkSpin(owner, "FnvPkFStep", 0, 255);
  FnvPkDev = FnvPkSpin(owner, "FnvPkDev", 0, 511);
  FnvPkDevLabel = FnvPkNamedLabel(owner, "FnvPkDevLabel");
  // This box works on TxDeviation, and its group caption speaks of transmission; FnvPkDev above
  // works on Deviation, the receiving side.
  FnvPkDevRecv = FnvPkSpin(owner, "FnvPkDevRecv", 0, 511);
  FnvPkDevRecvLabel = FnvPkNamedLabel(owner, "FnvPkDevRecvLabel");
  // A checked box means the low rate, as its caption says: it is tied to LowRate and SetLowRate.
  FnvPkDatarateHigh = new QCheckBox(foundation::U("Низкая скорость"), owner);
  FnvPkDatarateHigh->setObjectName("FnvPkDatarateHigh");
  FnvPkDatarate = FnvPkSpin(owner, "FnvPkDatarate", 0, 65535);
  FnvPkDatarateLabel = FnvPkNamedLabel(owner, "FnvPkDatarateLabel");
  FnvPkDatarateMin = FnvPkNamedLabel(owner, "FnvPkDatarateMin");
  FnvPkDatarateMax = FnvPkNamedLabel(owner, "FnvPkDatarateMax");
  FnvPkPGA = new QSlider(Qt::Horizontal, owner);
  FnvPkPGA->setObjectName("FnvPkPGA");
  FnvPkPGA->setRange(0, 8);
  FnvPkPGALabel = FnvPkNamedLabel(owner, "FnvPkPGALabel");
  FnvPkPGAEnable = new QCheckBox(foundation::U("Включить"), owner);
  FnvPkPGAEnable->setObjectName("FnvPkPGAEnable");
  // The two buttons exclude each other because they end up with the same parent, the group box.
  // Moving one to another box would let both be checked.
  radioLNAG5 = new QRadioButton(foundation::U("5 dB"), owner);
  radioLNAG5->setObjectName("radioLNAG5");
  radioLNAG25 = new QRadioButton(foundation::U("25 dB"), owner);
  radioLNAG25->setObjectName("radioLNAG25");

  grid->addWidget(FnvPkGroup(owner, "Диапазон", {FnvPkFHigh, FnvPkFBandMin, FnvPkFBand, FnvPkFBandMax}), 0, 0);
  grid->addWidget(FnvPkGroup(owner, "Номинальная частота", {FnvPkFNomMin, FnvPkFNom, FnvPkFNomMax}), 0, 1);
  grid->addWidget(FnvPkGroup(owner, "Смещение", {FnvPkFOffMin, FnvPkFOffMax}), 0, 2);
  grid->addWidget(FnvPkGroup(owner, "Канал и шаг", {FnvPkFChannel, FnvPkFStep}), 0, 3);
  grid->addWidget(FnvPkGroup(owner, "Девиация частоты при приёме", {FnvPkDev, FnvPkDevLabel}), 1, 0);
  grid->addWidget(FnvPkGroup(owner, "Девиация частоты при передаче", {FnvPkDevRecv, FnvPkDevRecvLabel}), 1, 1);
  grid->addWidget(FnvPkGroup(owner, "Скорость данных",
                             {FnvPkDatarateHigh, FnvPkDatarateMin, FnvPkDatarate, FnvPkDatarateMax, FnvPkDatarateLabel}),
                  1, 2, 1, 2);
  grid->addWidget(FnvPkGroup(owner, "PGA Gain Override Value",
                             {FnvPkPGAEnable, FnvPkPGA, FnvPkPGALabel, radioLNAG5, radioLNAG25}),
                  2, 0, 1, 2);

  // Check boxes and radio buttons use clicked, which setChecked does not emit. Sliders and spin
  // boxes have only valueChanged here, which setValue does emit, so for them the refreshing_ test
  // in FieldEdited is essential.
  connect(FnvPkFHigh, &QCheckBox::clicked, this, [this](bool on) { FieldEdited([this, on] { regs_.SetHighBand(on); }); });
  connect(FnvPkFBand, &QSlider::valueChanged, this, [this](int v) { FieldEdited([this, v] { regs_.SetBand(v); }); });
  connect(FnvPkFNom, &QSpinBox::valueChanged, this, [this](int v) { FieldEdited([this, v] { regs_.SetNominal(v); }); });
  connect(FnvPkFChannel, &QSpinBox::valueChanged, this,
          [this](int v) { FieldEdited([this, v] { regs_.SetChannel(v); }); });
  connect(FnvPkFStep, &QSpinBox::valueChanged, this, [this](int v) { FieldEdited([this, v] { regs_.SetStep(v); }); });
  connect(FnvPkDev, &QSpinBox::valueChanged, this, [this](int v) { FieldEdited([this, v] { regs_.SetDeviation(v); }); });
  connect(FnvPkDevRecv, &QSpinBox::valueChanged, this,
          [this](int v) { FieldEdited([this, v] { regs_.SetTxDeviation(v); }); });
  connect(FnvPkDatarateHigh, &QCheckBox::clicked, this,
          [this](bool on) { FieldEdited([this, on] { regs_.SetLowRate(on); }); });
  connect(FnvPkDatarate, &QSpinBox::valueChanged, this,
          [this](int v) { FieldEdited([this, v] { regs_.SetDataRate(v); }); });
  connect(FnvPkPGA, &QSlider::valueChanged, this, [this](int v) { FieldEdited([this, v] { regs_.SetPgaPosition(v); }); });
  connect(FnvPkPGAEnable, &QCheckBox::clicked, this,
          [this](bool on) { FieldEdited([this, on] { regs_.SetPgaEnabled(on); }); });
  connect(radioLNAG5, &QRadioButton::clicked, this, [this] { FieldEdited([this] { regs_.SetLna25(false); }); });
  connect(radioLNAG25, &QRadioButton::clicked, this, [this] { FieldEdited([this] { regs_.SetLna25(true); }); });
}

// The common path of the named fields: apply the change to regs_, then redraw everything from it.
// The control therefore ends up showing what the registers really hold, which may differ from what
// was entered.
void TFnvPkPage::FieldEdited(const std::function<void()>& change) {
  if (refreshing_) return;
  change();
  EditorsFromRegisters();
}

// Saves the names in the order of the list. This is the only place where the page calls Save on
// the profiles, so registers stored in them earlier by the profile buttons also rely on it. The
// combo box is still alive here, as child widgets are deleted later, by the base class.
TFnvPkPage::~TFnvPkPage() {
  if (!host_.profiles) return;
  std::vector<std::string> names;
  for (int i = 0; i < ProfilesCombo->count(); ++i) names.push_back(ProfilesCombo->itemText(i).toStdString());
  radio::SaveFnvPkProfileNames(*host_.profiles, kFnvPkProfilesSection, names);
  host_.profiles->Save();
}

// The full redraw, needed after any change of regs_ that did not come from a bit editor.
void TFnvPkPage::EditorsFromRegisters() {
  refreshing_ = true;
  const auto& table = radio::FnvPkRegisterTable();
  for (size_t i = 0; i < table.size(); ++i) {
    // The pointer is used unchecked, so each address in the table must have a slot in regs_.
    const radio::FnvPkSlot* slot = regs_.Slot(table[i].address);
    // The device's value is the reference and the edited one is the value, so an editor is given
    // both sides of a pending change.
    Editors[i]->SetReferenceValue(slot->device);
    Editors[i]->SetValue(slot->edited);
  }
  // refreshing_ is a plain flag and not a counter. ShowRegisterValues raises and lowers it itself,
  // so it is called after this loop; called inside, it would lower the flag too early.
  refreshing_ = false;
  ShowRegisterValues();
}

// Redraws the named fields and captions but not the bit editors. A box limits a value to its own
// range, so without the flag a limited value would be written back into regs_.
void TFnvPkPage::ShowRegisterValues() {
  refreshing_ = true;
  FnvPkF->setText(foundation::U(radio::FrequencyText(static_cast<double>(regs_.CarrierHz()))));
  FnvPkFOff->setValue(regs_.Offset());
  FnvPkPower->setValue(regs_.Power());
  FnvPkPowerLabel->setText(foundation::U(regs_.PowerText()));
  labelInfo->setText(foundation::U(regs_.InfoText()));
  const auto hz = [](long long value) { return foundation::U(radio::FrequencyText(static_cast<double>(value))); };
  const auto bps = [](long long value) { return foundation::U(radio::DataRateText(static_cast<double>(value))); };
  FnvPkFHigh->setChecked(regs_.HighBand());
  FnvPkFBand->setValue(regs_.Band());
  // The limit captions are recomputed on each redraw, because the same field value can stand for
  // another frequency once other registers change.
  FnvPkFBandMin->setText(hz(regs_.BandHz(FnvPkFBand->minimum())));
  FnvPkFBandMax->setText(hz(regs_.BandHz(FnvPkFBand->maximum())));
  FnvPkFOffMin->setText(hz(regs_.FieldStepHz(FnvPkFOff->minimum())));
  FnvPkFOffMax->setText(hz(regs_.FieldStepHz(FnvPkFOff->maximum())));
  FnvPkFNom->setValue(regs_.Nominal());
  FnvPkFNomMin->setText(hz(regs_.FieldStepHz(FnvPkFNom->minimum())));
  FnvPkFNomMax->setText(hz(regs_.FieldStepHz(FnvPkFNom->maximum())));
  FnvPkFChannel->setValue(regs_.Channel());
  FnvPkFStep->setValue(regs_.Step());
  FnvPkDev->setValue(regs_.Deviation());
  // One unit of deviation is 625 Hz: a field of 80 shows as 50000 Hz, and the largest, 511, as
  // 319375 Hz.
  FnvPkDevLabel->setText(hz(regs_.Deviation() * 625LL));
  FnvPkDevRecv->setValue(regs_.TxDeviation());
  FnvPkDevRecvLabel->setText(hz(regs_.TxDeviation() * 625LL));
  FnvPkDatarateHigh->setChecked(regs_.LowRate());
  FnvPkDatarate->setValue(regs_.DataRate());
  // All three rate captions go through RateBps, which converts a field value into bits per second.
  FnvPkDatarateLabel->setText(bps(regs_.RateBps(regs_.DataRate())));
  FnvPkDatarateMin->setText(bps(regs_.RateBps(FnvPkDatarate->minimum())));
  FnvPkDatarateMax->setText(bps(regs_.RateBps(FnvPkDatarate->maximum())));
  FnvPkPGA->setValue(regs_.PgaPosition());
  FnvPkPGALabel->setText(foundation::U(regs_.PgaText()));
  FnvPkPGAEnable->setChecked(regs_.PgaEnabled());
  // The gain position and the two LNA buttons can be changed only while the override is enabled;
  // they still show their values when it is not.
  FnvPkPGA->setEnabled(regs_.PgaEnabled());
  radioLNAG5->setEnabled(regs_.PgaEnabled());
  radioLNAG25->setEnabled(regs_.PgaEnabled());
  (regs_.Lna25() ? radioLNAG25 : radioLNAG5)->setChecked(true);
  refreshing_ = false;
}

// The one route to the device, for reading and writing alike. The host's functions pause, resume
// and status are optional, but the EPROM functions are handed on as they are.
void TFnvPkPage::ReadOrWrite(bool write) {
  // An empty pause counts as access granted. If pause refuses, regs_ stays as it was and resume is
  // not called, since nothing was paused.
  if (host_.pause && !host_.pause()) {
    if (host_.status) host_.status("ВНИМАНИЕ! Нет доступа к ТДВ-Э...");
    return;
  }
  radio::FnvPkWriteFailure failure = radio::FnvPkWriteFailure::kNone;
  last_count_ = write ? regs_.Write(host_.read_eprom, host_.write_eprom, &failure) : regs_.Read(host_.read_eprom);
  // Resumed before the redraw and, above all, before the message box below, which would otherwise
  // keep the pause going until the operator answers it.
  if (host_.resume) host_.resume();
  // Done after a failure as well, so the editors show whatever regs_ holds after a write that
  // stopped part of the way.
  EditorsFromRegisters();
  if (!write) {
    if (host_.status) host_.status("Регистры прочитаны");
    return;
  }
  switch (failure) {
    case radio::FnvPkWriteFailure::kNone:
      if (host_.status) host_.status("Регистры записаны");
      return;
    case radio::FnvPkWriteFailure::kWrite:
      if (host_.status) host_.status("Не удается записать в EPROM...");
      return;
    case radio::FnvPkWriteFailure::kRead: {
      // Nothing goes over a register that could not be read.
      if (host_.status) host_.status("Не удается прочитать из EPROM...");
      foundation::MessageBoxCaption("Ошибка", "Не удается прочитать из EPROM...", MB_OK | MB_ICONWARNING);
      return;
    }
  }
}

// Works as the read button does, with the same access check and messages, but calls Invalidate
// first.
void TFnvPkPage::TabSheetFnvPkSetupShow() {
  regs_.Invalidate();
  ReadOrWrite(false);
}

void TFnvPkPage::FnvPkRegsReadClick() { ReadOrWrite(false); }
void TFnvPkPage::FnvPkRegsWriteClick() { ReadOrWrite(true); }

// The section "0" must match the one ImportFrom reads, or exported files could not be imported
// again. The result is that of Save.
bool TFnvPkPage::ExportTo(const std::string& path) {
  TFastIniFile ini(path, true);
  regs_.Store(ini, "0");
  return ini.Save();
}

// On a refusal the reason is left in the caller's string and the editors are not redrawn. A
// successful import changes only the page; the device gets the values with the write button.
bool TFnvPkPage::ImportFrom(const std::string& path, std::string* refusal) {
  if (!regs_.RestoreFile(path, "0", refusal)) return false;
  EditorsFromRegisters();
  return true;
}

void TFnvPkPage::FnvPkRegsStoreClick() {
  DialogRequest ask;
  ask.kind = "savefile";
  ask.text = kFnvPkFilter;
  ask.value = "fnv-pk-regs.ini";
  const DialogAnswer chosen = foundation::RunDialog(ask);
  if (chosen.button != IDOK || chosen.value.empty()) return;
  // Only a failure is reported; a successful export leaves the status as it is.
  if (!ExportTo(chosen.value) && host_.status) host_.status("Не удается записать файл " + chosen.value);
}

void TFnvPkPage::FnvPkRegsRestoreClick() {
  DialogRequest ask;
  ask.kind = "openfile";
  ask.text = kFnvPkFilter;
  const DialogAnswer chosen = foundation::RunDialog(ask);
  if (chosen.button != IDOK || chosen.value.empty()) return;
  std::string refusal;
  if (!ImportFrom(chosen.value, &refusal)) foundation::MessageBoxText(refusal, MB_OK | MB_ICONERROR);
}

// Entering a name that is already listed adds no second entry but stores the current registers
// under it, just as ProfilesUpdateClick does. The comparison is case-sensitive.
void TFnvPkPage::ProfilesSaveClick() {
  std::string name;
  if (InputString("Введите название профиля", name, 0, false, false) != IDOK || name.empty()) return;
  if (ProfilesCombo->findText(foundation::U(name)) < 0) ProfilesCombo->addItem(foundation::U(name));
  // Selecting by code does not emit activated, so the profile is not loaded back before it has
  // been stored.
  ProfilesCombo->setCurrentIndex(ProfilesCombo->findText(foundation::U(name)));
  if (host_.profiles) regs_.Store(*host_.profiles, radio::FnvPkProfileSection(name));
}

// Stores without asking. With nothing selected the text is empty and nothing happens.
void TFnvPkPage::ProfilesUpdateClick() {
  const std::string name = ProfilesCombo->currentText().toStdString();
  if (name.empty() || !host_.profiles) return;
  regs_.Store(*host_.profiles, radio::FnvPkProfileSection(name));
}

// Loads the chosen profile into the page only; nothing is sent to the device. If Restore refuses,
// its reason is shown and the editors are not redrawn.
void TFnvPkPage::ProfilesComboChange() {
  const std::string name = ProfilesCombo->currentText().toStdString();
  if (name.empty() || !host_.profiles) return;
  std::string refusal;
  if (!regs_.Restore(*host_.profiles, radio::FnvPkProfileSection(name), &refusal)) {
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONERROR);
    return;
  }
  EditorsFromRegisters();
}

void TFnvPkPage::ProfilesDeleteClick() {
  const int at = ProfilesCombo->currentIndex();
  // Only the entry in the list goes here; the shorter list is saved by the destructor. The combo
  // box moves to another profile by itself, but without activated, so the registers on the page
  // stay.
  if (at >= 0) ProfilesCombo->removeItem(at);
}

// Changes only the page's registers; the device keeps its own until the write button is pressed.
void TFnvPkPage::ProfilesSetDefaultsClick() {
  regs_.SetDefaults();
  EditorsFromRegisters();
}
