// The Ethernet block settings window on its own: a found record in the
// controls, change markers and their colour, the key page and the check on
// OK.

#include "network/ui/drbf_settings_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <QLabel>
#include <QPushButton>
#include <functional>

#include "foundation/checksums.h"
#include "foundation/ui/modal_runner.h"
#include "network/eth_block_exchange.h"
#include "network/key_loop_files.h"
#include "network/lbne_texts.h"
#include "network/ui/tm_key_form.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "support/data_folder.h"
#include "support/layout_check.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using namespace network;

ZIB_FIND_INFO_DRBF Found(int major, int minor) {
  ZIB_FIND_INFO_DRBF r;
  r.Marker = 'I';
  r.Ip = StrToIp("10.0.0.5");
  r.Mac = StrToMac("00-04-A3-02-00-05");
  r.SubNetMask = StrToIp("255.255.255.0");
  r.BaudVal = 650;
  r.Flags = kFlagBroadcast | kFlagTelnet;
  SetFieldText(r.Text, 16, "Щит", 16);
  r.VersionH = static_cast<uint8_t>(major);
  r.VersionL = static_cast<uint8_t>(minor);
  return r;
}

TEST(DrbfSettingsForm, ShowsTheRecordAndMarksChangedItems) {
  testsupport::EnsureApp();
  TDrbfESet form(nullptr, "ДРБФ-Е", 1);
  form.ShowFindInfo(Found(2, 18));
  EXPECT_EQ(form.windowTitle().toStdString(), "Настройка ДРБФ-Е   Версия: 2.18");
  EXPECT_EQ(form.RadioGroupBaud->currentText().toStdString(), "9600");
  EXPECT_EQ(form.EditIP->text().toStdString(), "10.0.0.5");
  EXPECT_TRUE(form.Marks().none());
  EXPECT_FALSE(form.PageControl1->isTabVisible(form.PageControl1->indexOf(form.TabKeys)));
  form.EditText->setText("0123456789ABCDEF");
  EXPECT_TRUE(form.Marks()[mText]);
  EXPECT_FALSE(form.RestoreButtons[4]->isHidden());
  form.RadioGroupBaud->setCurrentIndex(12);
  form.EditBaudVal->setText("100");
  EXPECT_EQ(+form.Result().values.BaudVal, 62499);
  form.show();
  testsupport::Screenshot(form, "drbf_settings_form");
  form.RestoreButtons[4]->click();
  EXPECT_FALSE(form.Marks()[mText]);
}

// The БНМ-Е's settings with every page its block shows (keys, loops, the
// strategy with its relays, the monitoring server), squeezed to the
// window's least size: each page's caption stays whole, none behind the tab
// bar's scroll arrows.
TEST(DrbfSettingsForm, EveryPageCaptionWholeAtTheLeastSize) {
  testsupport::EnsureApp();
  const testsupport::ScopedTabCutsFail every_tab_whole;
  const testsupport::ScopedViewCutsFail every_control_in_view;
  TDrbfESet form(nullptr, "БНМ-Е", 2);
  form.Loops.valid = 1;
  form.SetServer("10.0.0.1", 5000);
  form.ShowServerPage(true);
  form.ShowStrategyPage(std::array<uint8_t, 24>{}, 0, 5);
  form.ShowFindInfo(Found(2, 4));
  EXPECT_EQ(form.windowTitle().toStdString(), "Настройка БНМ-Е   Версия: 2.4");
  form.show();
  form.resize(form.minimumSizeHint());
  form.PageControl1->setCurrentWidget(form.TabStrategy);
  testsupport::ShowLaidOut(&form);
  testsupport::Screenshot(form, "drbf_settings_form_bnm_least");
}

