// The relay frame and the allowed-network frame on their own, and the
// relay pages of the settings window's strategy page.

#include "network/ui/relay_frames.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <array>
#include <memory>
#include <numeric>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "network/ui/drbf_din_form.h"
#include "network/ui/drbf_settings_form.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

bool RelayShown(const QWidget* w) { return !w->isHidden(); }

TEST(RelayFrame, FreshFrameThenLoadedProgramsAndKinds) {
  testsupport::EnsureApp();
  TFrameRele frame(nullptr);
  EXPECT_EQ(frame.LabelHelp->text().toStdString(), "...");
  EXPECT_FALSE(RelayShown(frame.RadioGroupProgrammType));
  EXPECT_FALSE(RelayShown(frame.GroupBoxTimeOn));
  EXPECT_FALSE(RelayShown(frame.GroupBoxFlushOn));
  EXPECT_EQ(frame.EditFlushOn->text().toStdString(), "0.6");

  std::array<uint8_t, 24> block{};
  block[0] = 0x05;  // loops 1 and 3
  block[4] = 0xC5;  // "Охрана", flashing for a time
  block[8] = 30;
  block[12] = 0;
  block[16] = 7;
  frame.Load(block, 0);
  EXPECT_EQ(frame.Programs->checkedId(), 5);
  EXPECT_EQ(frame.Kinds->checkedId(), 3);
  EXPECT_TRUE(RelayShown(frame.GroupBoxSh));
  EXPECT_TRUE(RelayShown(frame.RadioGroupProgrammType));
  EXPECT_TRUE(RelayShown(frame.GroupBoxTimeOn));
  EXPECT_TRUE(RelayShown(frame.GroupBoxFlushOn));
  EXPECT_TRUE(RelayShown(frame.GroupBoxFlushOff));
  EXPECT_EQ(frame.EditFlushOn->text().toStdString(), "0.3");
  EXPECT_EQ(frame.EditFlushOff->text().toStdString(), "1.0");
  EXPECT_EQ(frame.CheckListBoxShRele->item(2)->checkState(), Qt::Checked);
  EXPECT_EQ(frame.CheckListBoxShRele->item(1)->checkState(), Qt::Unchecked);
  frame.resize(640, 420);
  frame.show();
  testsupport::Screenshot(frame, "relay_frame");

  // "На время" shows only the on-time; the arrows rewrite the flash text.
  frame.Kinds->button(1)->click();
  EXPECT_TRUE(RelayShown(frame.GroupBoxTimeOn));
  EXPECT_FALSE(RelayShown(frame.GroupBoxFlushOn));
  frame.UpDownFlushOn->stepUp();
  EXPECT_EQ(frame.EditFlushOn->text().toStdString(), "0.4");

  // "Контроль доступа" hides the loops, and storing keeps the checked mask.
  frame.Programs->button(1)->click();
  EXPECT_FALSE(RelayShown(frame.GroupBoxSh));
  EXPECT_FALSE(RelayShown(frame.RadioGroupProgrammType));
  EXPECT_EQ(frame.LabelHelp->text().toStdString(), "Реле включается при поднесении ключей контроля доступа...");
  std::array<uint8_t, 24> out{};
  out[1] = 0xAA;
  frame.Store(out, 0);
  EXPECT_EQ(out[0], 0x05);
  EXPECT_EQ(out[4], 64 + 1);
  EXPECT_EQ(out[8], 30);
  EXPECT_EQ(out[12], 1);
  EXPECT_EQ(out[16], 7);
  EXPECT_EQ(out[1], 0xAA);
}

