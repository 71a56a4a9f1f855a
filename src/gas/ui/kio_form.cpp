/*
 * Shows polled KIO modules as painted tiles and turns clicks on them into work for a poll thread.
 * The thread hands its results over to the window's own thread, where PollResult updates the tile,
 * the graphs, the register windows and the verification windows. The other way round, a tile
 * raises an event to its handler, and OnTileEvent queues a register write, sets a request field of
 * the thread or opens a window. The tiles and the thread's poll list are separate, so code that
 * adds or removes modules has to keep both in step. On closing, the stop flag is set and the
 * thread ended before the objects it reports to are destroyed.
 */
#include "gas/ui/kio_form.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QSplitter>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <optional>

#include "controllers/firmware_files.h"
#include "devkit/stored_timeout.h"
#include "devkit/ui/family_kit.h"
#include "foundation/stored_number.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/ui/widget_functions.h"
#include "gas/kio_device.h"
#include "gas/kio_module_list.h"
#include "gas/ui/kio_graph.h"
#include "gas/ui/kio_registers_form.h"
#include "gas/ui/kio_verify_form.h"
#include "platform/codepage.h"
#include "platform/ticks.h"
#include "services/program_helpers.h"

namespace gas_ui {

// QPointer turns null by itself when the window is destroyed. The constructor overwrites it, so
// with several windows it names the latest one.
QPointer<TFormKio> FormKio;
// Holds the single information window; InfoRead deletes the previous one before it opens another.
QPointer<TFormKioInfo> FormKioInfo;

namespace {

constexpr const char* kSection = "FormKio";
// The silence limit is used twice: Tick greys a tile past it, and BlockCurrent refuses control
// commands past it. A block exactly 5000 ms old still counts as current in both.
constexpr int kSilenceMs = 5000;
// The relay-block indicator's colour counter, shared by all tiles.
int g_block_counter = 0;

// Blinking states swap their colour for grey while phase is true; steady states ignore phase. A
// state outside the list is drawn grey.
QColor LedColour(uint8_t state, bool phase) {
  const QColor grey(0x80, 0x80, 0x80);
  switch (state) {
    case kLedGreen: return QColor(0, 0xFF, 0);
    case kLedRed: return QColor(0xFF, 0, 0);
    case kLedYellow: return QColor(0xFF, 0xFF, 0);
    case kLedGreenBlink: return phase ? grey : QColor(0, 0xFF, 0);
    case kLedRedBlink: return phase ? grey : QColor(0xFF, 0, 0);
    case kLedYellowBlink: return phase ? grey : QColor(0xFF, 0xFF, 0);
    default: return grey;
  }
}

// Names kept in a module's information text are in code page 1251, while captions and hints are
// assembled in UTF-8, so each name passes through here before it is joined to them.
std::string Utf8(const std::string& cp1251) { return cp::Cp1251ToUtf8(cp1251); }

// An input box; false on cancel.
bool AskText(const std::string& caption, const std::string& prompt, std::string& value) {
  return InputStringWithPrompt(caption, prompt, value, 0, 0, false, false) == IDOK;
}

}  // namespace

// The order of the tests is the priority of the states, so moving a line changes what the user
// sees. With the mask bit clear, flags 0xC0 give blinking red because 0x80 is tested before 0x40;
// flags 0x81 give grey because bit 0 is tested first.
uint8_t KioLedState(const gas::KioBlock& block, int i) {
  const int flags = gas::KioFlags(block, i);
  if (flags & 1) return kLedGrey;
  if (flags & 0x0E) return kLedYellowBlink;
  // Bit i stands for channel i. As this test precedes the two red ones, a channel with its mask
  // bit set stays steady yellow even when 0x80 or 0x40 is set.
  if (block[gas::kKioRegMaskB] & (1u << i)) return kLedYellow;
  if (flags & 0x80) return kLedRedBlink;
  if (flags & 0x40) return kLedRed;
  if (gas::KioSensorCode(block, i) == 24) return kLedGreenBlink;
  return kLedGreen;
}

// ---------------------------------------------------------------- the tile

TFrameKio485::TFrameKio485(QWidget* parent) : QFrame(parent) {
  setObjectName("FrameKio");
  // Counting silence from creation gives a new tile the full limit to receive its first block
  // before Tick turns it red.
  last_block_ms = sys::GetTickCount64();
  BuildMenu();
  SetBig(true);
}

// The actions do no work themselves: each carries an event and an argument, fixed when the menu is
// built, and passes them to Raise. A new command thus needs an entry here and a case in the
// window's OnTileEvent.
void TFrameKio485::BuildMenu() {
  menu_ = new QMenu(this);
  menu_->setObjectName("PopupMenu1");
  const auto item = [this](const char* name, const char* caption, Event event, int argument = 0) {
    QAction* a = menu_->addAction(foundation::U(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, event, argument] { Raise(event, argument); });
    return a;
  };
  item("pmState", "Состояние", Event::kState);
  item("pmSoundReset", "Сброс звука", Event::kSoundReset);
  // The argument is the wanted state, not a toggle: 1 sets the blocking bit in the control word
  // and 0 clears it.
  block_on_ = item("pmBlockOn", "Включить блокировку", Event::kRelayBlock, 1);
  block_off_ = item("pmBlockOff", "Отключить блокировку", Event::kRelayBlock, 0);
  item("pmInfo", "Информация", Event::kInformation);
  item("pmGraphLink", "График качества связи", Event::kGraph, 36);
  // Builds a submenu with one action per channel and adds the channel to a base number. The bases
  // 0, 12 and 24 put the three graph kinds one after another, so the current of channel 3 is
  // series 24 + 2 = 26, and 36 is the link quality.
  const auto channels = [this](const char* name, const char* caption, Event event, int first) {
    QMenu* sub = menu_->addMenu(foundation::U(caption));
    sub->setObjectName(name);
    for (int n = 0; n < gas::kKioChannels; ++n) {
      QAction* a = sub->addAction(foundation::U("Канал " + std::to_string(n + 1)));
      a->setObjectName(QString(name) + QString::number(n + 1));
      connect(a, &QAction::triggered, this, [this, event, first, n] { Raise(event, first + n); });
    }
  };
  channels("pmGraphConc", "График концентрации", Event::kGraph, 0);
  channels("pmGraphVolt", "График напряжения", Event::kGraph, 12);
  channels("pmGraphCurr", "График тока", Event::kGraph, 24);
  channels("pmTest", "Поверка", Event::kVerification, 0);
  menu_->addSeparator();
  item("pmAddress", "Изменить адрес", Event::kAddress);
  item("pmSerial", "Изменить серийный номер", Event::kSerial);
  item("pmFirmware", "Обновление ПО", Event::kFirmware);
  menu_->addSeparator();
  item("pmDelete", "Удалить", Event::kDelete);
}

// The menu is built once and adjusted at each opening. One of the two blocking commands is shown,
// according to the last block. Both are disabled when that block is not current, because the word
// they write is derived from it.
QMenu* TFrameKio485::PopupMenu() {
  const bool on = gas::KioRelayBlockOn(block_);
  block_on_->setVisible(!on);
  block_off_->setVisible(on);
  const bool current = BlockCurrent();
  block_on_->setEnabled(current);
  block_off_->setEnabled(current);
  return menu_;
}

// Without a handler the event is dropped. The list does not install one when it adds a tile, so
// the window has to call ConnectTile for it.
void TFrameKio485::Raise(Event event, int argument) {
  if (handler) handler(*this, event, argument);
}

// Also turns the badge green, which ends the yellow mark of a pending address change.
void TFrameKio485::SetAddress(int address) {
  address_ = address;
  badge_ = KioBadge::kGreen;
  update();
}

// Addresses outside the range are ignored. Zero means no change is pending; it clears the mark but
// leaves the badge colour to SetAddress.
void TFrameKio485::SetPendingAddress(int address) {
  if (address < 0 || address > gas::kKioHighestAddress) return;
  pending_address_ = address;
  if (address != 0) badge_ = KioBadge::kYellow;
  update();
}

// Once the serial equals the pending one, the request is fulfilled and forgotten, and paintEvent
// goes back from red to white text.
void TFrameKio485::SetSerial(const gas::KioSerial& serial) {
  serial_ = serial;
  if (gas::KioSerialEqual(serial, pending_serial_)) pending_serial_ = {};
  update();
}

void TFrameKio485::SetPendingSerial(const gas::KioSerial& serial) {
  pending_serial_ = serial;
  update();
}

std::string TFrameKio485::serial_text() const { return gas::KioSerialText(serial_); }

// Takes a freshly read block, but keeps showing control changes that the module has not carried
// out yet. Otherwise a clicked channel would jump back to its old state until the write is done.
void TFrameKio485::ShowRegisters(const gas::KioBlock& block, uint64_t writes_done) {
  block_read_ = true;
  last_block_ms = sys::GetTickCount64();
  // Words whose write number is covered by writes_done are already in this block. With 5 and 6
  // queued and writes_done at 5, word 6 stays and is laid over the block below.
  std::erase_if(queued_control_, [writes_done](const auto& queued) { return queued.first <= writes_done; });
  block_ = block;
  // Each word holds the whole control state: the last one queued wins.
  if (!queued_control_.empty()) gas::KioApplyControlWord(block_, queued_control_.back().second);
  ShowBlock();
}

// Applies the word to the local block at once, so the tile reacts before the module does and the
// next click starts from the new state. The sequence must be the number of the queued write, since
// ShowRegisters compares it with the writes done.
void TFrameKio485::QueueControlWord(uint64_t sequence, uint16_t word) {
  queued_control_.emplace_back(sequence, word);
  gas::KioApplyControlWord(block_, word);
  ShowBlock();
}

// Recomputes the LED states, hints and relay states from block_ and info_ and caches them.
// Painting and hit tests work from these cached values, so a change to the block becomes visible
// through this call.
void TFrameKio485::ShowBlock() {
  const gas::KioBlock& block = block_;
  const std::string name = info_.valid ? info_.GetValue('0') : std::string();
  if (!name.empty()) setToolTip(foundation::U(Utf8(name)));
  for (int i = 0; i < gas::kKioChannels; ++i) {
    std::string hint = "Канал " + std::to_string(i + 1) + "\n" + gas::KioStateLines(block, i);
    const std::string channel = info_.valid ? info_.GetValue(gas::KioInfoKey(i + 1)) : std::string();
    if (!channel.empty()) hint += "\n" + Utf8(channel);
    led_hints_[static_cast<size_t>(i)] = hint;
    leds_[static_cast<size_t>(i)] = KioLedState(block, i);
  }
  // Bits 0 to 2 are the three relays in drawing order: a register value of 5 lights the first and
  // the third.
  for (size_t r = 0; r < 3; ++r) relays_[r] = (block[gas::kKioRegRelays] >> r) & 1;
  // 2 is blocking on and 1 is blocking off; Tick sets 0, drawn grey, when the module has gone
  // silent.
  relay_block_ = gas::KioRelayBlockOn(block) ? 2 : 1;
  update();
}

// Stores the text without redrawing; the names reach the hints at the next ShowBlock.
void TFrameKio485::SetInfo(const std::string& text) { info_.SetText(text); }

std::string TFrameKio485::CaptionText() {
  std::string caption = "Адрес: " + std::to_string(address_);
  const std::string name = info_.valid ? info_.GetValue('0') : std::string();
  if (!name.empty()) caption += " (" + Utf8(name) + ")";
  return caption;
}

// The list lays tiles out by the size of the first one, so all tiles must share one mode and be
// arranged again after a change, as KIO485LIST::SetBig does.
void TFrameKio485::SetBig(bool big) {
  big_ = big;
  if (big)
    setFixedSize(394, 216);
  else
    setFixedSize(295, 70);
  update();
}

// Gives the top left corner of an LED; painting, hints and clicks all rely on it. On the big tile
// x gains one pixel from index 6 and another from index 9: index 9 gives 31 * 9 + 21 + 2 = 302. On
// the small tile it gives 190.
QPoint TFrameKio485::LedPosition(int i) const {
  if (big_) return QPoint(31 * i + 21 + (i >= 6 ? 1 : 0) + (i >= 9 ? 1 : 0), 72);
  return QPoint(20 * i + 10, 12);
}

// Finds the channel button under a point, or -1. The small tile has no such buttons. For channel 0
// the LED is at (21, 72), so the strict comparisons accept x from 13 to 39 and y from 88 to 121.
int TFrameKio485::ChannelAt(int x, int y) const {
  if (!big_) return -1;
  for (int i = 0; i < gas::kKioChannels; ++i) {
    const QPoint p = LedPosition(i);
    if (p.x() - 9 < x && x < p.x() + 19 && p.y() + 15 < y && y < p.y() + 50) return i;
  }
  return -1;
}

// Tells whether a control word may be built from the stored block. Such a word carries the whole
// control state, so an old block would write old settings back. block_read_ is needed because
// last_block_ms starts at the creation time, before a block has arrived.
bool TFrameKio485::BlockCurrent() const {
  return block_read_ && link_quality > 0.0 &&
         sys::GetTickCount64() - last_block_ms <= static_cast<uint64_t>(kSilenceMs);
}

// Runs the time-dependent looks of the tile. Silence past the limit overrides LEDs and badge; when
// blocks return, ShowRegisters restores the LEDs, and the next call here turns the red badge
// green.
void TFrameKio485::Tick() {
  if (sys::GetTickCount64() - last_block_ms > static_cast<uint64_t>(kSilenceMs)) {
    badge_ = KioBadge::kRed;
    leds_.fill(kLedGrey);
    relay_block_ = 0;
  } else if (badge_ == KioBadge::kRed) {
    badge_ = KioBadge::kGreen;
  }
  blink_ = !blink_;
  // Lets the frame around a pressed button expire even if no mouse release arrives.
  if (highlight_steps_ > 0) --highlight_steps_;
  update();
}

// On the small tile this is just the middle band of the round badge: the badge covers y 21 to 68
// and the text y 32 to 56. mousePressEvent uses the same rectangle to tell an address click from a
// state click.
QRect TFrameKio485::AddressTextRect() const { return big_ ? QRect(339, 36, 48, 26) : QRect(244, 32, 48, 25); }

QRect TFrameKio485::BlockIndicatorRect() const { return big_ ? QRect(363, 133, 14, 14) : QRect(222, 57, 10, 10); }

// Draws from cached fields and makes no device calls. Later shapes cover earlier ones, so the body
// comes first, then buttons and relays, then the LEDs, and the press frame after the button it
// surrounds.
void TFrameKio485::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (big_) {
    p.setBrush(QColor(0x30, 0x40, 0x58));
    p.setPen(Qt::black);
    p.drawRoundedRect(rect().adjusted(1, 1, -2, -2), 10, 10);
    // The channel buttons under the LEDs and the relays.
    for (int i = 0; i < gas::kKioChannels; ++i) {
      const QPoint led = LedPosition(i);
      p.setBrush(QColor(0x50, 0x60, 0x78));
      p.drawRect(led.x() - 9, led.y() + 15, 28, 35);
      p.setPen(Qt::white);
      p.drawText(QRect(led.x() - 9, led.y() + 15, 28, 35), Qt::AlignCenter, QString::number(i + 1));
      p.setPen(Qt::black);
    }
    const char* const relays[3] = {"X15", "X16", "X17"};
    for (int r = 0; r < 3; ++r) {
      // HintAt repeats this geometry for its relay hints, so a moved box has to be moved there
      // too.
      const QRect box(30 + 70 * r, 150, 60, 40);
      p.setBrush(relays_[static_cast<size_t>(r)] ? QColor(0xE0, 0x60, 0x30) : QColor(0x90, 0x90, 0x90));
      p.drawRect(box);
      p.drawText(box, Qt::AlignCenter, relays[r]);
    }
  } else {
    p.setBrush(QColor(0x30, 0x40, 0x58));
    p.setPen(Qt::black);
    p.drawRoundedRect(QRect(0, 0, 295, 70).adjusted(1, 1, -2, -2), 12, 12);
    p.setPen(Qt::white);
    p.drawText(QPoint(10, 10), "1");
    p.drawText(QPoint(230, 10), "12");
  }
  // The LED diameter is 10 on the big tile and 20 on the small one; HintAt and mousePressEvent use
  // the same sizes for their hit tests.
  const int size = big_ ? 10 : 20;
  for (int i = 0; i < gas::kKioChannels; ++i) {
    const QPoint led = LedPosition(i);
    p.setPen(Qt::black);
    p.setBrush(LedColour(leds_[static_cast<size_t>(i)], blink_));
    p.drawEllipse(QRect(led.x(), led.y(), size, size));
  }
  // The relay-block indicator.
  QColor block(0x80, 0x80, 0x80);
  if (relay_block_ == 1) block = QColor(0, 0xC0, 0);
  // The shared counter runs from 0 to 10, so active blocking shows yellow for five ticks (0 to 4)
  // and green for six (5 to 10), in step on all tiles.
  if (relay_block_ == 2) block = g_block_counter >= 5 ? QColor(0, 0xC0, 0) : QColor(0xFF, 0xFF, 0);
  p.setBrush(block);
  p.drawEllipse(BlockIndicatorRect());
  if (big_ && highlight_steps_ > 0 && highlight_channel_ >= 0) {
    const QPoint led = LedPosition(highlight_channel_);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0xC0, 0), 3));
    p.drawRoundedRect(QRect(led.x() - 9, led.y() + 15, 28, 35), 5, 5);
  }
  // Badge and address.
  const QColor badge = badge_ == KioBadge::kRed      ? QColor(0xFF, 0, 0)
                       : badge_ == KioBadge::kYellow ? QColor(0xFF, 0xFF, 0)
                                                     : QColor(0, 0xC0, 0);
  p.setBrush(badge);
  const QRect badge_rect = big_ ? QRect(339, 36, 48, 26) : QRect(244, 21, 48, 48);
  if (big_)
    p.drawRoundedRect(badge_rect, 6, 6);
  else
    p.drawEllipse(badge_rect);
  QFont font = p.font();
  font.setPixelSize(21);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(AddressTextRect(), Qt::AlignCenter, QString::number(address_));
  font.setPixelSize(19);
  p.setFont(font);
  // Red marks a serial number that has been sent to the module but not yet read back from it.
  p.setPen(gas::KioSerialZero(pending_serial_) ? Qt::white : Qt::red);
  p.drawText(big_ ? QRect(122, 48, 148, 23) : QRect(56, 42, 148, 23), Qt::AlignCenter,
             foundation::U(serial_text()));
}

