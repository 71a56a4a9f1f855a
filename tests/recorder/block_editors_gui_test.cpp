// The configuration editor's block edits offscreen: header fields, adding
// and deleting blocks, code pages and the text editor, the check, the
// channel hand-over, the lift block editor and the device line editor; a
// screenshot of each new window.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "channels/gk_thread.h"
#include "channeltree/ui/channel_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "platform/codepage.h"
#include "recorder/device_ini.h"
#include "recorder/ui/block_dialogs.h"
#include "recorder/ui/channel_editor.h"
#include "recorder/ui/channel_export.h"
#include "recorder/ui/device_line_editor.h"
#include "recorder/ui/recorder_editor.h"
#include "recorder/ui/value_frames.h"
#include "recorder/ui/zfrt_editor.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

std::string Win(const std::string& utf8) { return cp::Utf8ToCp1251(utf8); }

const char kBlocksTxt[] =
    "[FNV]\r\nBLOCK=Блок контроля датчиков\r\nCOLOR=0x00FF00\r\n"
    "[ZFRT]\r\nBLOCK=Лифтовый блок\r\nCOLOR=0xFFFF00\r\n"
    "[UNI]\r\nBLOCK=Универсальный блок\r\nSHEETS=Общие,Линия,Пустая\r\n"
    "<SPEED>\r\nTYPE=INT\r\nTEXT=Скорость\r\n"
    "<LEVEL>\r\nTYPE=INT\r\nMIN=0\r\nMAX=10\r\nDEFAULT=3\r\nTEXT=Уровень\r\n"
    "<K>\r\nTYPE=FLOAT\r\nDEFAULT=1.5\r\nTEXT=Коэффициент\r\nSHEET=1\r\n"
    "<MODE>\r\nTYPE=SELECT\r\nTEXT=Режим\r\nTEXT0=Авто\r\nTEXT1=Ручной\r\nDEFAULT=0\r\n"
    "<MASK>\r\nTYPE=BITS\r\nTEXT=Маска\r\nTEXT0=Вход 1\r\nDEFAULT=0\r\nSHEET=1\r\n"
    "<PORT>\r\nTYPE=TEXTSET\r\nTEXT=Порт\r\nTEXT0=COM1\r\nTEXT1=COM2\r\nDEFAULT=COM1\r\n"
    "<HIDDEN>\r\nTYPE=BOOL\r\nTEXT=Скрытый\r\nHIDE=1\r\nDEFAULT=0\r\n";

class BlockEditors : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ProgramFolder = program_.path();
    PositionFileName = data_.File("position.ini");
    LastDevFileName = data_.File("lastdev.ini");
    testsupport::WriteFileBytes(program_.File("device.txt"), Win(kBlocksTxt));
  }
  void TearDown() override {
    foundation::SetModalRunner(previous_runner_);
  }

  std::string Path() const { return work_.File("Device.ini"); }
  std::string File() const { return testsupport::ReadFileBytes(Path()); }
  void Write(const std::string& utf8) { testsupport::WriteFileBytes(Path(), Win(utf8)); }
  std::unique_ptr<recorder::TFDiEdit> Open(const std::string& utf8) {
    Write(utf8);
    return std::make_unique<recorder::TFDiEdit>(nullptr, false, Path());
  }
  void Answer(std::function<int(QDialog&)> runner) {
    const ModalRunner previous = foundation::SetModalRunner(std::move(runner));
    if (!previous_set_) previous_runner_ = previous;
    previous_set_ = true;
  }

  testsupport::TempDir work_;
  testsupport::TempDir program_;
  testsupport::TempDir data_;
  testsupport::ScopedDataFolder folders_{data_.path()};
  ModalRunner previous_runner_;
  bool previous_set_ = false;
};

