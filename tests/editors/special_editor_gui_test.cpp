// The controller and panel editor window offscreen: its pages, captions and
// controls, the device tree with the legends edited in place, the device
// page, the zone page's drops and new zones, the panel pages with their
// record dialogs, and leaving with and without saving. Screenshots of the
// zone page and the panel page are saved as test artifacts.

#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <string>

#include "editor_site.h"
#include "channels/channel_tree.h"
#include "channeltree/ui/ch_tree_form.h"
#include "devkit/ui/family_kit.h"
#include "editors/ui/special_edit_form.h"
#include "foundation/ui/qt_text.h"
#include "editors/ui/special_edit_widgets.h"
#include "editors/ui/uvl_entry_dialogs.h"
#include "foundation/ui/modal_runner.h"
#include "platform/codepage.h"
#include "services/file_backup.h"
#include "site/ohr_zones.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

using foundation::U;

class SpecialEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    for (const char* name : {"object.01", "object.02", "object.msg", "object.ohr"})
      testsupport::WriteFileBytes(site_.File(name), testsupport::ReadFileBytes(site_.Golden(name)));
  }
  void TearDown() override {
    foundation::SetModalRunner(nullptr);
    delete form_.data();
  }
  TSpecialEditForm* Open(bool zones_only = false) {
    form_ = new TSpecialEditForm(nullptr, zones_only, 0);
    form_->setAttribute(Qt::WA_DeleteOnClose, false);
    form_->show();
    return form_;
  }
  void Select(uint32_t node) {
    QTreeWidgetItem* item = form_->FindNode(node);
    ASSERT_NE(item, nullptr);
    form_->TreeView->setCurrentItem(item);
  }
  std::string OperatorLog() const {
    return cp::Cp1251ToUtf8(testsupport::ReadFileBytes(site_.data().File("operator.log")));
  }

  testsupport::EditorSite site_;
  QPointer<TSpecialEditForm> form_;
};

TEST_F(SpecialEditorWindow, OpensOnTheZonePageWithItsControls) {
  TSpecialEditForm* form = Open();
  EXPECT_EQ(form->windowTitle(), U("Редактор ФНВ \"Дом\" [20]"));
  QTabWidget* pages = form->PageControl;
  ASSERT_EQ(pages->count(), 5);
  const char* captions[] = {"Параметры ФНВ", "01 - УВЛ", "02 - УВЛ", "Сообщения УВЛ", "Зоны (группы датчиков)"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pages->tabText(i), U(captions[i]));
  EXPECT_EQ(pages->currentWidget(), form->TabSheet28);
  EXPECT_EQ(form->GroupBox3->title(), U("Датчики ФНВ"));
  EXPECT_TRUE(form->ViewCB->isChecked());
  EXPECT_EQ(form->TreeView->topLevelItemCount(), 20);
  EXPECT_EQ(form->TreeView->topLevelItem(0)->text(0), U("Подъезд 1, этаж 1"));
  EXPECT_EQ(form->StatusBar->currentMessage(), U("Датчик не выбран."));
  // The site's zones and members.
  EXPECT_GT(form->TreeViewOZ->topLevelItemCount(), 0);
  EXPECT_EQ(form->ZonesGB->title().toStdString(), form->data().ZoneGroupCaption());
  // The line interface unit's panel is there; without a connection the
  // controller actions stay disabled.
  EXPECT_FALSE(form->OMVRGB->isHidden());
  for (QAction* a : {form->aGetZoneState, form->aGetDevState, form->aSetOhr, form->aClearOhr}) EXPECT_FALSE(a->isEnabled());
  EXPECT_FALSE(form->AvtoZoneCB->isEnabled());
  EXPECT_EQ(form->aGetZoneState->toolTip(), U("Получить состояние всех зон ФНВ <Ctrl+F3>"));
  EXPECT_EQ(form->Label25->text(), U("ОК"));
  EXPECT_EQ(form->CFGPages->count(), 33);
  form->TreeViewOZ->expandAll();
  form->TreeViewOZ->setCurrentItem(form->TreeViewOZ->topLevelItem(0));
  EXPECT_TRUE(form->InfoGB->title().startsWith(U("Зона №")));
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::ShowLaidOut(form);
    testsupport::Screenshot(*form, "special_editor_zones");
  }

  delete form;
  form = Open(true);
  for (QWidget* page : {form->TabSheet1, form->TabSheet2, form->TabSheet3, form->TabSheet4})
    EXPECT_FALSE(form->PageControl->isTabVisible(form->PageControl->indexOf(page)));
  EXPECT_TRUE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->TabSheet28)));
}

