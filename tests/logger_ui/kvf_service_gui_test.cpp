// The logger window's field and service functions against the simulated
// logger on a pseudo-terminal: the trial Modbus read and the AKRON-01
// reads through the logger's RS port, the loop test, the firmware update,
// the memory dump, the receive terminal, the restart, the test guide and
// the calibration window.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/checksums.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "logger/akron_meter.h"
#include "logger/kvf_frames.h"
#include "logger/kvf_service.h"
#include "logger/ui/kvf_form.h"
#include "logger/ui/kvf_frame_widgets.h"
#include "logger/ui/kvf_service_forms.h"
#include "platform/safe_file.h"
#include "sim/akron_meter_sim.h"
#include "sim/kvf_logger_sim.h"
#include "support/meter_window_test.h"
#include "support/layout_check.h"
#include "platform/ticks.h"
#include "support/progress_recorder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

// The fixture and each window get this same number, so the window opens the port on which the
// fixture serves its simulated logger.
constexpr int kKvfServiceCom = 88;

// Appends the Modbus CRC with its low byte first, the order Modbus RTU uses. For 01 03 00 00 00 02
// the CRC is 0x0BC4, so the frame ends C4 0B. The vector comes by value, so the caller's copy
// keeps its length.
std::vector<uint8_t> ModbusSealed(std::vector<uint8_t> frame) {
  const uint16_t crc = ModbusCrc16(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

std::vector<uint8_t> FloatPairAnswer(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  return ModbusSealed({1, 3, 4, static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                       static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)});
}

// Joins the simulated logger with a window on the same port. A test sets meter_ directly only
// before it opens the window, because the window reads the configuration as it is shown; after
// that the simulator is reached through WithLogger, under the lock.
class KvfService : public testsupport::MeterWindowTest<sim::KvfLogger, kKvfServiceCom> {
 protected:
  // Runs f on the simulator with the lock held and returns the result by value, so what a test
  // gets stays valid after the lock is released. The mutex is not recursive: f must not call
  // WithLogger or HeardOf.
  template <class F>
  auto WithLogger(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  // Shows a window and pumps events until its first read ends with the green mark. If the mark
  // never comes, the failure is recorded with the status text, but the form is still returned and
  // the test goes on.
  std::unique_ptr<logger_ui::TFormKvf> OpenAndRead() {
    auto form = std::make_unique<logger_ui::TFormKvf>(nullptr, kKvfServiceCom);
    form->show();
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return form->ShapeRead->Colour() == QColor(0, 255, 0); }))
        << form->PanelText(1);
    return form;
  }
  // Copies the frames that begin with the given letter, in the order they were heard. The list
  // grows from the moment the window opens, so a test that cares about one action compares the
  // count before and after it. The first byte is read unchecked, so an empty frame must not get
  // into heard.
  std::vector<std::vector<uint8_t>> HeardOf(char letter) {
    return WithLogger([letter](sim::KvfLogger& l) {
      std::vector<std::vector<uint8_t>> frames;
      for (const auto& frame : l.heard)
        if (frame[0] == static_cast<uint8_t>(letter)) frames.push_back(frame);
      return frames;
    });
  }
};

TEST_F(KvfService, TrialModbusReadThroughTheLogger) {
  // Channel 1: holding registers 0-1 as a float, sent as a float.
  meter_.channels[0][0] = 0;
  meter_.channels[0][1] = 0;
  // The setup byte is 0x26: bits 0-1 hold the function choice (2), bits 2-3 the register count
  // choice (1, two registers) and bits 4-5 the value type (2, float). The request expected below
  // follows from it: function 3, two registers.
  meter_.channels[0][2] = 2 | (1 << 2) | (2 << 4);
  meter_.channels[0][3] = 5;
  std::vector<std::vector<uint8_t>> device_heard;
  std::vector<uint8_t> device_answer = FloatPairAnswer(12.5f);
  // The simulator hands over the bytes taken out of the P frame and sends back what this returns.
  // Both vectors are captured by reference, so once the window is open they are touched only under
  // the lock.
  meter_.rs_device = [&](const std::vector<uint8_t>& bytes) {
    device_heard.push_back(bytes);
    return device_answer;
  };
  auto form = OpenAndRead();
  form->PageControl1->setCurrentWidget(form->TabSheetRS);
  ASSERT_EQ(form->RadioGroupDeviceType->ItemIndex(), 1);
  ASSERT_FALSE(form->PanelModbus->isHidden());
  ASSERT_EQ(form->ListBoxModbus->count(), 16);
  EXPECT_EQ(form->ListBoxModbus->item(0)->text().toStdString(), "Temp1");
  EXPECT_EQ(form->ListBoxModbus->item(1)->text().toStdString(), "2.");
  // The slave number typed here becomes the first byte of the request.
  form->EditModbusSlave->setText("1");
  form->ListBoxModbus->setCurrentRow(0);
  ASSERT_TRUE(form->FrameKvfModbus->SpeedButtonReadModbusChan->isEnabled());
  form->FrameKvfModbus->SpeedButtonReadModbusChan->click();
  // Slave 1, function 3, first register 0000, count 0002, then the CRC with its low byte first.
  const std::vector<uint8_t> request{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
  const auto p = HeardOf('P');
  ASSERT_EQ(p.size(), 1u);
  // One press makes one exchange: a P frame carries the request out and a Q frame fetches the
  // answer. The device itself must see the bare Modbus bytes, without the logger's wrapping.
  EXPECT_EQ(p[0], *logger::KvfFieldRequest('P', request));
  EXPECT_EQ(WithLogger([&](sim::KvfLogger&) { return device_heard; }),
            (std::vector<std::vector<uint8_t>>{request}));
  EXPECT_EQ(HeardOf('Q').size(), 1u);
  EXPECT_EQ(form->PanelText(1), "ОК");
  // The expected text comes from KvfFloatText, not from a literal, so it follows the same number
  // formatting. The channel passes a float on as a float, so both labels show the same value.
  const std::string twelve = logger_ui::KvfFloatText("0.0####", 12.5);
  EXPECT_EQ(form->FrameKvfModbus->LabelModbusRegValue->text().toStdString(), twelve);
  EXPECT_EQ(form->FrameKvfModbus->LabelModbusChanValue->text().toStdString(), twelve);

  struct Case {
    std::vector<uint8_t> answer;
    std::string status, reg;
  };
  // The order matters: the register label holds 12.5 before the first case and "NaN" before the
  // second, so an empty label afterwards proves the old value was wiped. 0x83 is function 3 with
  // the error bit 0x80 set, and the 2 after it is the code the status shows. An empty answer
  // stands for a silent device.
  const Case cases[] = {
      {FloatPairAnswer(std::numeric_limits<float>::quiet_NaN()), "Ошибка float !", "NaN"},
      {ModbusSealed({1, 0x83, 2}), "Exclusive Error 2", ""},
      {{}, "Нет ответа от прибора...", ""},
  };
  for (const Case& c : cases) {
    // The answer is changed under the lock because the simulator's callback reads the same vector.
    WithLogger([&](sim::KvfLogger&) { return device_answer = c.answer; });
    form->FrameKvfModbus->SpeedButtonReadModbusChan->click();
    EXPECT_EQ(form->PanelText(1), c.status);
    EXPECT_EQ(form->FrameKvfModbus->LabelModbusRegValue->text().toStdString(), c.reg);
  }
  // The logger's own failures: a silent P, a Q answer announcing too much.
  WithLogger([&](sim::KvfLogger& m) {
    // A good device answer is put back first, so the errors below can come only from the link to
    // the logger.
    device_answer = FloatPairAnswer(1.0f);
    m.fault_count = 1;
    return m.fault = sim::KvfLogger::Fault::kSilent;
  });
  // The silent case has to wait this time out in full, so it is set short before the press.
  form->Link().AnswerWait = 300;
  form->FrameKvfModbus->SpeedButtonReadModbusChan->click();
  EXPECT_EQ(form->PanelText(1), "Устройство ЕЗМ-GSM не отвечает...");
  EXPECT_TRUE(form->FrameKvfModbus->LabelModbusRegValue->text().isEmpty());
  WithLogger([&](sim::KvfLogger& m) {
    m.fault_count = 1;
    return m.fault = sim::KvfLogger::Fault::kGarbled;
  });
  form->FrameKvfModbus->SpeedButtonReadModbusChan->click();
  EXPECT_EQ(form->PanelText(1), "Ошибка длины...");
  EXPECT_TRUE(form->FrameKvfModbus->LabelModbusRegValue->text().isEmpty());
  // A slave past a byte is refused and nothing goes to the logger.
  const size_t sent = HeardOf('P').size();
  form->EditModbusSlave->setText("256");
  form->FrameKvfModbus->SpeedButtonReadModbusChan->click();
  EXPECT_EQ(HeardOf('P').size(), sent);
  EXPECT_NE(form->RefusalText().find("255"), std::string::npos) << form->RefusalText();
  // Lets pending repaints run before the picture is taken.
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "logger_kvf_rs_page").empty());
  form->close();
}

