// The page "Настройка ТДВ-Э-LoRa  " of the LoRa window: reading, showing,
// editing and writing the radio set-up of the block's EPROM, and its
// profiles.

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/program_globals.h"
#include "foundation/string_list.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "radionet/lora/lora_block.h"
#include "radionet/lora/lora_thread.h"
#include "radionet/lora/ui/lora_form.h"
#include "radionet/lora/ui/lora_radio_group.h"

namespace radionet_lora_ui {

using foundation::U;
using namespace radionet_lora;

namespace {

// Lies in DataFolder; each section of it is one profile, named by the section.
constexpr const char* kLoraProfilesFile = "LoraProfiles.ini";

}  // namespace

// Switching off also blanks the page, so values from an earlier read cannot be taken for the
// block's. Switching on leaves the values as they are. frf_ keeps its value even while the label
// shows only the unit.
void TFormLoRa::EnableSettings(bool on) {
  for (QWidget* w : SetupControls) w->setEnabled(on);
  if (on) return;
  LabelFrequency->setText(U("мГц"));
  // Select() does not run OnClick, which is tied to clicks, so clearing the groups starts no
  // handlers.
  for (LoraRadioGroup* g : {GroupOutPin, GroupMaxPower, GroupOutPower, GroupRamp, GroupOcp, GroupLnaGain, GroupLnaLf,
                            GroupBandwidth, GroupCodingRate, GroupSf})
    g->Select(std::nullopt);
  for (QCheckBox* c : {CheckOcp, CheckLnaHf, CheckHeader, CheckAgc, CheckLowRate, CheckFhss}) c->setChecked(false);
  ListHops->clear();
  EditHopPeriod->clear();
  LabelBitRate->hide();
}

// The argument is 64 bits wide so that a value out of range reaches ClampFrf whole, before it is
// narrowed into frf_. The label is made from the clamped value and so agrees with what a write
// would use.
void TFormLoRa::SetFrequency(int64_t frf) {
  frf_ = ClampFrf(frf);
  LabelFrequency->setText(U(FrequencyLabelText(frf_)));
}

// Changes only the page; the block gets the frequency with the next WriteSettings. A cancelled
// dialog or a refused number leaves frf_ as it was.
void TFormLoRa::EditFrequency() {
  DialogRequest r;
  r.kind = "input";
  r.caption = "Частота";
  r.text = "Введите частоту в МГц";
  r.value = HopFrequencyText(MhzFromFrf(frf_));
  const DialogAnswer a = foundation::RunDialog(r);
  if (a.button != IDOK) return;
  const auto mhz = foundation::ReadFieldDecimal(a.value, 0, kLoraMaxMhz);
  if (!mhz) {
    foundation::MessageBoxCaption("Ошибка", foundation::FieldRangeMessage(a.value, 0, kLoraMaxMhz, 6),
                                  MB_OK | MB_ICONWARNING);
    return;
  }
  SetFrequency(FrfFromMhz(*mhz));
}

// Gathers the page into one value for composing and comparing. A group without a selection gives
// nullopt, which tells the composer to keep that field's bits from the base byte.
LoraFields TFormLoRa::Fields() const {
  LoraFields f;
  f.out_pin = GroupOutPin->Selected();
  f.max_power = GroupMaxPower->Selected();
  f.out_power = GroupOutPower->Selected();
  f.ramp = GroupRamp->Selected();
  f.ocp_trim = GroupOcp->Selected();
  f.ocp_on = CheckOcp->isChecked();
  f.lna_gain = GroupLnaGain->Selected();
  f.lna_boost_lf = GroupLnaLf->Selected();
  f.lna_boost_hf = CheckLnaHf->isChecked();
  f.bandwidth = GroupBandwidth->Selected();
  f.coding_rate = GroupCodingRate->Selected();
  f.explicit_header = CheckHeader->isChecked();
  f.spreading = GroupSf->Selected();
  f.agc = CheckAgc->isChecked();
  f.low_rate = CheckLowRate->isChecked();
  f.fhss = CheckFhss->isChecked();
  // A period that cannot be read or is outside 0..255 becomes 0 here without a message, which is
  // why WriteSettings checks the text itself first.
  const auto period = foundation::ReadFieldInteger(EditHopPeriod->text().toStdString(), 0, 255, false);
  f.hop_period = period ? static_cast<uint8_t>(*period) : 0;
  return f;
}

void TFormLoRa::ShowFields(const LoraFields& f) {
  GroupOutPin->Select(f.out_pin);
  GroupMaxPower->Select(f.max_power);
  // Needs the maximum power selected just before, because the output power captions are made from
  // that code.
  RebuildOutputPower();
  GroupOutPower->Select(f.out_power);
  GroupRamp->Select(f.ramp);
  GroupOcp->Select(f.ocp_trim);
  CheckOcp->setChecked(f.ocp_on);
  GroupLnaGain->Select(f.lna_gain);
  GroupLnaLf->Select(f.lna_boost_lf);
  CheckLnaHf->setChecked(f.lna_boost_hf);
  GroupBandwidth->Select(f.bandwidth);
  GroupCodingRate->Select(f.coding_rate);
  CheckHeader->setChecked(f.explicit_header);
  GroupSf->Select(f.spreading);
  CheckAgc->setChecked(f.agc);
  CheckLowRate->setChecked(f.low_rate);
  CheckFhss->setChecked(f.fhss);
  EditHopPeriod->setText(QString::number(f.hop_period));
  RefreshBitRate();
}

// Starts from the page's present fields and decodes one byte over them, so only the controls of
// that byte are touched. The index is the set-up byte's number, not its EPROM address. The modem
// bytes do not refresh the bit rate, so callers do that after the last byte.
void TFormLoRa::ShowSetupByte(int byte, uint8_t value) {
  LoraFields f = Fields();
  radionet_lora::ShowSetupByte(byte, value, f);
  switch (byte) {
    case kPaConfig:
      GroupOutPin->Select(f.out_pin);
      GroupMaxPower->Select(f.max_power);
      RebuildOutputPower();
      GroupOutPower->Select(f.out_power);
      break;
    case kPaRamp: GroupRamp->Select(f.ramp); break;
    case kOcp:
      GroupOcp->Select(f.ocp_trim);
      CheckOcp->setChecked(f.ocp_on);
      break;
    case kLna:
      GroupLnaGain->Select(f.lna_gain);
      GroupLnaLf->Select(f.lna_boost_lf);
      CheckLnaHf->setChecked(f.lna_boost_hf);
      break;
    case kModemConfig1:
      GroupBandwidth->Select(f.bandwidth);
      GroupCodingRate->Select(f.coding_rate);
      CheckHeader->setChecked(f.explicit_header);
      break;
    case kModemConfig2: GroupSf->Select(f.spreading); break;
    case kModemConfig3:
      CheckAgc->setChecked(f.agc);
      CheckLowRate->setChecked(f.low_rate);
      break;
    case kHopSwitch: CheckFhss->setChecked(f.fhss); break;
    case kHopPeriod: EditHopPeriod->setText(QString::number(f.hop_period)); break;
    default: break;
  }
}

// Unselected fields and bits without a control come from image_, the set-up last read or written.
uint8_t TFormLoRa::ComposeSetupByte(int byte) const {
  return radionet_lora::ComposeSetupByte(byte, Fields(), image_[SetupByteAddress(byte)]);
}

std::vector<double> TFormLoRa::HopList() const {
  std::vector<double> list;
  for (int i = 0; i < ListHops->count(); ++i) {
    // The list holds only texts this window formatted.
    const auto mhz = foundation::ReadFieldDecimal(ListHops->item(i)->text().toStdString(), 0, 1e6);
    list.push_back(mhz ? *mhz : 435.0);
  }
  return list;
}

void TFormLoRa::SetHopList(const std::vector<double>& list) {
  ListHops->clear();
  for (double mhz : list) ListHops->addItem(U(HopFrequencyText(mhz)));
}

// Both bounds are shut out: 430 and 439 are dropped, 430.5 is added. The number of entries is not
// limited here; EncodeHopTable refuses too long a list when it is written.
void TFormLoRa::AddHop() {
  const auto mhz = foundation::ReadFieldDecimal(EditHop->text().toStdString(), 430, 439);
  if (!mhz || *mhz <= 430 || *mhz >= 439) return;
  ListHops->addItem(U(HopFrequencyText(*mhz)));
}

// Only the captions change, so the selected output power item stays selected under its new text.
// Without a maximum power selected the old captions remain. The loop needs 16 items both in the
// group and in the list.
void TFormLoRa::RebuildOutputPower() {
  const auto code = GroupMaxPower->Selected();
  if (!code) return;
  const std::vector<std::string> items = OutputPowerItems(*code);
  for (int i = 0; i < 16; ++i) GroupOutPower->SetItemText(i, items[i]);
  power_rebuilt_ = true;
  RefreshBitRate();
}

void TFormLoRa::RefreshBitRate() {
  const std::string text = BitRateText(GroupBandwidth->Selected(), GroupSf->Selected());
  LabelBitRate->setText(U(text));
  // An empty text hides the label; this also brings it back after EnableSettings(false) hid it.
  LabelBitRate->setVisible(!text.empty());
}

// The set-up (37..68) and the hopping table (128..255) as the block holds
// them now, into `image`; false when a block did not come.
bool TFormLoRa::ReadSetupImage(EpromImage& image) {
  // Asks for one block and puts the answer into the image. The polling thread must be parked by
  // the caller. Blocks that came before a failed one are already in the image, so callers pass a
  // copy and not image_.
  auto block = [this, &image](uint8_t start) {
    std::vector<uint8_t> answer;
    const uint8_t request[2] = {start, static_cast<uint8_t>(kEpromBlock)};
    return thread_->BlockCommand(kLoraEpromRead, request, answer) && ReadEpromAnswer(answer, start, image);
  };
  if (!block(kEpromSetupStart)) return false;
  // The counter is an int so that it can reach 256 and end the loop; a uint8_t would wrap to 0.
  for (int start = kEpromHopTable; start < 256; start += kEpromBlock)
    if (!block(static_cast<uint8_t>(start))) return false;
  return true;
}

void TFormLoRa::ShowSetup(const EpromImage& image) {
  const EpromSetup setup = DecodeSetup(image);
  // A frequency or byte that did not decode leaves its control as it was.
  if (setup.frf) SetFrequency(*setup.frf);
  for (int b = 0; b < kSetupBytes; ++b)
    if (setup.bytes[b]) ShowSetupByte(b, *setup.bytes[b]);
  SetHopList(DecodeHopTable(image));
  // The snapshot is taken back from the controls, not from the image. Later comparisons then set
  // like against like, and rounding in the hop texts does not pass for an edit.
  shown_ = ShownSetup{Fields(), frf_, HopList()};
}

// Blanks the page, reads the block and shows the result. If the thread cannot be parked nothing
// changes; if the read fails the page stays blank and disabled, and image_ keeps its earlier
// content. Each way out after the pause resumes the thread.
void TFormLoRa::ReadSettings() {
  if (!PauseThread()) return;
  EnableSettings(false);
  // Dropped before the read, so a failed one leaves no old snapshot for WriteSettings to compare
  // with.
  shown_.reset();
  EpromImage read = image_;
  const bool ok = ReadSetupImage(read);
  if (!ok) {
    ResumeThread();
    return;
  }
  image_ = read;
  ShowSetup(image_);
  EnableSettings(true);
  ResumeThread();
  RefreshBitRate();
}

// Merges three states: the page now, the page as last shown (shown_) and the block as just read.
// The result is written byte by byte with the thread parked, and the page is then filled again
// from it. Refusals before the pause leave the block untouched.
void TFormLoRa::WriteSettings() {
  auto warn = [](const std::string& text, const char* caption) {
    foundation::MessageBoxCaption(caption, text, MB_OK | MB_ICONWARNING);
  };
  // The typed hop period and the list are checked before anything is
  // written: a value outside its field is refused with its range.
  const std::string period_text = EditHopPeriod->text().toStdString();
  if (!foundation::ReadFieldInteger(period_text, 0, 255, false)) {
    warn(foundation::FieldRangeMessage(period_text, 0, 255), "Ошибка");
    return;
  }
  std::array<uint8_t, kHopTableSize> table{};
  // Encoding comes before the pause, so a list that is too long is refused without any exchange
  // with the block.
  if (!EncodeHopTable(HopList(), table)) {
    warn("Таблица частот FHSS: не более " + std::to_string(kHopTableRoom) + " частот", "Ошибка");
    return;
  }
  if (!PauseThread()) return;
  // The set-up is read again just before it is written: the page's changes
  // go over the block's present set-up, so bits no field shows and fields
  // the operator left alone since the page was read stay as the block has
  // them (another tool may have changed them meanwhile).
  EpromImage present = image_;
  if (!ReadSetupImage(present)) {
    ResumeThread();
    warn("Не удалось прочитать...", "Ошибка");
    return;
  }
  // A field the operator changed since the page was read goes in whole (SF
  // 9 typed is 9 whatever the block holds now); a field he left takes its
  // value from the block as it is now.
  const LoraFields fields = Fields();
  LoraFields merged = fields;
  // Without a snapshot, as when standard values are set before any successful read, there is
  // nothing to compare with and the whole page goes in.
  if (shown_) {
    LoraFields held = fields;
    // Lays the block's fresh bytes over a copy of the page's fields, giving each field as the
    // block has it now.
    for (int b = 0; b < kSetupBytes; ++b) radionet_lora::ShowSetupByte(b, present[SetupByteAddress(b)], held);
    // Suppose SF was shown as 9 and is still 9 on the page, but the block now holds 10: the merged
    // value is 10. Had the operator changed it to 7, 7 would stay.
    const auto keep = [&](auto member) {
      if (fields.*member == shown_->fields.*member) merged.*member = held.*member;
    };
    keep(&LoraFields::out_pin);
    keep(&LoraFields::max_power);
    keep(&LoraFields::out_power);
    keep(&LoraFields::ramp);
    keep(&LoraFields::ocp_trim);
    keep(&LoraFields::ocp_on);
    keep(&LoraFields::lna_gain);
    keep(&LoraFields::lna_boost_lf);
    keep(&LoraFields::lna_boost_hf);
    keep(&LoraFields::bandwidth);
    keep(&LoraFields::coding_rate);
    keep(&LoraFields::explicit_header);
    keep(&LoraFields::spreading);
    keep(&LoraFields::agc);
    keep(&LoraFields::low_rate);
    keep(&LoraFields::fhss);
    keep(&LoraFields::hop_period);
  }
  std::array<uint8_t, kSetupBytes> bytes{};
  // Each byte is composed over 0x00 and over 0xFF to find edits. A field whose bits are all zero
  // looks the same over 0x00 as one with no selection, and one whose bits are all ones looks the
  // same over 0xFF; the two bases together tell them apart.
  for (int b = 0; b < kSetupBytes; ++b) {
    const uint8_t now = present[SetupByteAddress(b)];
    // A byte none of whose fields was changed stays exactly as it is.
    const bool edited = !shown_ ||
                        radionet_lora::ComposeSetupByte(b, fields, 0x00) !=
                            radionet_lora::ComposeSetupByte(b, shown_->fields, 0x00) ||
                        radionet_lora::ComposeSetupByte(b, fields, 0xFF) !=
                            radionet_lora::ComposeSetupByte(b, shown_->fields, 0xFF);
    bytes[b] = edited ? radionet_lora::ComposeSetupByte(b, merged, now) : now;
  }
  // A frequency left alone follows the block; if the block's does not decode, the page's value is
  // used.
  uint32_t frf = frf_;
  if (shown_ && frf_ == shown_->frf) {
    if (const auto held = DecodeSetup(present).frf) frf = *held;
  }
  // An untouched list is copied as raw bytes, so it does not pass through the formatted texts and
  // back.
  if (shown_ && HopList() == shown_->hops)
    std::copy(present.begin() + kEpromHopTable, present.end(), table.begin());
  // The plan is made against the block's fresh content, and each byte that was written is entered
  // at once. After a failure halfway image_ therefore holds the bytes written so far.
  image_ = present;
  bool ok = true;
  for (const EpromWrite& w : PlanSetupWrites(image_, frf, bytes, table)) {
    if (!WriteEpromByte(w.address, w.value)) {
      ok = false;
      break;
    }
    image_[w.address] = w.value;
  }
  ResumeThread();
  // The page and shown_ are left alone here, so the edits still count as edits when the operator
  // writes again.
  if (!ok) {
    warn("Не удалось записать настройки...", "Ошибка");
    return;
  }
  // The page shows the set-up the block now holds.
  ShowSetup(image_);
  RefreshBitRate();
  // As "Инициализация": the block takes the new set-up.
  ButtonInit->click();
  DialogRequest r;
  r.text = "Успешно записано...";
  r.caption = "OK";
  foundation::RunDialog(r);
}

// Fills the page only and sends nothing. The controls are enabled too, so the standard values can
// be edited and written without a read. The hop list and shown_ are not touched.
void TFormLoRa::StandardSettings() {
  SetFrequency(kLoraStandardFrf);
  ShowFields(StandardFields());
  EnableSettings(true);
}

void TFormLoRa::FillProfiles() {
  // The typed name is kept aside because clear() and the first added item both change the edit
  // text.
  const QString text = ComboProfiles->currentText();
  ComboProfiles->clear();
  const std::string path = DataFolder + kLoraProfilesFile;
  if (sys::FileExists(path)) {
    TFastIniFile ini(path);
    TStringList names;
    ini.ReadSections(names);
    for (int i = 0; i < names.Count(); ++i) ComboProfiles->addItem(U(names.Strings(i)));
  }
  ComboProfiles->setEditText(text);
}

bool TFormLoRa::SaveProfileTo(const std::string& file, const std::string& section) {
  LoraProfile p;
  p.frf = frf_;
  // Bytes are composed over image_, so a field without a selection is saved with the bits last
  // known from the block.
  for (int b = 0; b < kSetupBytes; ++b) p.bytes[b] = ComposeSetupByte(b);
  p.hops = HopList();
  TFastIniFile ini(file);
  WriteProfile(ini, section, p);
  return ini.Save();
}

namespace {

void LoraProfileRefused(const std::string& text) {
  foundation::MessageBoxCaption("Ошибка", text, MB_OK | MB_ICONERROR);
}

}  // namespace

// Puts a stored profile on the page; the block is not written. A missing file gives false without
// a message, an unreadable one shows its error.
bool TFormLoRa::LoadProfileFrom(const std::string& file, const std::string& section) {
  if (!sys::FileExists(file)) return false;
  std::string bytes;
  std::string error;
  if (!foundation::ReadSavedFile(file, sys::kSettingsFileLimit, bytes, &error)) {
    LoraProfileRefused(error);
    return false;
  }
  TFastIniFile ini("", true);
  // Parsing and checking work on the same bytes already in memory, so both see one state of the
  // file.
  ini.LoadFromBytes(bytes);
  foundation::SavedFileCheck check(file, bytes);
  LoraProfile p;
  p.frf = frf_;
  // The profile starts out as the page's own values, and `present` marks what the section really
  // held.
  for (int b = 0; b < kSetupBytes; ++b) p.bytes[b] = ComposeSetupByte(b);
  ProfilePresence present;
  // A damaged number changes nothing on the page.
  const bool loaded = LoadProfile(ini, section, p, &present, &check);
  ini.LoadFromBytes("");
  // Message and result are separate: an error is shown whenever the check found one, but the page
  // changes only if the load succeeded.
  if (!check.ok()) LoraProfileRefused(check.error());
  if (!loaded) return false;
  if (present.frf) SetFrequency(p.frf);
  for (int b = 0; b < kSetupBytes; ++b)
    if (present.bytes[b]) ShowSetupByte(b, p.bytes[b]);
  // Unlike the frequency and the bytes, the list is replaced without asking `present`.
  SetHopList(p.hops);
  EnableSettings(true);
  RefreshBitRate();
  return true;
}

void TFormLoRa::SaveProfile() {
  DialogRequest r;
  r.kind = "input";
  r.caption = "Профиль настройки";
  r.text = "Введите имя нового профиля";
  r.value = ComboProfiles->currentText().isEmpty() ? "Профиль" : ComboProfiles->currentText().toStdString();
  const DialogAnswer a = foundation::RunDialog(r);
  if (a.button != IDOK) return;
  // Trimmed before the test, so a name of blanks only ends the action like an empty one.
  const std::string name = QString::fromStdString(a.value).trimmed().toStdString();
  if (name.empty()) return;
  if (!SaveProfileTo(DataFolder + kLoraProfilesFile, name)) {
    foundation::MessageBoxCaption("Ошибка", "Не удалось записать файл " + DataFolder + kLoraProfilesFile,
                                  MB_OK | MB_ICONERROR);
  }
  // Runs after a failed save too, so the list shows what the file really holds.
  FillProfiles();
  ComboProfiles->setEditText(U(name));
}

// Asks first because loading overwrites unsaved edits on the page.
void TFormLoRa::LoadProfileAsked(const QString& name) {
  DialogRequest r;
  r.text = "Загрузить профиль " + name.toStdString() + "?";
  r.flags = MB_YESNO | MB_ICONQUESTION;
  if (foundation::RunDialog(r).button != IDYES) return;
  LoadProfileFrom(DataFolder + kLoraProfilesFile, name.toStdString());
}

void TFormLoRa::DeleteProfile() {
  const std::string name = ComboProfiles->currentText().toStdString();
  if (name.empty()) return;
  DialogRequest r;
  r.text = "Удалить профиль " + name + "?";
  r.flags = MB_YESNO | MB_ICONQUESTION;
  if (foundation::RunDialog(r).button != IDYES) return;
  const std::string path = DataFolder + kLoraProfilesFile;
  if (sys::FileExists(path)) {
    TFastIniFile ini(path);
    // Erases in memory only; the file changes with Save().
    ini.EraseSection(name);
    if (!ini.Save()) {
      foundation::MessageBoxCaption("Ошибка", "Не удалось записать файл " + path, MB_OK | MB_ICONERROR);
    }
  }
  // The deleted name leaves the list but stays in the edit field, since FillProfiles puts the text
  // back.
  FillProfiles();
}

}  // namespace radionet_lora_ui