TEST_F(BlockEditors, HeaderFieldsAreRewrittenFromTheGrid) {
  auto editor = Open("[RUF]\r\n#FNV:1\r\n#FNV:2;старый\r\nX=1\r\n#FNV:3\r\n[CODE]\r\nraw\r\n");
  testsupport::ScriptedDialogs dialogs;
  editor->Grid()->selectRow(1);
  dialogs.Expect("Введите текст...", IDOK, "Тест");
  editor->ChangeCommentClick();
  dialogs.Expect("Введите значение адреса 0..255", IDOK, "7");
  editor->ChangeAddressClick();
  dialogs.Expect("Введите номер 0..65535", IDOK, "4");
  editor->ChangeDualConfigClick();
  editor->SwitchSection(2);
  EXPECT_EQ(File(), Win("#FNV:1\r\n[DIRECT]\r\n#4,FNV:7    ;Тест\r\nX=1\r\n[RUF]\r\n#FNV:3\r\n[CODE]\r\nraw\r\n"));
  EXPECT_EQ(editor->Grid()->item(1, 6)->text().toStdString(), "DIRECT");
  // The next edit still finds the block at its new address.
  dialogs.Expect("Название секции", IDOK, "RUF");
  editor->ChangeSectionClick();
  EXPECT_EQ(File(), Win("#FNV:1\r\n#4,FNV:7    ;Тест\r\nX=1\r\n#FNV:3\r\n[CODE]\r\nraw\r\n"));
  EXPECT_TRUE(std::filesystem::exists(work_.File("Device.~in")));
}