TEST_F(SpecialEditorWindow, DeviceTreeFiltersAndEditsLegendsInPlace) {
  TSpecialEditForm* form = Open();
  QTreeWidgetItem* hub = form->TreeView->topLevelItem(0);  // ЛБН, LEFT 15, RIGHT 3
  EXPECT_EQ(hub->childCount(), 7);
  form->ViewCB->click();
  hub = form->TreeView->topLevelItem(0);
  ASSERT_EQ(hub->childCount(), 4);
  EXPECT_EQ(hub->child(2)->data(0, TSpecialEditForm::kStateIconRole).toInt(), 1);
  EXPECT_EQ(hub->child(0)->data(0, TSpecialEditForm::kStateIconRole).toInt(), 2);
  // Renaming contact 3 sets its legend; an empty text removes it.
  hub->child(2)->setText(0, U("Окно кухни"));
  EXPECT_EQ(form->data().Legends.GetText(0, 3), "Окно кухни");
  EXPECT_TRUE(form->data().Legends.IsModified());
  hub->child(2)->setText(0, QString());
  EXPECT_FALSE(form->data().Legends.Exists(0, 3));
  form->ViewCB->click();
  EXPECT_EQ(form->TreeView->topLevelItem(0)->child(2)->text(0), U("Контакт №3"));

  Select(editors::NodeData(0, 7));
  EXPECT_TRUE(form->StatusBar->currentMessage().endsWith(U("примечание: Сработка дыма")));
  form->ToggleNode(form->FindNode(editors::NodeData(0, 3)), false);
  EXPECT_EQ(form->data().Table.at(0).LEFT, 0x0B);
  EXPECT_EQ(form->FindNode(editors::NodeData(0, 3))->data(0, TSpecialEditForm::kIconRole).toInt(), 32);
  form->TreeView->clearSelection();
  EXPECT_EQ(form->StatusBar->currentMessage(), U("Датчик не выбран."));
}

TEST_F(SpecialEditorWindow, DevicePageShowsAndStoresTheRowBytes) {
  TSpecialEditForm* form = Open();
  form->PageControl->setCurrentWidget(form->TabSheet1);
  EXPECT_FALSE(form->TabSheet1->isEnabled());
  // The UPS row becomes a fire-alarm handle unit by choosing its page.
  Select(editors::NodeData(11, 0));
  EXPECT_TRUE(form->TabSheet1->isEnabled());
  EXPECT_EQ(form->AddrEdit->text(), "12");
  int aoz = -1;
  for (int i = 0; i < form->CFGPages->count(); ++i)
    if (form->CFGPages->widget(i)->property("tag").toInt() == 22) aoz = i;
  ASSERT_GE(aoz, 0);
  emit form->CFGPages->tabBarClicked(aoz);
  EXPECT_EQ(form->data().Table.at(11).TYPE, 22);
  SZvdRow row = form->data().Table.at(11);
  row.LEFT = 150;
  row.RIGHT = 0x85;
  form->data().Table.UpdateRow(11, row);
  form->ShowDeviceParams(11);
  QLineEdit* threshold = form->ParamEdits[QStringLiteral("AozThresholdEdit")];
  EXPECT_EQ(threshold->text(), "22");
  EXPECT_EQ(form->ParamEdits[QStringLiteral("AozZoneEdit")]->text(), "5");
  EXPECT_EQ(form->AozPlaceGroup->checkedId(), 2);
  threshold->setText("30");
  emit threshold->textEdited("30");
  EXPECT_EQ(form->data().Table.at(11).LEFT, 158);
  // A threshold outside -128..127 or a slip is marked and stored nowhere
  // (200 was once stored as 72, i.e. -56).
  for (const char* typed : {"200", "3,5"}) {
    threshold->setText(typed);
    emit threshold->textEdited(typed);
    EXPECT_EQ(form->data().Table.at(11).LEFT, 158) << typed;
    EXPECT_EQ(threshold->toolTip(), U(std::string("Значение «") + typed + "» не принято: введите число от -128 до 127"));
  }
  form->AozPlaceGroup->button(1)->click();
  EXPECT_EQ(form->data().Table.at(11).RIGHT, 0x45);
  // Filling changed nothing on its own.
  form->ShowDeviceParams(0);
  EXPECT_EQ(form->data().Table.at(0).RIGHT, 3);
  EXPECT_TRUE(form->data().Table.IsModified());
}