// Looks up the hint by position: LEDs first, then the blocking indicator, the relay boxes and the
// channel buttons. An empty result means the point has no hint of its own.
std::string TFrameKio485::HintAt(int x, int y) const {
  const int size = big_ ? 10 : 20;
  for (int i = 0; i < gas::kKioChannels; ++i) {
    const QPoint led = LedPosition(i);
    if (QRect(led.x(), led.y(), size, size).contains(x, y)) return led_hints_[static_cast<size_t>(i)];
  }
  if (BlockIndicatorRect().contains(x, y)) {
    if (relay_block_ == 2) return "Блокировка реле включена";
    if (relay_block_ == 1) return "Блокировка реле отключена";
    return "Блокировка";
  }
  if (big_) {
    const char* const relays[3] = {"Тревога", "Неисправность", "Блокировка"};
    for (int r = 0; r < 3; ++r)
      if (QRect(30 + 70 * r, 150, 60, 40).contains(x, y)) return relays[r];
  }
  const int channel = ChannelAt(x, y);
  if (channel < 0) return std::string();
  // The click toggles the channel, so the hint offers the opposite of the present state: flag bit
  // 0 set means the channel is off.
  const bool off = (gas::KioFlags(block_, channel) & 1) != 0;
  return "Канал " + std::to_string(channel + 1) + "\n" + (off ? "Нажмите для включения" : "Нажмите для отключения");
}