TEST(RelayFrame, AllowedNetworkTextsBackToAddresses) {
  testsupport::EnsureApp();
  TFrameAllowedNet frame(nullptr);
  frame.Load(StrToIp("192.168.1.0"), StrToIp("255.255.255.0"), true);
  EXPECT_EQ(frame.EditIP->text().toStdString(), "192.168.1.0");
  EXPECT_TRUE(frame.Enabled());
  frame.EditIP->setText("10.1.0.0");
  frame.CheckBoxEnable->setChecked(false);
  ASSERT_TRUE(frame.Address().has_value());
  EXPECT_EQ(IpToStr(*frame.Address()), "10.1.0.0");
  ASSERT_TRUE(frame.Mask().has_value());
  EXPECT_EQ(IpToStr(*frame.Mask()), "255.255.255.0");
  EXPECT_FALSE(frame.Enabled());
  // A typed text that is no whole address is none, never a near address
  // ("10.0.0.300" once read as 10.0.0.44, "10.1" as 10.1.0.0).
  for (const char* typed : {"10.1", "10.0.0.300", "10.0.0.1x", "abc", "", "1.2.3.4.5"}) {
    frame.EditIP->setText(QString::fromUtf8(typed));
    frame.EditMask->setText(QString::fromUtf8(typed));
    EXPECT_FALSE(frame.Address().has_value()) << typed;
    EXPECT_FALSE(frame.Mask().has_value()) << typed;
  }
  frame.SetCaption("Сеть 3");
  EXPECT_EQ(frame.Caption->title().toStdString(), "Сеть 3");

  TFormDrbfEDin din(nullptr);
  EXPECT_EQ(din.FrameNet[1]->Caption->title().toStdString(), "Сеть 2");
  EXPECT_EQ(din.EditNetIP[1], din.FrameNet[1]->EditIP);
}

ZIB_FIND_INFO_DRBF RelayFound() {
  ZIB_FIND_INFO_DRBF r;
  r.Marker = 'I';
  r.Ip = StrToIp("10.0.0.7");
  r.VersionH = 2;
  r.VersionL = 4;
  return r;
}