TEST_F(SpecialEditorWindow, ZonesTakeDropsAndNewZones) {
  TSpecialEditForm* form = Open();
  const int zones = form->TreeViewOZ->topLevelItemCount();
  const int number = editors::FreeZoneNumber(form->data().Zones);
  EXPECT_EQ(number, 0);
  form->aNewZone->trigger();
  ASSERT_EQ(form->TreeViewOZ->topLevelItemCount(), zones + 1);
  QTreeWidgetItem* zone = form->FindZoneNode(number);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->text(0), U("Новая зона"));
  // The ЕГЗ2 of row 4 as a whole.
  Select(editors::NodeData(4, 0));
  form->DropOnZoneTree(zone);
  ASSERT_EQ(zone->childCount(), 1);
  EXPECT_EQ(zone->child(0)->text(0), U("Серверная.Движение"));
  EXPECT_EQ(form->data().ZoneMembers.GetZone(4, 0), number);
  EXPECT_EQ(form->ZonesGB->title().toStdString(), form->data().ZoneGroupCaption());
  // Once more onto another zone: refused with the zone it is in.
  form->aNewZone->trigger();
  QTreeWidgetItem* other = form->FindZoneNode(2);
  ASSERT_NE(other, nullptr);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("уже помещен в зону №" + std::to_string(number), IDOK);
  form->DropOnZoneTree(other);
  EXPECT_EQ(other->childCount(), 0);
  // The zone's settings: the address and the fire flag.
  form->TreeViewOZ->setCurrentItem(zone);
  form->A1234Edit->setText("7.8.9.10");
  SOhrZone record;
  ASSERT_TRUE(form->data().Zones.Get(static_cast<uint8_t>(number), &record));
  EXPECT_EQ(record.A4, 10);
  form->FireZoneCB->click();
  ASSERT_TRUE(form->data().Zones.Get(static_cast<uint8_t>(number), &record));
  EXPECT_EQ(record.flag, 1);
  EXPECT_EQ(zone->foreground(0).color(), QColor(Qt::red));
  form->ClearChannelButton->click();
  ASSERT_TRUE(form->data().Zones.Get(static_cast<uint8_t>(number), &record));
  EXPECT_EQ(record.A1, 0);
  // Member selected: the information group describes it.
  form->TreeViewOZ->setCurrentItem(zone->child(0));
  EXPECT_EQ(form->InfoGB->title(), U("Датчик"));
  EXPECT_EQ(form->InfoLabels[0]->text(), U("Устройство №4"));
  // Deleting the member asks nothing.
  form->aDelZone->trigger();
  EXPECT_EQ(zone->childCount(), 0);
  EXPECT_EQ(form->data().ZoneMembers.GetZone(4, 0), -1);
}