TEST_F(KvfService, DeletingAChannelClosesTheGap) {
  // Copies channel 1 into the next four and changes the first letter of each name, which sits at
  // byte 4: n = 1 gives "B", n = 4 gives "E". Five channels are then in use and the sixth is free.
  for (size_t n = 1; n < 5; ++n) {
    meter_.channels[n] = meter_.channels[0];
    meter_.channels[n][4] = static_cast<uint8_t>('A' + n);
  }
  auto form = OpenAndRead();
  form->PageControl1->setCurrentWidget(form->TabSheetRS);
  form->ListBoxModbus->setCurrentRow(1);
  // Removes "B" in row 1. "C", "D" and "E" each move up one row, so row 3 holds "E" and row 4
  // falls back to its bare number "5.", counted from one.
  form->pmDelModbusChanClick();
  EXPECT_EQ(form->ListBoxModbus->item(1)->text().toStdString()[0], 'C');
  EXPECT_EQ(form->ListBoxModbus->item(3)->text().toStdString()[0], 'E');
  EXPECT_EQ(form->ListBoxModbus->item(4)->text().toStdString(), "5.");
  // The first free item opens an empty channel; a later one shows no frame.
  form->ListBoxModbus->setCurrentRow(4);
  EXPECT_FALSE(form->FrameKvfModbus->isHidden());
  form->ListBoxModbus->setCurrentRow(6);
  EXPECT_TRUE(form->FrameKvfModbus->isHidden());
  form->close();
}

TEST_F(KvfService, TypedDeviceAddressesGoIntoTheRecordAndFillingDoesNot) {
  meter_.ver_minor = 5;  // a firmware that knows the AKRON-01
  // Byte 0 of the interface block picks the kind of device and matches the index of the radio
  // group; byte 12 gives the device address. Other tests here use kind 2 for the CE318 and kind 4
  // for the AKRON-01.
  meter_.interface_block[0] = 1;   // MODBUS-RTU
  meter_.interface_block[12] = 9;  // slave 9
  auto form = OpenAndRead();
  form->PageControl1->setCurrentWidget(form->TabSheetRS);
  // The read filled every address field (the AKRON slave with "1", the
  // CE318 address with 9): none of them wrote back.
  EXPECT_EQ(form->EditModbusSlave->text().toStdString(), "9");
  EXPECT_EQ(form->EditAkronSlave->text().toStdString(), "1");
  EXPECT_EQ(form->Config().DeviceAdr, 9u);
  // Typed into the AKRON group's slave: the record takes that field's own
  // text, and the Modbus panel shows it when that kind is chosen again.
  form->RadioGroupDeviceType->SetItemIndex(4);
  form->EditAkronSlave->setText(QStringLiteral("7"));
  EXPECT_EQ(form->Config().DeviceAdr, 7u);
  // Going back to the Modbus kind refills its slave field from the record, so the 7 typed in the
  // other group must show up here.
  form->RadioGroupDeviceType->SetItemIndex(1);
  EXPECT_EQ(form->EditModbusSlave->text().toStdString(), "7");
  struct Case {
    QLineEdit* edit;
    const char* typed;
    uint32_t address;
  };
  // The cases run in order and share one record, so a refused text is checked against the address
  // the case before it left. 3000000001 is past the signed 32-bit range but fits an unsigned one,
  // so it catches a signed conversion. The CE318 and AKRON fields write to the record although the
  // Modbus kind is the one chosen.
  const Case cases[] = {
      {form->EditModbusSlave, "12", 12},
      {form->EditModbusSlave, "300", 12},  // not a slave: the address stays
      {form->EditModbusSlave, "abc", 12},
      {form->EditCE318Adr, "3000000001", 3000000001u},
      {form->EditCE318Adr, "", 3000000001u},
      {form->EditAkronSlave, "256", 3000000001u},
  };
  for (const Case& c : cases) {
    c.edit->setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(form->Config().DeviceAdr, c.address) << c.edit->objectName().toStdString() << " " << c.typed;
  }
  form->RadioGroupDeviceType->SetItemIndex(3);
  // This kind keeps its address as text, read back with GetCE303Adr and not from DeviceAdr.
  form->EditCE303Adr->setText(QStringLiteral("141"));
  EXPECT_EQ(form->Config().GetCE303Adr(), "141");
  form->close();
}