// The block's address and DUALCONFIG number are read whole: a slip or a
// number out of range is named in a box and asked again, and the file is
// not written until an answer is taken; cancel leaves it as it was.
TEST_F(BlockEditors, HeaderNumbersRefuseASlipAndAskAgain) {
  const std::string before = "[RUF]\r\n#FNV:1\r\n#FNV:2;старый\r\nX=1\r\n[CODE]\r\nraw\r\n";
  auto editor = Open(before);
  editor->Grid()->selectRow(1);
  const struct {
    std::function<void()> command;
    const char* prompt;
    const char* typed;
    const char* box;
  } cases[] = {
      {[&] { editor->ChangeAddressClick(); }, "Введите значение адреса 0..255", "7x", "Адрес: Значение «7x»"},
      {[&] { editor->ChangeAddressClick(); }, "Введите значение адреса 0..255", "256", "от 0 до 255"},
      {[&] { editor->ChangeAddressClick(); }, "Введите значение адреса 0..255", "", "Адрес: Значение «»"},
      {[&] { editor->ChangeDualConfigClick(); }, "Введите номер 0..65535", "4a", "Номер: Значение «4a»"},
      {[&] { editor->ChangeDualConfigClick(); }, "Введите номер 0..65535", "65536", "от 0 до 65535"},
      {[&] { editor->ChangeDualConfigClick(); }, "Введите номер 0..65535", "-1", "Номер: Значение «-1»"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(c.prompt, IDOK, c.typed);
    dialogs.Expect(c.box, IDOK);
    dialogs.Expect(c.prompt, IDCANCEL);
    c.command();
    ASSERT_EQ(dialogs.Shown().size(), 3u);
    EXPECT_EQ(dialogs.Shown()[1].caption, "Неправильные данные");
    EXPECT_EQ(File(), Win(before)) << "nothing written";
  }
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Введите значение адреса 0..255", IDOK, "2O");
  dialogs.Expect("Адрес: Значение «2O»", IDOK);
  dialogs.Expect("Введите значение адреса 0..255", IDOK, " 20 ");
  editor->ChangeAddressClick();
  EXPECT_EQ(File(), Win("#FNV:1\r\n#FNV:20    ;старый\r\nX=1\r\n[CODE]\r\nraw\r\n"));
}

// A Windows file with dashes, guillemets and curly quotes in its comments
// and channel names, its lines ending with LF alone: shown as written, and
// changing the address or one channel's mode writes every other byte back
// as it was; the channels go to the server with the same names.
TEST_F(BlockEditors, QuotedWindowsTextIsShownAndWrittenBackAsItWas) {
  const std::string file =
      "; Лифты\n"
      "#FNV:1 ; Лифт — подъезд 1\n"
      ">1.1.1.1:dtKD,kd0;«Вход» — дверь\n"
      ">1.1.1.2:dtKD,kd1;“Насос” – ввод\n"
      "#FNV:2 ;„Щит“ ‘ВРУ’\n"
      "[CODE]\n"
      "raw\n";
  auto editor = Open(file);
  ASSERT_EQ(editor->Rows().size(), 2u);
  EXPECT_EQ(editor->Grid()->item(0, 5)->text().toStdString(), " Лифт — подъезд 1");
  EXPECT_EQ(editor->Grid()->item(1, 5)->text().toStdString(), "„Щит“ ‘ВРУ’");

  testsupport::ScriptedDialogs dialogs;
  editor->Grid()->selectRow(0);
  dialogs.Expect("Введите значение адреса 0..255", IDOK, "3");
  editor->ChangeAddressClick();
  std::string expected = file;
  expected.replace(expected.find("#FNV:1 ;"), 8, "#FNV:3    ;");
  EXPECT_EQ(File(), Win(expected));

  std::vector<std::string> names;
  Answer([&](QDialog& dialog) {
    auto* channels = dynamic_cast<recorder::TFDiChan*>(&dialog);
    if (channels == nullptr) return static_cast<int>(QDialog::Rejected);
    for (const recorder::ChannelRow& row : channels->Table().rows) names.push_back(row.name);
    channels->ToggleMode(2);
    channels->BitBtnOKClick();
    return channels->result();
  });
  editor->EditChannelsClick();
  EXPECT_EQ(names, (std::vector<std::string>{"«Вход» — дверь", "“Насос” – ввод"}));
  expected.replace(expected.find(">1.1.1.1"), expected.find("#FNV:2") - expected.find(">1.1.1.1"),
                   ">         1.1.1.1:            dtKD,             kd0  ;«Вход» — дверь\n"
                   ">         1.1.1.2:            dtKD,             kd1,1;“Насос” – ввод\n");
  EXPECT_EQ(File(), Win(expected));

  const std::vector<SConfigA4> records = recorder::ChannelRecordsOf(recorder::GK_CHAN_List(Path()));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(channels::RecordName(records[0]), "«Вход» — дверь");
  EXPECT_EQ(channels::RecordName(records[1]), "“Насос” – ввод");
}

TEST_F(BlockEditors, AddAndDeleteBlocks) {
  auto editor = Open("#FNV:1\r\nA=1\r\n[CODE]\r\nraw\r\n");
  editor->Grid()->selectRow(0);
  bool shown = false;
  Answer([&](QDialog& dialog) {
    auto* add = dynamic_cast<recorder::TFDiAdr*>(&dialog);
    if (add == nullptr) return static_cast<int>(QDialog::Rejected);
    shown = true;
    auto* list = add->findChild<QListWidget*>("ListBox1");
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text().toStdString(), "Лифтовый блок");
    list->setCurrentRow(1);
    add->findChild<QLineEdit*>("EditComment")->setText(QStringLiteral("Лифт"));
    testsupport::Screenshot(*add, "recorder_add_block");
    add->BitBtnOKClick();
    return add->result();
  });
  editor->AddBlockClick();
  ASSERT_TRUE(shown);
  EXPECT_EQ(File(), Win("#FNV:1\r\nA=1\r\n#ZFRT:255;Лифт\r\n[CODE]\r\nraw\r\n"));
  ASSERT_EQ(editor->Rows().size(), 2u);
  EXPECT_EQ(editor->CurrentDataRow(), 2);

  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Удалить? Вы уверены?...", IDNO);
  editor->DeleteBlockClick();
  EXPECT_EQ(editor->Rows().size(), 2u);
  dialogs.Expect("Удалить? Вы уверены?...", IDYES);
  editor->DeleteBlockClick();
  EXPECT_EQ(File(), Win("#FNV:1\r\nA=1\r\n[CODE]\r\nraw\r\n"));
  EXPECT_EQ(editor->CurrentDataRow(), 1);
}