// Answers tooltip requests itself where HintAt finds a text. Elsewhere the base class shows the
// widget's tooltip, which ShowBlock sets to the module's name.
bool TFrameKio485::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const std::string hint = HintAt(help->pos().x(), help->pos().y());
    if (!hint.empty()) {
      QToolTip::showText(help->globalPos(), foundation::U(hint), this);
      return true;
    }
  }
  return QFrame::event(event);
}

void TFrameKio485::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    PopupMenu()->popup(mapToGlobal(at) + QPoint(96, 16));
    return;
  }
  // The LEDs come before the left-button test, so they respond in both tile sizes to buttons other
  // than the right one, which has already opened the menu.
  for (int i = 0; i < gas::kKioChannels; ++i) {
    const QPoint led = LedPosition(i);
    const int size = big_ ? 10 : 20;
    if (QRect(led.x(), led.y(), size, size).contains(at)) return Raise(Event::kChannel, i);
  }
  if (event->button() != Qt::LeftButton) return;
  const int channel = ChannelAt(at.x(), at.y());
  if (channel >= 0) {
    // The green frame marks the pressed button for two seconds or until
    // the button is let go.
    highlight_channel_ = channel;
    highlight_steps_ = 20;
    update();
    return Raise(Event::kChannel, channel);
  }
  // The address text asks for a new address; the rest of the badge, like
  // the body and the serial, shows the module's state.
  if (AddressTextRect().contains(at)) return Raise(Event::kAddress);
  Raise(Event::kState);
}

