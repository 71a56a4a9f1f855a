/*
 * Runs the KM-5 window on top of the shared heat meter frame. The constructor checks the address,
 * creates the session and rearranges the frame's menus; after that the frame's timer drives Tick,
 * which polls the session, whose texts fill the rows. Searches and address changes use the same
 * session, so a search stops the timer before it talks to the meter. Addresses are shown and typed
 * in hexadecimal throughout.
 */
#include "heat/ui/km5_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/ui/wait_cursor.h"
#include "services/current_connection.h"

TFKm5* FKm5 = nullptr;

namespace {

// A free function, because its result is an argument of the base constructor and is needed before
// the members of TFKm5 exist.
heat::HeatWindowSetup Km5Setup() {
  heat::HeatWindowSetup setup;
  setup.section = "FKm5";
  setup.caption = "Тепловычислитель КМ-5";
  setup.grid_rows = heat::kKm5Rows;
  setup.default_timeout = 500;
  setup.sheet_name = "Теплосчетчик КМ-5";
  setup.csv_caption = "Экспорт в CSV - файл для Microsoft Excel и Open Office";
  setup.log_file = "Km5.log";
  setup.log_item = "Вести журнал обмена (\"Km5.log\")";
  setup.log_view_caption = "Журнал обмена с теплосчетчиком КМ-5";
  return setup;
}

}  // namespace

TFKm5::TFKm5(QWidget* owner, const std::string& address_text, uint8_t port)
    : heat::THeatMeterWindow(owner, Km5Setup()) {
  // Must come before the session is built: a refused text throws here, which leaves the
  // constructor, so no session is created for it and ~TFKm5 does not run.
  devkit::RefuseOpeningTextUnless(heat::Km5AddressFromText(address_text).has_value(),
                                  "Серийный номер: " + heat::Km5AddressRefusal(address_text));
  session_ = std::make_unique<heat::Km5Session>(CurrentConnection, this, Log(), port, address_text);
  // No speed and settings menu: "Файл" holds the address and the time-out.
  mSettings->menuAction()->setVisible(false);
  mFile->removeAction(mExit);
  mSerNum = mFile->addAction("Задать серийный номер");
  mSerNum->setObjectName("mSerNum");
  connect(mSerNum, &QAction::triggered, this, [this] { mSerNumClick(); });
  // removeAction only takes the action out of the menu and does not delete it, so the same
  // time-out action can move to "Файл". In the hidden settings menu it would be out of reach. The
  // order of the additions gives the menu order: serial number, time-out, close.
  mSettings->removeAction(mTimeOut);
  mFile->addAction(mTimeOut);
  mClose = mFile->addAction("Закрыть");
  mClose->setObjectName("mClose");
  connect(mClose, &QAction::triggered, this, &QWidget::close);
  mFind = MainMenu1->addMenu("&Поиск");
  mFind->setObjectName("mFind");
  mWideAdr = mFind->addAction("По широковещательному адресу (54535251)");
  mWideAdr->setObjectName("mWideAdr");
  connect(mWideAdr, &QAction::triggered, this, [this] { mWideAdrClick(); });
  mFindAdr = mFind->addAction("По адресу...");
  mFindAdr->setObjectName("mFindAdr");
  connect(mFindAdr, &QAction::triggered, this, [this] { mFindAdrClick(); });
  mStartAdr = mFind->addAction("Начиная с адреса...");
  mStartAdr->setObjectName("mStartAdr");
  mStartAdr->setEnabled(false);
  AddLogMenu();
  EditFind = new QLineEdit(Panel2);
  EditFind->setObjectName("EditFind");
  EditFind->setGeometry(8, 260, 145, 21);
  EditFind->setReadOnly(true);
  EditFind->hide();
  // By now session_ exists and virtual calls reach this class's overrides; RowValues and DataFresh
  // dereference session_, so this must not move above its creation.
  FormCreate();
  Timer1->setInterval(1000);
}

TFKm5::~TFKm5() {
  // Cleared only if it still points here, so that destroying one window does not wipe the pointer
  // to another.
  if (FKm5 == this) FKm5 = nullptr;
}

std::vector<std::string> TFKm5::RowNames() const {
  std::vector<std::string> names;
  // Names start at row 1, so element 0 of the list belongs to row 1 and the list is one shorter
  // than kKm5Rows.
  for (int row = 1; row < heat::kKm5Rows; ++row) names.push_back(heat::Km5RowName(row));
  return names;
}

void TFKm5::ReportError(const std::string& text) {
  // The timer stops before the box, whose modal event loop could otherwise fire Tick and start
  // another poll behind it.
  Timer1->stop();
  SetPanel(1, text);
  ShowErrorMessage("%s", text.c_str());
}

void TFKm5::Tick() {
  // Stopped for the length of the poll, so a slow exchange cannot be entered again by the next
  // tick. When Poll returns false the timer is not rearmed here and stays off.
  Timer1->stop();
  session_->ExchangeTimeOut = ExchangeTimeOut;
  if (session_->Poll()) RearmAfterPoll(3000, 1000);
}

void TFKm5::keyPressEvent(QKeyEvent* event) {
  // QDialog would close the window on Esc; swallowing the key prevents that.
  if (event->key() == Qt::Key_Escape) return;
  heat::THeatMeterWindow::keyPressEvent(event);
}

void TFKm5::Search(uint32_t address) {
  EditFind->hide();
  std::optional<uint32_t> found;
  {
    // The inner block ends the wait cursor before the result box appears. The poll timer is
    // stopped so that polling and searching do not share the channel, and Search does not start it
    // again.
    TWaitCursor wait;
    Timer1->stop();
    session_->ExchangeTimeOut = ExchangeTimeOut;
    found = session_->Identify(address);
  }
  if (!found) return;
  EditFind->setText(QString::fromStdString(heat::Km5Hex(*found)));
  EditFind->show();
  foundation::MessageBoxCaption("ВНИМАНИЕ", "Найден тепловычислитель № " + heat::Km5Hex(*found),
                                MB_OK | MB_ICONINFORMATION);
}

void TFKm5::mWideAdrClick() { Search(heat::kKm5Broadcast); }

void TFKm5::mFindAdrClick() {
  std::string text = heat::Km5Hex(session_->SearchAddress);
  if (InputStringWithPrompt("Ввод адреса", "Задайте адрес поиска", text, 0, 0, false, false) != IDOK) return;
  const std::optional<uint32_t> address = heat::Km5AddressFromText(text);
  if (!address) {
    foundation::MessageBoxText("Адрес поиска: " + heat::Km5AddressRefusal(text), MB_OK | MB_ICONERROR);
    return;
  }
  // Stored only after the text has parsed, so a mistyped address leaves the previous one as the
  // next prompt's default.
  session_->SearchAddress = *address;
  // Lets the closed prompt be cleared from the screen before the search occupies the thread.
  QCoreApplication::processEvents();
  Search(session_->SearchAddress);
}

void TFKm5::mSerNumClick() {
  std::string text = heat::Km5Hex(session_->Address);
  if (InputStringWithPrompt("Ввод адреса", "Задайте серийный номер", text, 0, 0, false, false) != IDOK) return;
  const std::optional<uint32_t> address = heat::Km5AddressFromText(text);
  if (!address) {
    foundation::MessageBoxText("Серийный номер: " + heat::Km5AddressRefusal(text), MB_OK | MB_ICONERROR);
    return;
  }
  session_->SetAddress(*address);
  // The new address is set and the channel marked as not open before the renewal, which therefore
  // starts from both.
  session_->Channel.port_open = false;
  SpeedButtonRenewClick();
}