TEST_F(KvfService, LoopTest) {
  auto form = OpenAndRead();
  form->PageControl1->setCurrentWidget(form->TabSheetRS);
  form->ButtonTestRs232->click();
  EXPECT_EQ(form->LabelRs232Result->text().toStdString(), "OK");
  // The verdict's colour lives in the label's style sheet, and indexOf gives -1 when the colour is
  // not there.
  EXPECT_NE(form->LabelRs232Result->styleSheet().indexOf("#00ff00"), -1);
  const auto l = HeardOf('L');
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], *logger::KvfFieldRequest('L', std::vector<uint8_t>{0x5A, 0xFF, 0x00, 0x55}));
  // Spoils the byte at index 1 of the returned pattern 5A FF 00 55, so FF comes back as FE. The
  // status line must name both the byte received and the one expected.
  WithLogger([](sim::KvfLogger& m) { return m.loop_byte = {1, 0xFE}; });
  form->ButtonTestRs232->click();
  EXPECT_EQ(form->LabelRs232Result->text().toStdString(), "ERR ...");
  EXPECT_NE(form->LabelRs232Result->styleSheet().indexOf("#ff0000"), -1);
  EXPECT_EQ(form->PanelText(1), "Принят байт 0xFE вместо 0xFF");
  // Leaving the page stops the automatic test.
  form->CheckBoxTest232Auto->setChecked(true);
  // Changing the page does two things at once: it clears the automatic box and puts the result
  // label back to dashes.
  form->PageControl1->setCurrentWidget(form->TabSheetMain);
  EXPECT_FALSE(form->CheckBoxTest232Auto->isChecked());
  EXPECT_EQ(form->LabelRs232Result->text().toStdString(), "---");
  form->close();
}

TEST_F(KvfService, AkronReadsThroughTheLogger) {
  sim::AkronMeter akron;
  meter_.ver_minor = 5;  // a firmware that knows the AKRON-01
  // Kind 4 with address 5, which the window must put into the slave field and then into both
  // requests checked below.
  meter_.interface_block[0] = 4;
  meter_.interface_block[12] = 5;
  // The meter is held by reference, so a fault set on it later, under the lock, applies to the
  // next answer.
  meter_.rs_device = [&akron](const std::vector<uint8_t>& bytes) { return akron.Answer(bytes); };
  auto form = OpenAndRead();
  form->PageControl1->setCurrentWidget(form->TabSheetRS);
  ASSERT_FALSE(form->GroupBoxAkron->isHidden());
  // The "Slave" row and the nine flags with their values each in a place of
  // their own (the first flag was drawn over "Slave").
  testsupport::ShowLaidOut(form.get());
  EXPECT_TRUE(testsupport::CheckLayout(form->GroupBoxAkron));
  EXPECT_EQ(form->EditAkronSlave->text().toStdString(), "5");
  form->ButtonAkronRead->click();
  EXPECT_EQ(form->PanelText(1), "ОK");
  EXPECT_EQ(form->LabelAkron[1]->text().toStdString(), "2.3");
  EXPECT_EQ(form->LabelAkron[2]->text().toStdString(), "210045");
  EXPECT_EQ(form->LabelAkron[5]->text().toStdString(), logger_ui::KvfFloatText("0.000", 123.456) + " м3");
  // One press of the read button sends two requests through the logger, 102 first and 101 second,
  // and the labels are filled from their answers.
  const auto p = HeardOf('P');
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], *logger::KvfFieldRequest('P', logger::AkronRequest(5, 102)));
  EXPECT_EQ(p[1], *logger::KvfFieldRequest('P', logger::AkronRequest(5, 101)));
  // A wrong CRC names the one received; the labels stay empty.
  WithLogger([&](sim::KvfLogger&) {
    akron.fault = sim::AkronMeter::Fault::kWrongChecksum;
    return akron.fault_count = 1;
  });
  form->ButtonAkronRead->click();
  // rfind with position 0 asks whether the text starts so; what follows is the CRC received and is
  // not fixed here. Label 1 held "2.3" from the first read, so its being empty shows old values
  // are not left beside an error.
  EXPECT_EQ(form->PanelText(1).rfind("Ошибка CRC: ", 0), 0u) << form->PanelText(1);
  EXPECT_TRUE(form->LabelAkron[1]->text().isEmpty());
  // The archive: 40 reads 31 and the next press goes on from 32.
  form->EditAkronRecNum->setText("0");
  form->EditAkronRecCount->setText("40");
  // The count is cut to 31 and written back to its field, and the number field moves on to 32. A
  // second press therefore needs no typing.
  form->ButtonAkronDays->click();
  EXPECT_EQ(form->PanelText(1), "ОK");
  EXPECT_EQ(form->EditAkronRecCount->text().toStdString(), "31");
  EXPECT_EQ(form->EditAkronRecNum->text().toStdString(), "32");
  EXPECT_EQ(form->ListBoxAkronDay->count(), 31);
  form->ButtonAkronDays->click();
  // The list is added to, not cleared: 31 lines from the first press and 31 from the second.
  EXPECT_EQ(form->ListBoxAkronDay->count(), 62);
  form->close();
}

// Builds a firmware file: the 8-byte signature, the length and a check word, both lowest byte
// first, then the image. The header takes 16 bytes, and EF BE AD DE reads back as 0xDEADBEEF. The
// image bytes run 1, 4, 7 and so on, and each differs from the one 128 places later, so two
// neighbouring blocks cannot be mistaken for each other.
std::vector<uint8_t> KvfFile(uint32_t length) {
  std::vector<uint8_t> file{'K', 'V', 'F', '_', 'F', 'I', 'L', 'E'};
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(length >> (8 * i)));
  for (uint8_t b : {0xEF, 0xBE, 0xAD, 0xDE}) file.push_back(b);
  for (uint32_t i = 0; i < length; ++i) file.push_back(static_cast<uint8_t>(i * 3 + 1));
  return file;
}

