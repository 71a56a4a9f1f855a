/*
 * Puts the SA-94/2M meter on the common heat meter frame: a setup record describes the window, the
 * constructor creates the session and links the frame's speed items to named actions, and each
 * timer tick runs one poll whose values the frame takes from the session.
 */
#include "heat/ui/sa94_form.h"

#include <QCheckBox>
#include <QTimer>

#include "heat/meter_channel.h"
#include "services/current_connection.h"

TFSa94* FSa94 = nullptr;

namespace {

heat::HeatWindowSetup Sa94Setup() {
  heat::HeatWindowSetup setup;
  setup.section = "FSa94";
  setup.caption = "Теплосчетчик SA-94/2M";
  setup.width = 680;
  setup.height = 441;
  setup.grid_rows = heat::kSa94Rows;
  setup.panel_widths = {300, 50};
  setup.settings_menu_name = "N1";
  setup.settings_menu_caption = "Настройки";
  setup.speeds = {{"m1200", "1200", heat::kSpeed1200},
                  {"m2400", "2400", heat::kSpeed2400},
                  {"m4800", "4800", heat::kSpeed4800}};
  setup.default_baud = 1;
  setup.default_timeout = 500;
  setup.sheet_name = "Теплосчетчик SA-94/2M";
  return setup;
}

}  // namespace

TFSa94::TFSa94(QWidget* owner, const std::string& address_text, uint8_t port)
    : heat::THeatMeterWindow(owner, Sa94Setup()) {
  session_ = std::make_unique<heat::Sa94Session>(CurrentConnection, this, port, address_text);
  m1200 = SpeedItems[0];
  m2400 = SpeedItems[1];
  m4800 = SpeedItems[2];
  CheckSpeedIndex(session_->Channel.CurrentSpeed());
  FormCreate();
}

TFSa94::~TFSa94() {
  if (FSa94 == this) FSa94 = nullptr;
}

std::vector<std::string> TFSa94::RowNames() const {
  std::vector<std::string> names;
  // Row 0 gets no name, so the list has kSa94Rows - 1 entries and entry 0 belongs to row 1.
  for (int row = 1; row < heat::kSa94Rows; ++row) names.push_back(heat::Sa94RowName(row));
  return names;
}

void TFSa94::Tick() {
  // The timer stands still during the exchange; after a poll that returns false this method does
  // not arm it again.
  Timer1->stop();
  session_->ExchangeTimeOut = ExchangeTimeOut;
  const int speed = m4800->isChecked() ? heat::kSpeed4800 : m2400->isChecked() ? heat::kSpeed2400 : heat::kSpeed1200;
  if (session_->Poll(speed)) RearmAfterPoll(3000, 50);
}
