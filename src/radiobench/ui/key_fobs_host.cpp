// The workbench's side of the key-fob list: its menu item, the key-fob and
// EPROM data packets it hands over, the fob commands the tiles queue, the
// confirmed number changes, the link test's key-fob packets and what it
// does when the window closes.

#include <QAction>
#include <QCoreApplication>
#include <QStringList>
#include <QBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include "foundation/ui/qt_text.h"
#include "radiobench/ui/gpne_form.h"
#include "radiocounters/ui/cnts_test.h"
#include "radio/fobs/key_fob_tile.h"
#include "radio/fobs/key_fob_workbench.h"
#include "radiocounters/fobs/ui/breloks_form.h"
#include "foundation/window_message.h"

namespace {

// Counting starts at 1 because argument 0 is the program itself. The test is on the prefix and
// ignores case, so "-BREL" and "-brelok" match too.
bool KeyFobsHostStartedForFobs() {
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i].startsWith("-brel", Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace

// Forwards the key-fob window's requests to the form. The Queue methods turn the task list's
// pointer into a bool: null, meaning no task was queued, becomes false.
class TGpnEKeyFobsHost final : public radio_fobs::KeyFobWorkbench {
 public:
  explicit TGpnEKeyFobsHost(TGpnE& form) : form_(form) {}

  bool QueueKeyFobNumber(const TTDVE& route, uint32_t fob, uint32_t number) override {
    return form_.tasks().QueueKeyFobNumber(route, fob, number) != nullptr;
  }
  bool QueueKeyFobPeriod(const TTDVE& route, uint32_t fob, uint8_t period) override {
    return form_.tasks().QueueKeyFobPeriod(route, fob, period) != nullptr;
  }
  bool QueueKeyFobEpromRead(const TTDVE& route, uint32_t fob, uint8_t address, uint8_t count) override {
    return form_.tasks().QueueKeyFobEpromRead(route, fob, address, count) != nullptr;
  }
  bool QueueKeyFobEpromWrite(const TTDVE& route, uint32_t fob, uint8_t address,
                             std::span<const uint8_t> data) override {
    return form_.tasks().QueueKeyFobEpromWrite(route, fob, address, data) != nullptr;
  }
  bool QueueKeyFobCalibration(const TTDVE& route, uint32_t fob) override {
    // The calibration command's value byte.
    return form_.tasks().QueueKeyFobCalibration(route, fob, 4) != nullptr;
  }
  std::string CsvFolder() const override { return form_.KeyFobCsvFolder(); }
  void CheckAutoDeleteTasks() override { form_.tasks().auto_delete_done = true; }
  bool CreateObjectShortcut(const std::string& name, const std::string& extra) override {
    return form_.CreateObjectShortcut(name, extra);
  }
  // The flag keeps the packet handler in InstallKeyFobs from reopening a window that has been
  // closed once; the menu item still opens it. The form's close is queued so that it runs from the
  // event loop, after the key-fob window's own closing has returned.
  void KeyFobsClosed() override {
    form_.key_fobs_closed_once = true;
    // Started for the key fobs alone ("-brel"): the program ends with them.
    if (KeyFobsHostStartedForFobs())
      QMetaObject::invokeMethod(&form_, [form = &form_] { form->close(); }, Qt::QueuedConnection);
  }

 private:
  TGpnE& form_;
};

// The host is created first because ShowKeyFobsWindow dereferences it, and both the menu action
// and an arriving packet can lead there.
void TGpnE::InstallKeyFobs() {
  key_fobs_host_ = std::make_unique<TGpnEKeyFobsHost>(*this);
  mBrelok = mView->addAction(foundation::U("Окно радиобрелков"));
  mBrelok->setObjectName("mBrelok");
  mBrelok->setShortcut(Qt::Key_F4);
  connect(mBrelok, &QAction::triggered, this, [this] {
    // The packet page comes forward with the window, which a Ctrl start
    // opens next time.
    settings_.last_start = 1;
    PageControl1->setCurrentWidget(TabSheetPackets);
    ShowKeyFobsWindow();
  });
  auto* button = new QPushButton(foundation::U("Радиобрелки"), Panel1);
  button->setObjectName("ButtonBreloks");
  // The button triggers the action instead of repeating its steps, so click, menu and F4 share one
  // path.
  connect(button, &QPushButton::clicked, mBrelok, &QAction::trigger);
  if (auto* strip = qobject_cast<QBoxLayout*>(Panel1->layout())) strip->insertWidget(1, button);
  receive_.windows.KeyFobs = [this](const BUFFER_PACKET& packet) {
    const bool fob = radio_fobs::IsKeyFobStatusType(packet.Type());
    // Opens the window by itself for a fob status packet only, while mAutoWindow is checked and
    // the window has not been closed before.
    if (fob && !Breloks && mAutoWindow->isChecked() && !key_fobs_closed_once) ShowKeyFobsWindow();
    // Tested afresh because the line above may just have opened the window: the packet that caused
    // it is then delivered as well. An open window gets packets of other types too.
    if (Breloks) Breloks->PushPacket(packet);
  };
  receive_.windows.LinkTest = [](const BUFFER_PACKET& packet) {
    if (!CntsTest) return;
    // Fob status types are tested first, so such a packet never reaches the 'R' and '+' branches.
    if (radio_fobs::IsKeyFobStatusType(packet.Type())) CntsTest->OnBlockAnswer(packet);
    else if (packet.Type() == 'R') CntsTest->OnRetransPacket(packet);
    else if (packet.Type() == '+') CntsTest->OnPacket(packet);
  };
  answers_.KeyFobRenumbered = [](uint32_t old_number, uint32_t new_number) {
    // The change is posted as message 1429 with the old number first and the new one second;
    // without an open window it is dropped.
    if (Breloks)
      foundation::PostWindowMessage(Breloks, 1429, static_cast<intptr_t>(old_number),
                                    static_cast<intptr_t>(new_number));
  };
}

TBreloks* TGpnE::ShowKeyFobsWindow() { return radio_fobs_ui::ShowKeyFobs(this, *key_fobs_host_); }