// Letting go of the button removes the frame early instead of waiting for the ticks to run out.
void TFrameKio485::mouseReleaseEvent(QMouseEvent* event) {
  if (highlight_steps_ > 0) {
    highlight_steps_ = 0;
    update();
  }
  QFrame::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- the list

TFrameKio485* KIO485LIST::Add(int address) {
  if (TFrameKio485* tile = Find(address)) return tile;
  auto* tile = new TFrameKio485(panel_);
  // The counter is not reduced on deletion, so object names do not repeat within one list.
  tile->setObjectName(QString("FrameKio%1").arg(++counter_));
  tile->SetAddress(address);
  tile->SetBig(big_);
  tile->show();
  tiles_.push_back(tile);
  Arrange();
  return tile;
}

// Compares the address the module is known to answer at; a requested address that is not confirmed
// yet is found by FindPending.
TFrameKio485* KIO485LIST::Find(int address) const {
  for (TFrameKio485* tile : tiles_)
    if (tile->address() == address) return tile;
  return nullptr;
}

TFrameKio485* KIO485LIST::FindPending(int address) const {
  for (TFrameKio485* tile : tiles_)
    if (tile->pending_address() == address) return tile;
  return nullptr;
}

TFrameKio485* KIO485LIST::Get(int index) const {
  return index >= 0 && index < Count() ? tiles_[static_cast<size_t>(index)] : nullptr;
}

// Takes the tile out of the list at once, but destroys it later from the event loop, because the
// call can come from the tile's own menu action. Hiding it covers the time in between. An index
// out of range does nothing.
void KIO485LIST::Delete(int index) {
  if (TFrameKio485* tile = Get(index)) {
    tiles_.erase(tiles_.begin() + index);
    tile->hide();
    tile->deleteLater();
  }
}

// Unlike Delete, closes the gap left in the layout.
void KIO485LIST::Remove(TFrameKio485* tile) {
  const auto it = std::find(tiles_.begin(), tiles_.end(), tile);
  if (it != tiles_.end()) Delete(static_cast<int>(it - tiles_.begin()));
  Arrange();
}

void KIO485LIST::Clear() {
  while (!tiles_.empty()) Delete(Count() - 1);
}

// Places the tiles row by row with a gap of 8. For big tiles of 394 by 216 on a panel 900 wide,
// (900 - 16) / 394 gives 2 columns, and the third tile goes to x 8, y 8 + 224 = 232. A panel
// narrower than one tile still gets one column.
void KIO485LIST::Arrange() {
  if (tiles_.empty()) return;
  const int w = tiles_[0]->width();
  const int h = tiles_[0]->height();
  const int columns = std::max(1, (panel_->width() - 16) / w);
  int bottom = 0;
  for (size_t k = 0; k < tiles_.size(); ++k) {
    const int column = static_cast<int>(k) % columns;
    const int row = static_cast<int>(k) / columns;
    tiles_[k]->move(8 + (w + 8) * column, 8 + (h + 8) * row);
    bottom = 8 + (h + 8) * (row + 1);
  }
  // The scroll area resizes the panel to fit itself, so the minimum height is what makes it scroll
  // once the rows no longer fit.
  panel_->setMinimumHeight(bottom);
}

void KIO485LIST::Tick() {
  // Advanced here once per tick and not in the tiles, or the blinking would speed up with the
  // number of modules.
  g_block_counter = (g_block_counter + 1) % 11;
  for (TFrameKio485* tile : tiles_) tile->Tick();
}

void KIO485LIST::SetBig(bool big) {
  big_ = big;
  for (TFrameKio485* tile : tiles_) tile->SetBig(big);
  Arrange();
}

// Marks the names as unread; PollResult then requests them again, module by module, if automatic
// reading is on.
void KIO485LIST::ResetInfo() {
  for (TFrameKio485* tile : tiles_) tile->info().valid = false;
}

bool KIO485LIST::Save(const std::string& path) const {
  std::vector<gas::KioListEntry> entries;
  for (TFrameKio485* tile : tiles_) entries.push_back({tile->address(), tile->serial()});
  return gas::SaveKioList(path, entries);
}

// The file is parsed in full before the old tiles go, so a failure leaves the list as it was. If
// an address occurs twice, Add returns the first tile and the later serial replaces the earlier.
// Handlers and polling are left to the caller.
bool KIO485LIST::Load(const std::string& path, std::string* error) {
  std::vector<gas::KioListEntry> entries;
  if (!gas::LoadKioList(path, &entries, error)) return false;
  Clear();
  for (const gas::KioListEntry& entry : entries) Add(entry.address)->SetSerial(entry.serial);
  return true;
}

// ---------------------------------------------------------------- information window

TFormKioInfo::TFormKioInfo(TFormKio* owner, int address)
    : QDialog(owner, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      owner_(owner),
      address_(address) {
  setObjectName("FormKioInfo");
  // The window deletes itself on closing, so outside code must reach it through the FormKioInfo
  // pointer, which then becomes null.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(594, 443);
  auto* layout = new QVBoxLayout(this);
  const auto row = [&](const char* caption, const char* name) {
    auto* line = new QHBoxLayout;
    auto* label = new QLabel(foundation::U(caption), this);
    label->setMinimumWidth(80);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    line->addWidget(label);
    line->addWidget(edit);
    layout->addLayout(line);
    return edit;
  };
  Edit0 = row("КИО:", "Edit0");
  for (int n = 1; n <= 12; ++n) {
    const std::string caption = "Канал " + std::to_string(n) + ":";
    const std::string name = "Edit" + std::to_string(n);
    edits[static_cast<size_t>(n - 1)] = row(caption.c_str(), name.c_str());
  }
  layout->addWidget(new QLabel(foundation::U("Эта информация сохраняется в энегонезависимой памяти блока КИО"), this));
  auto* buttons = new QHBoxLayout;
  ButtonToKio = new QPushButton(foundation::U("Записать в КИО"), this);
  ButtonToKio->setObjectName("ButtonToKio");
  ButtonCancel = new QPushButton(foundation::U("Отмена"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addStretch();
  buttons->addWidget(ButtonToKio);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { close(); });
  // The address was fixed at construction, so the text goes to the module it was read from. The
  // write is merely requested here; the window closes without waiting for its result.
  connect(ButtonToKio, &QPushButton::clicked, this, [this] {
    if (owner_) owner_->StartInfoWrite(address_, MakeText());
    close();
  });
  if (ParamsIni) foundation::LoadForm(*ParamsIni, "FormKioInfo", this);
}

TFormKioInfo::~TFormKioInfo() {
  if (ParamsIni) foundation::StoreForm(*ParamsIni, "FormKioInfo", this);
  // By now the pointer may already name a newer window, so it is cleared only if it still names
  // this one.
  if (FormKioInfo == this) FormKioInfo = nullptr;
}

// Must be called before the window is shown, since showEvent is what copies the text into the
// fields.
void TFormKioInfo::SetInfo(const std::string& text) { info_.SetText(text); }

// Rebuilds the information text from the fields: key '0' holds the module's name, and KioInfoKey
// gives the keys of channels 1 to 12. The text is converted back to code page 1251, the reverse of
// what showEvent does.
std::string TFormKioInfo::MakeText() const {
  gas::KIO_INFO made;
  made.valid = true;
  made.AppendValue('0', cp::Utf8ToCp1251(Edit0->text().toStdString()));
  for (int n = 1; n <= 12; ++n)
    made.AppendValue(gas::KioInfoKey(n), cp::Utf8ToCp1251(edits[static_cast<size_t>(n - 1)]->text().toStdString()));
  return made.Text();
}

// Each show event refills the fields from the stored text, so edits not yet written are lost if
// the window is hidden and shown again.
void TFormKioInfo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Edit0->setText(foundation::U(Utf8(info_.GetValue('0'))));
  for (int n = 1; n <= 12; ++n)
    edits[static_cast<size_t>(n - 1)]->setText(foundation::U(Utf8(info_.GetValue(gas::KioInfoKey(n)))));
}

// ---------------------------------------------------------------- the window

namespace {

// The panel numbers have to agree with the SetPanel calls below: 0 for the port, 1 for the
// operation and 2 for messages. The 100 ms timer sets the pace of blinking, so 20 highlight steps
// make two seconds.
devkit::PollWindowSetup KioWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  s.status_bar_name = "StatusBar1";
  s.timer_ms = 100;
  s.panel_widths = {200, 200, 100};
  s.error_panel = 1;
  s.message_panel = 2;
  s.holds_connection = true;
  return s;
}

// The opening address: a whole module address of 1..247, or none (an empty
// text: the window opens with no module polled, to scan or load a list).
std::optional<int> OpeningAddress(const std::string& text) {
  const auto address = foundation::ReadFieldInteger(text, 1, gas::kKioHighestAddress);
  if (!address) return std::nullopt;
  return static_cast<int>(*address);
}

// Why the opening address text is refused; empty when it is taken.
std::string OpeningAddressRefusal(const std::string& text) {
  // An empty text is a valid choice here, although OpeningAddress returns no address for it; other
  // texts must pass the range check.
  if (foundation::TrimField(text).empty() || OpeningAddress(text)) return std::string();
  return "Адрес прибора: " + foundation::FieldRangeMessage(text, 1, gas::kKioHighestAddress, 0);
}

}  // namespace

// The order of construction matters. The text is checked before anything is built, the menus exist
// before the settings are loaded into their check marks, and the tiles exist before the settings
// set their size. The thread is released last, once its settings are in place.
TFormKio::TFormKio(QWidget* owner, const std::string& address_text, int channel, TZVDConnection* connection)
    : devkit::TPollWindow(owner, KioWindowSetup(), Qt::Window),
      address_text_(address_text),
      log_(DataFolder + "GDU31.log") {
  // A text that is no module address ("7x", "300") opens no window: never
  // its leading digits, nor the broadcast address for a text that is none.
  const std::string refusal = OpeningAddressRefusal(address_text);
  devkit::RefuseOpeningTextUnless(refusal.empty(), refusal);
  setObjectName("FormKio");
  setWindowTitle(foundation::U("Сигнализаторы ГДУ-31"));
  resize(900, 560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Needs the window's layout, which receives the menu bar, so it follows the creation of that
  // layout. It also creates the graph, register and verification lists.
  BuildMenus();
  auto* body = new QHBoxLayout;
  auto* left = new QFrame(this);
  left->setObjectName("PanelLeft");
  left->setStyleSheet("QFrame#PanelLeft { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f0f0f0, stop:1 #909090); }");
  auto* buttons = new QVBoxLayout(left);
  const auto button = [&](const char* name, const char* caption, const char* hint, std::function<void()> run) {
    auto* b = new QPushButton(foundation::U(caption), left);
    b->setObjectName(name);
    b->setToolTip(foundation::U(hint));
    foundation::HoverTextColours(b);
    connect(b, &QPushButton::clicked, this, std::move(run));
    buttons->addWidget(b);
    return b;
  };
  button("ButtonClose", "Закрыть", "Закрыть окно", [this] { close(); });
  button("ButtonOpen", "Открыть", "Открыть файл объекта", [this] { OpenFile(); });
  button("ButtonFind", "Поиск", "Выполнить поиск модулей КИО", [this] { StartSearch(); });
  button("ButtonSave", "Сохранить", "Сохранить файл объекта", [this] { SaveAs(); });
  ButtonStop = button("ButtonStop", "Остановить\nпоиск", "Остановить поиск", [this] { StopSearch(); });
  ButtonStop->hide();
  buttons->addStretch();
  body->addWidget(left);
  auto* splitter = new QSplitter(this);
  scroll_ = new QScrollArea(splitter);
  panel_ = new QWidget;
  panel_->setObjectName("PanelKio");
  panel_->setContextMenuPolicy(Qt::CustomContextMenu);
  scroll_->setWidget(panel_);
  scroll_->setWidgetResizable(true);
  ListBox1 = new QListWidget(splitter);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  splitter->addWidget(scroll_);
  splitter->addWidget(ListBox1);
  body->addWidget(splitter, 1);
  layout->addLayout(body, 1);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->hide();
  // A progress bar has no click signal, so its mouse presses are caught in eventFilter and end the
  // running operation.
  ProgressBar1->installEventFilter(this);
  layout->addWidget(ProgressBar1);
  layout->addWidget(StatusPanels());

  auto* panel_menu = new QMenu(panel_);
  QAction* remove_all = panel_menu->addAction(foundation::U("Удалить все КИО"));
  connect(remove_all, &QAction::triggered, this, [this] { RemoveAll(); });
  QAction* add = panel_menu->addAction(foundation::U("Добавить КИО"));
  add->setObjectName("pmAddKio");
  connect(add, &QAction::triggered, this, [this] { AddModuleByHand(); });
  connect(panel_, &QWidget::customContextMenuRequested, this,
          [this, panel_menu](const QPoint& at) { panel_menu->popup(panel_->mapToGlobal(at)); });
  auto* list_menu = new QMenu(ListBox1);
  QAction* clear = list_menu->addAction(foundation::U("Очистить"));
  connect(clear, &QAction::triggered, this, [this] { ListBox1->clear(); });
  QAction* copy = list_menu->addAction(foundation::U("Копировать в буфер обмена"));
  connect(copy, &QAction::triggered, this, [this] {
    std::string text;
    for (int k = 0; k < ListBox1->count(); ++k) text += ListBox1->item(k)->text().toStdString() + "\r\n";
    CopyTextToClipboard(text);
  });
  QAction* limberton = list_menu->addAction(foundation::U("Запрос \"Лимбертон\""));
  limberton->setObjectName("pmLimberton");
  // thread_ is created further down; the lambda reads it when the command is chosen, not now.
  connect(limberton, &QAction::triggered, this, [this] { thread_->probe_request = true; });
  connect(ListBox1, &QWidget::customContextMenuRequested, this,
          [this, list_menu](const QPoint& at) { list_menu->popup(ListBox1->mapToGlobal(at)); });

  tiles_ = std::make_unique<KIO485LIST>(panel_);
  // A queued call may run after the window is gone; the guarded pointer lets the hand-over notice
  // that and drop the job.
  QPointer<TFormKio> self(this);
  // The hand-over: the call runs on this window's thread while the poll
  // thread waits; a close gives it up.
  thread_ = std::make_unique<gas::ThreadKio>(
      timeout_ms_, channel, this,
      gas::MakeStopAwareHandOver(
          [self](std::function<void()> job) {
            if (self) QMetaObject::invokeMethod(self.data(), std::move(job), Qt::QueuedConnection);
          },
          [this] { return closing_.load(); }),
      connection);
  thread_->SetLog(&log_);
  // The thread object was created with the timeout in force before this call, so the loaded
  // timeout and attempts are copied to it below.
  LoadSettings();
  // An empty opening text leaves the poll list without an address, and the window waits for a
  // search or a file.
  if (const std::optional<int> address = OpeningAddress(address_text)) thread_->SetPolled(*address);
  thread_->poll_during_scan = mFindOpros->isChecked();
  thread_->attempts = attempts_;
  thread_->timeout_ms = timeout_ms_;
  FormKio = this;
  thread_->Resume();
  StartPolling();
}

// closing_ comes first so that a thread waiting in a hand-over gives up, which lets Terminate
// finish. It also makes RebuildWindowMenu return at once, so closing register windows cannot reach
// the graph and verification lists already destroyed here.
TFormKio::~TFormKio() {
  closing_ = true;
  if (thread_) thread_->Terminate();
  if (FormKioInfo) delete FormKioInfo.data();
  graphs_.reset();
  tests_.reset();
  // Register windows go through their closing steps and leave the list.
  if (registers_) registers_->CloseAll();
  registers_.reset();
  tiles_.reset();
  if (FormKio == this) FormKio = nullptr;
}

// Builds the menu bar and the lists of child windows that the window menu shows. The lambdas run
// on user action, after construction, so they may use tiles_ and thread_, which do not exist yet.
void TFormKio::BuildMenus() {
  auto* bar = new QMenuBar(this);
  layout()->setMenuBar(bar);
  const auto item = [this](QMenu* menu, const char* name, const char* caption, std::function<void()> run) {
    QAction* a = menu->addAction(foundation::U(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, std::move(run));
    return a;
  };
  QMenu* file = bar->addMenu(foundation::U("Файл"));
  file->setObjectName("mFile");
  item(file, "mSaveAs", "Сохранить как...", [this] { SaveAs(); });
  item(file, "mOpen", "Открыть...", [this] { OpenFile(); });
  item(file, "mExit", "Выход", [this] { close(); });
  QMenu* find = bar->addMenu(foundation::U("Поиск"));
  find->setObjectName("mFind");
  item(find, "mFindBroadcast", "Поиск по широковещательному адресу", [this] { SearchBroadcast(); });
  item(find, "mFindAddress", "Поиск по адресу", [this] { SearchAddress(); });
  item(find, "mFindAll", "Поиск", [this] { StartSearch(); });
  item(find, "mStopFind", "Остановить поиск", [this] { StopSearch(); });
  item(find, "mResolve", "Решить конфликты адресов (поиск по серийному номеру)", [this] { ResolveConflicts(); });
  item(find, "mRemoveAll", "Удалить все КИО", [this] { RemoveAll(); });
  QMenu* settings = bar->addMenu(foundation::U("Настройки"));
  settings->setObjectName("mSettings");
  // Qt changes the check mark before it emits triggered, so the lambda reads the new state.
  // Calling setChecked from code does not emit triggered; LoadSettings and SetDefaults therefore
  // apply the effects themselves.
  mBig = item(settings, "mBig", "Большие картинки", [this] { tiles_->SetBig(mBig->isChecked()); });
  mBig->setCheckable(true);
  mMsg = item(settings, "mMsg", "Панель сообщений", [this] { ToggleMessages(mMsg->isChecked()); });
  mMsg->setCheckable(true);
  item(settings, "mTimeout", "Таймаут обмена", [this] { AskTimeout(); });
  item(settings, "mAttempts", "Количество попыток", [this] { AskAttempts(); });
  mFindOpros = item(settings, "mFindOpros", "Опрос во время поиска",
                    [this] { thread_->poll_during_scan = mFindOpros->isChecked(); });
  mFindOpros->setCheckable(true);
  mInfo = item(settings, "mInfo", "Читать информацию", [this] { ToggleInfo(mInfo->isChecked()); });
  mInfo->setCheckable(true);
  item(settings, "mDefaults", "Настройки по умолчанию", [this] { SetDefaults(); });
  item(settings, "mShortCut", "Создать ярлык окна на рабочем столе", [this] { CreateShortcut(); });
  AddJournalMenu(bar, &log_, "Вести журнал обмена (\"GDU31.log\")", "Журнал обмена с ГДУ-31");
  mWindow = bar->addMenu(foundation::U("Окно"));
  mWindow->setObjectName("mWindow");
  mWindow->menuAction()->setVisible(false);
  graphs_ = std::make_unique<KIO_GRAPH_LIST>(this);
  // A closing window reports itself, is taken off its list, and the menu is rebuilt without it.
  // The verification windows follow the same pattern.
  graphs_->on_close = [this](TFormKioGraph* w) {
    graphs_->Remove(w);
    RebuildWindowMenu();
  };
  registers_ = std::make_unique<FORMS_KIOREGS_LIST>();
  tests_ = std::make_unique<KIO_TEST_LIST>(this);
  tests_->on_close = [this](TFormKioTest* w) {
    tests_->Remove(w);
    RebuildWindowMenu();
  };
}

// Rebuilds the whole menu from the three lists, so it has to be called after each window is added,
// removed or given another caption source. It hides the menu when no window is open.
void TFormKio::RebuildWindowMenu() {
  if (closing_ || mWindow == nullptr) return;
  mWindow->clear();
  for (int i = 0; i < graphs_->Count(); ++i) {
    TFormKioGraph* w = graphs_->Get(i);
    QAction* a = mWindow->addAction(foundation::U(w->MenuText()));
    a->setData(w->Tag());
    // The action keeps the window's tag and searches for it when clicked. A pointer could outlive
    // its window; a tag that is no longer found does nothing.
    connect(a, &QAction::triggered, this, [this, tag = w->Tag()] {
      for (int j = 0; j < graphs_->Count(); ++j) {
        TFormKioGraph* g = graphs_->Get(j);
        if (g->Tag() != tag) continue;
        g->show();
        g->raise();
        g->activateWindow();
        return;
      }
    });
  }
  // A separator is added if this group has windows and something already stands above it, so the
  // menu does not begin with one.
  if (registers_->Count() > 0 && !mWindow->isEmpty()) mWindow->addSeparator();
  for (int i = 0; i < registers_->Count(); ++i) {
    TFormKioRegs* w = registers_->Get(i);
    QAction* a = mWindow->addAction(foundation::U("Состояние А=" + std::to_string(w->address())));
    a->setData(w->Tag());
    connect(a, &QAction::triggered, this, [this, tag = w->Tag()] {
      for (int j = 0; j < registers_->Count(); ++j) {
        TFormKioRegs* r = registers_->Get(j);
        if (r->Tag() != tag) continue;
        r->show();
        r->raise();
        r->activateWindow();
        return;
      }
    });
  }
  if (tests_->Count() > 0 && !mWindow->isEmpty()) mWindow->addSeparator();
  for (int i = 0; i < tests_->Count(); ++i) {
    TFormKioTest* w = tests_->Get(i);
    QAction* a = mWindow->addAction(
        foundation::U("Поверка " + w->kio_serial + " канал " + std::to_string(w->channel() + 1)));
    a->setData(w->Tag());
    connect(a, &QAction::triggered, this, [this, tag = w->Tag()] {
      for (int j = 0; j < tests_->Count(); ++j) {
        TFormKioTest* t = tests_->Get(j);
        if (t->Tag() != tag) continue;
        t->show();
        t->raise();
        t->activateWindow();
        return;
      }
    });
  }
  mWindow->menuAction()->setVisible(!mWindow->isEmpty());
}

// Keeps one register window per address: a second request brings the open one to the front. An
// address without a tile is ignored.
void TFormKio::OpenRegisters(int address) {
  TFrameKio485* tile = tiles_->Find(address);
  if (tile == nullptr) return;
  if (TFormKioRegs* open = registers_->FindByAddress(address)) {
    open->show();
    open->raise();
    open->activateWindow();
    return;
  }
  auto* w = new TFormKioRegs(this, address);
  w->setWindowTitle(foundation::U(tile->CaptionText()));
  // Fills the window from the tile, so it shows the last known state at once instead of staying
  // blank until the next poll.
  w->FrameKioRegs1->SetRegisters(tile->block());
  w->FrameKioRegs1->SetLinkQuality(tile->link_quality);
  if (tile->info().valid) w->FrameKioRegs1->SetInfoText(tile->info().Text());
  w->FrameKioRegs1->open_graph = [this](int a, int series) { OpenGraph(a, series); };
  // The address arrives as an argument and is not captured, because PollResult can move an open
  // register window to another address.
  w->FrameKioRegs1->open_test = [this](int a, int channel) {
    if (tiles_->Find(a) == nullptr) return;
    tests_->Open(a, channel)->kio_serial = tiles_->Find(a)->serial_text();
    RebuildWindowMenu();
  };
  w->on_close = [this](TFormKioRegs* r) {
    registers_->Remove(r);
    RebuildWindowMenu();
  };
  w->show();
  registers_->Add(w);
  RebuildWindowMenu();
}

// Ignores an unknown address or a channel outside the range. The serial is handed to the window
// because both its title and its menu entry are made from it.
void TFormKio::OpenTest(int address, int channel) {
  TFrameKio485* tile = tiles_->Find(address);
  if (tile == nullptr || channel < 0 || channel >= gas::kKioChannels) return;
  TFormKioTest* w = tests_->Open(address, channel);
  w->kio_serial = tile->serial_text();
  w->setWindowTitle(
      foundation::U("Поверка КИО " + w->kio_serial + " датчика канала " + std::to_string(channel + 1)));
  RebuildWindowMenu();
}

void TFormKio::OpenGraph(int address, int series) {
  if (tiles_->Find(address) == nullptr) return;
  // A series out of range is moved to the nearest end, so -1 opens series 0.
  graphs_->Open(address, std::clamp(series, 0, kKioGraphLink));
  RebuildWindowMenu();
}

// Reads the stored settings and applies those with a visible effect. Without a settings file the
// defaults written here apply. It needs the menus and tiles_, but does not write to the thread;
// the constructor copies the values there.
void TFormKio::LoadSettings() {
  const TFastIniFile* ini = ParamsIni;
  const auto integer = [ini](const char* key, int def) { return ini ? ini->ReadInteger(kSection, key, def) : def; };
  const auto flag = [ini](const char* key, bool def) { return ini ? ini->ReadBool(kSection, key, def) : def; };
  mBig->setChecked(flag("Big", true));
  tiles_->SetBig(mBig->isChecked());
  // Within what the menu's input lets through; a stored value that is no
  // number alone keeps the default.
  timeout_ms_ = ini ? devkit::ReadStoredTimeout(*ini, kSection, "TimeOut", 100, devkit::TimeoutRange{1, 5000}) : 100;
  // Accepts 1 to 50, the range AskAttempts allows, with 5 as the default.
  attempts_ = ini ? foundation::ReadStoredBounded(*ini, kSection, "Attempts", 5, 1, 50) : 5;
  find_address_ = integer("FindAdr", 1);
  mFindOpros->setChecked(flag("FindOpros", true));
  mInfo->setChecked(flag("Info", false));
  mMsg->setChecked(flag("Msg", false));
  ToggleMessages(mMsg->isChecked());
  const bool log = flag("Log", false);
  // Outside a service copy the journal commands are hidden and a stored "Log" flag has no effect.
  // In a service copy the check mark follows what the log reports after enabling, not the stored
  // flag.
  if (!IsServiceCopy()) HideJournalMenu();
  if (log && IsServiceCopy()) {
    log_.enable(true);
    Journal().keep->setChecked(log_.on());
  }
}

// Stores the values held by the window, not those of the thread, so it can still run after the
// thread has been ended. Without a settings file nothing is stored.
void TFormKio::SaveSettings() const {
  TFastIniFile* ini = ParamsIni;
  if (!ini) return;
  ini->WriteBool(kSection, "Big", mBig->isChecked());
  ini->WriteInteger(kSection, "TimeOut", timeout_ms_);
  ini->WriteInteger(kSection, "Attempts", attempts_);
  ini->WriteBool(kSection, "Log", Journal().keep && Journal().keep->isChecked());
  ini->WriteBool(kSection, "Msg", mMsg->isChecked());
  ini->WriteInteger(kSection, "FindAdr", find_address_);
  ini->WriteBool(kSection, "FindOpros", mFindOpros->isChecked());
  ini->WriteBool(kSection, "Info", mInfo->isChecked());
}

// Ends the thread before saving and before the base class does its closing steps; the destructor
// repeats the first two steps for a window destroyed without this call.
void TFormKio::FormClose() {
  closing_ = true;
  if (thread_) thread_->Terminate();
  SaveSettings();
  devkit::TPollWindow::FormClose();
}

void TFormKio::Tick() {
  if (closing_) return;
  tiles_->Tick();
  // StartSearch shows the button immediately; this line hides it again once the thread has left
  // the scan.
  ButtonStop->setVisible(thread_->scan_address != gas::kKioNoScan);
}

void TFormKio::resizeEvent(QResizeEvent* event) {
  devkit::TPollWindow::resizeEvent(event);
  // Resize events can arrive while the window is still under construction, before tiles_ is
  // created.
  if (tiles_) tiles_->Arrange();
}

// ---- the thread's calls ----

void TFormKio::PortStatus(const std::string& text) { SetPanel(0, text); }
void TFormKio::OperationStatus(const std::string& text) { SetPanel(1, text); }
void TFormKio::Message(const std::string& text) { AddMessage(text); }

// The list takes messages while its menu item is checked; the status panel gets them in either
// case. Beyond 5000 lines the oldest is dropped. takeItem passes ownership to the caller, hence
// the delete.
void TFormKio::AddMessage(const std::string& text) {
  if (mMsg->isChecked()) {
    ListBox1->addItem(foundation::U(text));
    if (ListBox1->count() > 5000) delete ListBox1->takeItem(0);
    ListBox1->scrollToBottom();
  }
  SetPanel(2, text);
}

void TFormKio::ProgressPosition(int value) { ProgressBar1->setValue(value); }

// Zero hides the bar; another value becomes its maximum and shows it.
void TFormKio::ProgressRange(int value) {
  if (value == 0) {
    ProgressBar1->hide();
    return;
  }
  ProgressBar1->setMaximum(value);
  ProgressBar1->show();
}

void TFormKio::ClearModules() {
  // Register windows are closed first, while the tiles for their addresses still exist.
  registers_->CloseAll();
  tiles_->Clear();
}

// Handles one finished poll of address a. A good answer belongs to a known tile, to a tile waiting
// to move to this address, or to a new module, tested in that order. After that, all three cases
// share the same update of tile, graphs and windows.
void TFormKio::PollResult(int a) {
  if (a < 0 || a > gas::kKioHighestAddress) return;
  gas::ThreadKio& t = *thread_;
  if (t.poll_results[static_cast<size_t>(a)] == 1) {
    const gas::KioSerial serial = gas::KioSerialOf(t.block);
    TFrameKio485* tile = tiles_->Find(a);
    if (tile != nullptr) {
      // A known tile takes over a serial only if it is the one requested; SetSerial then clears
      // the pending mark.
      if (!gas::KioSerialZero(tile->pending_serial()) && gas::KioSerialEqual(serial, tile->pending_serial()))
        tile->SetSerial(serial);
    } else if ((tile = tiles_->FindPending(a)) != nullptr) {
      // The module has answered at its new address. For a tile at 5 waiting for 9, an answer from
      // 9 lands here. The old address is still needed for the message, the thread and the register
      // window, so SetAddress follows these steps.
      AddMessage("Адрес " + std::to_string(tile->address()) + " изменён на " + std::to_string(a));
      t.ForgetAddress(tile->address());
      if (TFormKioRegs* r = registers_->FindByAddress(tile->address())) r->set_address(a);
      tile->SetPendingAddress(0);
      tile->SetAddress(a);
      // The caption contains the address, so the title is set after the tile has taken the new
      // one.
      if (TFormKioRegs* r = registers_->FindByAddress(a)) r->setWindowTitle(foundation::U(tile->CaptionText()));
      t.SetPolled(a);
    } else {
      // Creates the tile with its serial, connects its handler and puts the address on the poll
      // list, so a module found by a search goes on being polled.
      tile = tiles_->Add(a);
      tile->SetSerial(serial);
      ConnectTile(tile);
      t.SetPolled(a);
      AddMessage("Найден КИО по адресу " + std::to_string(a));
    }
    tile->link_quality = t.link_quality;
    // The count of writes done travels with the block, which lets the tile tell which queued
    // control words the block already contains.
    tile->ShowRegisters(t.block, t.block_writes_done);
    FeedKioGraphs(*graphs_, a, true, t.block, t.link_quality, KioNowDateTime());
    if (TFormKioRegs* r = registers_->FindByAddress(a)) {
      r->FrameKioRegs1->UpdateRegisters(t.block);
      r->FrameKioRegs1->SetLinkQuality(t.link_quality);
    }
    for (int i = 0; i < gas::kKioChannels; ++i) {
      TFormKioTest* w = tests_->Find(a, i);
      // Verification windows receive readings of valid channels; on an invalid one they get
      // nothing for this poll.
      if (w != nullptr && gas::KioChannelValid(t.block, i))
        w->TakeReading(static_cast<float>(gas::KioConcentration(t.block, i)));
    }
    // Requests the names of one module at a time, because the thread has a single information
    // address. It waits for the end of a scan and of a pending automatic read or write; modules
    // left out get their turn at a later poll.
    if (mInfo->isChecked() && t.scan_address == gas::kKioNoScan && !tile->info().valid && !t.info_read_auto &&
        !t.info_write) {
      t.info_address = a;
      t.info_read_auto = true;
    }
  } else {
    AddMessage("Не найден КИО по адресу " + std::to_string(a));
    // The tile is kept. Zero link quality makes BlockCurrent refuse control commands at once,
    // while the red badge waits for the silence limit.
    if (TFrameKio485* tile = tiles_->Find(a)) tile->link_quality = 0.0;
    // Failed polls go to the graphs too, marked invalid and with quality 0.
    FeedKioGraphs(*graphs_, a, false, t.block, 0.0, KioNowDateTime());
    if (TFormKioRegs* r = registers_->FindByAddress(a)) r->FrameKioRegs1->SetLinkQuality(0.0);
  }
}

// Runs after a search and offers to resolve address conflicts if the thread counted some.
void TFormKio::SearchFinished() {
  ProgressBar1->hide();
  if (thread_->conflicts <= 0) return;
  DialogRequest question;
  question.caption = "Внимание";
  question.text = "Обнаружены конфликты адресов!\nРазрешить все конфликты? (рекомендуется!)";
  question.flags = MB_YESNO | MB_ICONWARNING;
  if (foundation::RunDialog(question).button == IDYES) ResolveConflicts();
}

void TFormKio::InfoRead(bool show) {
  const int address = thread_->info_address;
  TFrameKio485* tile = tiles_->Find(address);
  // The buffer may be filled to its last byte with no terminating zero, so the length search is
  // bounded by its size.
  const std::string text(thread_->info.data(), strnlen(thread_->info.data(), gas::kKioInfoBytes));
  if (tile == nullptr) return;
  tile->SetInfo(text);
  if (!show) return;
  // Deleting the old window clears FormKioInfo through the guarded pointer before the new window
  // is stored in it.
  if (FormKioInfo) delete FormKioInfo.data();
  auto* info = new TFormKioInfo(this, address);
  FormKioInfo = info;
  info->SetInfo(text);
  info->setWindowTitle(foundation::U("КИО: " + tile->serial_text() + "   (A=" + std::to_string(address) + ")"));
  info->show();
}

void TFormKio::StartInfoWrite(int address, const std::string& text) {
  // The module whose names were read and edited, whatever the thread read
  // since (the automatic read of another tile moves its information address).
  if (address < 0 || address > gas::kKioHighestAddress) return;
  thread_->info_write_address = address;
  // Zeroing the buffer first removes the rest of a longer earlier text. The copy is cut at
  // kKioInfoMaxText bytes.
  thread_->info_write_text.fill(0);
  std::memcpy(thread_->info_write_text.data(), text.data(), std::min(text.size(), gas::kKioInfoMaxText));
  // Set last, because this flag requests the write: address and text must be complete before the
  // thread sees it.
  thread_->info_write = true;
}

// ---- menu commands ----

void TFormKio::StartSearch() {
  const int state = thread_->state;
  // A search is not started while the thread is in a state from scanning through information
  // writing.
  if (state >= gas::kKioScanning && state <= gas::kKioInfoWriting) return;
  AddMessage("Начало поиска...");
  tiles_->Clear();
  // The tiles above go at once, but the poll list belongs to the thread and is cleared by a
  // command.
  thread_->PostCommand(gas::ThreadKio::Command::kClearPollList);
  thread_->conflicts = 0;
  ProgressBar1->setValue(0);
  ProgressBar1->setMaximum(gas::kKioHighestAddress);
  ProgressBar1->show();
  ButtonStop->show();
  // Leaving the kKioNoScan value starts the scan, so this comes after the counters and the
  // progress bar have been reset.
  thread_->scan_address = 0;
}

// Clears the modules and the poll list, then polls address 0, the broadcast address. The commands
// must be posted in this order, or the added address would be cleared again.
void TFormKio::SearchBroadcast() {
  thread_->PostCommand(gas::ThreadKio::Command::kClearModules);
  thread_->PostCommand(gas::ThreadKio::Command::kClearPollList);
  thread_->PostCommand(gas::ThreadKio::Command::kAdd, 0);
}

// Zero is allowed here, unlike for a module added by hand, and leads to the same broadcast poll.
// An accepted address is remembered for the next prompt and saved with the settings; a refused one
// changes nothing.
void TFormKio::SearchAddress() {
  std::string text = std::to_string(find_address_);
  if (!AskText("Значение 0...247", "Введите адрес", text)) return;
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 0, gas::kKioHighestAddress);
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, 0, gas::kKioHighestAddress, 0), MB_OK | MB_ICONERROR);
    return;
  }
  find_address_ = static_cast<int>(*value);
  thread_->PostCommand(gas::ThreadKio::Command::kClearModules);
  thread_->PostCommand(gas::ThreadKio::Command::kClearPollList);
  thread_->PostCommand(gas::ThreadKio::Command::kAdd, find_address_);
}