TEST_F(KvfService, FirmwareUpdate) {
  auto form = OpenAndRead();
  form->Link().AnswerWait = 300;
  const std::string path = dir_.File("new.kvf");
  // 4100 bytes make 32 full blocks of 128 and a last one, at offset 4096, with only 4 bytes of the
  // image. That one has to be filled up with 124 bytes of FF.
  const std::vector<uint8_t> image = KvfFile(4100);
  ASSERT_TRUE(sys::WriteFileAtomically(path, std::string(image.begin(), image.end())));
  // After the finish command the logger stays silent for four version requests, so the window has
  // to go on asking and must not give up at the first silence.
  WithLogger([](sim::KvfLogger& m) { return m.restart_silent = 4; });
  testsupport::ProgressRecorder progress;
  {
    testsupport::ScriptedDialogs dialogs;
    // The boxes are scripted before the menu item is triggered, because trigger() returns only
    // when the whole update is over. The file question comes first and gets the path; the success
    // box must follow.
    dialogs.Expect("Файл обновления KVF (*.kvf)|*.kvf", IDOK, path);
    dialogs.Expect("Обновление ПО завершилось успешно!", IDOK);
    form->mUpdate->trigger();
  }
  // Both lists are copied under one lock, so they belong to the same moment.
  const auto [blocks, finishes] = WithLogger([](sim::KvfLogger& m) { return std::pair(m.firmware_blocks, m.finishes); });
  ASSERT_EQ(blocks.size(), 33u);
  EXPECT_EQ(blocks.back().first, 4096);
  // The 16 added to the offset skips the file header: offset 4096 of the image is byte 4112 of the
  // file.
  EXPECT_TRUE(std::equal(blocks.back().second.begin(), blocks.back().second.begin() + 4, image.begin() + 16 + 4096));
  EXPECT_EQ(std::count(blocks.back().second.begin() + 4, blocks.back().second.end(), 0xFF), 124);
  ASSERT_EQ(finishes.size(), 1u);
  // The finish command carries the image length and the check word from the header.
  EXPECT_EQ(finishes[0], (std::pair<uint32_t, uint32_t>{4100, 0xDEADBEEF}));
  EXPECT_EQ(progress.shows.front(), (std::pair<int, std::string>{4100, "Запись ПО ... (Esc - прервать)"}));
  // The version was asked from the 32nd pass on and came in the 35th: five
  // version reads after F, the first four unanswered.
  const auto heard = WithLogger([](sim::KvfLogger& m) { return m.heard; });
  const auto finish = std::find_if(heard.begin(), heard.end(), [](const auto& f) { return f[0] == 'F'; });
  ASSERT_NE(finish, heard.end());
  // Counts from the finish command on, so the version requests made when the window was opened are
  // left out.
  EXPECT_EQ(std::count_if(finish, heard.end(), [](const auto& f) { return f[0] == 'V' && f[1] == 255; }), 5);
  EXPECT_EQ(progress.shows[2], (std::pair<int, std::string>{60, "Обновление ПО ... (Esc - прервать)"}));
  EXPECT_TRUE(form->PollTimer()->isActive());

  // An image shorter than its length (one byte short, or far short): the
  // file is refused before the first block, so the logger keeps its
  // program; the poll runs again.
  for (const size_t image_bytes : {size_t{4099}, size_t{4000}}) {
    const std::string cut_path = dir_.File("cut.kvf");
    std::vector<uint8_t> cut = KvfFile(4100);
    // The header still states 4100 bytes while the file holds fewer, so only a comparison with the
    // bytes really read can find this out.
    cut.resize(16 + image_bytes);
    ASSERT_TRUE(sys::WriteFileAtomically(cut_path, std::string(cut.begin(), cut.end())));
    {
      testsupport::ScriptedDialogs dialogs;
      // Only the beginning of the filter text is given here, as a scripted box is recognised by
      // part of its text.
      dialogs.Expect("Файл обновления KVF", IDOK, cut_path);
      dialogs.Expect("Не удалось прочитать из файла прошивки...", IDOK);
      form->mUpdate->trigger();
    }
    // The simulator's lists keep growing through the test, so 33 blocks and one finish are those
    // of the successful update, and an unchanged count means nothing was sent.
    EXPECT_EQ(WithLogger([](sim::KvfLogger& m) { return m.firmware_blocks.size(); }), 33u) << image_bytes;
    EXPECT_EQ(WithLogger([](sim::KvfLogger& m) { return m.finishes.size(); }), 1u) << image_bytes;
    EXPECT_TRUE(form->PollTimer()->isActive()) << image_bytes;
  }

  // A length out of its range: the box, nothing sent, the poll again.
  const std::string short_path = dir_.File("short.kvf");
  // This file is consistent, with 4095 stated and 4095 present, so its length alone is the reason
  // for the refusal.
  const std::vector<uint8_t> small = KvfFile(4095);
  ASSERT_TRUE(sys::WriteFileAtomically(short_path, std::string(small.begin(), small.end())));
  {
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Файл обновления KVF", IDOK, short_path);
    dialogs.Expect("Ошибочная длина файла прошивки...", IDOK);
    form->mUpdate->trigger();
  }
  EXPECT_EQ(WithLogger([](sim::KvfLogger& m) { return m.firmware_blocks.size(); }), 33u);
  EXPECT_TRUE(form->PollTimer()->isActive());

  // Esc during the blocks: no F, no box.
  progress.cancel_at_call = static_cast<int>(progress.positions.size()) + 3;
  {
    testsupport::ScriptedDialogs dialogs;
    // Only the file question is scripted: a cancelled update shows neither the success box nor an
    // error.
    dialogs.Expect("Файл обновления KVF", IDOK, path);
    form->mUpdate->trigger();
  }
  // Three blocks went out before the cancel took effect: 33 from the first update and 3 more make
  // 36.
  EXPECT_EQ(WithLogger([](sim::KvfLogger& m) { return m.firmware_blocks.size(); }), 36u);
  EXPECT_EQ(WithLogger([](sim::KvfLogger& m) { return m.finishes.size(); }), 1u);
  EXPECT_TRUE(form->PollTimer()->isActive());
  form->close();
}