// "..." beside "Адрес канала GorKev" opens the channel tree as a picker
// (the monitoring-server client's family, registered as the program does);
// the label under the address names the channel in the tree.
TEST_F(SpecialEditorWindow, ZoneChannelIsPickedInTheChannelTreeAndShownByName) {
  FreeChannelTreeLists();
  CreateChannelTreeLists();
  struct Lists {
    ~Lists() {
      delete ChTreeForm;
      ChTreeForm = nullptr;
      FreeChannelTreeLists();
      devkit::ForgetFamily("channels-test");
    }
  } lists;
  SConfigA1 a1;
  a1.A1 = 7;
  channels::SetRecordName(a1, "Дом");
  SConfigA2 a2;
  a2.A1 = 7;
  a2.A2 = 8;
  channels::SetRecordName(a2, "Корпус");
  SConfigA3 a3;
  a3.A1 = 7;
  a3.A2 = 8;
  a3.A3 = 9;
  channels::SetRecordName(a3, "Подъезд");
  SConfigA4 a4;
  a4.A1 = 7;
  a4.A2 = 8;
  a4.A3 = 9;
  a4.A4 = 10;
  a4.DTYPE = 11;
  channels::SetRecordName(a4, "Охрана холла");
  ASSERT_TRUE(A1List->Put(a1) && A2List->Put(a2) && A3List->Put(a3) && A4List->Put(a4));
  devkit::RegisterFamily("channels-test", &channels_ui::RegisterChannels);

  TSpecialEditForm* form = Open();
  const int number = editors::FreeZoneNumber(form->data().Zones);
  form->aNewZone->trigger();
  QTreeWidgetItem* zone = form->FindZoneNode(number);
  ASSERT_NE(zone, nullptr);
  form->TreeViewOZ->setCurrentItem(zone);
  // Typed: the label names the channel.
  form->A1234Edit->setText("7.8.9.10");
  EXPECT_EQ(form->ADDRLabel->text(), U("Подъезд.Охрана холла"));
  EXPECT_EQ(form->ADDRLabel->toolTip(), U("Подъезд.Охрана холла"));
  form->ClearChannelButton->click();

  // Picked: the tree shows on the zone's address and OK gives the chosen one.
  int shown = 0;
  foundation::SetModalRunner([&](QDialog& dialog) {
    auto* tree = dynamic_cast<TChTreeForm*>(&dialog);
    EXPECT_NE(tree, nullptr);
    if (!tree) return static_cast<int>(QDialog::Rejected);
    ++shown;
    tree->BuildTree();
    tree->searchCursor = nullptr;
    QTreeWidgetItem* node = tree->FindNode(3, SData(7, 8, 9, 10));
    EXPECT_NE(node, nullptr);
    auto* view = tree->findChild<QTreeWidget*>("TreeView");
    EXPECT_NE(view, nullptr);
    if (view) view->setCurrentItem(node);
    tree->OKClick();
    return static_cast<int>(QDialog::Accepted);
  });
  form->SelChannelButton->click();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(form->A1234Edit->text(), "7.8.9.10");
  EXPECT_EQ(form->ADDRLabel->text(), U("Подъезд.Охрана холла"));
  SOhrZone record;
  ASSERT_TRUE(form->data().Zones.Get(static_cast<uint8_t>(number), &record));
  EXPECT_EQ(SData(record.A1, record.A2, record.A3, record.A4), SData(7, 8, 9, 10));
  // Cancelled: the address stays.
  form->ClearChannelButton->click();
  foundation::SetModalRunner([&](QDialog&) {
    ++shown;
    return static_cast<int>(QDialog::Rejected);
  });
  form->SelChannelButton->click();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(form->A1234Edit->text(), "");
  ASSERT_TRUE(form->data().Zones.Get(static_cast<uint8_t>(number), &record));
  EXPECT_EQ(record.A1, 0);
  foundation::SetModalRunner(nullptr);
}