void TFormKio::ResolveConflicts() {
  thread_->PostCommand(gas::ThreadKio::Command::kClearModules);
  thread_->PostCommand(gas::ThreadKio::Command::kClearPollList);
  thread_->resolve_request = true;
}

// Both lists must be emptied: a module left on the poll list would answer again, and PollResult
// would create its tile anew.
void TFormKio::RemoveAll() {
  thread_->PostCommand(gas::ThreadKio::Command::kClearModules);
  thread_->PostCommand(gas::ThreadKio::Command::kClearPollList);
}

void TFormKio::StopSearch() { thread_->stop = true; }

bool TFormKio::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ProgressBar1 && event->type() == QEvent::MouseButtonPress) ProgressClick();
  return devkit::TPollWindow::eventFilter(watched, event);
}

// A click stops a scan or a serial search and aborts a firmware update, each through its own flag;
// in other states it does nothing.
void TFormKio::ProgressClick() {
  const int state = thread_->state;
  if (state == gas::kKioScanning || state == gas::kKioSerialSearch) thread_->stop = true;
  if (state == gas::kKioFirmware) thread_->abort_firmware = true;
}

// Proposes the lowest address not being polled: with 1 and 2 in use the prompt starts at 3. The
// tile appears at once, before the module has answered.
void TFormKio::AddModuleByHand() {
  int proposed = 1;
  while (proposed <= gas::kKioHighestAddress && thread_->poll_list[static_cast<size_t>(proposed)]) ++proposed;
  std::string text = std::to_string(proposed);
  if (!AskText("Введите адрес 1..247", "Новый КИО", text)) return;
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 1, gas::kKioHighestAddress);
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, 1, gas::kKioHighestAddress, 0), MB_OK | MB_ICONERROR);
    return;
  }
  const int n = static_cast<int>(*value);
  // An address that already has a tile is left alone, and no message is given.
  if (tiles_->Find(n)) return;
  TFrameKio485* tile = tiles_->Add(n);
  ConnectTile(tile);
  thread_->SetPolled(n);
  AddMessage("Добавлен КИО по адресу " + std::to_string(n));
}