TEST_F(KvfService, MemoryDumpTerminalAndRestart) {
  auto form = OpenAndRead();
  const int memory = form->PageControl1->indexOf(form->TabSheetMemory);
  // The memory page is hidden until the service mode is entered.
  EXPECT_FALSE(form->PageControl1->isTabVisible(memory));
  form->EnterServiceMode();
  EXPECT_TRUE(form->PageControl1->isTabVisible(memory));
  form->PageControl1->setCurrentWidget(form->TabSheetMemory);
  EXPECT_EQ(form->EditMemAdr->text().toStdString(), "0800E800");
  form->ButtonReadMem->click();
  const QStringList lines = form->MemoMemory->toPlainText().split('\n');
  // Three heading lines and sixteen rows of sixteen bytes: one press reads 256 bytes. The
  // simulator's bytes equal the low byte of their address, so a row read from the wrong place
  // would show.
  ASSERT_EQ(lines.size(), 19);
  EXPECT_EQ(lines[1].toStdString(), "           00 01 02 03 04 05 06 07   08 09 0A 0B 0C 0D 0E 0F");
  EXPECT_EQ(lines[3].toStdString(), " 800E800:  00 01 02 03 04 05 06 07   08 09 0A 0B 0C 0D 0E 0F ");
  EXPECT_EQ(lines[18].toStdString().substr(0, 14), " 800E8F0:  F0 ");
  // The field moves on by 0x100, from 0800E800 to 0800E900, so pressing again reads the next 256
  // bytes and adds 19 more lines.
  EXPECT_EQ(form->EditMemAdr->text().toStdString(), " 800E900");
  form->ButtonReadMem->click();
  EXPECT_EQ(form->MemoMemory->toPlainText().split('\n').size(), 38);
  EXPECT_EQ(HeardOf('H').back(), logger::KvfDumpRequest(0x0800E900));
  // A typed address that is no 1 to 8 hexadecimal digits reads nothing: a
  // box names the field, no request goes out (not the memory at 0x0800 for
  // "08G0", nor at the low digits of a longer number).
  const size_t dumps = HeardOf('H').size();
  {
    testsupport::ScriptedDialogs dialogs;
    for (const char* typed : {"08G0", "108000000", ""}) {
      SCOPED_TRACE(typed);
      form->EditMemAdr->setText(QString::fromUtf8(typed));
      // The expected box is scripted before the click, because the click does not return until the
      // box is answered.
      dialogs.Expect(std::string("Адрес: Значение «") + typed +
                         "» не принято: введите от 1 до 8 шестнадцатеричных цифр (0..9, A..F)",
                     IDOK);
      form->ButtonReadMem->click();
    }
    EXPECT_EQ(dialogs.Shown().size(), 3u);
  }
  EXPECT_EQ(HeardOf('H').size(), dumps) << "no dump was asked for";
  EXPECT_EQ(form->MemoMemory->toPlainText().split('\n').size(), 38);
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "logger_kvf_memory_page").empty());

  // The terminal shows whole lines of what arrives, without the CR.
  form->PageControl1->setCurrentWidget(form->TabSheetTerminal);
  // These bytes arrive unasked, as a logger's own output would. 0x01 has no printable form and
  // shows as a dot, the CR is dropped and the LF ends the line. "de" has no line end yet, so it
  // waits in TerminalLine and is not in the memo.
  ASSERT_TRUE(pty_.SendFromPeer({'a', 'b', 0x01, '\r', '\n', 'd', 'e'}));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->TerminalLine == "de"; })) << form->TerminalLine;
  EXPECT_EQ(form->MemoTerminal->toPlainText().toStdString(), "ab.");

  form->mRestart->trigger();
  EXPECT_EQ(form->PanelText(1), "Выполнен перезапуск...");
  // The restart travels as an ordinary value write, so it is looked for as the last entry among
  // the simulator's set values.
  EXPECT_EQ(WithLogger([](sim::KvfLogger& m) { return m.sets.back(); }),
            (std::pair<uint8_t, uint32_t>{logger::kKvfRestartValue, logger::kKvfRestartWord}));
  form->close();
}

TEST_F(KvfService, TestGuideWritesEachStepsPreset) {
  auto form = OpenAndRead();
  const size_t writes = HeardOf('W').size();
  // Items are counted from zero and steps from one, so item 2 opens step 3.
  form->TestItems[2]->trigger();
  logger_ui::TFormEzmTest* guide = form->TestGuide();
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->Step(), 3);
  // The step's picture is not there when the test runs, so the panel shows the name of the file it
  // looked for.
  EXPECT_EQ(guide->Panel1->text().toStdString(),
            "Не yайден файл:\n" + logger_ui::TFormEzmTest::StepPicture(3) + "...");
  // Entering a step fills the pages with its preset and writes the configuration to the logger
  // once.
  EXPECT_EQ(HeardOf('W').size(), writes + 1);
  EXPECT_EQ(form->RadioGroupDeviceType->ItemIndex(), 1);
  EXPECT_EQ(form->RadioGroupType[3]->ItemIndex(), 5);
  EXPECT_EQ(form->Config().Channels[0].GetName(), "test");
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*guide, "logger_ezm_test_guide").empty());
  // Another item reuses the guide; "Далее >" after 6 goes to 1.
  form->TestItems[5]->trigger();
  EXPECT_EQ(form->TestGuide(), guide);
  EXPECT_EQ(guide->Step(), 6);
  guide->ButtonNext->click();
  EXPECT_EQ(guide->Step(), 1);
  guide->ButtonBack->click();
  EXPECT_EQ(guide->Step(), 1);
  // Four writes since the start: step 3, step 6, step 1 by the next button, and step 1 again by
  // the back button, which has nowhere to go but still writes the preset.
  EXPECT_EQ(HeardOf('W').size(), writes + 4);
  EXPECT_EQ(form->RadioGroupType[0]->ItemIndex(), 1);
  guide->close();
  // The guide goes away through the event loop, not inside close(), so events are pumped until the
  // form has let go of it.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->TestGuide() == nullptr; }));
  form->close();
}

TEST_F(KvfService, NothingIsWrittenOverAConfigurationNeverRead) {
  WithLogger([](sim::KvfLogger& m) { return m.fault = sim::KvfLogger::Fault::kSilent; });
  testsupport::ScriptedDialogs dialogs;
  // Scripted before show(), since the opening read fails and puts up this box. OpenAndRead is of
  // no use here because it waits for a green mark that cannot come.
  dialogs.Expect("Устройство ЕЗМ-GSM не отвечает...", IDOK);
  auto form = std::make_unique<logger_ui::TFormKvf>(nullptr, kKvfServiceCom);
  form->Link().AnswerWait = 300;
  form->show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == 1; }));
  // The logger answers again, so from here on it is the missing read, not a dead link, that stops
  // the writes.
  WithLogger([](sim::KvfLogger& m) { return m.fault = sim::KvfLogger::Fault::kNone; });
  dialogs.Expect("Конфигурация не прочитана: запись не выполнена", IDOK);
  // The preset still reaches the pages, as the radio group shows; only the write to the logger is
  // refused. Without that refusal, values the window never read would replace the logger's own.
  form->TestItems[0]->trigger();
  EXPECT_EQ(form->RadioGroupType[0]->ItemIndex(), 1);
  EXPECT_TRUE(HeardOf('W').empty());
  EXPECT_EQ(form->PanelText(1), "Конфигурация не прочитана: запись не выполнена");
  dialogs.Expect("Конфигурация не прочитана: запись не выполнена", IDOK);
  form->SpeedButtonWrite->click();
  EXPECT_TRUE(HeardOf('W').empty());
  // Once read, the same item writes.
  form->SpeedButtonRead->click();
  ASSERT_EQ(form->ShapeRead->Colour(), QColor(0, 255, 0));
  form->TestItems[0]->trigger();
  EXPECT_EQ(HeardOf('W').size(), 1u);
  form->close();
}