TEST_F(SpecialEditorWindow, PanelPagesListFilterAndEditRecords) {
  TSpecialEditForm* form = Open();
  SUvlFireRecord& fire = form->data().FireTable.at(5);
  const uint8_t bytes[8] = {0x8B, 12, 0x04, 0xA5, 0x10, 0x02, 0x7C, 0};
  std::copy(bytes, bytes + 8, fire.bytes);
  form->PageControl->setCurrentWidget(form->TabSheet2);
  ASSERT_EQ(form->ListView01->topLevelItemCount(), 256);
  QTreeWidgetItem* item = form->ListView01->topLevelItem(5);
  EXPECT_EQ(item->text(1), U("П ДТ"));
  EXPECT_EQ(item->text(3), "5");
  EXPECT_EQ(item->text(4), U("272 Г"));
  EXPECT_EQ(item->text(6), "60");
  EXPECT_EQ(item->text(7), "4");
  std::string message;
  form->data().Messages.GetText(258, 0, 100, &message);
  EXPECT_EQ(item->text(5).toStdString(), message);
  // Channel 3 of row 12: the used records of sensor 12 with heat bit 2.
  Select(editors::NodeData(12, 3));
  ASSERT_EQ(form->ListView01->topLevelItemCount(), 1);
  EXPECT_EQ(form->ListView01->topLevelItem(0)->text(0), "5");
  // With "Панель" channel 7 switches to the fire page.
  form->PageControl->setCurrentWidget(form->TabSheet3);
  form->PanelCB->setChecked(true);
  Select(editors::NodeData(12, 7));
  EXPECT_EQ(form->PageControl->currentWidget(), form->TabSheet2);
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::ShowLaidOut(form);
    testsupport::Screenshot(*form, "special_editor_panel");
  }

  // The record dialog: T max 62 and dT/dt 1 give byte 6 = 0x79.
  form->ListView01->setCurrentItem(form->ListView01->topLevelItem(0));
  foundation::SetModalRunner([](QDialog& dialog) {
    auto& d = dynamic_cast<TUVL01Form&>(dialog);
    EXPECT_EQ(d.windowTitle(), U("Изменить пожарный"));
    EXPECT_TRUE(d.TempEdit->isEnabled());
    EXPECT_TRUE(d.MaskBoxes[0]->isEnabled());  // "Тепловой" is checked
    d.TypeBoxes[3]->click();
    EXPECT_FALSE(d.MaskBoxes[0]->isEnabled());
    // A number the record's bits cannot hold keeps the dialog open (T max
    // 128 was once stored as 0, dT/dt 9 as 1).
    {
      testsupport::ScriptedDialogs dialogs;
      d.TempEdit->setText("128");
      dialogs.Expect("Значение «128» не принято: введите число от 0 до 127", IDOK);
      d.OKButtonClick();
      d.TempEdit->setText("62");
      d.GistEdit->setText("9");
      dialogs.Expect("Значение «9» не принято: введите число от 0 до 7", IDOK);
      d.OKButtonClick();
      EXPECT_EQ(d.result(), 0);
    }
    d.TempEdit->setText("62");
    d.GistEdit->setText("1");
    d.OKButtonClick();
    return d.result();
  });
  form->EditPanelRow();
  EXPECT_EQ(form->data().FireTable.at(5).bytes[6], 0x79);
  EXPECT_EQ(form->ListView01->topLevelItem(0)->text(6), "60");
  EXPECT_EQ(form->ListView01->topLevelItem(0)->text(7), "1");

  // Messages: delete row 3, the rows behind move up; the dialog in capitals.
  // (With "Панель" on, a selected channel keeps its panel page.)
  form->PageControl->setCurrentWidget(form->TabSheet4);
  EXPECT_EQ(form->PageControl->currentWidget(), form->TabSheet2);
  form->PanelCB->setChecked(false);
  form->PageControl->setCurrentWidget(form->TabSheet4);
  ASSERT_EQ(form->ListViewMess->topLevelItemCount(), 512);
  const QString fourth = form->ListViewMess->topLevelItem(4)->text(1);
  form->ListViewMess->setCurrentItem(form->ListViewMess->topLevelItem(3));
  form->DeletePanelRow();
  EXPECT_EQ(form->ListViewMess->topLevelItem(3)->text(1), fourth);
  form->ListViewMess->setCurrentItem(form->ListViewMess->topLevelItem(3));
  int shown = 0;
  foundation::SetModalRunner([&shown](QDialog& dialog) {
    ++shown;
    auto& d = dynamic_cast<TUVLMessForm&>(dialog);
    d.Edit1->setText(U("Пожар"));
    EXPECT_EQ(d.Edit1->text(), U("ПОЖАР"));
    d.OKButtonClick();
    return d.result();
  });
  form->EditPanelRow();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(std::string(form->data().Messages.at(3).line1), cp::Utf8ToCp1251("ПОЖАР"));
  EXPECT_EQ(form->ListViewMess->currentItem(), form->ListViewMess->topLevelItem(3));
  EXPECT_EQ(form->ListViewMess->topLevelItem(3)->text(1), U("ПОЖАР"));

  // Cancel after panel changes only: no question, the line without changes.
  form->CancelButton->click();
  EXPECT_NE(OperatorLog().find("Выход из редактора ФНВ + УВЛ объекта \"Дом\" без изменений"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFileBytes(site_.File("object.01")), testsupport::ReadFileBytes(site_.Golden("object.01")));
}

TEST_F(SpecialEditorWindow, OkSavesTheChangedFilesAndCloses) {
  TSpecialEditForm* form = Open();
  form->aNewZone->trigger();
  form->TreeView->topLevelItem(3)->setText(0, U("Лифт"));
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Неверный адрес канала 65535.0.0.1 назначен зоне \"Пожарная зона\"", IDOK);
  form->OKButton->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_NE(OperatorLog().find("Изменение легенд объекта: Дом"), std::string::npos);
  EXPECT_NE(OperatorLog().find("Изменение охранных зон объекта: Дом"), std::string::npos);
  // The close check after OK finds nothing changed.
  EXPECT_NE(OperatorLog().find("без изменений"), std::string::npos);
  TLegendList legends(300);
  ASSERT_TRUE(legends.LoadFromFile(site_.File("object.leg")));
  EXPECT_EQ(legends.GetText(3, 0), "Лифт");
  EXPECT_FALSE(testsupport::ReadFileBytes(services::RollBackCopyPath(site_.File("object.ohr"), 1)).empty());
}