void TFormKio::SaveAs() {
  DialogRequest request;
  request.kind = "savefile";
  request.text = "Файл конфигурации (*.gdu)|*.gdu";
  request.value = "gdu";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string path = answer.value;
  // Adds the extension if the part after the last slash has no dot: "/a.b/plant" becomes
  // "/a.b/plant.gdu", while "/a/plant.txt" stays as it is.
  if (path.find('.', path.rfind('/') == std::string::npos ? 0 : path.rfind('/')) == std::string::npos) path += ".gdu";
  if (!tiles_->Save(path))
    foundation::MessageBoxText("Не удалось записать файл " + path, MB_OK | MB_ICONERROR);
}

void TFormKio::OpenFile() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = "Файл конфигурации (*.gdu)|*.gdu";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  // A file that cannot be read or is refused changes nothing.
  std::string error;
  if (!tiles_->Load(answer.value, &error)) {
    foundation::MessageBoxText(error, MB_OK | MB_ICONERROR);
    return;
  }
  // After a successful load the thread's list is rebuilt to match the tiles. Clearing has to
  // precede the additions; the loop also gives each loaded tile its handler.
  thread_->PostCommand(gas::ThreadKio::Command::kClearPollList);
  for (int k = 0; k < tiles_->Count(); ++k) {
    TFrameKio485* tile = tiles_->Get(k);
    ConnectTile(tile);
    thread_->PostCommand(gas::ThreadKio::Command::kAdd, tile->address());
  }
}

