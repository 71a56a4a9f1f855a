// The command buttons of the viewer's device tabs, wired to the commands of
// radio/viewer/viewer_commands.h with the window's questions.

#include <QGuiApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <string>

#include "foundation/input_dialogs.h"
#include "foundation/list_text.h"
#include "foundation/message_log.h"
#include "radio/viewer/ui/view_packet_form.h"
#include "ui_view_packet_form.h"

namespace {

// Returns a reference to the static pointer, so the same function serves to read the host and to
// replace it. The pointer does not own the host, which must stay alive as long as it is installed.
const radio_viewer_ui::ViewerCommandHost*& InstalledViewerCommandHost() {
  static const radio_viewer_ui::ViewerCommandHost* host = nullptr;
  return host;
}

}  // namespace

namespace radio_viewer_ui {

// Hands back the former host so that a caller can put it back later. Installing null makes
// RunCommand return at once, so the buttons do nothing.
const ViewerCommandHost* SetViewerCommandHost(const ViewerCommandHost* host) {
  const ViewerCommandHost* previous = InstalledViewerCommandHost();
  InstalledViewerCommandHost() = host;
  return previous;
}

}  // namespace radio_viewer_ui

// Builds the questions and a ViewerCommands object anew for each click, from the packet, radio
// info and route the form holds at that moment, and runs the command before returning. Both
// objects end with the call, so a command must not keep references to them.
void TFormViewPacket::RunCommand(const std::function<void(radio_view::ViewerCommands&)>& command) {
  const radio_viewer_ui::ViewerCommandHost* host = InstalledViewerCommandHost();
  if (!host) return;
  radio_view::ViewerAsk ask;
  ask.Input = [](const std::string& caption, const std::string& prompt,
                 const std::string& preset) -> std::optional<std::string> {
    std::string value = preset;
    // Any result but 1 becomes nullopt, which keeps a dismissed question apart from an empty text
    // that was confirmed.
    if (InputStringWithPrompt(caption, prompt, value, 400, 0, false, false) != 1) return std::nullopt;
    return value;
  };
  // A hook is wrapped only when the host supplies it. Wrapping regardless would give ask a member
  // that looks set but has nothing behind it to call; this way it stays unset. The same holds for
  // Memory and Correction.
  if (host->SerialNumber) {
    ask.SerialNumber = [this, host](uint32_t id, const radio::RETRANS_ADDR& route) {
      return host->SerialNumber(this, id, route);
    };
  }
  if (host->Memory) {
    ask.Memory = [this, host](const std::string& caption, long start, const radio::RETRANS_ADDR& route) {
      return host->Memory(this, caption, start, route);
    };
  }
  if (host->Correction) ask.Correction = [this, host] { return host->Correction(this); };
  // The text goes in as an argument of "%s", so a percent sign inside it is not taken for a
  // format.
  ask.Refuse = [](const std::string& text) { ShowErrorMessage("%s", text.c_str()); };
  ask.CtrlHeld = [] {
    // Ctrl counts if either the recorded ShiftState or the live keyboard state has it. The result
    // is taken before ShiftState is cleared; the clearing keeps one recorded press from affecting
    // a later question.
    const bool held = (ShiftState & kCtrlBit) != 0 || (QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
    ShiftState = 0;
    return held;
  };
  radio_view::ViewerCommands commands(host->bench, ask, std::span<const uint8_t>(Packet), RadioInfo, RetransAddr);
  command(commands);
}

// Requests the table of the retransmitter in the selected grid row, using the number stored with
// its identifier cell and the text of its zone cell.
void TFormViewPacket::AskTableOfSelectedRow() {
  const int row = StringGridRT->currentRow();
  // currentRow is -1 when nothing is selected; row 0 is left out as well, so usable rows start at
  // 1.
  if (row < 1) return;
  const QTableWidgetItem* id = StringGridRT->item(row, 1);
  const QTableWidgetItem* zone = StringGridRT->item(row, 2);
  if (!id || !zone) return;
  // The number is read from the cell's user data, not parsed from its text; a cell without such
  // data gives 0.
  const uint32_t packed = id->data(Qt::UserRole).toUInt();
  const std::string zone_text = zone->text().toStdString();
  // Captures copies, so the command does not depend on grid cells that may be refilled while it
  // runs.
  RunCommand([packed, zone_text](radio_view::ViewerCommands& c) { c.RetransTable(packed, zone_text); });
}

// Call once per form: lambda connections are not checked for duplicates, so a second call would
// run each command twice per click.
void TFormViewPacket::ConnectCommands() {
  using C = radio_view::ViewerCommands;
  // The lambda copies run because bind's parameters are gone by the time a button is clicked.
  // Passing this as the context ends the connections when the form is destroyed.
  const auto bind = [this](QPushButton* button, void (C::*run)()) {
    connect(button, &QPushButton::clicked, this, [this, run] { RunCommand([run](C& c) { (c.*run)(); }); });
  };
  const auto& u = *ui_;
  // Gas meter.
  bind(u.BitBtnCounterGaz, &C::GasValueWrite);
  bind(u.BitBtnGazSN, &C::GasSerialChange);
  bind(u.BitBtnGazProg, &C::GasProgramming);
  // GasValve(true) is also what BitBtnKlClose sends on the TDV-K tab, and GasValve(false) what
  // BitBtnKlOpen sends, so the argument means closing, not opening.
  connect(u.BitBtnKalibGazOff, &QPushButton::clicked, this, [this] { RunCommand([](C& c) { c.GasValve(true); }); });
  connect(u.BitBtnKalibGazOn, &QPushButton::clicked, this, [this] { RunCommand([](C& c) { c.GasValve(false); }); });
  bind(u.BitBtnGazCor, &C::GasCorrection);
  bind(u.BitBtnGazReadEPROM, &C::EpromRead);
  bind(u.BitBtnReadRAM, &C::RamRead);
  bind(u.BitBtnFlash, &C::FlashRead);
  bind(u.BitBtnWrEprom, &C::EpromWrite);
  bind(u.BitBtnKalib, &C::CalibrationExtend);
  // TDV-K.
  bind(u.BitBtnAddTask, &C::TdvkParams);
  bind(u.BitBtnSerNumTdvK, &C::TdvkSerialChange);
  bind(u.BitBtnAddProg, &C::TdvkProgramming);
  connect(u.BitBtnKlOpen, &QPushButton::clicked, this, [this] { RunCommand([](C& c) { c.GasValve(false); }); });
  connect(u.BitBtnKlClose, &QPushButton::clicked, this, [this] { RunCommand([](C& c) { c.GasValve(true); }); });
  // The three memory reads are the same commands as on the gas meter tab; the key fob tab has its
  // own EPROM read instead.
  bind(u.BitBtnTdvEprom, &C::EpromRead);
  bind(u.BitBtnTdvRam, &C::RamRead);
  bind(u.BitBtnTdvFlash, &C::FlashRead);
  // Key fob.
  bind(u.BitBtnBrelokNum, &C::FobNumber);
  bind(u.BitBtnBrelokTime, &C::FobPeriod);
  bind(u.BitBtnReadEprom, &C::FobEpromRead);
  bind(u.BitBtnBSon, &C::FobSleep);
  bind(u.BitBtnAKal, &C::FobCalibration);
  // Retransmitter ("Обновление ПО" has no action).
  bind(u.BitBtnRtrChgSerNum, &C::RetransSerial);
  bind(u.BitBtnRetransParam, &C::RetransParams);
  connect(u.ButtonQAskTable, &QPushButton::clicked, this, [this] { AskTableOfSelectedRow(); });
  // KIO and control channels.
  bind(u.BitBtnSerNumKio, &C::KioSerialChange);
  const auto channel = [this](QPushButton* button, C::Channel what) {
    connect(button, &QPushButton::clicked, this, [this, what] {
      // Read at the click, not when connecting, so the command goes to the channel chosen at that
      // moment. It is then passed by value into the command.
      const int ch = ui_->UpDownChan->value();
      RunCommand([ch, what](C& c) { c.ChannelCommand(ch, what); });
    });
  };
  channel(u.BtnChanOn, C::Channel::kOn);
  channel(u.BtnChanOff, C::Channel::kOff);
  channel(u.BtnChanLocalOn, C::Channel::kLocalOn);
  channel(u.BtnChanLocalOff, C::Channel::kLocalOff);
  bind(u.BitBtnCtrlSerNum, &C::CtrlSerialChange);
  bind(u.BitBtnCtrlPeriod, &C::CtrlPeriodWrite);
  bind(u.BitBtnCtrlWriteTimeOn, &C::CtrlAutoOffWrite);
  bind(u.BitBtnCtrlReadPeriod, &C::CtrlPeriodRead);
  bind(u.BitBtnCtrlReadTimeOn, &C::CtrlAutoOffRead);
}