TEST_F(BlockEditors, CodePagesAndTheTextEditor) {
  auto editor = Open("#FNV:1;Дом\r\n");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("в Dos кодировку?", IDYES);
  editor->ConvertFileCodingClick(true);
  EXPECT_EQ(File(), recorder::WinToDosCopy(Win("#FNV:1;Дом")) + "\r\n");
  Answer([&](QDialog& dialog) {
    auto* memo = dynamic_cast<recorder::TFDiMemo*>(&dialog);
    if (memo == nullptr) return static_cast<int>(QDialog::Rejected);
    EXPECT_EQ(memo->Memo()->toPlainText().toStdString(), "#FNV:1;Дом");
    memo->Memo()->setPlainText(QStringLiteral("#FNV:1;Дом\n#FNV:2;Двор"));
    testsupport::Screenshot(*memo, "recorder_text_editor");
    return static_cast<int>(QDialog::Accepted);
  });
  dialogs.Expect("Сохранить сделанные изменения...?", IDYES);
  editor->EditAsTextClick();
  EXPECT_EQ(File(), Win("#FNV:1;Дом\r\n#FNV:2;Двор\r\n"));
  EXPECT_EQ(editor->Rows().size(), 2u);
}

TEST_F(BlockEditors, CheckReportsTheFirstFindingAndMarksItsRows) {
  auto editor = Open("#FNV:5\r\n#FNV:5\r\n");
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Совпадение адресов в строке 1 и 2 ( Адрес=5)", IDOK);
  editor->SpeedButtonCheckClick();
  EXPECT_TRUE(editor->Rows()[0].error_mark && editor->Rows()[1].error_mark);
  EXPECT_EQ(dialogs.Shown().back().caption, "Ошибка");

  Write("#FNV:5\r\n>1.1.1.1:dtKD,k\r\n#FNV:6\r\n>0.1.1.1:dtKD,k\r\n");
  editor->LoadDeviceIni();
  dialogs.Expect("Ошибочный адрес канала в строке 2 ( Адрес=0.1.1.1)", IDOK);
  editor->SpeedButtonCheckClick();
  EXPECT_FALSE(editor->Rows()[0].error_mark);
  EXPECT_TRUE(editor->Rows()[1].error_mark);
  Write("#FNV:5\r\n>1.1.1.1:dtKD,k\r\n#FNV:6\r\n");
  dialogs.Expect("Ошибки не обнаружены...", IDOK);
  editor->SpeedButtonCheckClick();
  EXPECT_FALSE(editor->Rows()[1].error_mark);
}

TEST_F(BlockEditors, ChannelsGoToTheAddChannelsWindow) {
  auto editor = Open("#FNV:5\r\n");
  testsupport::ScriptedDialogs dialogs;
  ASSERT_EQ(GKThread, nullptr);
  dialogs.Expect("Функция добавления каналов предназначена для работы с домовым регистратором.", IDOK);
  editor->mGorKevChanClick();
  TGKThread thread;  // never started: not registered
  GKThread = &thread;
  dialogs.Expect("Нет подключения к серверу GorKev !", IDOK);
  dialogs.Expect("Не найдено ни одного канала !", IDOK);
  editor->mGorKevChanClick();
  Write("#FNV:5\r\n>1.2.3.4:dtKD,k;Температура подачи\r\n>1.2.3.5:dtKD,k;Вход\r\n");
  int rows = -1;
  Answer([&](QDialog& dialog) {
    auto* form = dynamic_cast<TAddChannelsForm*>(&dialog);
    if (form != nullptr) rows = form->rowCount();
    return static_cast<int>(QDialog::Rejected);
  });
  dialogs.Expect("Нет подключения к серверу GorKev !", IDOK);
  editor->mGorKevChanClick();
  GKThread = nullptr;
  EXPECT_EQ(rows, 2);
  const std::vector<SConfigA4> records = recorder::ChannelRecordsOf(recorder::GK_CHAN_List(Path()));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].structID, 34);
  EXPECT_EQ(+records[1].A4, 5);
  EXPECT_EQ(channels::RecordName(records[0]), "Температура подачи");
}

