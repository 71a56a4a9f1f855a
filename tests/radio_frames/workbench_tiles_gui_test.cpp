// The task and master tiles: the task menu's receivers and route, the
// time-out box, the master commands and the tiles' pictures.

#include "radio/frames/ui/workbench_tiles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <cstring>
#include <memory>
#include <vector>

#include "radio/send_path.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

TEST(RadioWorkbenchTiles, TaskMenuRoutesAndTimeOut) {
  testsupport::EnsureApp();
  // Source 0 selects the site name at index 0 of SiteNames, so this receiver's caption is that
  // name, "$" and the address: "Дом$7".
  TTDVE open_entry;
  open_entry.Source = 0;
  open_entry.Address = 7;
  TTDVE restricted;
  restricted.Source = radio::kServerSource;
  restricted.Restricted = 1;
  std::strcpy(restricted.ServerName, "srv");
  std::strcpy(restricted.TdveName, "b");
  radio::TTDVE_LIST list({"Дом"});
  list.AddUnique(open_entry);
  list.AddUnique(restricted);
  // The task starts on a default route, which the menu shows as a tick on pmAnyTdve.
  radio::RF_TASK task(TTDVE{}, radio::ClearRetransAddr(), 0);
  int sent = 0;

  TFrameTask tile(nullptr);
  tile.SiteNames = {"Дом"};
  tile.FindTaskOfFrame = [&](TFrameTask*) { return &task; };
  tile.Receivers = [&]() -> const radio::TTDVE_LIST* { return &list; };
  // The address packs two numbers, 21 in the high 16 bits and 5 in the low ones, and the menu
  // title shows them as "21-5", with the second argument as the zone.
  tile.ChooseRetrans = [](const radio::RETRANS_ADDR&) { return radio::MakeRetransAddr(5 + (21u << 16), 2); };
  tile.SendTaskPacket = [&](radio::RF_TASK&) { ++sent; };
  tile.PopupMenu1Popup();
  std::vector<std::string> captions;
  for (QAction* a : tile.PopupMenu1->actions()) captions.push_back(a->text().toStdString());
  // Four fixed items come first, so the two receivers sit at indexes 4 and 5 in list order.
  ASSERT_EQ(captions.size(), 6u);
  EXPECT_EQ(captions[4], "Дом$7");
  EXPECT_EQ(captions[5], "srv:b (недоступен)");
  EXPECT_TRUE(tile.pmAnyTdve->isChecked());
  // Opening the menu again must replace the receiver items; appending them would give 8.
  tile.PopupMenu1Popup();
  EXPECT_EQ(tile.PopupMenu1->actions().size(), 6);

  tile.pmTdveClick(0);
  EXPECT_EQ(task.route.Address, 7);
  tile.pmTdveClick(1);  // no full access: any receiver
  EXPECT_EQ(task.route.Address, 0);
  EXPECT_EQ(task.route.Source, 0);

  tile.pmChangeRetransClick();
  EXPECT_EQ(task.retrans.Enabled, 1);
  // The count runs over all the clicks so far: two receiver picks and this change make one send
  // together.
  EXPECT_EQ(sent, 1);
  tile.PopupMenu1Popup();
  EXPECT_EQ(tile.pmRetrans->title().toStdString(), "Ретранслятор: 21-5 зона 2");

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", 1, "1500");
  // 9999 lies within the range, so only the cancel (2) keeps the time-out at 1500.
  dialogs.Expect("", 2, "9999");
  tile.pmTimeOutClick();
  EXPECT_EQ(task.answerTimeout, 1500u);
  tile.pmTimeOutClick();
  EXPECT_EQ(task.answerTimeout, 1500u);
  // A slip, a number outside 500..60000 or past any integer is refused with
  // the range; the time-out stays as it was.
  for (const char* typed : {"5000abc", "abc", "5000000000", "100"}) {
    SCOPED_TRACE(typed);
    dialogs.Expect("", 1, typed);
    dialogs.Expect("введите число от 500 до 60000", IDOK);
    tile.pmTimeOutClick();
    EXPECT_EQ(task.answerTimeout, 1500u);
  }

  // A finished task's menu does nothing.
  task.state = radio::RF_TASK::kDone;
  tile.pmTdveClick(0);
  // The route was already 0 here, and the same click set 7 while the task was active, so a 0 shows
  // that the click was ignored.
  EXPECT_EQ(task.route.Address, 0);
  tile.LabelBlockId->setText("21-300");
  tile.show();
  EXPECT_FALSE(testsupport::Screenshot(tile, "radio_task_tile").empty());
}

TEST(RadioWorkbenchTiles, MasterCommands) {
  testsupport::EnsureApp();
  std::vector<std::pair<int, int>> commands;
  TFrameMaster tile(nullptr);
  // The first number of the address is the lowest byte, which is why the label reads 192.168.1.7.
  tile.MasterIp = 192u | 168u << 8 | 1u << 16 | 7u << 24;
  tile.SendMasterCommand = [&](uint8_t kind, uint8_t value, uint32_t ip) {
    EXPECT_EQ(ip, tile.MasterIp);
    commands.emplace_back(kind, value);
  };
  testsupport::ScriptedDialogs dialogs;
  for (const char* minutes : {"2", "255", "30abc"}) {
    dialogs.Expect("", 1, minutes);
    dialogs.Expect("введите число от 3 до 254", IDOK);
  }
  for (const char* minutes : {"3", "254"}) dialogs.Expect("", 1, minutes);
  // Five clicks use up the script in order: three refused entries with two dialogs each, then the
  // accepted limits 3 and 254.
  for (int i = 0; i < 5; ++i) tile.pmDeActivateTimeClick();
  EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{2, 3}, {2, 254}}));
  commands.clear();
  for (const char* name : {"pmActivate", "pmDeActivate", "pmAsk", "pmAskAll", "pmZona"})
    tile.findChild<QAction*>(name)->trigger();
  // The asks carry a letter's code as their value: 84 is 'T' and 83 is 'S'.
  EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{2, 0}, {2, 255}, {0, 84}, {0, 83}, {2, 2}}));

  tile.SetActive(30);
  EXPECT_EQ(tile.LabelInfo->text().toStdString(), "Неактивен 30 мин");
  tile.UpdateInfo();
  // While MasterIdText is empty the label falls back to the address; once set, the text replaces
  // it.
  EXPECT_EQ(tile.LabelIp->text().toStdString(), "192.168.1.7");
  EXPECT_EQ(tile.toolTip().count('\n'), 1);
  tile.MasterIdText = "M-1";
  tile.UpdateInfo();
  EXPECT_EQ(tile.LabelIp->text().toStdString(), "M-1");
  tile.show();
  EXPECT_FALSE(testsupport::Screenshot(tile, "radio_master_tile").empty());
}