TEST(DrbfSettingsForm, AccessListWithoutNetworkOneStaysOpen) {
  testsupport::EnsureApp();
  TDrbfESet form(nullptr, "ДРБФ-Е", 1);
  form.ShowFindInfo(Found(2, 18));
  form.RadioNetList->setChecked(true);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Не задан IP адрес Сети 1...", IDOK);
  form.BitBtnOKClick();
  EXPECT_NE(form.result(), QDialog::Accepted);
  form.RadioNetAny->setChecked(true);
  form.BitBtnOKClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(DrbfSettingsForm, KeysOfAControllerWithRolesAndDeletion) {
  testsupport::EnsureApp();
  TDrbfESet form(nullptr, "ЛБН-Е", 2);
  form.HideStrategyPage();
  SDs1990Key key = Ds1990KeyFromText("66000000FBC52B01");
  form.SetKeyRow(0, key);
  form.ShowFindInfo(Found(2, 4));
  EXPECT_TRUE(form.CheckBoxUseDallas->isHidden());
  EXPECT_EQ(form.StringGridKeys->item(0, 1)->text().toStdString(), "66000000FBC52B01");
  EXPECT_EQ(form.StringGridKeys->item(0, 2)->text().toStdString(), "Открывание");
  {
    // The row of a valid key fades from light green, 3 darker a line.
    form.PageControl1->setCurrentWidget(form.TabKeys);
    form.show();
    form.StringGridKeys->clearSelection();
    form.StringGridKeys->setCurrentItem(nullptr);
    const QRect cell = form.StringGridKeys->visualItemRect(form.StringGridKeys->item(0, 2));
    const QImage shot = form.StringGridKeys->viewport()->grab().toImage();
    ASSERT_GT(cell.height(), 6);
    EXPECT_EQ(QColor(shot.pixel(cell.left() + 1, cell.top())), QColor(232, 255, 232));
    EXPECT_EQ(QColor(shot.pixel(cell.left() + 1, cell.top() + 5)), QColor(217, 240, 217));
  }
  form.StringGridKeys->setCurrentCell(0, 1);
  form.DeleteKeyClick();
  EXPECT_EQ(form.StringGridKeys->item(0, 1)->text().toStdString(), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(form.StringGridKeys->item(0, 2)->text().toStdString(), "");
  // A key file loaded over the table marks the rows it changes.
  testsupport::TempDir dir;
  {
    std::array<SDs1990Key, kKeyCount> keys{};
    keys[2] = Ds1990KeyFromText("0F07060504030201");
    std::fill(keys[0].code, keys[0].code + 8, 0xFF);
    SaveKeyFile(dir.File("k.key"), keys);
  }
  form.LoadKeys(dir.File("k.key"));
  EXPECT_EQ(form.StringGridKeys->item(2, 1)->text().toStdString(), "0F07060504030201");
  form.BitBtnOKClick();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Result().key_changed[2], 1);
  EXPECT_EQ(form.Result().key_changed[1], 0);
  EXPECT_EQ(form.Result().key_changed[0], 1);
  EXPECT_EQ(form.Result().keys[0].code[0], 0xFF);
  form.PageControl1->setCurrentWidget(form.TabKeys);
  form.show();
  testsupport::Screenshot(form, "drbf_settings_form_keys");
}

// A valid key code (family 01, serial, 1-Wire CRC in byte 7).
SDs1990Key ValidKey(uint8_t serial) {
  SDs1990Key key;
  const uint8_t code[7] = {0x01, serial, 0x22, 0x33, 0x44, 0x55, 0x66};
  std::copy(code, code + 7, key.code);
  key.code[7] = foundation::OneWireCrc8(key.code, 7);
  return key;
}

std::string Hex(const SDs1990Key& key) { return Ds1990CodeToHex(key.code); }

// Plays the engineer in the key dialog: sees what it offers, types and
// presses OK (or cancels when `code` is null).
class KeyDialogPlayer {
 public:
  KeyDialogPlayer() {
    previous_ = foundation::SetModalRunner([this](QDialog& dialog) {
      auto* form = dynamic_cast<TTmKeyForm*>(&dialog);
      if (!form) {
        ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
        return int(QDialog::Rejected);
      }
      offered_code = form->EditKey->text().toStdString();
      offered_name = form->EditName->text().toStdString();
      if (!code) return int(QDialog::Rejected);
      form->EditKey->setText(QString::fromStdString(*code));
      form->EditName->setText(QString::fromUtf8(name.c_str()));
      form->BitBtnOKClick();
      return form->result();
    });
  }
  ~KeyDialogPlayer() { foundation::SetModalRunner(previous_); }
  KeyDialogPlayer(const KeyDialogPlayer&) = delete;
  KeyDialogPlayer& operator=(const KeyDialogPlayer&) = delete;

  const std::string* code = nullptr;  // what to type; null cancels
  std::string name;
  std::string offered_code, offered_name;

 private:
  ModalRunner previous_;
};

TEST(DrbfSettingsForm, ChangeKeyEditsTheRowThroughTheKeyDialog) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  testsupport::ScopedDataFolder data(dir.path());
  const SDs1990Key last_presented = network::LastPresentedKey();
  TDrbfESet form(nullptr, "ЛБН-Е", 2);
  form.HideStrategyPage();
  SDs1990Key door = ValidKey(1);
  door.SetName("Иванов");
  network::StoreKeyName(door);
  form.SetKeyRow(0, ValidKey(1));
  form.SetKeyRow(1, ValidKey(2));
  form.ShowFindInfo(Found(2, 4));
  EXPECT_FALSE(form.ButtonChangeKey->isEnabled());
  EXPECT_EQ(form.ButtonChangeKey->text().toStdString(), "Изменить ключ");
  form.StringGridKeys->setCurrentCell(0, 1);
  form.KeyRowClick(1);
  EXPECT_TRUE(form.ButtonChangeKey->isEnabled());
  EXPECT_TRUE(form.ButtonDeleteKey->isEnabled());

  KeyDialogPlayer engineer;
  // Only the owner: it goes to the key-name list, the row is not marked.
  const std::string same = Hex(ValidKey(1));
  engineer.code = &same;
  engineer.name = "Петров";
  form.ButtonChangeKey->click();
  EXPECT_EQ(engineer.offered_code, same);
  EXPECT_EQ(engineer.offered_name, "Иванов");
  EXPECT_EQ(form.StringGridKeys->item(0, 3)->text().toStdString(), "Петров");
  SDs1990Key probe = ValidKey(1);
  ASSERT_GE(network::FindKeyName(probe), 0);
  EXPECT_STREQ(probe.name, cp::Utf8ToCp1251("Петров").c_str());

  // A new code on row 2: shown, marked, its role painted.
  const std::string fresh = Hex(ValidKey(7));
  engineer.code = &fresh;
  engineer.name.clear();
  form.StringGridKeys->setCurrentCell(1, 1);
  form.ButtonChangeKey->click();
  EXPECT_EQ(engineer.offered_code, Hex(ValidKey(2)));
  EXPECT_EQ(form.StringGridKeys->item(1, 1)->text().toStdString(), fresh);
  EXPECT_EQ(form.StringGridKeys->item(1, 2)->text().toStdString(), "Открывание");

  // Cancelled: nothing changes.
  engineer.code = nullptr;
  form.StringGridKeys->setCurrentCell(2, 1);
  form.ButtonChangeKey->click();
  EXPECT_EQ(form.StringGridKeys->item(2, 1)->text().toStdString(), "");

  // An empty row offers the key last presented to a controller; taken as it
  // is, it goes into the row and is marked for the block.
  network::LastPresentedKey() = ValidKey(9);
  const std::string offered = Hex(ValidKey(9));
  engineer.code = &offered;
  form.StringGridKeys->setCurrentCell(3, 1);
  form.ButtonChangeKey->click();
  EXPECT_EQ(engineer.offered_code, offered);
  EXPECT_EQ(form.StringGridKeys->item(3, 1)->text().toStdString(), offered);
  network::LastPresentedKey() = last_presented;

  form.BitBtnOKClick();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  const std::array<uint8_t, kKeyCount>& changed = form.Result().key_changed;
  EXPECT_EQ(changed[0], 0);
  EXPECT_EQ(changed[1], 1);
  EXPECT_EQ(changed[2], 0);
  EXPECT_EQ(changed[3], 1);
  EXPECT_EQ(Hex(form.Result().keys[1]), fresh);
  EXPECT_EQ(Hex(form.Result().keys[3]), offered);
}