TEST_F(BlockEditors, LiftBlockEditorWithShift) {
  auto editor = Open("#FNV:1\r\n#ZFRT:4\r\nCRC = 1\r\nALARMXOR = 81h\r\nMAXTEMP = 80\r\nGATEPORT=0\r\nDEBUG=2\r\n"
                     "[CODE]\r\nraw\r\n");
  editor->Grid()->selectRow(1);
  editor->SetShiftHeld(true);
  bool shown = false;
  Answer([&](QDialog& dialog) {
    auto* zfrt = dynamic_cast<recorder::TFDIZfrt*>(&dialog);
    if (zfrt == nullptr) return static_cast<int>(QDialog::Rejected);
    shown = true;
    EXPECT_TRUE(zfrt->findChild<QCheckBox*>("CheckBoxCRC")->isChecked());
    EXPECT_TRUE(zfrt->findChild<QCheckBox*>("CheckBoxI0")->isChecked());
    EXPECT_TRUE(zfrt->findChild<QCheckBox*>("CheckBoxI7")->isChecked());
    EXPECT_FALSE(zfrt->findChild<QCheckBox*>("CheckBoxI1")->isChecked());
    EXPECT_EQ(zfrt->findChild<QSpinBox*>("UpDownMaxTemp")->value(), 80);
    EXPECT_TRUE(zfrt->findChild<QRadioButton*>("RadioGroupDEBUG_2")->isChecked());
    EXPECT_EQ(zfrt->StatusText(0).toStdString(), "Данные прочитаны из файла...");
    EXPECT_EQ(zfrt->findChild<QTabWidget*>("PageControl1")->currentIndex(), 3);
    testsupport::Screenshot(*zfrt, "recorder_lift_block_editor");
    zfrt->findChild<QPushButton*>("ButtonNoStop")->click();
    zfrt->BitBtnOKClick();
    return zfrt->result();
  });
  editor->EditBlockSettings();
  ASSERT_TRUE(shown);
  EXPECT_EQ(File(), Win("#FNV:1\r\n#ZFRT:4\r\nCRC = 1\r\nMOVEENABLE = 1\r\nSTOPENABLE = 1\r\nDOORENABLE = 0\r\n"
                        "PASSENGERENABLE = 0\r\nNEEDCHECKOHR = 0\r\nALARMXOR = 81h\r\nALARMMASK = 00h\r\n"
                        "MAXIDLE = 30\r\nNEEDOUTCALL = 0\r\nDEBUG = 2\r\nNEEDREADLOG = 0\r\nMAXTEMP = -1\r\n\r\n"
                        "[CODE]\r\nraw\r\n"));
}

TEST_F(BlockEditors, DeviceLineEditorBuildsControlsAndRewritesTheLines) {
  auto editor = Open("#UNI:2;Щит\r\nSPEED=9600\r\nLEVEL=3\r\nFOO=1\r\nK=2.5\r\n[CODE]\r\nraw\r\n");
  editor->Grid()->selectRow(0);
  bool shown = false;
  Answer([&](QDialog& dialog) {
    if (auto* select = dynamic_cast<recorder::TFParSel*>(&dialog)) {
      EXPECT_EQ(select->ListBox1->count(), 1);
      select->ListBox1->setCurrentRow(0);
      select->ListBox1Click();
      EXPECT_TRUE(select->BitBtnOK->isEnabled());
      testsupport::Screenshot(*select, "recorder_parameter_choice");
      return static_cast<int>(QDialog::Accepted);
    }
    auto* uni = dynamic_cast<recorder::TFDiUni*>(&dialog);
    if (uni == nullptr) return static_cast<int>(QDialog::Rejected);
    shown = true;
    EXPECT_EQ(uni->windowTitle().toStdString(), "Редактор UNI: Щит");
    QTabWidget* pages = uni->PageControl1;
    EXPECT_EQ(pages->count(), 3);
    EXPECT_TRUE(pages->isTabVisible(0));
    EXPECT_FALSE(pages->isTabVisible(2));  // a page without controls loses its tab
    auto* speed = uni->findChild<recorder::TFrameInt*>();
    if (speed == nullptr) {
      ADD_FAILURE() << "no integer frame";
      return static_cast<int>(QDialog::Rejected);
    }
    EXPECT_EQ(speed->EditValue1->text().toStdString(), "9600");  // kept, not cut to 255
    auto* k = uni->findChild<recorder::TFrameFloat*>();
    EXPECT_EQ(k->Edit1->text().toStdString(), "2.500000");
    auto* bits = uni->findChild<recorder::TFrameBits*>();
    EXPECT_EQ(bits->Bit(0)->text().toStdString(), "Вход 1");
    bits->Bit(2)->click();
    uni->findChild<recorder::TFrameTextSet*>()->SetText(QStringLiteral("COM2"));
    uni->PopupMenu1Popup();
    EXPECT_TRUE(uni->mAddParam->isEnabled());  // the hidden parameter is offered
    uni->mAddParamClick();
    uni->PopupMenu1Popup();
    EXPECT_FALSE(uni->mAddParam->isEnabled());
    testsupport::Screenshot(*uni, "recorder_device_line_editor");
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Добавление (Параметр=значение)", IDOK, "EXTRA=5");
    uni->pmUnstandartClick();
    uni->BitBtnOKClick();
    return uni->result();
  });
  editor->EditBlockSettings();
  ASSERT_TRUE(shown);
  EXPECT_EQ(File(), Win("#UNI:2;Щит\r\nSPEED=9600\r\nFOO=1\r\nK=2.50000000\r\nMASK=4\r\nPORT=COM2\r\nEXTRA=5\r\n\r\n"
                        "[CODE]\r\nraw\r\n"));
}