void TFormKio::AskTimeout() {
  std::string text = std::to_string(timeout_ms_);
  if (!AskText("Значение 1...5000 [мс]", "Введите таймаут", text)) return;
  // A number outside the range is refused with it, never replaced.
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 1, 5000);
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, 1, 5000, 0), MB_OK | MB_ICONERROR);
    return;
  }
  timeout_ms_ = static_cast<int>(*value);
  // The window keeps its own copy for the prompt and the settings file; the thread works with this
  // one.
  thread_->timeout_ms = timeout_ms_;
}

void TFormKio::AskAttempts() {
  std::string text = std::to_string(attempts_);
  if (!AskText("Значение 1...50", "Введите колич. попыток", text)) return;
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 1, 50);
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(text, 1, 50, 0), MB_OK | MB_ICONERROR);
    return;
  }
  attempts_ = static_cast<int>(*value);
  thread_->attempts = attempts_;
}

// Restores the same values LoadSettings uses as defaults, but leaves the tile size and the
// remembered search address alone. The effects are applied line by line because setChecked does
// not run the menu commands.
void TFormKio::SetDefaults() {
  timeout_ms_ = 100;
  attempts_ = 5;
  thread_->timeout_ms = timeout_ms_;
  thread_->attempts = attempts_;
  mMsg->setChecked(false);
  ToggleMessages(false);
  mFindOpros->setChecked(true);
  thread_->poll_during_scan = true;
  if (Journal().keep) Journal().keep->setChecked(false);
  log_.enable(false);
  mInfo->setChecked(false);
}

// The shortcut repeats the text this window was opened with, for example "-gdu31 -par=5". If no
// desktop folder is found, the result is -1 and the error box appears.
void TFormKio::CreateShortcut() {
  TWaitCursor wait;
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  const std::string link = desktop.isEmpty() ? std::string() : desktop.toStdString() + "/ГДУ-31.lnk";
  const int32_t result = link.empty() ? -1
                                      : CreateShellLink(ProgramFolder + "ormix", ProgramFolder, link, "",
                                                        "-gdu31 -par=" + address_text_);
  DialogRequest box;
  if (result == 0) {
    box.caption = "Информация";
    box.text = "Ярлык \"ГДУ-31\" успешно создан";
    box.flags = MB_OK | MB_ICONINFORMATION;
  } else {
    box.caption = "Ошибка";
    box.text = "Ошибка создания ярлыка \"ГДУ-31\"";
    box.flags = MB_OK | MB_ICONERROR;
  }
  foundation::RunDialog(box);
}