TEST_F(KvfService, CalibrationFindsZeroAndDivider) {
  WithLogger([](sim::KvfLogger& m) {
    m.adc1 = 0;
    return m.ver_minor = 3;
  });
  auto form = OpenAndRead();
  form->FrameKvfAnalog[0]->ButtonKalib->click();
  logger_ui::TFormKvfKalib* kalib = form->Calibration();
  ASSERT_NE(kalib, nullptr);
  EXPECT_EQ(kalib->windowTitle().toStdString(), "Калибровка KVF");
  // The window reads the input codes on its own timer. At least one reading must be in before the
  // zero button has a code to take.
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return kalib->ReadCounter() >= 1; }));
  EXPECT_TRUE(kalib->SpeedButtonNull[0]->isEnabled());
  EXPECT_FALSE(kalib->LabelBattery->isHidden());
  kalib->SpeedButtonNull[0]->click();
  EXPECT_EQ(form->Config().AnZero[0], 0);
  WithLogger([](sim::KvfLogger& m) { return m.adc1 = 3300; });
  // Waits for a reading made after the input changed. Without this the divider would be worked out
  // from the old code 0.
  const int counter = kalib->ReadCounter();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return kalib->ReadCounter() > counter; }));
  kalib->Edit[0]->setText(QString::fromStdString(logger_ui::KvfFloatText("0.0", 3.3)));
  // The divider is the code less the zero, over the voltage typed: (3300 - 0) / 3.3 = 1000. It
  // goes into the configuration and into the analog page's fields at once.
  kalib->SpeedButtonK[0]->click();
  EXPECT_FLOAT_EQ(form->Config().AnDiv[0], 1000.0f);
  EXPECT_EQ(form->FrameKvfAnalog[0]->EditAnK->text().toStdString(), logger_ui::KvfFloatText("0.000##", 1000));
  EXPECT_EQ(form->FrameKvfAnalog[0]->EditAnZero->text().toStdString(), "0");
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*kalib, "logger_kvf_calibration").empty());
  // With the zero at the code, "Готово" changes nothing.
  kalib->SpeedButtonNull[0]->click();
  EXPECT_EQ(form->Config().AnZero[0], 3300);
  kalib->SpeedButtonK[0]->click();
  EXPECT_FLOAT_EQ(form->Config().AnDiv[0], 1000.0f);
  // The button of U2 closes this window and opens one on page 2.
  form->FrameKvfAnalog[1]->ButtonKalib->click();
  ASSERT_NE(form->Calibration(), nullptr);
  EXPECT_EQ(form->Calibration()->PageControl1->currentIndex(), 1);
  form->close();
}

// The calibration window's voltages: an exact half of the last decimal
// shown rounds away from zero (3705 mV shows 3.71 V, not 3.70).
TEST_F(KvfService, CalibrationVoltagesRoundExactHalvesAwayFromZero) {
  auto form = OpenAndRead();
  form->FrameKvfAnalog[0]->ButtonKalib->click();
  logger_ui::TFormKvfKalib* kalib = form->Calibration();
  ASSERT_NE(kalib, nullptr);
  // With the timer stopped, readings happen only when the loop below asks for one, so a label
  // cannot change between setting the voltages and checking them.
  kalib->Timer1->stop();
  struct Row {
    uint16_t battery_mv, supply_mv;
    const char* battery;
    const char* supply;
  };
  // The hard rows are those whose value has no exact binary form: 1005 mV is 1.005 V, kept as
  // slightly less than that, and plain formatting would give 1.00. 9995 mV also has to carry
  // through to 10.00.
  const Row rows[] = {{3705, 11905, "3.71 В", "11.91 В"}, {3725, 12025, "3.73 В", "12.03 В"}, {1005, 9995, "1.01 В", "10.00 В"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.battery);
    WithLogger([&](sim::KvfLogger& m) {
      m.battery_mv = row.battery_mv;
      return m.supply_mv = row.supply_mv;
    });
    kalib->Timer1Timer();
    // The table is written with a dot, while the labels use the system's decimal separator.
    const auto shown = [](std::string text) {
      std::replace(text.begin(), text.end(), '.', foundation::SystemDecimalSeparator());
      return text;
    };
    EXPECT_EQ(kalib->LabelBattery->text().toStdString(), shown(row.battery));
    EXPECT_EQ(kalib->LabelSupply->text().toStdString(), shown(row.supply));
  }
  form->close();
}

TEST_F(KvfService, PinPresetsDateAndChannelsChangeOnlyThePages) {
  auto form = OpenAndRead();
  const size_t writes = HeardOf('W').size();
  // Set to a value of its own first, to show that the RS-232 preset leaves this pin alone.
  form->RadioGroupType[3]->SetItemIndex(1);
  form->mRS232On->trigger();
  EXPECT_EQ(form->RadioGroupType[5]->ItemIndex(), 2);
  EXPECT_EQ(form->RadioGroupType[7]->ItemIndex(), 2);
  EXPECT_EQ(form->RadioGroupType[3]->ItemIndex(), 1);
  // Changes the RS-485 pin and keeps what the RS-232 preset set, so the two can be used one after
  // the other.
  form->mRS485On->trigger();
  EXPECT_EQ(form->RadioGroupType[3]->ItemIndex(), 4);
  EXPECT_EQ(form->RadioGroupType[5]->ItemIndex(), 2);
  form->SetAllAddChannels(true);
  for (QCheckBox* box : form->CheckBoxFlag) EXPECT_TRUE(box->isChecked());
  form->pmAddChanResetAll->trigger();
  for (QCheckBox* box : form->CheckBoxFlag) EXPECT_FALSE(box->isChecked());
  form->pmNow->trigger();
  const std::string now = form->EditProdTime->text().toStdString();
  // The text is a time of eight characters, a blank and a date of ten with a four-digit year last:
  // 8 + 1 + 10 = 19. Only the separators are checked, since the digits depend on the moment.
  ASSERT_EQ(now.size(), 19u) << now;
  EXPECT_EQ(now[2], ':');
  EXPECT_EQ(now[8], ' ');
  EXPECT_EQ(now[11], '/');
  EXPECT_EQ(now[14], '/');
  // None of them writes to the logger.
  EXPECT_EQ(HeardOf('W').size(), writes);
  form->close();
}