// A block catalogue gone since the editor opened: "Изменить" says so and
// names the folder it was looked for in, as the editor's start does; the
// file stays as it was.
TEST_F(BlockEditors, BlockSettingsWithoutTheCatalogueNameItsFolder) {
  auto editor = Open("#UNI:2;Щит\r\nSPEED=9600\r\n[CODE]\r\nraw\r\n");
  ASSERT_EQ(::unlink(program_.File("device.txt").c_str()), 0);
  editor->Grid()->selectRow(0);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Не найден файл DEVICE.TXT...\nПапка: " + program_.File(""), IDOK);
  editor->EditBlockSettings();
  EXPECT_EQ(File(), Win("#UNI:2;Щит\r\nSPEED=9600\r\n[CODE]\r\nraw\r\n"));
}

// A number its field does not take is refused with the field's range and
// the file stays as it was; the dialog stays open for a new value.
TEST_F(BlockEditors, DeviceLineEditorRefusesANumberOutsideItsField) {
  testsupport::WriteFileBytes(
      program_.File("device.txt"),
      Win("[UNI]\r\nBLOCK=Универсальный блок\r\nSHEETS=Связь\r\n"
          "<SPEED>\r\nSHEET=0\r\nTYPE=INT\r\nTEXT=Скорость обмена, бод\r\nMIN=1200\r\nMAX=115200\r\nDEFAULT=9600\r\n"
          "<K>\r\nSHEET=0\r\nTYPE=FLOAT\r\nTEXT=Коэффициент\r\nMIN=0\r\nMAX=10\r\nDEFAULT=1.5\r\n"));
  const std::string before = "#UNI:2;Щит\r\nSPEED=9600\r\nK=2.5\r\n[CODE]\r\nraw\r\n";
  auto editor = Open(before);
  editor->Grid()->selectRow(0);
  bool shown = false;
  Answer([&](QDialog& dialog) {
    auto* uni = dynamic_cast<recorder::TFDiUni*>(&dialog);
    if (uni == nullptr) return static_cast<int>(QDialog::Rejected);
    shown = true;
    auto* speed = uni->findChild<recorder::TFrameInt*>();
    auto* k = uni->findChild<recorder::TFrameFloat*>();
    if (speed == nullptr || k == nullptr) {
      ADD_FAILURE() << "no number frames";
      return static_cast<int>(QDialog::Rejected);
    }
    testsupport::ScriptedDialogs dialogs;
    for (const char* typed : {"100abc", "abc", "", "1199", "115201", "99999999999"}) {
      SCOPED_TRACE(typed);
      speed->EditValue1->setText(QString::fromUtf8(typed));
      // Leaving the edit (as a click on OK does first) keeps the text as typed.
      emit speed->EditValue1->editingFinished();
      EXPECT_EQ(speed->EditValue1->text().toStdString(), typed);
      speed->SpeedButtonUp->click();
      EXPECT_EQ(speed->EditValue1->text().toStdString(), typed) << "not stepped from";
      dialogs.Expect("Скорость обмена, бод: Значение «", IDOK);
      uni->BitBtnOKClick();
      EXPECT_EQ(dialogs.Shown().back().text.find("введите число от 1200 до 115200") != std::string::npos, true)
          << dialogs.Shown().back().text;
      EXPECT_EQ(File(), Win(before));
    }
    speed->EditValue1->setText(QStringLiteral("19200"));
    for (const char* typed : {"1,5x", "11", "abc"}) {
      SCOPED_TRACE(typed);
      k->Edit1->setText(QString::fromUtf8(typed));
      dialogs.Expect("Коэффициент: Значение «", IDOK);
      uni->BitBtnOKClick();
      EXPECT_EQ(File(), Win(before));
    }
    k->Edit1->setText(QStringLiteral("0,5"));
    uni->BitBtnOKClick();
    return uni->result();
  });
  editor->EditBlockSettings();
  ASSERT_TRUE(shown);
  EXPECT_EQ(File(), Win("#UNI:2;Щит\r\nSPEED=19200\r\nK=0.50000000\r\n\r\n[CODE]\r\nraw\r\n"));
}