TEST(DrbfSettingsForm, KeyRowClickShowsTheRoleLabel) {
  testsupport::EnsureApp();
  {
    // A code-reader block: its first key is the master key.
    TDrbfESet form(nullptr, "ЗДТ-2Е", 3);
    form.ShowFindInfo(Found(2, 4));
    form.KeyRowClick(1);
    EXPECT_FALSE(form.LabelKeyOhrana->isHidden());
    EXPECT_EQ(form.LabelKeyOhrana->text().toStdString(), "МАСТЕР-Ключ");
    form.KeyRowClick(2);
    EXPECT_TRUE(form.LabelKeyOhrana->isHidden());
  }
  {
    // A 2.4 controller: the first keys of the security count arm and disarm.
    TDrbfESet form(nullptr, "ЛБН-Е", 2);
    form.ShowFindInfo(Found(2, 4));
    form.UpDownKeysOhranaCount->setValue(2);
    form.KeyRowClick(2);
    EXPECT_FALSE(form.LabelKeyOhrana->isHidden());
    EXPECT_EQ(form.LabelKeyOhrana->text().toStdString(), "Ключ \"ОХРАНА\"");
    form.KeyRowClick(3);
    EXPECT_TRUE(form.LabelKeyOhrana->isHidden());
  }
}

