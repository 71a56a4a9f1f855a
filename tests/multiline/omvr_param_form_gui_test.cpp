// "Конфигурация ОМВР" from the main window's menu entry on a site: the
// fields from the site's records, digits only, OK storing byte 0 = 47 and
// the check byte and saving the site's parameters file; Cancel keeping
// everything; a screenshot.

#include "multiline/ui/omvr_param_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QKeyEvent>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "support/scripted_dialogs.h"
#include "multiline/ui/register_multiline.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

// Types `text` into `edit` key by key, as the operator would.
void OmvrParamType(QLineEdit* edit, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &press);
  }
}

class OmvrParamWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    devkit::RegisterFamily("multiline", &multiline::RegisterMultiline);
    saved_count_ = SiteCount;
    saved_record_ = SiteRecords[0];
    SiteCount = 1;
    SiteRecords[0] = SObjectRecord();
    SiteRecords[0].Name = "Дом 5";
    SiteRecords[0].Folder = dir.path();
    SiteRecords[0].OmvrParam = {0, 5, 0x80, 4, 20, 15, 4, 4, 0x20, 0};
  }
  void TearDown() override {
    devkit::ForgetFamily("multiline");
    SiteRecords[0] = saved_record_;
    SiteCount = saved_count_;
  }
  // Runs the menu entry with `play` in place of the dialog's modal loop.
  void RunEntry(const std::function<int(TOMVRParamForm&)>& play) {
    const devkit::MenuEntry* found = nullptr;
    for (const devkit::MenuEntry& entry : devkit::MenuEntries())
      if (entry.name == "aOmvrParams") found = &entry;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->caption.toStdString(), "Редактор параметров ОМВР ...");
    const ModalRunner previous =
        foundation::SetModalRunner([&](QDialog& dialog) { return play(dynamic_cast<TOMVRParamForm&>(dialog)); });
    found->run(devkit::MenuContext{nullptr, 0});
    foundation::SetModalRunner(previous);
  }
  testsupport::TempDir dir;
  int saved_count_ = 0;
  SObjectRecord saved_record_;
};

TEST_F(OmvrParamWindow, OkStoresTheFieldsAndSavesTheSite) {
  RunEntry([](TOMVRParamForm& form) {
    EXPECT_EQ(form.windowTitle().toStdString(), "Конфигурация ОМВР");
    EXPECT_TRUE(form.BR100->isChecked());
    EXPECT_TRUE(form.AONCB->isChecked());
    EXPECT_EQ(form.ZaprosPauseEdit->text().toStdString(), "200");
    EXPECT_EQ(form.PauseEdit->text().toStdString(), "1000");
    // The key filter: letters are dropped.
    form.AttemptsEdit->clear();
    OmvrParamType(form.AttemptsEdit, QStringLiteral("3a0x0"));
    EXPECT_EQ(form.AttemptsEdit->text().toStdString(), "300");
    form.ZaprosPauseEdit->setText("155");
    form.PauseEdit->setText("500");
    form.BR600->setChecked(true);
    form.show();
    EXPECT_FALSE(testsupport::Screenshot(form, "multiline_omvr_param_form").empty());
    // A field outside its range keeps the dialog open and names the range
    // (300 attempts were once stored as 44, a pause of 500 as 800).
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Число попыток: Значение «300» не принято: введите число от 0 до 255", IDOK);
    form.OKButton->click();
    form.AttemptsEdit->setText("30");
    dialogs.Expect("Пауза между цифрами: Значение «500» не принято: введите число от 800 до 3340", IDOK);
    form.OKButton->click();
    EXPECT_TRUE(form.isVisible());
    form.PauseEdit->setText("800");
    form.OKButton->click();
    return form.result();
  });
  const SObjectRecord& record = SiteRecords[0];
  EXPECT_EQ(record.OmvrParam[0], 47);
  EXPECT_EQ(record.OmvrParam[1], 30);
  EXPECT_EQ(record.OmvrParam[4], 15);
  EXPECT_EQ(record.OmvrParam[8], 0);
  unsigned sum = 0;
  for (int i = 1; i <= 8; ++i) sum += record.OmvrParam[i];
  EXPECT_EQ(record.OmvrParam[9], static_cast<uint8_t>(sum));
  EXPECT_EQ(record.OmvrDialParams[0], 800);
  // The site's parameters file holds them.
  SObjectRecord loaded;
  loaded.Folder = dir.path();
  LoadObjectPar(loaded);
  EXPECT_EQ(loaded.OmvrParam, record.OmvrParam);
  EXPECT_EQ(loaded.OmvrDialParams, record.OmvrDialParams);
}

TEST_F(OmvrParamWindow, CancelKeepsTheRecords) {
  const auto before = SiteRecords[0].OmvrParam;
  RunEntry([](TOMVRParamForm& form) {
    form.AttemptsEdit->setText("9");
    form.CancelButton->click();
    return form.result();
  });
  EXPECT_EQ(SiteRecords[0].OmvrParam, before);
}

}  // namespace