// The block window shows a decimal parameter with six decimals: an exact
// half of the last one is rounded away from zero, as the stored value's
// readers round it (never to even).
TEST_F(BlockEditors, DeviceLineEditorShowsAnExactHalfRoundedAwayFromZero) {
  const std::pair<const char*, const char*> cases[] = {
      {"0.0078125", "0.007813"}, {"-0.0078125", "-0.007813"}, {"0.0390625", "0.039063"}, {"2.5", "2.500000"}};
  for (const auto& [stored, shown] : cases) {
    SCOPED_TRACE(stored);
    auto editor = Open(std::string("#UNI:2;Щит\r\nSPEED=9600\r\nK=") + stored + "\r\n[CODE]\r\nraw\r\n");
    editor->Grid()->selectRow(0);
    std::string text;
    Answer([&](QDialog& dialog) {
      auto* uni = dynamic_cast<recorder::TFDiUni*>(&dialog);
      if (uni == nullptr) return static_cast<int>(QDialog::Rejected);
      if (auto* k = uni->findChild<recorder::TFrameFloat*>()) text = k->Edit1->text().toStdString();
      return static_cast<int>(QDialog::Rejected);
    });
    editor->EditBlockSettings();
    EXPECT_EQ(text, shown);
  }
}

TEST(ValueFrames, IntegerFrameKeepsItsRange) {
  testsupport::EnsureApp();
  recorder::TFrameInt frame(nullptr);
  frame.SetRange(-2, 5);
  frame.SetValue(3);
  // A typed text the frame does not take is neither its leading digits nor
  // the nearest end of the range: the kept value stays, the text as typed.
  for (const char* typed : {"  +9x", "9", "-3", "abc", "", "2,5"}) {
    SCOPED_TRACE(typed);
    frame.EditValue1->setText(QString::fromUtf8(typed));
    EXPECT_FALSE(frame.TypedValue().has_value());
    EXPECT_EQ(frame.GetValue(), 3);
    EXPECT_EQ(frame.EditValue1->text().toStdString(), typed);
  }
  frame.EditValue1->setText(QStringLiteral(" +4 "));
  EXPECT_EQ(frame.GetValue(), 4);
  EXPECT_EQ(frame.EditValue1->text().toStdString(), "4");
  frame.SpeedButtonUp->click();
  frame.SpeedButtonUp->click();
  EXPECT_EQ(frame.EditValue1->text().toStdString(), "5");
  frame.SetValue(-7);
  EXPECT_EQ(frame.GetValue(), -2);
  recorder::TFrameBits bits(nullptr);
  bits.SetValue(0x81);
  EXPECT_TRUE(bits.Bit(7)->isChecked());
  bits.Bit(0)->click();
  EXPECT_EQ(bits.Value(), 0x80);
  bits.SetBitText(8, QStringLiteral("x"));
  EXPECT_EQ(bits.Bit(0)->text().toStdString(), "Бит 0");
}

}  // namespace