// A loop file value that no byte holds (300, -1) is refused: its loop keeps
// what the window showed, its row is marked, a box names the loop, the key
// and the range, and OK hands the block the loop's own values, not 44 or
// 255. The other loops of the file load.
TEST(DrbfSettingsForm, LoopFileValuesOutOfRangeMarkTheirRowAndAreNotWritten) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  testsupport::ScopedDataFolder data(dir.path());
  TDrbfESet form(nullptr, "ЛБН-Е", 2);
  form.HideStrategyPage();
  form.Loops.valid = 1;
  for (int i = 0; i < 16; ++i) form.Loops.OhrMask[i] = static_cast<uint8_t>(40 + i);
  for (int i = 0; i < 8; ++i) form.Loops.SkMask[i] = static_cast<uint8_t>(90 + i);
  form.ShowFindInfo(Found(2, 4));
  form.resize(900, 600);
  form.show();
  auto* caption = form.TabLoops->findChild<QLabel*>("LabelLoops");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text().toStdString(), "Настройка шлейфов");
  form.PageControl1->setCurrentWidget(form.TabLoops);
  testsupport::Screenshot(form, "drbf_settings_form_loops");
  const network::LoopRecord before = form.Loops;
  const std::string loop2_lower = form.StringGrid2->item(1, 1)->text().toStdString();

  testsupport::WriteFileBytes(dir.File("range.shl"),
                              "[OhrMask]\r\n0=7\r\n2=300\r\n[SkMask]\r\n1=50\r\n3=12\r\n[ShType]\r\n5=-1\r\n");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Шлейф 2 не изменён: [OhrMask] 2: Значение «300» не принято: введите число от 0 до 255", IDOK);
  form.LoadLoops(dir.File("range.shl"));
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_NE(dialogs.Shown()[0].text.find("Шлейф 6 не изменён: [ShType] 5: Значение «-1» не принято"),
            std::string::npos);
  EXPECT_EQ(dialogs.Shown()[0].text.find("Шлейф 1 "), std::string::npos);

  EXPECT_EQ(form.Loops.OhrMask[0], 7);
  EXPECT_EQ(form.Loops.SkMask[3], 12);
  EXPECT_EQ(form.Loops.OhrMask[2], before.OhrMask[2]);
  EXPECT_EQ(form.Loops.SkMask[1], before.SkMask[1]);
  EXPECT_EQ(form.Loops.ShType[5], before.ShType[5]);
  EXPECT_EQ(form.StringGrid2->item(1, 1)->text().toStdString(), loop2_lower);
  // Rows 2 and 6 are marked and say why; row 1 is not.
  for (int row : {1, 5}) {
    SCOPED_TRACE(row);
    const QTableWidgetItem* item = form.StringGrid2->item(row, 1);
    EXPECT_NE(item->background().style(), Qt::NoBrush);
    EXPECT_NE(item->toolTip().toStdString().find("не принято"), std::string::npos);
  }
  EXPECT_EQ(form.StringGrid2->item(0, 1)->background().style(), Qt::NoBrush);
  // The mark shows in the grid's own drawing.
  QApplication::processEvents();
  const QImage grid = form.StringGrid2->viewport()->grab().toImage();
  const QRect marked = form.StringGrid2->visualItemRect(form.StringGrid2->item(1, 2));
  const QRect plain = form.StringGrid2->visualItemRect(form.StringGrid2->item(0, 2));
  const QColor marked_colour = grid.pixelColor(marked.right() - 3, marked.top() + 2);
  const QColor plain_colour = grid.pixelColor(plain.right() - 3, plain.top() + 2);
  EXPECT_GT(marked_colour.red() - marked_colour.green(), 30);
  EXPECT_LT(std::abs(plain_colour.red() - plain_colour.green()), 10);

  form.BitBtnOKClick();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.Result().loops.OhrMask[2], before.OhrMask[2]);
  EXPECT_EQ(form.Result().loops.ShType[5], before.ShType[5]);
  EXPECT_EQ(form.Result().loops.OhrMask[0], 7);
}

