// The instrument property dialog, offscreen: the pages a type allows, the
// connection text each page builds, the do-not-change boxes, type 0, the
// search and connect variants, and OK/Cancel on new and existing
// instruments, with a screenshot.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "foundation/string_list.h"
#include "instruments/device_types.h"
#include "instruments/ui/device_properties_form.h"
#include "instruments_ui_fixture.h"
#include "site/site_list.h"
#include "support/main_window_stand_in.h"
#include "support/layout_check.h"
#include "support/qt_dialog_fixture.h"

namespace {

using namespace instrument_tests;

// Each test opens a Tdevice_properties, directly or through the function that runs it, works its
// widgets as the operator would, and reads back the connection text, the working instrument or the
// one handed over. The constructor's second argument carries the settings of a variant and the
// third an existing instrument; with both null the dialog makes a plain new one. The lists on the
// pages depend on program-wide state, so the fixture supplies the ports and resets the site count.
class DevicePropertiesTest : public InstrumentWindowTest {
 protected:
  void SetUp() override {
    InstrumentWindowTest::SetUp();
    // The number is the COM number that ends up in the connection text, and the order gives the
    // list index: index 0 yields COM3, index 1 yields COM7. The expected texts below depend on
    // both.
    main_window_.usable_ports = [](TStringList& list) {
      list.Add("/dev/ttyS2", 3);
      list.Add("/dev/ttyUSB1", 7);
      return true;
    };
  }
  void TearDown() override {
    // The site count is a program global that one test raises to 2. Left set, it would give the
    // next test sites to choose from, and the check for an empty connection would fail.
    SiteCount = 0;
    InstrumentWindowTest::TearDown();
  }
  // Chooses the type in the type list as the operator does.
  static void ChooseType(Tdevice_properties& d, uint32_t type) {
    const auto& lines = d.ListToType();
    const auto at = std::find(lines.begin(), lines.end(), type);
    // A failed ASSERT returns from this helper alone, so the calling test would go on with the
    // type it had before.
    ASSERT_NE(at, lines.end()) << type;
    const int line = static_cast<int>(at - lines.begin());
    d.device_type_select->setCurrentIndex(line);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand to make the dialog take the new type.
    emit d.device_type_select->activated(line);
  }
  static std::vector<int> VisiblePages(const Tdevice_properties& d) {
    std::vector<int> pages;
    // Hidden tabs are still part of count(), so each one is asked. Pages are numbered from 1 to
    // match the kConn constants: the tab at index 0 is page 1.
    for (int i = 0; i < d.conn_tabs->count(); ++i)
      if (d.conn_tabs->isTabVisible(i)) pages.push_back(i + 1);
    return pages;
  }