// A CE318 meter behind the logger, written from its frame rules: a request
// C0 [6, address, 0, 6, 0A 00 p1 p2 (p3), CRC] C0 stuffed; the answer the
// same frame with flags 80h, status 6 and a payload of three bytes and the
// values as base-128 numbers. `energy_values` sets how many energy values
// each energy answer carries.
struct Ce318Behind {
  uint32_t serial = 777;
  int energy_values = 5;
  // Each request as unstuffed bytes, without the C0 at either end but with its CRC.
  std::vector<std::vector<uint8_t>> requests;

  // A 16-bit CRC with polynomial 0x8005, starting from 0 and taking the highest bit first. It
  // differs from the Modbus CRC used above and goes into the frame high byte first.
  static uint16_t Crc(const std::vector<uint8_t>& bytes) {
    uint16_t crc = 0;
    for (uint8_t b : bytes) {
      crc ^= static_cast<uint16_t>(b << 8);
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? static_cast<uint16_t>(crc << 1 ^ 0x8005) : crc << 1;
    }
    return crc;
  }
  // Writes seven bits at a time, the lowest group first, with the top bit set on each byte but the
  // last. 12345 becomes B9 60: 57 + 96 * 128. A zero still takes one byte.
  static void Number(std::vector<uint8_t>& out, uint32_t v) {
    while (v >= 128) {
      out.push_back(static_cast<uint8_t>((v & 0x7F) | 0x80));
      v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
  }
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& stuffed) {
    std::vector<uint8_t> frame;
    // Starts at 1 and stops before the last byte, which drops the C0 at both ends. The pair DB DC
    // turns back into C0 and DB DD into DB.
    for (size_t i = 1; i + 1 < stuffed.size(); ++i) {
      if (stuffed[i] == 0xDB && i + 2 < stuffed.size()) {
        frame.push_back(stuffed[++i] == 0xDC ? 0xC0 : 0xDB);
      } else {
        frame.push_back(stuffed[i]);
      }
    }
    requests.push_back(frame);
    // Eleven bytes reach as far as p2, so p1 at index 9 can be read below. Anything shorter gets
    // no answer, though it has already been kept in requests.
    if (frame.size() < 11) return {};
    const uint8_t p1 = frame[9];
    std::vector<uint8_t> out{6};
    // The meter names its own serial number here, whatever address was asked, lowest byte first:
    // 777 goes as 09 03 00 00. This is how a window that asked address 0 learns where to send its
    // next requests.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(serial >> (8 * i)));
    out.push_back(0x80);
    out.push_back(6);
    out.insert(out.end(), {0x0A, 0x00, p1});
    if (p1 == 24) {
      // Voltages travel in hundredths, so 22050 is shown as 220.5.
      for (uint32_t v : {22050u, 22100u, 21990u}) Number(out, v);
    } else {
      // Energies travel in ten-thousandths: 12345 is shown as 1.2345. Each value is 1000 more than
      // the one before, so values put in the wrong place can be told apart.
      for (int i = 0; i < energy_values; ++i) Number(out, 12345u + 1000u * static_cast<uint32_t>(i));
    }
    const uint16_t crc = Crc(out);
    out.push_back(static_cast<uint8_t>(crc >> 8));
    out.push_back(static_cast<uint8_t>(crc));
    std::vector<uint8_t> line{0xC0};
    // Stuffing comes after the CRC is added: the CRC covers the plain bytes, and its own two bytes
    // are stuffed as well if they happen to be C0 or DB.
    for (uint8_t b : out) {
      if (b == 0xC0 || b == 0xDB) {
        line.push_back(0xDB);
        line.push_back(b == 0xC0 ? 0xDC : 0xDD);
      } else {
        line.push_back(b);
      }
    }
    line.push_back(0xC0);
    return line;
  }
};

TEST_F(KvfService, Ce318ReadThroughTheLogger) {
  Ce318Behind ce318;
  meter_.interface_block[0] = 2;
  meter_.rs_device = [&ce318](const std::vector<uint8_t>& bytes) { return ce318.Answer(bytes); };
  auto form = OpenAndRead();
  form->PageControl1->setCurrentWidget(form->TabSheetRS);
  ASSERT_FALSE(form->GroupBoxEmeterCheck->isHidden());
  // Address 0 makes the window find out the meter's address from the first answer.
  form->EditCE318Adr->setText("0");
  form->ButtonReadEmeter->click();
  std::vector<std::string> lines;
  for (int i = 0; i < form->ListBoxEmeter->count(); ++i) lines.push_back(form->ListBoxEmeter->item(i)->text().toStdString());
  ASSERT_EQ(lines.size(), 18u) << form->PanelText(1);
  EXPECT_EQ(lines[0], "Чтение CE318 адрес 0");
  EXPECT_EQ(lines[1], "Электросчётчик S/N:777");
  EXPECT_EQ(lines[3], "Сумма: " + logger_ui::KvfFloatText("0.0#####", 1.2345));
  EXPECT_EQ(lines[14], "Напряжения по фазам [В]:");
  EXPECT_EQ(lines[15], "Фаза A: " + logger_ui::KvfFloatText("0.0", 220.5));
  const auto requests = WithLogger([&](sim::KvfLogger&) { return ce318.requests; });
  ASSERT_EQ(requests.size(), 3u);
  // The first request goes to address 0, the later ones to the meter's own.
  EXPECT_EQ(requests[0][1], 0);
  // 777 is 0x0309, so the low address byte of the second request is 9.
  EXPECT_EQ(requests[1][1], 777 & 0xFF);
  // Index 7 is the start of the payload: one byte of 6, four of address, then 0 and 6. The 24 is
  // the p1 for which the meter above answers with voltages.
  EXPECT_EQ(std::vector<uint8_t>(requests[2].begin() + 7, requests[2].begin() + 11),
            (std::vector<uint8_t>{0x0A, 0x00, 24, 28}));
  // Four energy values stop the read with its line; "Подробно" adds the bytes.
  WithLogger([&](sim::KvfLogger&) { return ce318.energy_values = 4; });
  form->pmEmeterDebug->setChecked(true);
  form->ButtonReadEmeter->click();
  lines.clear();
  for (int i = 0; i < form->ListBoxEmeter->count(); ++i) lines.push_back(form->ListBoxEmeter->item(i)->text().toStdString());
  // The heading, the bytes sent, the bytes received, the count decoded and the error. The read
  // ends at the first energy answer, so no further request adds lines.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1].rfind("Послано: C0 06 00 00 00 00 ", 0), 0u) << lines[1];
  EXPECT_NE(lines[2].find(" байта(ов) :C0 06 "), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3].rfind("Декодировано байтов: ", 0), 0u);
  EXPECT_EQ(lines[4], "Декодировано параметров 4 вместо 5 ...");
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "logger_kvf_ce318_check").empty());
  form->close();
}

