/*
 * Builds the buttons and menus that the CE meter windows share on top of the common meter window,
 * and checks the length of a typed address. The constructor first adjusts the setup handed to the
 * base, then adds the grid menu items, speed buttons and menus, keeping pointers to most of them
 * in members. Clicks connected here go through lambdas to the window's own methods.
 */
#include "electricity/ui/ce_meter_window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolButton>

#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"

namespace electricity {

namespace {

// The CE windows name the CSV export of their grid menu so.
MeterWindowSetup WithCeCsvCaption(MeterWindowSetup setup) {
  // Replaces any caption the caller put in the setup; the other fields pass through unchanged.
  setup.csv_caption = "Экспорт в CSV - файл для Microsoft Excel и Open Office";
  return setup;
}

}  // namespace

// The caption is set in the initializer because the base takes the setup before this body runs.
// `setup` is moved from there, so the body reads only `look`.
TCeMeterWindow::TCeMeterWindow(QWidget* owner, MeterWindowSetup setup, const CeWindowLook& look)
    : TMeterWindow(owner, WithCeCsvCaption(std::move(setup))) {
  AddFontAndCopyRowItems(look.font_caption);

  SpeedButtonRenew = AddSpeedButton("SpeedButtonRenew", "Обновить", QStyle::SP_BrowserReload);
  SpeedButtonFind = AddSpeedButton("SpeedButtonFind", "Поиск", QStyle::SP_FileDialogContentsView);
  SpeedButtonClose = AddSpeedButton("SpeedButtonClose", "Закрыть", QStyle::SP_DialogCloseButton);
  // With `this` as context, Qt drops the connection when the window is destroyed, so the captured
  // pointer can't outlive it.
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { Renew(); });
  connect(SpeedButtonClose, &QToolButton::clicked, this, &QWidget::close);

  const SpeedMenus menus = AddSpeedMenus({std::begin(look.bauds), std::end(look.bauds)}, BaudItems,
                                         [this] { mTimeOutClick(); }, [this](int i) { m300Click(i); });
  mClose = menus.close;
  mTimeOut = menus.timeout;
  mStatusOnly = AddMenuItem(menus.setup, "mStatusOnly", "Сообщения только в статусной строке");
  mStatusOnly->setCheckable(true);
  QMenu* run = MainMenu1->addMenu(foundation::U("Выполнить"));
  // A null name leaves the menu without an object name.
  if (look.run_menu_name) run->setObjectName(look.run_menu_name);
  mRenew = AddMenuItem(run, "mRenew", "Обновить");
  pmWriteAdr = AddMenuItem(run, "pmWriteAdr", "Записать новый адрес");
  QMenu* find = MainMenu1->addMenu(foundation::U("&Поиск"));
  find->setObjectName("mFind");
  mByAdr = AddMenuItem(find, "mByAdr", "По адресу");
  mByAdr->setShortcut(Qt::Key_F7);
  connect(mByAdr, &QAction::triggered, this, [this] { mByAdrClick(); });
  mBroadcastFind = AddMenuItem(find, "mBroadcastFind", "По &широковещательному адресу");
  connect(mBroadcastFind, &QAction::triggered, this, [this] { mBroadcastFindClick(); });
  mFindAll = AddMenuItem(find, "mFindAll", "Поиск");
  mFindAll->setShortcut(Qt::Key_F8);
  AddLogMenu();
}

TCeMeterWindow::~TCeMeterWindow() = default;

// On false the operator has already seen the refusal, so a caller need not show it again.
bool TCeMeterWindow::TypedAddressFits(const std::string& text, size_t limit) {
  std::string refusal;
  if (foundation::TextFitsField(text, limit, "Адрес", &refusal)) return true;
  AttentionBox(refusal, MB_OK | MB_ICONWARNING);
  return false;
}

}  // namespace electricity
