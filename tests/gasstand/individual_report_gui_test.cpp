// "Сведения для индивидуального отчёта по счётчику": defaults of a first
// opening, the date always today's, "Следующий" on whole numbers above 0
// only, and OK keeping every field in "IREPORT" while Cancel keeps nothing.

#include "gasstand/ui/individual_report.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "foundation/fast_ini_file.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace individual_report_test {

using gasstand_ui::TFormIndividualReport;

// Swaps the program-wide ParamsIni for an ini file in a temporary folder around each test, so the
// form reads and keeps its "IREPORT" fields apart from the program's own settings. The application
// and the new ini have to be in place before a form is built. Forms are locals of the tests, so
// they are gone before TearDown puts the old pointer back.
class IndividualReport : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    // The window's placement goes to this test's own folder.
    data_ = std::make_unique<testsupport::ScopedDataFolder>(dir_.path());
  }
  void TearDown() override {
    // Released by hand while dir_ still exists: data_ is declared before dir_, so left to the
    // destructor it would outlive the folder it points to.
    data_.reset();
    // Must come before ini_ is destroyed, or ParamsIni would be left pointing at a freed object.
    ParamsIni = saved_;
  }
  std::unique_ptr<testsupport::ScopedDataFolder> data_;
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ = nullptr;
};

TEST_F(IndividualReport, FirstOpeningShowsTheDefaultsAndToday) {
  TFormIndividualReport form(nullptr);
  EXPECT_EQ(form.windowTitle().toStdString(), "Сведения для индивидуального отчёта по счётчику");
  EXPECT_EQ(form.EditNumber->text().toStdString(), "1");
  EXPECT_EQ(form.EditOrg->text().toStdString(), "ЗАО Велторман");
  EXPECT_EQ(form.EditPovOrg->text().toStdString(), "ЗАО Велторман");
  EXPECT_EQ(form.EditMetod->text().toStdString(), "ГОСТ");
  EXPECT_TRUE(form.EditOwner->text().isEmpty());
  EXPECT_TRUE(form.EditFio->text().isEmpty());
  EXPECT_EQ(form.EditYear->text(), QDate::currentDate().toString("yyyy"));
  EXPECT_EQ(form.EditDay->text(), QDate::currentDate().toString("dd"));
  form.show();
  EXPECT_FALSE(testsupport::Screenshot(form, "gasstand_individual_report").empty());
}

TEST_F(IndividualReport, NextNumberOnlyForAWholeNumberAboveZero) {
  TFormIndividualReport form(nullptr);
  struct Row {
    const char* typed;
    // Blanks around the number are accepted and dropped, so " 7 " gives 8; a 0, a negative,
    // trailing letters or an empty field leave the text as typed.
    const char* after;
  } rows[] = {{"41", "42"}, {"0", "0"}, {"-5", "-5"}, {"12a", "12a"}, {"", ""}, {" 7 ", "8"}};
  for (const Row& r : rows) {
    form.EditNumber->setText(QString::fromUtf8(r.typed));
    form.ButtonNextNum->click();
    EXPECT_EQ(form.EditNumber->text().toStdString(), r.after) << r.typed;
  }
}

TEST_F(IndividualReport, OkKeepsEveryFieldCancelNothing) {
  {
    TFormIndividualReport form(nullptr);
    form.EditNumber->setText("17");
    form.EditOwner->setText(QString::fromUtf8("Петров П.П."));
    form.EditLostMin->setText("12,5");
    form.EditDay->setText("01");
    form.ButtonOk->click();
    // The window closes with its own codes, 1 for OK and 2 for Cancel; the second is not Qt's
    // usual 0 for a rejected dialog.
    EXPECT_EQ(form.result(), 1);
  }
  EXPECT_EQ(ini_->ReadString("IREPORT", "Num", ""), "17");
  EXPECT_EQ(ini_->ReadString("IREPORT", "Owner", ""), "Петров П.П.");
  // The number is kept as the text typed, decimal comma included.
  EXPECT_EQ(ini_->ReadString("IREPORT", "Lmin", ""), "12,5");
  // This field was not touched, so OK writes the defaults as well as the changed fields.
  EXPECT_EQ(ini_->ReadString("IREPORT", "Org", ""), "ЗАО Велторман");
  EXPECT_EQ(ini_->ReadString("IREPORT", "Day", ""), "01");
  {
    TFormIndividualReport form(nullptr);
    EXPECT_EQ(form.EditOwner->text().toStdString(), "Петров П.П.");
    // The date is today's again, whatever was kept.
    EXPECT_EQ(form.EditDay->text(), QDate::currentDate().toString("dd"));
    form.EditNumber->setText("99");
    form.ButtonCancel->click();
    EXPECT_EQ(form.result(), 2);
  }
  // Still the 17 of the first form: the 99 was dropped with Cancel.
  EXPECT_EQ(ini_->ReadString("IREPORT", "Num", ""), "17");
}

}  // namespace individual_report_test
