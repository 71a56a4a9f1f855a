/*
 * Edits one relay's program and one allowed network through plain widgets. TFrameRele turns a
 * relay's bytes into check marks, radio buttons and spin boxes in Load, and Settings() builds the
 * record back from them for Store and for the layout. Button ids are the program and kind numbers
 * themselves, so no table maps them. RefreshLayout has to run after a change of program or kind,
 * as it picks the groups and the help text to show. TFrameAllowedNet keeps the typed text and
 * parses it when asked.
 */
#include "network/ui/relay_frames.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/ui/qt_text.h"
#include "ui_relay_frames.h"

TFrameRele::TFrameRele(QWidget* owner) : QWidget(owner), ui_(std::make_unique<Ui::TFrameRele>()) {
  // setupUi creates the widgets; the public pointers below are shortcuts to them and own nothing.
  ui_->setupUi(this);
  LabelHelp = ui_->LabelHelp;
  GroupBoxSh = ui_->GroupBoxSh;
  CheckListBoxShRele = ui_->CheckListBoxShRele;
  RadioGroupReleProgramm = ui_->RadioGroupReleProgramm;
  RadioGroupProgrammType = ui_->RadioGroupProgrammType;
  GroupBoxTimeOn = ui_->GroupBoxTimeOn;
  GroupBoxFlushOn = ui_->GroupBoxFlushOn;
  GroupBoxFlushOff = ui_->GroupBoxFlushOff;
  UpDownTimeOn = ui_->UpDownTimeOn;
  UpDownFlushOn = ui_->UpDownFlushOn;
  UpDownFlushOff = ui_->UpDownFlushOff;
  EditFlushOn = ui_->EditFlushOn;
  EditFlushOff = ui_->EditFlushOff;

  // Row i - 1 stands for loop i: the rows count from 0, as the mask bits do, and the labels from
  // 1.
  for (int i = 1; i <= 8; ++i) {
    auto* item = new QListWidgetItem(foundation::U("Шлейф ") + QString::number(i), CheckListBoxShRele);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // Both groups start with no item chosen, as a fresh frame shows them.
  Programs = new QButtonGroup(this);
  for (int n = 0; n < network::kRelayProgramCount; ++n) {
    auto* b = new QRadioButton(foundation::U(network::RelayProgram(n).name), RadioGroupReleProgramm);
    b->setObjectName(QString("RadioProgramm%1").arg(n));
    RadioGroupReleProgramm->layout()->addWidget(b);
    Programs->addButton(b, n);
  }
  Kinds = new QButtonGroup(this);
  for (int k = 0; k < 4; ++k) {
    auto* b = new QRadioButton(foundation::U(network::RelaySwitchKindName(k)), RadioGroupProgrammType);
    b->setObjectName(QString("RadioProgrammType%1").arg(k));
    RadioGroupProgrammType->layout()->addWidget(b);
    Kinds->addButton(b, k);
  }
  // idClicked comes from the user's clicks and not from setChecked, so Load does not pass here. A
  // click drops the kept number, since a listed program is now chosen.
  connect(Programs, &QButtonGroup::idClicked, this, [this] {
    loaded_program_ = -1;
    RefreshLayout();
  });
  connect(Kinds, &QButtonGroup::idClicked, this, [this] { RefreshLayout(); });
  connect(UpDownFlushOn, &QSpinBox::valueChanged, this,
          [this](int step) { EditFlushOn->setText(foundation::U(network::RelayFlashText(step))); });
  connect(UpDownFlushOff, &QSpinBox::valueChanged, this,
          [this](int step) { EditFlushOff->setText(foundation::U(network::RelayFlashText(step))); });
  // valueChanged stays silent until a value differs from the one the form started with, so the
  // first texts are written directly.
  EditFlushOn->setText(foundation::U(network::RelayFlashText(UpDownFlushOn->value())));
  EditFlushOff->setText(foundation::U(network::RelayFlashText(UpDownFlushOff->value())));
  RefreshLayout();
}

// Defined here because the header only forward-declares Ui::TFrameRele, and unique_ptr needs the
// whole type to delete it.
TFrameRele::~TFrameRele() = default;

void TFrameRele::RefreshLayout() {
  // The program comes through Settings() so that a kept number beyond the list counts too; the
  // kind goes in raw, as -1 when none is chosen.
  const network::RelayLayout l = network::RelayLayoutOf(Settings().program, Kinds->checkedId());
  GroupBoxSh->setVisible(l.loops);
  RadioGroupProgrammType->setVisible(l.kind);
  GroupBoxTimeOn->setVisible(l.on_time);
  GroupBoxFlushOn->setVisible(l.flash_on);
  GroupBoxFlushOff->setVisible(l.flash_off);
  LabelHelp->setText(foundation::U(l.help));
}

void TFrameRele::Load(std::span<const uint8_t> block, int relay) {
  const network::RelaySettings s = network::LoadRelay(block, relay);
  // Bit i belongs to row i: a mask of 0x05 ticks loops 1 and 3.
  for (int i = 0; i < 8; ++i)
    CheckListBoxShRele->item(i)->setCheckState((s.loop_mask >> i) & 1 ? Qt::Checked : Qt::Unchecked);
  // A number beyond the list leaves no item chosen and is kept as it was.
  Programs->setExclusive(false);
  // An exclusive group refuses to uncheck its checked button, so exclusivity is off while the
  // marks are set; otherwise a program loaded earlier would stay chosen when the new number is not
  // in the list.
  for (QAbstractButton* b : Programs->buttons()) b->setChecked(Programs->id(b) == s.program);
  Programs->setExclusive(true);
  loaded_program_ = Programs->checkedId() < 0 ? s.program : -1;
  // The kind must be 0..3, the ids given in the constructor: button() returns null for other ids.
  Kinds->button(s.kind)->setChecked(true);
  UpDownTimeOn->setValue(s.on_time);
  // Values beyond the arrows' range are shown at its end, as the arrows hold them.
  UpDownFlushOn->setValue(s.flash_on);
  UpDownFlushOff->setValue(s.flash_off);
  // Taken from the arrows rather than from s, so the text agrees with a value held at the end of
  // the range. Also needed when setValue changed nothing and sent no signal.
  EditFlushOn->setText(foundation::U(network::RelayFlashText(UpDownFlushOn->value())));
  EditFlushOff->setText(foundation::U(network::RelayFlashText(UpDownFlushOff->value())));
  RefreshLayout();
}

network::RelaySettings TFrameRele::Settings() const {
  network::RelaySettings s;
  for (int i = 0; i < 8; ++i)
    if (CheckListBoxShRele->item(i)->checkState() == Qt::Checked) s.loop_mask |= static_cast<uint8_t>(1u << i);
  // With no item chosen this is the number kept by Load, or -1 on a fresh frame.
  s.program = Programs->checkedId() >= 0 ? Programs->checkedId() : loaded_program_;
  s.kind = std::max(Kinds->checkedId(), 0);
  s.on_time = static_cast<uint8_t>(UpDownTimeOn->value());
  s.flash_on = static_cast<uint8_t>(UpDownFlushOn->value());
  s.flash_off = static_cast<uint8_t>(UpDownFlushOff->value());
  return s;
}

// Writes what the controls hold, so a time that Load showed at the end of its range is stored as
// that end.
void TFrameRele::Store(std::span<uint8_t> block, int relay) const { network::StoreRelay(block, relay, Settings()); }

void TFrameRele::SetLoopText(int loop, const std::string& text) {
  // item() returns null outside the eight rows, so other numbers are ignored.
  if (loop < 0 || loop > 7) return;
  CheckListBoxShRele->item(loop)->setText(foundation::U(text));
}

TFrameAllowedNet::TFrameAllowedNet(QWidget* owner) : QWidget(owner) {
  setObjectName("FrameAllowedNet");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  Caption = new QGroupBox(foundation::U("Сеть 1"), this);
  Caption->setObjectName("LabelCaption");
  outer->addWidget(Caption);
  auto* row = new QHBoxLayout(Caption);
  EditIP = new QLineEdit(Caption);
  EditIP->setObjectName("EditIP");
  EditMask = new QLineEdit(Caption);
  EditMask->setObjectName("EditMask");
  CheckBoxEnable = new QCheckBox(foundation::U("Разрешить"), Caption);
  CheckBoxEnable->setObjectName("CheckBoxEnable");
  row->addWidget(new QLabel("IP:", Caption));
  row->addWidget(EditIP);
  row->addWidget(new QLabel(foundation::U("Маска:"), Caption));
  row->addWidget(EditMask);
  row->addWidget(CheckBoxEnable);
}

void TFrameAllowedNet::Load(const IpAddress& address, const IpAddress& mask, bool enabled) {
  EditIP->setText(foundation::U(IpToStr(address)));
  EditMask->setText(foundation::U(IpToStr(mask)));
  CheckBoxEnable->setChecked(enabled);
}

namespace {

// Spaces around the address are accepted. An empty result means the text did not parse, which the
// caller can tell apart from a typed 0.0.0.0.
std::optional<IpAddress> WholeAddress(const QLineEdit* edit) {
  IpAddress ip;
  if (!TryStrToIp(edit->text().trimmed().toStdString(), ip)) return std::nullopt;
  return ip;
}

}  // namespace

std::optional<IpAddress> TFrameAllowedNet::Address() const { return WholeAddress(EditIP); }
std::optional<IpAddress> TFrameAllowedNet::Mask() const { return WholeAddress(EditMask); }
bool TFrameAllowedNet::Enabled() const { return CheckBoxEnable->isChecked(); }
void TFrameAllowedNet::SetCaption(const std::string& caption) { Caption->setTitle(foundation::U(caption)); }