// Switching on marks all names as unread so that they are fetched afresh; switching off keeps the
// names already shown.
void TFormKio::ToggleInfo(bool on) {
  if (on) tiles_->ResetInfo();
}

void TFormKio::ToggleMessages(bool on) {
  ListBox1->setVisible(on);
  // Hiding the list also discards its messages, so it starts empty when shown again.
  if (!on) ListBox1->clear();
  tiles_->Arrange();
}

// ---- tiles ----

void TFormKio::ConnectTile(TFrameKio485* tile) {
  // Must be called for each tile added by hand, found by polling or loaded from a file, or its
  // clicks and menu do nothing.
  tile->handler = [this](TFrameKio485& t, TFrameKio485::Event event, int argument) { OnTileEvent(t, event, argument); };
}

// Carries out what a tile asks for. Device changes are queued for the thread, and the tile is
// marked as pending until a later poll confirms them. The address is copied first, because some
// cases change or remove the tile.
void TFormKio::OnTileEvent(TFrameKio485& tile, TFrameKio485::Event event, int argument) {
  const int a = tile.address();
  using Event = TFrameKio485::Event;
  switch (event) {
    case Event::kAddress: {
      std::string text = std::to_string(a);
      if (!AskText("Новый адрес КИО", "Введите новый адрес 1..247 (" + std::to_string(a) + ")", text)) return;
      const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 1, gas::kKioHighestAddress);
      if (!value) {
        foundation::MessageBoxText(foundation::FieldRangeMessage(text, 1, gas::kKioHighestAddress, 0),
                                   MB_OK | MB_ICONERROR);
        return;
      }
      const int n = static_cast<int>(*value);
      // The high byte is the new address and the low byte is 255 minus it: address 5 gives 5 * 256
      // + 250 = 1530, or 0x05FA.
      gas::KioQueueRegisterWrite(thread_->tasks, a, gas::kKioRegNewAddress, static_cast<uint16_t>(n * 256 + (255 - n)));
      tile.SetPendingAddress(n);
      // The new address has to be polled, or the module would not be seen there and the pending
      // change would never complete in PollResult.
      thread_->SetPolled(n);
      return;
    }
    case Event::kSerial: {
      std::string text = tile.serial_text();
      if (!AskText("Введите новый серийный номер", "Новый номер КИО", text) || text.empty()) return;
      // Six digits of number and two of prefix fit the module's serial:
      // a longer number would be cut silently, so it is refused.
      const size_t dash = text.find('-');
      // Without a dash the whole text is the prefix and the number counts as 0, so "12" passes;
      // "123-1" is refused because its prefix is above 99.
      const std::string prefix = dash == std::string::npos ? text : text.substr(0, dash);
      const std::string number = dash == std::string::npos ? "0" : text.substr(dash + 1);
      if (!foundation::ReadFieldInteger(prefix, 0, 99) || !foundation::ReadFieldInteger(number, 0, 999999)) {
        foundation::MessageBoxText("Серийный номер: две цифры, \"-\" и до шести цифр (например 12-012345)",
                                   MB_OK | MB_ICONERROR);
        return;
      }
      const gas::KioSerial serial = gas::KioSerialParse(text);
      // The serial turns red only if the write was accepted into the queue.
      if (gas::KioQueueSerialWrite(thread_->tasks, a, serial)) tile.SetPendingSerial(serial);
      return;
    }
    case Event::kDelete:
      // The register window and the polling of this address end before the tile goes; an address
      // still polled would bring the tile back at the next answer.
      registers_->CloseByAddress(a);
      thread_->ForgetAddress(a);
      thread_->PostCommand(gas::ThreadKio::Command::kRemove, a);
      tiles_->Remove(&tile);
      return;
    // The tile's block carries the words queued before this one, so two
    // clicks within one poll build on each other.
    case Event::kRelayBlock: {
      if (!tile.BlockCurrent()) return;
      uint16_t word = gas::KioControlWord(tile.block());
      // Bit 0x4000 is the relay blocking and the other bits are kept: 0x0003 becomes 0x4003 when
      // switched on and returns to 0x0003 when switched off.
      word = static_cast<uint16_t>(argument ? (word | 0x4000) : (word & ~0x4000u));
      // The number returned by the queue is stored with the word, so the tile knows from which
      // poll on the word is part of the block.
      tile.QueueControlWord(gas::KioQueueRegisterWrite(thread_->tasks, a, gas::kKioRegControl, word), word);
      return;
    }
    case Event::kChannel: {
      if (argument < 0 || argument >= gas::kKioChannels || !tile.BlockCurrent()) return;
      // Flips the channel's bit: for channel index 2 the word 0x0000 becomes 0x0004, and a second
      // click turns it back to 0x0000.
      const uint16_t word = static_cast<uint16_t>(gas::KioControlWord(tile.block()) ^ (1u << argument));
      tile.QueueControlWord(gas::KioQueueRegisterWrite(thread_->tasks, a, gas::kKioRegControl, word), word);
      return;
    }
    case Event::kSoundReset:
      gas::KioQueueRegisterWrite(thread_->tasks, a, gas::kKioRegSoundReset, 1);
      return;
    case Event::kFirmware:
      OnTileFirmware(tile);
      return;
    case Event::kInformation:
      // The address is set before the request flag, so the thread does not read the names of a
      // module chosen earlier.
      thread_->info_address = a;
      thread_->info_read_show = true;
      return;
    case Event::kGraph:
      OpenGraph(a, argument);
      return;
    case Event::kVerification:
      OpenTest(a, argument);
      return;
    case Event::kState:
      OpenRegisters(a);
      return;
  }
}

// Prepares one firmware image and hands it to the thread. Each check returns before the target is
// set, so a cancelled choice or a refused file starts nothing.
void TFormKio::OnTileFirmware(TFrameKio485& tile) {
  // A target other than kKioNoTarget means an update is already waiting, even if the thread has
  // not entered the firmware state yet.
  if (thread_->state == gas::kKioFirmware || thread_->firmware_target != gas::kKioNoTarget) return;
  // Filling with 0xFF first gives the bytes beyond the loaded file a defined value.
  std::vector<uint8_t> image(gas::kKioFirmwareRoom, 0xFF);
  uint32_t length = static_cast<uint32_t>(image.size());
  std::string path;
  // The low byte of the board register selects which firmware files are offered.
  const int type = tile.block()[gas::kKioRegBoard] & 0xFF;
  if (!SelectFirmwareFile(type, path, image.data(), length, false)) return;
  if (!controllers::ApplyFirmwareHeader(image.data(), static_cast<uint32_t>(image.size()), length)) return;
  if (!gas::KioAcceptFirmware(*thread_, image.data(), length)) return;
  AddMessage("Файл прошивки: " + path);
  thread_->firmware_board = type;
  // Set last: this is the field the check above treats as an accepted update, so image and board
  // type must be ready before it.
  thread_->firmware_target = tile.address();
}

// ---- opening ----

std::unique_ptr<QDialog> MakeKioWindow(QWidget* owner, const std::string& address_text, uint8_t channel) {
  // The result is empty when the opening text is refused, so callers have to test it.
  return devkit::MakeWindowOrRefuse<TFormKio>(owner, address_text, channel);
}

// Runs the window modally; it is destroyed when this function returns. A refused address text
// opens nothing.
void ShowKioForm(QWidget* owner, int channel, const std::string& address_text) {
  std::unique_ptr<TFormKio> window = devkit::MakeWindowOrRefuse<TFormKio>(owner, address_text, channel);
  if (window) foundation::ExecModal(*window);
}

// Registers three ways to open the window: the devices menu, the adapter instrument list by name,
// and a device of the GDU-31 type. The first two get a window to run themselves; the last goes
// through the modal ShowKioForm.
void RegisterKioWindows() {
  devkit::DirectToolEntry tool;
  tool.prompt = "Адрес прибора";
  tool.max_length = 3;
  tool.data_key = "GDU31";
  tool.default_address = "1";
  tool.status = "Работа c сигнализаторм ГДУ-31...";
  tool.make_window = [](QWidget* owner, const std::string& address, uint8_t port) {
    return MakeKioWindow(owner, address, port);
  };
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aGDU31",
                             foundation::U("Сигнализаторы ГДУ-31 ..."), tool);
  devkit::AddAdapterInstrumentWindow("ShowKioForm", [](QWidget* owner, const std::string& text, uint8_t adapter) {
    return MakeKioWindow(owner, text, adapter);
  });
  devkit::AddWindowOpener(device_GDU31::kGdu31Type, [](QWidget* main_window, rs_device& device, int32_t port) {
    // Takes the address text from the device itself, so it passes the same range check as a typed
    // one.
    ShowKioForm(main_window, port, device.get_addr().value);
  });
}

}  // namespace gas_ui