// The stand-in serial-number service over HTTPS on a loopback port, with
// its own certificate authority made by openssl.
class EzmNumberService {
 public:
  // Makes the certificates, starts the service and writes the settings file the window will read.
  // No error is thrown: if a step fails the port stays 0, which is why each test asserts the port
  // before using the object.
  explicit EzmNumberService(int status) {
    const std::string log = dir_.File("openssl.log");
    const std::string ext = dir_.File("server.ext");
    testsupport::WriteFileBytes(ext, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    // Three steps, each needing the files of the one before: the authority's key and certificate,
    // the server's key and request, and the request signed by the authority. The first failure
    // skips the rest.
    const bool pki =
        testsupport::RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                 "-nodes", "-keyout", dir_.File("ca.key"), "-out", dir_.File("ca.pem"), "-days", "2",
                                 "-subj", "/CN=ORMIX test logger ca", "-addext", "basicConstraints=critical,CA:TRUE",
                                 "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                                log) &&
        testsupport::RunProgram({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                 "-keyout", dir_.File("server.key"), "-out", dir_.File("server.csr"), "-subj",
                                 "/CN=server"},
                                log) &&
        testsupport::RunProgram({"openssl", "x509", "-req", "-in", dir_.File("server.csr"), "-CA", dir_.File("ca.pem"),
                                 "-CAkey", dir_.File("ca.key"), "-CAcreateserial", "-out", dir_.File("server.pem"),
                                 "-days", "2", "-extfile", ext},
                                log);
    if (!pki) return;
    // Without the environment variable the script is looked for beside this source file. If the
    // path holds no slash, rfind gives npos, adding 1 makes it 0, and the bare script name is
    // left.
    std::string here = __FILE__;
    const char* source = std::getenv("ORMIX_SOURCE_DIR");
    const std::string script = source ? std::string(source) + "/tests/logger_ui/ezm_number_service.py"
                                      : here.substr(0, here.rfind('/') + 1) + "ezm_number_service.py";
    const std::string port_file = dir_.File("port");
    pid_ = testsupport::SpawnProgram({"/usr/bin/python3", script, "--cert", dir_.File("server.pem"), "--key",
                                      dir_.File("server.key"), "--status", std::to_string(status), "--log",
                                      dir_.File("requests.log"), "--port-file", port_file},
                                     dir_.File("server.out"));
    // Until the service tells its port, or ends without one.
    testsupport::WaitUntil([&] {
      if (pid_ <= 0) return true;
      const std::string port = testsupport::ReadFileBytes(port_file);
      if (!port.empty()) {
        port_ = std::atoi(port.c_str());
        return true;
      }
      int exit_status = 0;
      // WNOHANG asks without waiting. A child that has ended is reaped by this call, so its number
      // is forgotten at once; the system may give it to another process, which the destructor must
      // not stop.
      if (::waitpid(pid_, &exit_status, WNOHANG) == pid_) pid_ = -1;
      return pid_ <= 0;
    });
    testsupport::WriteFileBytes(dir_.File("registry.ini"), "[SerialNumberService]\nHost=127.0.0.1:" +
                                                               std::to_string(port_) + "\nCaFile=" +
                                                               dir_.File("ca.pem") + "\n");
  }
  // The body runs before the members are destroyed, so the service is stopped while its directory
  // still exists.
  ~EzmNumberService() { testsupport::StopProgram(pid_); }
  int port() const { return port_; }
  std::string Ini() const { return dir_.File("registry.ini"); }
  std::string Requests() const { return testsupport::ReadFileBytes(dir_.File("requests.log")); }

 private:
  testsupport::TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Asks for a serial number three times: without an operator name, from a service that answers, and
// from one that returns an error. The proxy variables are set first so that requests to the
// loopback address go there directly.
TEST_F(KvfService, NewSerialNumberFromTheService) {
  ::setenv("no_proxy", "*", 1);
  ::setenv("NO_PROXY", "*", 1);
  auto form = OpenAndRead();
  form->EnterServiceMode();
  {
    // No operator name: it is asked first; a cancelled question ends it.
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("", IDCANCEL);
    dialogs.Expect("Не задана фамилия наладчика !...", IDOK);
    form->mGetEzmSerNum->trigger();
    EXPECT_EQ(dialogs.Shown().front().caption, "Введите фимилию наладчика");
  }
  // With the name in the settings the question is not asked again, so the next request runs with
  // no box scripted.
  ParamsIni->WriteString("FormKvf", "FIO", "Петров П.П.");
  {
    EzmNumberService service(200);
    ASSERT_GT(service.port(), 0);
    // The settings file gives the window both the port and the authority to trust, so it has to be
    // set again for each service object.
    form->SerialServiceIni = service.Ini();
    form->mGetEzmSerNum->trigger();
    EXPECT_EQ(form->EditSerNum->text().toStdString(), "24017");
    // The log is read while the service object is alive, because its directory goes with it.
    const std::string requests = service.Requests();
    EXPECT_NE(requests.find(R"(["devtype", "EZM"], ["testdevice", "1"], ["fio", "Петров П.П."])"), std::string::npos)
        << requests;
  }
  {
    EzmNumberService service(500);
    ASSERT_GT(service.port(), 0);
    form->SerialServiceIni = service.Ini();
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect("Не удалось получить номер:\n", IDOK);
    form->mGetEzmSerNum->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_NE(dialogs.Shown()[0].text.find("Ошибка 500"), std::string::npos) << dialogs.Shown()[0].text;
    // The number from the earlier request is still there: a failed one does not clear the field.
    EXPECT_EQ(form->EditSerNum->text().toStdString(), "24017");
  }
  // Nothing went to the logger: the number waits for the next write.
  EXPECT_TRUE(HeardOf('W').empty());
  form->close();
}

}  // namespace