TEST(DrbfSettingsForm, LoopAndKeyFilesThatFailAreShownAndChangeNothing) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  testsupport::ScopedDataFolder data(dir.path());
  TDrbfESet form(nullptr, "ЛБН-Е", 2);
  form.HideStrategyPage();
  form.Loops.valid = 1;
  for (int i = 0; i < 16; ++i) form.Loops.OhrMask[i] = static_cast<uint8_t>(40 + i);
  form.SetKeyRow(0, ValidKey(1));
  form.ShowFindInfo(Found(2, 4));
  const network::LoopRecord before = form.Loops;
  const std::string lower_shown = form.StringGrid2->item(0, 1)->text().toStdString();

  // The lower threshold of loop 1 reads, loop 2's type does not: nothing of
  // the file reaches the grid or the record that goes to the block.
  testsupport::WriteFileBytes(dir.File("bad.shl"), "[OhrMask]\r\n0=7\r\n[ShType]\r\n1=ноль\r\n");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect(dir.File("bad.shl") + " не загружен: неверное значение в строке 4: 1=ноль", IDOK);
  form.LoadLoops(dir.File("bad.shl"));
  EXPECT_EQ(std::memcmp(&form.Loops, &before, sizeof before), 0);
  EXPECT_EQ(form.StringGrid2->item(0, 1)->text().toStdString(), lower_shown);

  dialogs.Expect(dir.File("bad.key") + " не загружен: неверное значение в строке 2: 0=123", IDOK);
  testsupport::WriteFileBytes(dir.File("bad.key"), "[Keys]\r\n0=123\r\n");
  form.LoadKeys(dir.File("bad.key"));
  EXPECT_EQ(form.StringGridKeys->item(0, 1)->text().toStdString(), Hex(ValidKey(1)));

  // A save that stops half-way: the box says so, the earlier file is whole.
  testsupport::WriteFileBytes(dir.File("kept.shl"), "[OhrMask]\r\n0=1\r\n");
  testsupport::WriteFileBytes(dir.File("kept.key"), "[Keys]\r\n0=0000000000000000\r\n");
  sys::SetWriteFaultHookForTests([](const std::string&) -> long { return 3; });
  dialogs.Expect("Файл \"" + dir.File("kept.shl") + "\" не записан, прежний файл сохранен", IDOK);
  form.SaveLoops(dir.File("kept.shl"));
  dialogs.Expect("Файл \"" + dir.File("kept.key") + "\" не записан, прежний файл сохранен", IDOK);
  form.SaveKeys(dir.File("kept.key"));
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("kept.shl")), "[OhrMask]\r\n0=1\r\n");
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("kept.key")), "[Keys]\r\n0=0000000000000000\r\n");

  form.BitBtnOKClick();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_FALSE(form.Result().loops.ohr_changed || form.Result().loops.sk_changed || form.Result().loops.type_changed);
  EXPECT_EQ(form.Result().key_changed[0], 0);
}

}  // namespace
