// The source table's dialogs offscreen: the column type (OK and Cancel), the
// generator's options kept in the settings file whichever button closed the
// dialog, and the import parameters.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

#include "editors/ui/source_table_dialogs.h"
#include "foundation/fast_ini_file.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// Makes the same edit in two dialogs over one `type`: Cancel must leave the caller's value alone,
// and OK must write both the fill and the text back into it.
TEST(SourceTableDialogs, ColumnTypeOkAndCancel) {
  testsupport::EnsureApp();
  editors::SourceColumnType type{editors::SourceColumnFill::kText, "abc"};
  {
    TTreskColForm form(nullptr, type);
    EXPECT_EQ(form.windowTitle().toStdString(), "Тип колонки");
    EXPECT_EQ(form.ColumnGroup->title().toStdString(), "Колонка");
    EXPECT_EQ(form.FillRadios[2]->text().toStdString(), "автоинкремент начиная с ...");
    // The radios follow the fill kinds: kText checks radio 1, and radio 2 comes back as
    // kAutoIncrement after OK below.
    EXPECT_TRUE(form.FillRadios[1]->isChecked());
    EXPECT_EQ(form.TextEdit->text().toStdString(), "abc");
    EXPECT_EQ(form.TextEdit->maxLength(), 19);
    form.FillRadios[2]->setChecked(true);
    form.TextEdit->setText("100");
    form.CancelButton->click();
    // The dialog is never run modally; click() calls its handler at once, so the result can be
    // read on the next line.
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  // Checked after the dialog is gone, so a write from its destructor would be caught as well.
  EXPECT_EQ(type.fill, editors::SourceColumnFill::kText);
  EXPECT_EQ(type.text, "abc");
  {
    TTreskColForm form(nullptr, type);
    form.FillRadios[2]->setChecked(true);
    form.TextEdit->setText("100");
    form.show();
    testsupport::Screenshot(form, "source_column_type");
    form.OkButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  EXPECT_EQ(type.fill, editors::SourceColumnFill::kAutoIncrement);
  EXPECT_EQ(type.text, "100");
}

// Fills in the options, leaves with Cancel, and expects a second dialog to come up with the same
// values.
TEST(SourceTableDialogs, GeneratorOptionsAreKeptEvenOnCancel) {
  testsupport::EnsureApp();
  testsupport::TempDir dir;
  // The dialog keeps its options through the global ParamsIni. The test points it at a file in its
  // own temporary folder and puts the old pointer back at the end, because `ini` dies with the
  // test and later tests would be left with a dangling pointer.
  TFastIniFile* saved = ParamsIni;
  auto ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
  ParamsIni = ini.get();
  {
    TTreskGorKevForm form(nullptr);
    EXPECT_EQ(form.windowTitle().toStdString(), "Создать файл .tr, карту GorKev .map и каналы");
    EXPECT_EQ(form.AddressGroup->title().toStdString(), "Адрес в дереве каналов");
    EXPECT_EQ(form.FilterGroup->title().toStdString(), "Дополнительный объект");
    EXPECT_EQ(form.AddCommentsCB->text().toStdString(), "Дописывать комментарии к температурам (ЕГЗ, ЛБН, НЗТ)");
    // A fresh settings file: empty edits, four unchecked boxes.
    for (QLineEdit* edit : {form.A1Edit, form.A2Edit, form.FilterA1Edit, form.FilterA2Edit, form.FilterEdit})
      EXPECT_TRUE(edit->text().isEmpty());
    for (QCheckBox* box : {form.AddCommentsCB, form.OldOprosCB, form.AddDevNameCB, form.AccurateNumerateCB})
      EXPECT_FALSE(box->isChecked());
    form.A1Edit->setText("3");
    form.FilterEdit->setText(QString::fromUtf8("Корпус 2"));
    form.AddDevNameCB->setChecked(true);
    form.show();
    testsupport::Screenshot(form, "source_generator_options");
    form.CancelButton->click();
  }
  // Read straight from the settings object, so this proves the cancelled dialog stored the text
  // without relying on the dialog's own loading.
  EXPECT_EQ(ini->ReadString("TreskGorKevForm", "FilterEdit", ""), "Корпус 2");
  // Built after the first dialog is destroyed, so its values can only come from the settings: "3",
  // the object name and the one checked box return, while a box nobody touched stays off.
  TTreskGorKevForm again(nullptr);
  EXPECT_EQ(again.A1Edit->text().toStdString(), "3");
  EXPECT_EQ(again.FilterEdit->text().toStdString(), "Корпус 2");
  EXPECT_TRUE(again.AddDevNameCB->isChecked());
  EXPECT_FALSE(again.OldOprosCB->isChecked());
  ParamsIni = saved;
}

// Checks the defaults first, then that both getters follow the controls as they stand, before OK
// is pressed.
TEST(SourceTableDialogs, ImportParameters) {
  testsupport::EnsureApp();
  TImportTRForm form(nullptr);
  EXPECT_EQ(form.windowTitle().toStdString(), "Параметры импорта");
  EXPECT_EQ(form.LegendGroup->title().toStdString(), "Формировать легенду из");
  EXPECT_EQ(form.LegendRadios[1]->text().toStdString(), "Название устройства + Название канала");
  EXPECT_EQ(form.StripAddressCB->text().toStdString(), "Убирать \"[физический адрес]\"");
  // With nothing clicked yet, the legend comes from the channel name and the address is stripped;
  // these are the values an import gets if the operator just presses OK.
  EXPECT_EQ(form.LegendSource(), editors::ImportLegendSource::kChannelName);
  EXPECT_TRUE(form.StripAddress());
  // Checking radio 0 also releases the default choice, so LegendSource() moves to kDeviceName.
  form.LegendRadios[0]->setChecked(true);
  form.StripAddressCB->setChecked(false);
  EXPECT_EQ(form.LegendSource(), editors::ImportLegendSource::kDeviceName);
  EXPECT_FALSE(form.StripAddress());
  form.OkButton->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

}  // namespace
