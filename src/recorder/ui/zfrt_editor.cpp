/*
 * Shows one block of a DEVICE.INI in a dialog and writes the edited settings back into the file.
 * The constructor fills the widgets with defaults and then tries to load the block, found by its
 * ordinal and address; only a successful load sets the flag that lets OK write. SetSettings and
 * Settings are mirror images between the settings structure and the widgets, so a new field has to
 * be added to both. OK reads the file again, rewrites the block in that text, and goes through a
 * temporary file to replace the original.
 */
#include "recorder/ui/zfrt_editor.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QStatusBar>

#include <cstdio>

#include "foundation/dialog_seam.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "recorder/device_ini.h"
#include "ui_zfrt_editor.h"

namespace recorder {

namespace {

void ZfrtBox(const std::string& text, const std::string& caption, unsigned flags) {
  foundation::MessageBoxCaption(caption, text, flags);
}

// The radio buttons NAME_0.. of a group box as one group that may have no
// button chosen.
QButtonGroup* ZfrtChoice(QDialog* dialog, QWidget* box) {
  // The dialog owns the group, so nothing here has to delete it.
  auto* group = new QButtonGroup(dialog);
  for (int i = 0;; ++i) {
    auto* button = box->findChild<QRadioButton*>(box->objectName() + QStringLiteral("_%1").arg(i));
    // The buttons must be numbered from 0 without a gap: the first missing number ends the search,
    // and later buttons would stay out of the group. The number becomes the button's id, which is
    // what Settings() reads back.
    if (button == nullptr) break;
    group->addButton(button, i);
  }
  return group;
}

void ZfrtSetChoice(QButtonGroup* group, int index) {
  if (QAbstractButton* button = group->button(index)) {
    button->setChecked(true);
    return;
  }
  // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
  // while all are cleared. With none checked, checkedId() gives -1, so an index without a button
  // is read back as -1.
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(false);
  group->setExclusive(true);
}

// The block's strings are in code page 1251 and the widgets hold Unicode; this and ZfrtBytes
// convert at that border.
QString ZfrtText(const std::string& cp1251) { return foundation::U(cp::Cp1251ToUtf8(cp1251)); }
std::string ZfrtBytes(const QString& text) { return cp::Utf8ToCp1251(text.toStdString()); }

}  // namespace

TFDIZfrt::TFDIZfrt(QWidget* owner, int ordinal, int32_t address, const std::string& path,
                   const std::string& temp_path)
    : QDialog(owner), ui_(std::make_unique<Ui::TFDIZfrt>()), ordinal_(ordinal), address_(address), path_(path),
      temp_path_(temp_path) {
  ui_->setupUi(this);
  for (int i = 0; i < 8; ++i) {
    inversion_[static_cast<size_t>(i)] = findChild<QCheckBox*>(QStringLiteral("CheckBoxI%1").arg(i));
    alarm_[static_cast<size_t>(i)] = findChild<QCheckBox*>(QStringLiteral("CheckBoxA%1").arg(i));
  }
  userto_ = ZfrtChoice(this, ui_->RadioGroupUSERTO);
  userod_ = ZfrtChoice(this, ui_->RadioGroupUSEROD);
  debug_ = ZfrtChoice(this, ui_->RadioGroupDEBUG);
  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("StatusBar1"));
  status->setSizeGripEnabled(false);
  const int widths[2] = {350, 50};
  for (int i = 0; i < 2; ++i) {
    panels_[static_cast<size_t>(i)] = new QLabel(status);
    panels_[static_cast<size_t>(i)]->setMinimumWidth(widths[i]);
    // The index serves as the stretch factor: panel 0 gets 0 and panel 1 gets 1, so spare width
    // goes to the path.
    status->addWidget(panels_[static_cast<size_t>(i)], i);
  }
  layout()->addWidget(status);
  connect(ui_->ButtonStandart, &QPushButton::clicked, this, &TFDIZfrt::ButtonStandartClick);
  connect(ui_->ButtonNoStop, &QPushButton::clicked, this, &TFDIZfrt::ButtonNoStopClick);
  connect(ui_->BitBtnOK, &QPushButton::clicked, this, &TFDIZfrt::BitBtnOKClick);
  connect(ui_->BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // `finished` comes after accept and reject alike, so the window's parameters are saved either
  // way.
  connect(this, &QDialog::finished, this, [this] { SaveFormParams(this); });
  // The defaults go in before the load, so the widgets have defined contents when FormCreate
  // returns early.
  SetSettings(ZfrtSettings());
  FormCreate();
}

TFDIZfrt::~TFDIZfrt() = default;

// The mask keeps the index within the two panels: 2 gives panel 0 again.
QString TFDIZfrt::StatusText(int panel) const { return panels_[static_cast<size_t>(panel & 1)]->text(); }

// Runs inside the constructor, so its failure boxes appear before the dialog is shown. Each
// failure leaves `loaded_` unset and the "not read" text in the status bar.
void TFDIZfrt::FormCreate() {
  LoadFormParams(this);
  panels_[0]->setText(foundation::U("Данные не прочитаны !!!"));
  panels_[1]->setText(foundation::U(path_));
  std::string bytes, error;
  if (!ReadCheckedDeviceIni(path_, bytes, &error)) {
    // An empty error text means the reader gave no reason, so the general message is shown under
    // the path; otherwise the reader's own text is the message.
    if (error.empty()) ZfrtBox("Не удалось открыть файл для чтения...", path_, MB_OK | MB_ICONERROR);
    else ZfrtBox(error, "Ошибка", MB_OK | MB_ICONERROR);
    return;
  }
  const ZfrtLoad load = LoadZfrtBlock(bytes, ordinal_, address_);
  if (!load.found) {
    ZfrtBox("Ошибочные данные в файле...", path_, MB_OK | MB_ICONERROR);
    return;
  }
  panels_[0]->setText(foundation::U("Данные прочитаны из файла..."));
  QStringList memo;
  for (const std::string& line : load.body) memo << ZfrtText(line);
  ui_->Memo1->setPlainText(memo.join(QLatin1Char('\n')));
  SetSettings(load.settings);
  // Set last, once the block has been found and shown; BitBtnOKClick depends on it.
  loaded_ = true;
}

void TFDIZfrt::SetSettings(const ZfrtSettings& s) {
  ui_->CheckBoxCRC->setChecked(s.crc);
  ui_->CheckBoxMOVEENABLE->setChecked(s.move_enable);
  ZfrtSetChoice(userto_, s.userto);
  ui_->CheckBoxSTOPENABLE->setChecked(s.stop_enable);
  ui_->CheckBoxDOORENABLE->setChecked(s.door_enable);
  ZfrtSetChoice(userod_, s.userod);
  ui_->CheckBoxPASSENGERENABLE->setChecked(s.passenger_enable);
  ui_->CheckBoxNEEDCHECKOHR->setChecked(s.need_check_ohr);
  for (int i = 0; i < 8; ++i) {
    // Bit i belongs to check box i in both bytes: a mask of 5 checks CheckBoxA0 and CheckBoxA2.
    inversion_[static_cast<size_t>(i)]->setChecked((s.alarm_xor >> i) & 1);
    alarm_[static_cast<size_t>(i)]->setChecked((s.alarm_mask >> i) & 1);
  }
  ui_->UpDownMAXIDLE->setValue(s.max_idle);
  ui_->CheckBoxNEEDOUTCALL->setChecked(s.need_out_call);
  QLineEdit* const ips[4] = {ui_->EditSUBSCRIBIP0, ui_->EditSUBSCRIBIP1, ui_->EditSUBSCRIBIP2, ui_->EditSUBSCRIBIP3};
  QLineEdit* const aliases[4] = {ui_->EditSUBSCRIBALIAS0, ui_->EditSUBSCRIBALIAS1, ui_->EditSUBSCRIBALIAS2,
                                 ui_->EditSUBSCRIBALIAS3};
  QLineEdit* const cids[4] = {ui_->EditCID0, ui_->EditCID1, ui_->EditCID2, ui_->EditCID3};
  for (size_t i = 0; i < 4; ++i) {
    ips[i]->setText(ZfrtText(s.subscrib_ip[i]));
    aliases[i]->setText(ZfrtText(s.subscrib_alias[i]));
    cids[i]->setText(ZfrtText(s.cid[i]));
  }
  ui_->EditGATEIP->setText(ZfrtText(s.gate_ip));
  ui_->UpDownGATEPORT->setValue(s.gate_port);
  ZfrtSetChoice(debug_, s.debug);
  ui_->CheckBoxNeedReadLog->setChecked(s.need_read_log);
  ui_->UpDownMaxTemp->setValue(s.max_temp);
}

ZfrtSettings TFDIZfrt::Settings() const {
  ZfrtSettings s;
  s.crc = ui_->CheckBoxCRC->isChecked();
  s.move_enable = ui_->CheckBoxMOVEENABLE->isChecked();
  s.userto = userto_->checkedId();
  s.stop_enable = ui_->CheckBoxSTOPENABLE->isChecked();
  s.door_enable = ui_->CheckBoxDOORENABLE->isChecked();
  s.userod = userod_->checkedId();
  s.passenger_enable = ui_->CheckBoxPASSENGERENABLE->isChecked();
  s.need_check_ohr = ui_->CheckBoxNEEDCHECKOHR->isChecked();
  // Both bytes start from zero because the loop only sets bits: boxes 1 and 2 checked give 2 | 4 =
  // 6.
  s.alarm_xor = s.alarm_mask = 0;
  for (int i = 0; i < 8; ++i) {
    if (inversion_[static_cast<size_t>(i)]->isChecked()) s.alarm_xor = static_cast<uint8_t>(s.alarm_xor | (1 << i));
    if (alarm_[static_cast<size_t>(i)]->isChecked()) s.alarm_mask = static_cast<uint8_t>(s.alarm_mask | (1 << i));
  }
  // Makes the spin boxes evaluate text that is still being typed, so it has to come before their
  // value() calls.
  ui_->UpDownMAXIDLE->interpretText();
  ui_->UpDownGATEPORT->interpretText();
  ui_->UpDownMaxTemp->interpretText();
  s.max_idle = ui_->UpDownMAXIDLE->value();
  s.need_out_call = ui_->CheckBoxNEEDOUTCALL->isChecked();
  QLineEdit* const ips[4] = {ui_->EditSUBSCRIBIP0, ui_->EditSUBSCRIBIP1, ui_->EditSUBSCRIBIP2, ui_->EditSUBSCRIBIP3};
  QLineEdit* const aliases[4] = {ui_->EditSUBSCRIBALIAS0, ui_->EditSUBSCRIBALIAS1, ui_->EditSUBSCRIBALIAS2,
                                 ui_->EditSUBSCRIBALIAS3};
  QLineEdit* const cids[4] = {ui_->EditCID0, ui_->EditCID1, ui_->EditCID2, ui_->EditCID3};
  for (size_t i = 0; i < 4; ++i) {
    s.subscrib_ip[i] = ZfrtBytes(ips[i]->text());
    s.subscrib_alias[i] = ZfrtBytes(aliases[i]->text());
    s.cid[i] = ZfrtBytes(cids[i]->text());
  }
  s.gate_ip = ZfrtBytes(ui_->EditGATEIP->text());
  s.gate_port = ui_->UpDownGATEPORT->value();
  s.debug = debug_->checkedId();
  s.need_read_log = ui_->CheckBoxNeedReadLog->isChecked();
  s.max_temp = ui_->UpDownMaxTemp->value();
  return s;
}

// This and the next button only fill the field; the file changes on OK.
void TFDIZfrt::ButtonStandartClick() { ui_->UpDownMaxTemp->setValue(80); }
void TFDIZfrt::ButtonNoStopClick() { ui_->UpDownMaxTemp->setValue(-1); }

void TFDIZfrt::BitBtnOKClick() {
  // A block that was not read (a damaged number, no such block) is not
  // written over with what the dialog shows by default.
  if (!loaded_) {
    reject();
    return;
  }
  std::string bytes;
  int code = 0;
  // The file is read anew instead of reusing the bytes from FormCreate, so the block is rewritten
  // within the file's present content. If the read fails the dialog stays open with the entries
  // kept.
  if (!sys::ReadWholeFile(path_, sys::kSettingsFileLimit, bytes, &code)) {
    ZfrtBox("Не удалось открыть файл для чтения...\n" + sys::WholeFileReadReason(sys::kSettingsFileLimit, code), path_,
            MB_OK | MB_ICONERROR);
    return;
  }
  const auto text = RewriteZfrtBlock(bytes, ordinal_, address_, Settings());
  // The block can no longer be rewritten in the text just read, so the dialog closes as cancelled
  // and the file stays as it is.
  if (!text) {
    ZfrtBox("Ошибочные данные в файле...", path_, MB_OK | MB_ICONERROR);
    reject();
    return;
  }
  // The whole new text goes to the temporary file before the original is touched. A failed write
  // therefore leaves the original as it was, and the dialog stays open for another try.
  if (!sys::WriteFileAtomically(temp_path_, *text)) {
    ZfrtBox("Не удалось открыть временный файл для записи...", temp_path_, MB_OK | MB_ICONERROR);
    return;
  }
  ReplaceWithTemp(path_, temp_path_);
  accept();
}

}  // namespace recorder
