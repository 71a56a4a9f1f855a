/*
 * Builds a page that edits a set of radio registers held in regs_, through one bit editor per
 * table row and two spin boxes for offset and power. A change goes into regs_ first and the
 * widgets are then refilled from it, all editors by EditorsFromRegisters or just the derived
 * fields by ShowRegisterValues. refreshing_ keeps that refilling from being taken for user input.
 * Reading and writing the block run through the host's callbacks, between its pause and resume;
 * profiles live in the host's ini file, which may be absent.
 */
#include "radio/bench/ui/fnvpk_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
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
constexpr const char* kFnvPkProfilesSection = "GpnE";

QPushButton* FnvPkButton(QWidget* owner, const char* name, const char* caption) {
  auto* b = new QPushButton(foundation::U(caption), owner);
  b->setObjectName(name);
  return b;
}

}  // namespace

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

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto* area = new QWidget(scroll);
  area->setObjectName("FnvPkRegistersArea");
  auto* grid = new QGridLayout(area);
  grid->setSpacing(4);
  const auto& table = radio::FnvPkRegisterTable();
  for (size_t i = 0; i < table.size(); ++i) {
    auto* editor = new TBitfieldsEditFrame(area, nullptr, table[i].bits.data(), 8, table[i].title, table[i].initial);
    editor->setObjectName(QString("reg_frame_%1").arg(i));
    // Copied by value into the handler, which outlives this loop turn.
    const uint8_t reg = table[i].address;
    editor->OnChange = [this, reg](TBitfieldsEditFrame* e, void*) {
      // A change reported while the page fills itself is not the user's and must not be stored as
      // an edit.
      if (refreshing_) return;
      regs_.SetEdited(reg, static_cast<uint8_t>(e->GetValue()));
      // The editor already shows its new value; frequency, offset, power and info text may follow
      // from it and are redrawn.
      ShowRegisterValues();
    };
    // Four editors a row: entry 5 lands in row 1, column 1.
    grid->addWidget(editor, static_cast<int>(i / 4), static_cast<int>(i % 4));
    // Keeps the order of the register table; EditorsFromRegisters pairs Editors[i] with table[i].
    Editors.push_back(editor);
  }
  scroll->setWidget(area);
  top->addWidget(scroll, 1);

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
  // activated fires on a user's choice, not on addItem or setCurrentIndex, so saving a new profile
  // or filling the list does not load registers.
  connect(ProfilesCombo, &QComboBox::activated, this, [this] { ProfilesComboChange(); });
  // valueChanged also fires when ShowRegisterValues calls setValue, hence the guard. An offset can
  // alter several registers, so all editors are refilled.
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
  if (host_.profiles)
    for (const auto& name : radio::LoadFnvPkProfileNames(*host_.profiles, kFnvPkProfilesSection))
      ProfilesCombo->addItem(foundation::U(name));
  ShowRegisterValues();
}

// While the page lives the list of names is held by the combo, so it is written back here. The
// combo is a child widget and still exists during this body; the host's ini file has to outlive
// the page.
TFnvPkPage::~TFnvPkPage() {
  if (!host_.profiles) return;
  std::vector<std::string> names;
  for (int i = 0; i < ProfilesCombo->count(); ++i) names.push_back(ProfilesCombo->itemText(i).toStdString());
  radio::SaveFnvPkProfileNames(*host_.profiles, kFnvPkProfilesSection, names);
  host_.profiles->Save();
}

void TFnvPkPage::EditorsFromRegisters() {
  refreshing_ = true;
  const auto& table = radio::FnvPkRegisterTable();
  for (size_t i = 0; i < table.size(); ++i) {
    // Relies on regs_ having a slot for each address of the register table.
    const radio::FnvPkSlot* slot = regs_.Slot(table[i].address);
    Editors[i]->SetReferenceValue(slot->device);
    Editors[i]->SetValue(slot->edited);
  }
  refreshing_ = false;
  // Has to come after the loop: ShowRegisterValues clears refreshing_ when it ends, which would
  // let changes from the remaining editors through.
  ShowRegisterValues();
}