TEST(RelayFrame, StrategyPageRelaysWithLoopNames) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  TFastIniFile* saved = ParamsIni;
  auto params = std::make_unique<TFastIniFile>(dir.File("params.ini"));
  ParamsIni = params.get();
  params->WriteString("IP10_0_0_7", "ShName0", "Дверь");
  {
    TDrbfESet form(nullptr, "БНМ-Е", 2);
    form.Loops.valid = 1;
    form.Loops.ShType[1] = 0;
    std::array<uint8_t, 24> read{};
    read[1] = 0x02;
    read[5] = 0x42;  // relay 2: "Тревога" for a time
    read[9] = 15;
    form.ShowStrategyPage(read, 0, 5);
    form.ShowFindInfo(RelayFound());
    for (int page = 1; page <= 4; ++page) EXPECT_TRUE(form.PageControlStrategy->isTabVisible(page));
    form.PageControl1->setCurrentWidget(form.TabStrategy);
    form.PageControlStrategy->setCurrentIndex(2);
    EXPECT_EQ(form.FrameRele[3]->CheckListBoxShRele->item(0)->text().toStdString(), "Шлейф 1 (Дверь)");
    EXPECT_EQ(form.FrameRele[0]->CheckListBoxShRele->item(1)->text().toStdString(), "Шлейф 2 (Охр.НЗ)");
    EXPECT_EQ(form.FrameRele[1]->Programs->checkedId(), 2);
    form.show();
    testsupport::Screenshot(form, "drbf_settings_form_relay");

    // The loop grid's painter: the number column grey, the values bold on
    // white, both filled a little darker row by row.
    form.PageControl1->setCurrentWidget(form.TabLoops);
    form.StringGrid2->clearSelection();
    form.StringGrid2->setCurrentCell(-1, -1);
    const QImage grid = form.StringGrid2->viewport()->grab().toImage();
    const QRect number = form.StringGrid2->visualItemRect(form.StringGrid2->item(1, 0));
    const QRect value = form.StringGrid2->visualItemRect(form.StringGrid2->item(1, 4));
    const QColor top_left = grid.pixelColor(number.left() + 1, number.top());
    const QColor value_top = grid.pixelColor(value.right() - 2, value.top());
    const QColor value_lower = grid.pixelColor(value.right() - 2, value.top() + 4);
    EXPECT_EQ(top_left, QColor(239, 239, 239));
    EXPECT_EQ(value_top, QColor(255, 255, 255));
    EXPECT_EQ(value_lower, QColor(243, 243, 243));
    {
      const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
      testsupport::Screenshot(form, "drbf_settings_form_loops");
    }
    // The loop and key grids share their client width 7:16:16:16:30:16 and
    // 10:30:30:30; the window widens for a text that its share would cut, and
    // where the screen has no more room that column keeps what its text needs
    // and the others share the rest.
    const auto columns = [](const QTableWidget* grid) {
      std::vector<int> widths;
      for (int c = 0; c < grid->columnCount(); ++c) widths.push_back(grid->columnWidth(c));
      return widths;
    };
    {
      const std::vector<int> loops = columns(form.StringGrid2);
      const int client = form.StringGrid2->viewport()->width();
      EXPECT_LE(std::accumulate(loops.begin(), loops.end(), 0), client);
      EXPECT_GE(std::accumulate(loops.begin(), loops.end(), 0), client - 6);
      EXPECT_GT(loops[4], loops[5]);  // "Тип" 30 against "Название" 16
      EXPECT_GE(loops[4], client * 30 / 100 - 20);
    }
    form.PageControl1->setCurrentWidget(form.TabKeys);
    {
      const std::vector<int> keys = columns(form.StringGridKeys);
      const int client = form.StringGridKeys->viewport()->width();
      const int shares[4] = {10, 30, 30, 30};
      for (int c = 0; c < 4; ++c) EXPECT_EQ(keys[static_cast<size_t>(c)], client * shares[c] / 100) << c;
      const testsupport::ScopedViewCutsFail every_column_in_view;
      testsupport::Screenshot(form, "drbf_settings_form_keys");
    }
    form.PageControl1->setCurrentWidget(form.TabLoops);

    // An untouched strategy is not marked; a relay change is.
    form.BitBtnOKClick();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.Marks()[network::mStrategyBlock]);
    form.FrameRele[1]->UpDownTimeOn->setValue(16);
    form.FrameRele[3]->Programs->button(9)->click();
    form.BitBtnOKClick();
    EXPECT_TRUE(form.Marks()[network::mStrategyBlock]);
    EXPECT_EQ(form.Result().strategy_new[9], 16);
    EXPECT_EQ(form.Result().strategy_new[7], 9);
    EXPECT_EQ(form.Result().strategy_new[5], 0x42);
  }
  {
    // Eight zones: no relay pages. The mode is one radio group of two
    // buttons side by side; choosing the other marks the mode changed, and
    // OK takes it.
    TDrbfESet form(nullptr, "БНМ-Е", 2);
    ZIB_FIND_INFO_DRBF found = RelayFound();
    found.Strategy = 1;
    form.ShowStrategyPage(std::array<uint8_t, 24>{}, 1, 0);
    form.ShowFindInfo(found);
    for (int page = 1; page <= 4; ++page) EXPECT_FALSE(form.PageControlStrategy->isTabVisible(page));
    EXPECT_EQ(form.RadioGroupStrategy->title().toStdString(), "Режим работы БНМ-Е");
    const QList<QRadioButton*> modes = form.RadioGroupStrategy->findChildren<QRadioButton*>();
    ASSERT_EQ(modes.size(), 2);
    EXPECT_EQ(form.StrategyButtons->button(0)->text().toStdString(), "Одна зона");
    EXPECT_EQ(form.StrategyButtons->button(1)->text().toStdString(), "Восемь зон");
    EXPECT_TRUE(form.StrategyButtons->exclusive());
    EXPECT_EQ(form.StrategyButtons->checkedId(), 1);
    form.show();
    form.PageControl1->setCurrentWidget(form.TabStrategy);
    EXPECT_EQ(form.StrategyButtons->button(0)->y(), form.StrategyButtons->button(1)->y());
    EXPECT_LT(form.StrategyButtons->button(0)->x(), form.StrategyButtons->button(1)->x());
    EXPECT_FALSE(form.Marks()[network::mStrategy]);
    form.StrategyButtons->button(0)->click();
    EXPECT_TRUE(form.Marks()[network::mStrategy]);
    EXPECT_EQ(form.StrategyButtons->checkedId(), 0);
    testsupport::Screenshot(form, "drbf_settings_form_strategy");
    form.BitBtnOKClick();
    EXPECT_EQ(form.Result().values.Strategy, 0);
  }
  ParamsIni = saved;
}

}  // namespace