// "Все охр." rebuilds the zone tree: the names the operator gave two zones
// stay, in the window and in "object.ohr" after OK.
TEST_F(SpecialEditorWindow, FillingAZoneKeepsEveryZonesName) {
  TSpecialEditForm* form = Open();
  ASSERT_GE(form->TreeViewOZ->topLevelItemCount(), 2);
  QTreeWidgetItem* first = form->TreeViewOZ->topLevelItem(0);
  QTreeWidgetItem* second = form->TreeViewOZ->topLevelItem(1);
  const auto number1 = static_cast<uint8_t>(first->data(0, TSpecialEditForm::kDataRole).toUInt());
  const auto number2 = static_cast<uint8_t>(second->data(0, TSpecialEditForm::kDataRole).toUInt());
  first->setText(0, U("Склад"));
  second->setText(0, U("Касса"));
  ASSERT_EQ(form->data().Zones.GetName(number1), "Склад");
  ASSERT_EQ(form->data().Zones.GetName(number2), "Касса");

  testsupport::ScriptedDialogs dialogs;
  form->TreeViewOZ->setCurrentItem(first);
  dialogs.Expect("В зону №" + std::to_string(number1) + " будут добавлены все ЕГЗ", IDOK);
  form->aAddAllOhr->trigger();
  EXPECT_EQ(form->data().Zones.GetName(number1), "Склад");
  EXPECT_EQ(form->data().Zones.GetName(number2), "Касса");
  ASSERT_NE(form->FindZoneNode(number1), nullptr);
  EXPECT_EQ(form->FindZoneNode(number1)->text(0), U("Склад"));
  EXPECT_EQ(form->FindZoneNode(number2)->text(0), U("Касса"));

  dialogs.Expect("Неверный адрес канала", IDOK);
  form->OKButton->click();
  EXPECT_FALSE(form->isVisible());
  TOhrZoneList zones(256);
  TOhrZoneItemList members(2048);
  ASSERT_TRUE(ReadObjectOhr(site_.File("object.ohr"), &zones, &members, nullptr));
  EXPECT_EQ(zones.GetName(number1), "Склад");
  EXPECT_EQ(zones.GetName(number2), "Касса");
}

// A zone name typed with a character that separates or quotes the fields
// of "object.ohr" is told and stored with a blank in its place, so the
// zone's fire flag and channel address come back from the file.
TEST_F(SpecialEditorWindow, ZoneNamesKeepTheirFileFieldsApart) {
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {{"Склад, 2", "Склад  2"}, {"Склад; 2", "Склад  2"}, {"Склад \"2\"", "Склад  2 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    for (const char* name : {"object.ohr"})
      testsupport::WriteFileBytes(site_.File(name), testsupport::ReadFileBytes(site_.Golden(name)));
    TSpecialEditForm* form = Open();
    QTreeWidgetItem* zone = form->TreeViewOZ->topLevelItem(0);
    const auto number = static_cast<uint8_t>(zone->data(0, TSpecialEditForm::kDataRole).toUInt());
    form->TreeViewOZ->setCurrentItem(zone);
    form->A1234Edit->setText("1.2.3.4");
    if (!form->FireZoneCB->isChecked()) form->FireZoneCB->click();
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("в названии зоны недопустимы", IDOK);
    zone->setText(0, U(c.typed));
    EXPECT_EQ(zone->text(0), U(c.stored));
    EXPECT_EQ(form->data().Zones.GetName(number), c.stored);
    dialogs.Expect("Неверный адрес канала", IDOK);
    form->OKButton->click();
    ASSERT_FALSE(form->isVisible());
    delete form_.data();

    TOhrZoneList zones(256);
    TOhrZoneItemList members(2048);
    ASSERT_TRUE(ReadObjectOhr(site_.File("object.ohr"), &zones, &members, nullptr));
    SOhrZone read;
    ASSERT_TRUE(zones.Get(number, &read));
    EXPECT_EQ(read.Name(), c.stored);
    EXPECT_EQ(read.flag, 1);
    EXPECT_EQ(SData(read.A1, read.A2, read.A3, read.A4).ToText(), "1.2.3.4");
  }
}

}  // namespace