void TFnvPkPage::ShowRegisterValues() {
  refreshing_ = true;
  FnvPkF->setText(foundation::U(radio::FrequencyText(static_cast<double>(regs_.CarrierHz()))));
  FnvPkFOff->setValue(regs_.Offset());
  FnvPkPower->setValue(regs_.Power());
  FnvPkPowerLabel->setText(foundation::U(regs_.PowerText()));
  labelInfo->setText(foundation::U(regs_.InfoText()));
  refreshing_ = false;
}

// A host without a pause callback counts as ready. When pause refuses, nothing is read or written
// and resume is not called; otherwise resume follows the transfer before the widgets are refilled.
void TFnvPkPage::ReadOrWrite(bool write) {
  if (host_.pause && !host_.pause()) {
    if (host_.status) host_.status("ВНИМАНИЕ! Нет доступа к ТДВ-Э...");
    return;
  }
  last_count_ = write ? regs_.Write(host_.write_eprom) : regs_.Read(host_.read_eprom);
  if (host_.resume) host_.resume();
  EditorsFromRegisters();
  if (host_.status) host_.status(write ? "Регистры записаны" : "Регистры прочитаны");
}

void TFnvPkPage::TabSheetFnvPkSetupShow() {
  // Must precede the read, or it would apply to the values just fetched.
  regs_.Invalidate();
  ReadOrWrite(false);
}

void TFnvPkPage::FnvPkRegsReadClick() { ReadOrWrite(false); }
void TFnvPkPage::FnvPkRegsWriteClick() { ReadOrWrite(true); }

bool TFnvPkPage::ExportTo(const std::string& path) {
  TFastIniFile ini(path, true);
  // Section "0" is also the one ImportFrom reads.
  regs_.Store(ini, "0");
  return ini.Save();
}

bool TFnvPkPage::ImportFrom(const std::string& path) {
  const TFastIniFile ini(path);
  regs_.Restore(ini, "0");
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
  // ExportTo stands first in the condition, so the file is written even when the host has no
  // status callback.
  if (!ExportTo(chosen.value) && host_.status) host_.status("Не удается записать файл " + chosen.value);
}

void TFnvPkPage::FnvPkRegsRestoreClick() {
  DialogRequest ask;
  ask.kind = "openfile";
  ask.text = kFnvPkFilter;
  const DialogAnswer chosen = foundation::RunDialog(ask);
  if (chosen.button != IDOK || chosen.value.empty()) return;
  ImportFrom(chosen.value);
}

void TFnvPkPage::ProfilesSaveClick() {
  std::string name;
  if (InputString("Введите название профиля", name, 0, false, false) != IDOK || name.empty()) return;
  // A name already in the list is not added twice; its registers are overwritten below.
  if (ProfilesCombo->findText(foundation::U(name)) < 0) ProfilesCombo->addItem(foundation::U(name));
  ProfilesCombo->setCurrentIndex(ProfilesCombo->findText(foundation::U(name)));
  if (host_.profiles) regs_.Store(*host_.profiles, radio::FnvPkProfileSection(name));
}

void TFnvPkPage::ProfilesUpdateClick() {
  const std::string name = ProfilesCombo->currentText().toStdString();
  if (name.empty() || !host_.profiles) return;
  regs_.Store(*host_.profiles, radio::FnvPkProfileSection(name));
}

void TFnvPkPage::ProfilesComboChange() {
  const std::string name = ProfilesCombo->currentText().toStdString();
  if (name.empty() || !host_.profiles) return;
  // Changes the registers on the page; the block gets them with the next write.
  regs_.Restore(*host_.profiles, radio::FnvPkProfileSection(name));
  EditorsFromRegisters();
}

void TFnvPkPage::ProfilesDeleteClick() {
  const int at = ProfilesCombo->currentIndex();
  // Takes away the name alone. The profile's section is not touched here, and the shorter list is
  // written when the page is destroyed.
  if (at >= 0) ProfilesCombo->removeItem(at);
}

void TFnvPkPage::ProfilesSetDefaultsClick() {
  regs_.SetDefaults();
  EditorsFromRegisters();
}