  // The local ports the dialog offers come from here.
  testsupport::MainWindowStandIn main_window_;
};

TEST_F(DevicePropertiesTest, NewInstrumentTypeZeroKeepsOkDisabled) {
  Tdevice_properties d(nullptr, nullptr, nullptr);
  d.show();
  EXPECT_EQ(d.windowTitle(), U("Новый прибор"));
  EXPECT_EQ(d.size(), QSize(779, 558));
  EXPECT_EQ(d.device_type_select->currentText(), U("Неопределено"));
  EXPECT_EQ(d.device_type_select->itemText(0), U("Неопределено"));
  EXPECT_EQ(d.device_type_select->count(), static_cast<int>(kDeviceTypeCount));
  EXPECT_FALSE(d.device_apply_changes->isEnabled());
  // A name alone does not enable OK: type 0 still blocks it, and the reason box says why.
  d.device_name_edit->setText("Прибор");
  EXPECT_FALSE(d.device_apply_changes->isEnabled());
  EXPECT_TRUE(d.device_reason_edit->toPlainText().contains(U("Нельзя создать устройство неизвестного типа")));
  EXPECT_EQ(d.device_dir_edit->text().toStdString(), DataFolder + "devices");
  // text() returns the caption with the & that marks the shortcut letter, so the mark is part of
  // the expected string.
  EXPECT_EQ(d.device_apply_changes->text(), U("О&К"));
  EXPECT_EQ(d.device_cancel_changes->text(), U("О&тменить"));
}

TEST_F(DevicePropertiesTest, ATypeWithOneConnectionKindShowsOnePage) {
  Tdevice_properties d(nullptr, nullptr, nullptr);
  d.show();
  ChooseType(d, 21);  // ТДВ-Э: line adapters only
  EXPECT_EQ(VisiblePages(d), std::vector<int>{instruments::kConnDrbf});
  EXPECT_EQ(d.conn_tabs->currentWidget(), d.tab_drbf);
  // No site to choose: the connection stays empty and OK disabled.
  d.device_name_edit->setText("ТДВ");
  EXPECT_TRUE(d.device_conn_edit->text().isEmpty());
  EXPECT_FALSE(d.device_apply_changes->isEnabled());
  EXPECT_TRUE(d.device_reason_edit->toPlainText().contains(U("Не установлено подключение")));
  // The same dialog must bring back the pages that type 21 hid, and relabel the address for the
  // new type.
  ChooseType(d, 1);
  EXPECT_EQ(VisiblePages(d), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(d.device_name_edit->text(), U("ТДВ"));  // kept across the type change
  EXPECT_EQ(d.device_addr_label->text(), U("Адрес ТЭМ-106 в сети RS-485"));
}

// At the dialog's own size every page caption is whole: the new
// instrument's five serial pages and the УВЛ's six (its МЗР page too).
TEST_F(DevicePropertiesTest, EveryPageCaptionIsWholeAtTheDialogsSize) {
  const testsupport::ScopedViewCutsFail every_control_in_view;
  const testsupport::ScopedTabCutsFail every_tab_in_view;
  for (const uint32_t type : {0u, 12u}) {
    SCOPED_TRACE(type);
    Tdevice_properties d(nullptr, nullptr, nullptr);
    // A new dialog already starts at type 0, so only type 12 has to be chosen.
    if (type != 0) ChooseType(d, type);
    testsupport::ShowLaidOut(&d);
    // The captions are judged at this size. Had the layout enlarged the window, they could fit
    // without showing anything about the dialog's own size.
    ASSERT_EQ(d.size(), QSize(779, 558));
    EXPECT_EQ(VisiblePages(d).size(), type == 0 ? 5u : 6u);
    const std::vector<std::string> faults = testsupport::TextFaults(&d);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(faults.empty()) << faults.front();
  }
}

TEST_F(DevicePropertiesTest, PagesBuildTheConnectionTextAndDoNotChangeWritesItsSuffix) {
  Tdevice_properties d(nullptr, nullptr, nullptr);
  d.show();
  ChooseType(d, 1);  // TEM-106: first line setting 19200 (7:0:0)
  d.conn_tabs->setCurrentWidget(d.tab_raw_rs);
  // Index 1 is the second port of the fixture, number 7. The text is the port followed by the
  // chosen line setting, hence COM7 and 7:0:0.
  d.raw_rs_list->setCurrentIndex(1);
  EXPECT_EQ(d.device_conn_edit->text(), "COM7,7:0:0");
  d.raw_rs_mode_list->setCurrentIndex(1);
  EXPECT_EQ(d.device_conn_edit->text(), "COM7,6:0:0");
  d.conn_tabs->setCurrentWidget(d.tab_tcp_rs);
  d.tcp_rs_addr_edit->setText("10.0.0.5:4001");
  // The raw TCP text ends with the address: the line setting chosen on the serial page is not
  // carried over.
  EXPECT_EQ(d.device_conn_edit->text(), "rawtcp,10.0.0.5:4001");
  d.conn_tabs->setCurrentWidget(d.tab_sudp);
  d.sudp_addr_edit->setText("10.0.0.6:1030");
  // Choosing the first setting explicitly makes 7:0:0 the expected suffix whatever this list held
  // before.
  d.sudp_rs_mode_list->setCurrentIndex(0);
  EXPECT_EQ(d.device_conn_edit->text(), "sudp,10.0.0.6:1030,7:0:0");
  d.sudp_checkbox_defaults->setChecked(true);
  EXPECT_FALSE(d.sudp_rs_mode_list->isEnabled());
  EXPECT_EQ(d.device_conn_edit->text(), "sudp,10.0.0.6:1030,64:0:0");
  // The working instrument follows the edits at once, before OK is pressed.
  EXPECT_EQ(d.Working()->get_conn().value, "sudp,10.0.0.6:1030,64:0:0");
  // Clearing the box returns to 7:0:0, so the list keeps its selection while it is disabled.
  d.sudp_checkbox_defaults->setChecked(false);
  EXPECT_EQ(d.device_conn_edit->text(), "sudp,10.0.0.6:1030,7:0:0");

  // A type without line settings: the list is hidden and the end byte written.
  ChooseType(d, 32);  // ВТИ: raw TCP or Vortan-UDP
  EXPECT_EQ(VisiblePages(d), (std::vector<int>{instruments::kConnRawTcp, instruments::kConnSudp}));
  d.conn_tabs->setCurrentWidget(d.tab_sudp);
  d.sudp_addr_edit->setText("10.0.0.7:1030");
  // isVisibleTo asks whether the list itself is hidden within the dialog, and does not depend on
  // the dialog being on screen.
  EXPECT_FALSE(d.sudp_rs_mode_list->isVisibleTo(&d));
  EXPECT_EQ(d.device_conn_edit->text(), "sudp,10.0.0.7:1030,65:0:0");
  d.sudp_checkbox_defaults->setChecked(true);
  EXPECT_EQ(d.device_conn_edit->text(), "sudp,10.0.0.7:1030,64:0:0");

  // UDP with its time-out; the budp and fnvme pages the same way.
  ChooseType(d, 13);
  EXPECT_EQ(VisiblePages(d), std::vector<int>{instruments::kConnUdp});
  d.udp_addr_edit->setText("10.0.0.9:1030");
  d.udp_timeout_edit->setText("250");
  EXPECT_EQ(d.device_conn_edit->text(), "udp,10.0.0.9:1030,250");
  // An empty time-out drops its comma as well, so no trailing empty field is left in the text.
  d.udp_timeout_edit->clear();
  EXPECT_EQ(d.device_conn_edit->text(), "udp,10.0.0.9:1030");
}

TEST_F(DevicePropertiesTest, ExistingInstrumentKeepsItsTypeAndPrefillsItsPage) {
  SiteRecords[0].Name = "Дом 5";
  SiteRecords[1].Name = "Дом 7";
  SiteCount = 2;
  // The text holds the kind, the site name, the adapter number and the line setting. The test owns
  // the instrument and declares it before the dialog, so it outlives the pointer the dialog works
  // with.
  auto tem = Made(1, "ТЭМ", "drbf,Дом 7,12,64:0:0", "5");
  tem->password = "secret";
  Tdevice_properties d(nullptr, nullptr, tem.get());
  d.show();
  EXPECT_EQ(d.windowTitle(), U("Параметры прибора"));
  EXPECT_FALSE(d.device_type_select->isEnabled());
  EXPECT_EQ(d.device_type_select->currentText(), U("ТЭМ-106"));
  EXPECT_EQ(d.conn_tabs->currentWidget(), d.tab_drbf);
  EXPECT_EQ(d.drbf_list->currentText(), U("Дом 7"));
  EXPECT_EQ(d.drbf_addr_edit->value(), 12);
  // Speed byte 64: both do-not-change boxes set, their lists disabled.
  EXPECT_TRUE(d.drbf_checkbox_defaults->isChecked());
  EXPECT_TRUE(d.sudp_checkbox_defaults->isChecked());
  EXPECT_FALSE(d.drbf_mode_list->isEnabled());
  EXPECT_FALSE(d.sudp_rs_mode_list->isEnabled());
  EXPECT_EQ(d.device_conn_edit->text(), U("drbf,Дом 7,12,64:0:0"));
  EXPECT_EQ(d.udp_password->text(), "secret");
  EXPECT_TRUE(d.device_apply_changes->isEnabled());
  Screenshot(d, "instruments_properties");
  // OK on a page other than UDP clears the password; the object stays.
  d.drbf_addr_edit->setValue(13);
  d.device_apply_changes->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(tem->get_conn().value, "drbf,Дом 7,13,64:0:0");
  // The number is parsed out of the new text, so this shows that OK updated the parsed connection
  // along with the string.
  EXPECT_EQ(tem->connection.number, 13);
  EXPECT_TRUE(tem->password.empty());
}

TEST_F(DevicePropertiesTest, ShowDevicePropertiesHandsOverANewInstrumentOnOk) {
  rs_device* made = nullptr;
  // The action has to be registered before the call below, which does not return until the dialog
  // is closed.
  testsupport::WhenShown<Tdevice_properties>([](Tdevice_properties* d) {
    ChooseType(*d, 6);
    d->device_name_edit->setText("Меркурий кв. 3");
    d->device_addr_edit->setText("123456");
    d->conn_tabs->setCurrentWidget(d->tab_raw_rs);
    d->raw_rs_list->setCurrentIndex(0);
    d->device_apply_changes->click();
  });
  ASSERT_TRUE(ShowDeviceProperties(nullptr, made, nullptr));
  ASSERT_NE(made, nullptr);
  // After OK the new instrument belongs to the caller; the owner is set up at once so that it is
  // freed however the checks end.
  std::unique_ptr<rs_device> owned(made);
  EXPECT_EQ(made->type, 6u);
  EXPECT_EQ(made->get_name().value, "Меркурий кв. 3");
  // No line setting was chosen, so 6:0:0 is what the dialog preselects for type 6; COM3 comes from
  // port index 0.
  EXPECT_EQ(made->get_conn().value, "COM3,6:0:0");
  EXPECT_EQ(made->get_addr().value, "123456");
  EXPECT_TRUE(made->is_valid());

  rs_device* none = nullptr;
  testsupport::WhenShown<Tdevice_properties>([](Tdevice_properties* d) { d->device_cancel_changes->click(); });
  EXPECT_FALSE(ShowDeviceProperties(nullptr, none, nullptr));
  EXPECT_EQ(none, nullptr);
}

TEST_F(DevicePropertiesTest, SearchVariantHidesTheAddressAndLeavesOutTypesNotSearched) {
  modify_device_params_t params;
  params.caption = "Поиск";
  params.name = "Найденный <TYPE>, <desc_ADDR> <ADDR>";
  params.flags = MODIFY_HIDE_ADDR;
  // Types with any of these flag bits are left out of the type list; the loop below checks that
  // for each listed type and also that type 0 is gone.
  params.forbidden_type_flags = DEVICE_TYPE_NO_SEARCH;
  Tdevice_properties d(nullptr, &params, nullptr);
  d.show();
  EXPECT_EQ(d.windowTitle(), U("Поиск"));
  for (uint32_t type : d.ListToType()) {
    EXPECT_NE(type, 0u);
    EXPECT_EQ(GetDeviceTypeInfo(type)->flags & DEVICE_TYPE_NO_SEARCH, 0u) << type;
  }
  // The first line's type, its address the start of the type's range.
  EXPECT_EQ(d.Working()->type, d.ListToType().front());
  EXPECT_FALSE(d.device_addr_panel->isVisibleTo(&d));
  std::string first;
  // Only the lower bound is wanted, so the upper one is passed as null.
  d.Working()->addr_range(&first, nullptr);
  EXPECT_EQ(d.Working()->get_addr().value, first);
  // The placeholders stay unexpanded here; they are filled in for each instrument the search
  // finds.
  EXPECT_EQ(d.device_name_edit->text(), U("Найденный <TYPE>, <desc_ADDR> <ADDR>"));
}

TEST_F(DevicePropertiesTest, AskDeviceConnectionNamesTheInstrumentAfterItsType) {
  testsupport::WhenShown<Tdevice_properties>([](Tdevice_properties* d) {
    EXPECT_EQ(d->windowTitle(), U("Подключиться к прибору"));
    EXPECT_FALSE(d->device_name_panel->isVisibleTo(d));
    EXPECT_FALSE(d->device_addr_panel->isVisibleTo(d));
    d->conn_tabs->setCurrentWidget(d->tab_raw_rs);
    // OK works without choosing a port, so the first one is preselected, which gives COM3 below.
    d->device_apply_changes->click();
  });
  std::unique_ptr<rs_device> made(AskDeviceConnection(5));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->get_name().value, "Меркурий 230");
  EXPECT_EQ(made->get_conn().value, "COM3,6:0:0");
  // No action is registered for this call, so nobody would close a dialog: null has to come back
  // without one being shown.
  EXPECT_EQ(AskDeviceConnection(99), nullptr);
}

}  // namespace
