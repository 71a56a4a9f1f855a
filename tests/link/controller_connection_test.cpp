// The controller connection base and the serial connection's block protocol
// against the controller simulator over an in-memory port.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/controller_connection.h"
#include "link/exchange_spy.h"
#include "link/serial_controller_connection.h"
#include "platform/ticks.h"
#include "services/progress_seam.h"
#include "sim/controller_sim.h"
#include "sim_line.h"
#include "support/ask_flag.h"
#include "support/byte_printers.h"
#include "support/fake_com.h"
#include "support/progress_recorder.h"
#include "support/scripted_dialogs.h"

namespace {

using testsupport::Bytes;
using testsupport::AskFlag;
using testsupport::FakeCom;
using testsupport::ProgressRecorder;
using simline::SimLine;
using simline::TestConnection;

// Checks the connection layer from its message table up to whole exchanges with the simulated
// controller. Most exchange tests use a SimLine, which joins a connection, an in-memory port that
// records the bytes written, and a simulator whose state and faults the test sets; setup tests
// often use a bare connection with no simulator behind it. The connection has to be opened and
// then connected before a block may go out, and several tests hold it to that. The recorder below
// listens through process-wide sink pointers, so it must exist before the exchange it is meant to
// see.
struct SpyRecorder : ControllerSpySink, LineSpySink {
  // Both sinks are single global pointers, so only one recorder can listen at a time; a second one
  // would take over from the first.
  SpyRecorder() {
    spy::SetControllerSpySink(this);
    spy::SetLineSpySink(this);
  }
  // Unhooks the sinks before the vectors go, or the next exchange would call into a destroyed
  // object.
  ~SpyRecorder() override {
    spy::SetControllerSpySink(nullptr);
    spy::SetLineSpySink(nullptr);
  }
  // Whole-block reports are dropped, as the tests look at single bytes, texts and line exchanges.
  void AddBytes(const uint8_t*, int32_t, const uint8_t*, int32_t) override {}
  void AddByte(uint8_t sent, uint16_t received) override { bytes.push_back({sent, received}); }
  void AddText(const std::string& text) override { texts.push_back(text); }
  // Flattens the exchange into one row so that a test can compare it whole: indexes 0 to 2 are the
  // bytes sent, 3 and 4 the two answers, 5 the error. The cast stores a negative error as its
  // 16-bit wraparound, so -1 would show as 65535.
  void AddLineExchange(uint8_t a, uint8_t d, uint8_t c, uint16_t a1, uint16_t a2, int32_t e) override {
    lines.push_back({a, d, c, a1, a2, static_cast<uint16_t>(e)});
  }
  std::vector<std::pair<uint8_t, uint16_t>> bytes;
  std::vector<std::string> texts;
  std::vector<std::vector<uint16_t>> lines;
};

TEST(ControllerErrorText, CodesAndOutOfRange) {
  // The last two rows lie just outside the table, whose codes run from 0 to 85. There the text has
  // to carry the number itself, with its sign.
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, "ОК"},
      {1, "Операция прервана пользователем"},
      {14, "Контрольная сумма не совпала"},
      {32, "ФНВ не отвечает"},
      {33, "Найден ФНВ-Т вместо ФНВ"},
      {49, "Указанный порт отствует в системе"},
      {78, "Нет подключения к ФНВ"},
      {85, "Возможно совмещение адресов нескольких устройств"},
      {86, "неверный код ошибки: 86"},
      {-1, "неверный код ошибки: -1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.code), c.text) << c.code;
}

// The whole table of messages, code by code (misspellings of the system's
// own texts included).
TEST(ControllerErrorText, EveryCodeHasItsMessage) {
  const char* const messages[] = {
      "ОК",  // 0
      "Операция прервана пользователем",  // 1
      "Телефон \"Вортан 2000\" не обнаружен",  // 2
      "Ошибка обмена с телефоном \"Вортан 2000\"",  // 3
      "Номер занят",  // 4
      "Нет ответа в телефонной линии",  // 5
      "Не удалось дозвониться (кончились попытки)",  // 6
      "Ошибка выбора ОМВР",  // 7
      "Ошибка соединения (вероятно неверный пароль)",  // 8
      "Занято: вероятно неверный пароль",  // 9
      "Длинные гудки: ФНВ не отвечает",  // 10
      "Телефонная линия занята",  // 11
      "Удаленный ОМВР не берет трубку (может он не подключен ?)",  // 12
      "Устройство не найдено",  // 13
      "Контрольная сумма не совпала",  // 14
      "Сбой обмена с ФНВ: вероятно идет одновременный опрос ФНВ ?",  // 15
      "Данная версия ФНВ не поддерживает запрошенную функцию",  // 16
      "Неверная КС",  // 17
      "Получены ошибочные данные",  // 18
      "Нет обмена по RS-232",  // 19
      "Неопределенная ошибка",  // 20
      "Указанный тест ФНВ не поддерживается",  // 21
      "Не работает EEPROM",  // 22
      "Не работает ОЗУ",  // 23
      "Не работают часы",  // 24
      "Не работает аналоговая часть линии 1",  // 25
      "Не работает аналоговая часть линии 2",  // 26
      "Неисправен WDT",  // 27
      "Не работает микросхема CS8900",  // 28
      "ФНВ-Т не отвечает",  // 29
      "МЗР не отвечает",  // 30
      "МЗР отвечает, а ФНВ - нет",  // 31
      "ФНВ не отвечает",  // 32
      "Найден ФНВ-Т вместо ФНВ",  // 33
      "Неизвестная ошибка открытия COM порта",  // 34
      "Неверный ответ контроллера",  // 35
      "ДРБФ не отвечает по РУФ-47",  // 36
      "ДРБФ не получил ответ по RS-232 (из внешнего устройства)",  // 37
      "Ошибка контрольной суммы массива данных из ДРБФ",  // 38
      "Устройство не отвечает по РУФ-47",  // 39
      "Буфер ДРБФ переполнен",  // 40
      "Ошибка смены режима ДРБФ",  // 41
      "Датчик не отвечает через ФНВ-Т",  // 42
      "Ошибка обмена с ФНВ",  // 43
      "Ошибка перевода ФНВ в режим Т",  // 44
      "Ошибка записи в EEPROM ФНВ-Т",  // 45
      "Этот ФНВ-Т не поддерживает работу с EEPROM",  // 46
      "Ошибка обмена на скорости 115200",  // 47
      "Указанный порт занят другим приложением",  // 48
      "Указанный порт отствует в системе",  // 49
      "Не удалось инициализировать SOCKET API",  // 50
      "Контроллер не отвечает",  // 51
      "Ошибка обмена с контроллером по UDP",  // 52
      "Неверный ответ контроллера",  // 53
      "Ошибка открытия файла со статистикой ФНВ",  // 54
      "Данная функция не поддерживается",  // 55
      "Нет изменений сигналов",  // 56
      "ФНВ-М не отвечает",  // 57
      "Неверная КС в ответе ФНВ-М",  // 58
      "Ошибка обмена по интерфейсу RS-232",  // 59
      "Неизвестная ESC-команда ФНВ-М",  // 60
      "Неверная КС в команде ФНВ-М",  // 61
      "Ошибочный размер данных в команде ESC,4 ФНВ-М",  // 62
      "Таймаут очередного символа команды ФНВ-М",  // 63
      "Другой опросчик имеет монопольный доступ к ФНВ-М",  // 64
      "Ошибка соединения со шлюзом ruf47gw",  // 65
      "Ошибка выполнения команды управления шлюзом ruf47gw",  // 66
      "Не могу получить эксклюзивный доступ к шлюзу ruf47gw",  // 67
      "ФНВ-Л-4 не отвечает по RS-232",  // 68
      "ошибка кадрирования в ответе ФНВ-Л-4",  // 69
      "ошибка CRC в ответе ФНВ-Л-4",  // 70
      "лишний импульс в ответе ФНВ-Л-4",  // 71
      "Ошибка выбора луча ФНВ-Л-4",  // 72
      "Команда не поддерживается шлюзом ruf47gw",  // 73
      "Неверное имя COM порта",  // 74
      "Ошибка инициализации протокола UDP",  // 75
      "ФНВ-М-Ethernet не отвечает",  // 76
      "Критический сбой адреса при перепрошивке устройства",  // 77
      "Нет подключения к ФНВ",  // 78
      "Получен ответ на предыдущий запрос ФНВ-Е/ПК",  // 79
      "Получен неверный номер ответа ФНВ-Е/ПК",  // 80
      "На указанном последовательном порту ФНВ-М не найден",  // 81
      "Нет ответа по RS-232",  // 82
      "Указанный тип подключения недоступен",  // 83
      "Таймаут сетевого подключения",  // 84
      "Возможно совмещение адресов нескольких устройств",  // 85
  };
  // The array takes its size from the list, so this catches a message added or lost before the
  // loop indexes up to 85.
  ASSERT_EQ(sizeof messages / sizeof messages[0], 86u);
  for (int32_t code = 0; code < 86; ++code) EXPECT_EQ(ErrorText(code), messages[code]) << "code " << code;
}

// The retry question under holders opened and let go in every order: off
// while any one holds, back to what the first found once the last lets go;
// letting go twice counts once, and a holder that holds again (a window whose
// page takes the line back) counts again.
TEST(RetryQuestionOff, OnlyTheLastHolderPutsTheQuestionBack) {
  // One action of one holder; a case is a list of these played in order.
  struct Step {
    int holder;  // 0..2
    bool hold;   // Hold, else Release
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"closed in the order opened", {{0, true}, {1, true}, {0, false}, {1, false}}},
      {"closed in reverse order", {{0, true}, {1, true}, {1, false}, {0, false}}},
      {"three, the middle one first", {{0, true}, {1, true}, {2, true}, {1, false}, {0, false}, {2, false}}},
      {"released twice", {{0, true}, {1, true}, {0, false}, {0, false}, {1, false}}},
      {"held again after release", {{0, true}, {1, true}, {0, false}, {0, true}, {1, false}, {0, false}}},
      {"one after another", {{0, true}, {0, false}, {1, true}, {1, false}}},
  };
  // Starting with the question already off matters as well: the last release must then put back 0,
  // not simply switch the question on.
  for (const uint8_t before : {uint8_t{1}, uint8_t{0}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", question before " + std::to_string(before));
      testsupport::AskFlag ask(before);
      // The holders start without holding, so the count is 0 until the first Hold. They are made
      // after the flag is set because a holder restores the value it found.
      RetryQuestionOff holders[3] = {RetryQuestionOff(false), RetryQuestionOff(false), RetryQuestionOff(false)};
      for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        if (step.hold)
          holders[step.holder].Hold();
        else
          holders[step.holder].Release();
        // The expectation is rebuilt from the holders themselves after each step. In "released
        // twice" the count runs 1, 2, 1, 1, 0: the repeated release of holder 0 changes nothing,
        // and the question stays off until holder 1 lets go.
        const bool any = holders[0].holds() || holders[1].holds() || holders[2].holds();
        EXPECT_EQ(AskOnRetryExhausted, any ? 0 : before) << "after step " << i;
        EXPECT_EQ(RetryQuestionOff::Holders(), holders[0].holds() + holders[1].holds() + holders[2].holds())
            << "after step " << i;
      }
    }
  }
  // The count is shared by the whole process, so a holder left over here would keep the question
  // off in later tests.
  EXPECT_EQ(RetryQuestionOff::Holders(), 0);
}

TEST(SerialConnectionSetup, PortTextGivesPortAndBaud) {
  // Among these texts only 115200 replaces the default speed: 57600 falls back to 19200, and the
  // space in "12, 115200" is accepted. Port 0 stands for no usable number.
  struct Case {
    const char* text;
    int32_t port;
    int32_t baud;
  } cases[] = {{"3", 3, 19200}, {"3,115200", 3, 115200}, {"3,57600", 3, 19200}, {"", 0, 19200},
               {"x,115200", 0, 19200}, {"12, 115200", 12, 115200}};
  // "x,115200": a damaged port refuses the whole text (the open then fails
  // naming it), so nothing of it is taken, the speed neither.
  for (const auto& c : cases) {
    TRS232Connection connection(c.text);
    EXPECT_EQ(connection.port_number(), c.port) << c.text;
    EXPECT_EQ(connection.baud(), c.baud) << c.text;
    EXPECT_EQ(connection.kind(), 0);
    EXPECT_FALSE(connection.port_kept_open());
    // -1 means that nothing has been measured yet, which differs from a measured quality of 0.
    EXPECT_EQ(connection.link_quality(), -1);
    EXPECT_EQ(connection.GetTimeout(), 500u);
  }
}

TEST(SerialConnectionSetup, LinkQualitySmoothing) {
  TRS232Connection connection("1");
  const int32_t samples[] = {100, 0, 100};
  // The first sample replaces the -1 outright. Later ones pull the value only part of the way: a 0
  // after 100 gives 80, and the next 100 lifts it to 85.
  const int32_t expected[] = {100, 80, 85};
  for (int i = 0; i < 3; ++i) {
    connection.UpdateLinkQuality(samples[i]);
    EXPECT_EQ(connection.link_quality(), expected[i]);
  }
  // A long run of zeros must arrive at exactly 0; integer smoothing that rounds the wrong way
  // would stick a little above it.
  for (int i = 0; i < 40; ++i) connection.UpdateLinkQuality(0);
  EXPECT_EQ(connection.link_quality(), 0);
}

TEST(SerialConnectionSetup, VersionTexts) {
  // The number selects the model and the rest is what is shown: 1005 is model 6 number 5, 2001 is
  // model 7 number 1. 65010 and 65150 share model 2 but not the name, and the latter drops another
  // 100 to become 50. Models 1, 6 and 7 are the ones with the line bus.
  struct Case {
    uint16_t version;
    int model;
    int number;
    bool line_bus;
    const char* text;
  } cases[] = {
      {0, 4, 0, false, "НРДК версия 0"},        {250, 1, 250, true, "ФНВ-RS/ТП версия 250"},
      {1005, 6, 5, true, "ФНВ-Е версия 5"},     {2001, 7, 1, true, "ФНВ-ПК версия 1"},
      {10005, 3, 5, false, "ФГТ версия 5"},     {65010, 2, 10, false, "ФНВ-Р версия 10"},
      {65150, 2, 50, false, "ФНВ-РЦ версия 50"},
  };
  for (const auto& c : cases) {
    TRS232Connection connection("1");
    connection.SetVersionNumber(c.version);
    EXPECT_EQ(connection.GetModel(), c.model) << c.version;
    EXPECT_EQ(connection.GetVersionNumber(), c.number) << c.version;
    EXPECT_EQ(connection.IsLineBusModel(), c.line_bus) << c.version;
    EXPECT_EQ(connection.GetVersionText(), c.text);
  }
  TRS232Connection connection("1");
  connection.SetVersionNumber(250);
  // Cut to the buffer: 5 characters of "ФНВ-RS..." in a buffer of 6.
  EXPECT_EQ(connection.GetVersionString(6), "ФНВ-R");
  // One place of the buffer is kept back, so 6 leaves five characters, and a size of 0 must give
  // an empty text without counting below zero.
  EXPECT_EQ(foundation::CutToBufferSize("abc", 0), "");
}

TEST(SerialConnectionSetup, SpyTextAndNoSpy) {
  TestConnection connection("1");
  // "-ERROR-" is a marker: SpyText puts the message and number of the last error in its place, so
  // this code decides the first text below. Other texts pass unchanged.
  connection.SetLastError(32);
  connection.SpyText("-ERROR-");  // no spy: nothing happens
  SpyRecorder spy;
  connection.SpyText("-ERROR-");
  connection.SpyText("---OK---");
  ASSERT_EQ(spy.texts.size(), 2u);
  EXPECT_EQ(spy.texts[0], "ОШИБКА: ФНВ не отвечает [32]");
  EXPECT_EQ(spy.texts[1], "---OK---");
}

TEST(SerialConnectionSetup, NotConnectedOperations) {
  SimLine line;
  TestConnection& c = *line.connection;
  // The port is open but Connect has not run, so each refusal below comes from the missing
  // connection and not from a closed port.
  ASSERT_TRUE(c.Open());
  c.SetLastError(7);
  EXPECT_FALSE(c.Ping());
  EXPECT_EQ(c.GetLastError(), 7) << "Ping leaves the last error as it was";
  uint8_t buffer[8];
  EXPECT_FALSE(c.ReadBlock(5, buffer, 6, 10));
  EXPECT_EQ(c.GetLastError(), zvderr::kNotConnected);
  // The code is reset between calls because they all expect the same one, and a stale value would
  // hide a call that sets nothing.
  c.SetLastError(0);
  EXPECT_FALSE(c.WriteBlock(48, buffer, 1, 10));
  EXPECT_EQ(c.GetLastError(), zvderr::kNotConnected);
  c.SetLastError(0);
  EXPECT_FALSE(c.Transact(buffer, 2, buffer, 2, 10));
  EXPECT_EQ(c.GetLastError(), zvderr::kNotConnected);
  c.SetLastError(0);
  // The 0 is a percentage of answered pings; the error code is what tells "not connected" from a
  // line on which nobody answers.
  EXPECT_EQ(c.CheckConnection(5), 0);
  EXPECT_EQ(c.GetLastError(), zvderr::kNotConnected);
  EXPECT_FALSE(c.AdapterSetRTS(true));
  EXPECT_TRUE(line.fake->Written().empty()) << "no byte may go out without a connection";
}

TEST(SerialConnectionSetup, OpenFailuresMapToCodes) {
  // The left column holds Windows error numbers: 5 is access denied and becomes port in use, 2 is
  // file not found and becomes no such port, 123 is a malformed name. 31 has no message of its own
  // here and ends as 34, the unknown open error.
  struct Case {
    uint32_t system_error;
    int32_t code;
  } cases[] = {{5, 48}, {2, 49}, {123, 74}, {52, 52}, {31, 34}};
  for (const auto& c : cases) {
    auto port = std::make_unique<FakeCom>();
    port->FailOpen(c.system_error);
    TRS232Connection connection("4", std::move(port));
    EXPECT_FALSE(connection.Open());
    EXPECT_EQ(connection.GetLastError(), c.code) << c.system_error;
    // A failed open counts as a measured quality of 0, replacing the initial -1.
    EXPECT_EQ(connection.link_quality(), 0);
  }
  // A connection without a port object must fail in the ordinary way, with a code, and closing it
  // still succeeds.
  TRS232Connection without_port("4", nullptr);
  EXPECT_FALSE(without_port.Open());
  EXPECT_EQ(without_port.GetLastError(), zvderr::kPortOpenUnknown);
  EXPECT_FALSE(without_port.Connect());
  EXPECT_TRUE(without_port.Close());
}

// This connection keeps its port open, so taking and returning it has nothing to open or close: no
// busy marker and no byte on the line.
TEST(SerialConnectionSetup, RemotePortUseChangesNothing) {
  SimLine line;
  TestConnection& c = *line.connection;
  EXPECT_TRUE(c.port_kept_open());
  EXPECT_TRUE(c.BeginUse());
  EXPECT_FALSE(c.busy());
  EXPECT_TRUE(line.fake->Written().empty());
  EXPECT_TRUE(c.EndUse());
}

// A connection of the base's own use: the busy marker alone.
class MarkerOnlyConnection final : public TZVDConnection {
 public:
  // Exchanges refuse and port operations succeed. That is enough for BeginUse to get through, so
  // the test sees the counting of the base class alone.
  bool ReadBlock(uint8_t, uint8_t*, int32_t, int32_t) override { return false; }
  bool WriteBlock(uint8_t, const uint8_t*, int32_t, int32_t) override { return false; }
  bool Transact(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) override { return false; }
  bool DirectLineCommand(uint8_t, uint8_t, uint8_t, uint16_t*, uint16_t*) override { return false; }
  bool SetPortString(const std::string&) override { return true; }
  bool Open() override { return true; }
  bool Close() override { return true; }
  bool Connect() override { return true; }
};

// Uses nest: a window holds the connection while the commands it runs take
// and give it back; the marker goes only with the outermost use, and an
// EndUse outside any use (the shell's connect) gives it back at once.
TEST(ConnectionUse, NestedUsesKeepTheMarkerUntilTheOutermostEnds) {
  MarkerOnlyConnection c;
  ASSERT_TRUE(c.BeginUse());  // the window
  {
    // Begin takes the use and leaving the scope gives it back. The count runs 1 for the window, 2
    // here, 3 in the inner block, then back to 2 and 1.
    link_layer::ConnectionUse command(c);
    ASSERT_TRUE(command.Begin());
    EXPECT_EQ(c.use_count(), 2);
    {
      link_layer::ConnectionUse inner(c);
      ASSERT_TRUE(inner.Begin());
    }
    EXPECT_TRUE(c.busy());
  }
  // Had the marker gone with the command's use, other code could take the line while the window
  // still relies on it.
  EXPECT_TRUE(c.busy()) << "a command's use ended the window's";
  EXPECT_EQ(c.use_count(), 1);
  EXPECT_TRUE(c.EndUse());
  EXPECT_FALSE(c.busy());
  EXPECT_EQ(c.use_count(), 0);
  // An end outside any use leaves nothing behind for the next use.
  EXPECT_TRUE(c.EndUse());
  // The count must stop at 0. If it fell to -1, the next BeginUse would only bring it back to 0,
  // and the connection would look free while in use.
  EXPECT_EQ(c.use_count(), 0);
  ASSERT_TRUE(c.BeginUse());
  EXPECT_TRUE(c.busy());
  EXPECT_TRUE(c.EndUse());
  EXPECT_FALSE(c.busy());

  // A kept port nests the same way and never sets the marker.
  SimLine line;
  TestConnection& kept = *line.connection;
  ASSERT_TRUE(kept.BeginUse());
  ASSERT_TRUE(kept.BeginUse());
  EXPECT_EQ(kept.use_count(), 2);
  // The count rises for a kept port as well; only the marker stays off.
  EXPECT_FALSE(kept.busy());
  EXPECT_TRUE(kept.EndUse());
  EXPECT_TRUE(kept.EndUse());
  EXPECT_EQ(kept.use_count(), 0);
}

TEST(BlockProtocol, ReadWriteAndTransactBytes) {
  SimLine line;
  ASSERT_TRUE(line.OpenAndConnect());
  TestConnection& c = *line.connection;
  EXPECT_EQ(c.link_quality(), 100);

  // One-byte write: c -> c, d -> ~d, sum -> ~sum.
  line.fake->ClearWritten();
  uint8_t count = 0x12;
  ASSERT_TRUE(c.WriteBlock(48, &count, 1, 10));
  EXPECT_EQ(testsupport::HexOf(line.fake->Written()), "30 12 12");
  EXPECT_EQ(line.sim.WithState([](sim::ControllerState& s) { return s.device_count; }), 0x12);

  // Write without data: the command only.
  line.fake->ClearWritten();
  // A null pointer is accepted here because the length is 0; with a length of 1 the same call is
  // refused, as the fault test shows.
  ASSERT_TRUE(c.WriteBlock(53, nullptr, 0, 10));
  EXPECT_EQ(testsupport::HexOf(line.fake->Written()), "35");

  // Read of 8 bytes: command, 8 x FF, FF for the sum.
  line.sim.WithState([](sim::ControllerState& s) {
    s.rows[7] = sim::Row{7, 9, 3, 0x80, 0xF6, 1, 0x0F, 0x03};
    s.selected = 7;
    return 0;
  });
  line.fake->ClearWritten();
  uint8_t row[8] = {};
  ASSERT_TRUE(c.ReadBlock(52, row, 8, 10));
  EXPECT_EQ(testsupport::HexOf(row, 8), "07 09 03 80 F6 01 0F 03");
  // Ten bytes go out for eight of data: one FF clocks in each answer, and the last one fetches the
  // sum.
  EXPECT_EQ(testsupport::HexOf(line.fake->Written()), "34 FF FF FF FF FF FF FF FF FF");

  // Identification sets the version number.
  uint8_t id[12];
  line.sim.WithState([](sim::ControllerState& s) { return s.version_number = 10230; });
  ASSERT_TRUE(c.ReadId(id));
  EXPECT_EQ(c.GetFullVersionNumber(), 10230);
  EXPECT_EQ(c.GetVersionText(), "ФГТ версия 230");
  // The fields are words with the low byte first: 2A 03 is 810, BC 02 is 700, F4 01 is 500 and 10
  // 27 is 10000.
  EXPECT_EQ(testsupport::HexOf(id, 8), "2A 03 BC 02 F4 01 10 27");

  // Transact: each request byte answered, no checks; a short answer buffer
  // keeps what fits.
  line.sim.WithState([](sim::ControllerState& s) {
    s.signal_changes.push_back({1, 2, 3, 4});
    return 0;
  });
  // Six bytes sent bring six answers, of which the first echoes the command. The buffer takes
  // four, 48 01 02 03, and the rest are read from the line and dropped. The AA bytes show that
  // nothing is written past the given length.
  const uint8_t request[6] = {0x48, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t answer[8] = {0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA};
  ASSERT_TRUE(c.Transact(request, 6, answer, 4, 10));
  EXPECT_EQ(testsupport::HexOf(answer, 8), "48 01 02 03 AA AA AA AA");
  EXPECT_EQ(c.GetLastError(), 0);
}

TEST(BlockProtocol, FaultsGiveTheirCodes) {
  AskFlag quiet(0);
  SimLine line;
  ASSERT_TRUE(line.OpenAndConnect());
  TestConnection& c = *line.connection;
  // Registered after the connect, so the texts it gathers belong to the blocks below.
  SpyRecorder spy;
  uint8_t buffer[8];

  struct Case {
    sim::Fault fault;
    bool write;
    int32_t code;
  } cases[] = {
      {sim::Fault::kBadSum, false, zvderr::kChecksumMismatch},
      {sim::Fault::kBadSum, true, zvderr::kChecksumMismatch},  // wrong complement of the sum
      {sim::Fault::kWrongEcho, false, zvderr::kWrongAnswer},
      {sim::Fault::kWrongEcho, true, zvderr::kWrongAnswer},
  };
  for (const auto& k : cases) {
    // One fault against a single try: the block has no second chance, and the code of that try is
    // what remains.
    line.sim.SetFault(k.fault, 1);
    uint8_t data = 0x21;
    bool ok = k.write ? c.WriteBlock(49, &data, 1, 1) : c.ReadBlock(54, buffer, 1, 1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(c.GetLastError(), k.code);
    // The next try of the same block succeeds.
    line.sim.SetFault(k.fault, 1);
    // The same single fault against two tries: the first is spoiled, the second goes through, and
    // the last error must be back at 0 and not keep the code of the failed try.
    ok = k.write ? c.WriteBlock(49, &data, 1, 2) : c.ReadBlock(54, buffer, 1, 2);
    EXPECT_TRUE(ok);
    EXPECT_EQ(c.GetLastError(), 0);
  }
  EXPECT_NE(std::find(spy.texts.begin(), spy.texts.end(), "ОШИБКА: Контрольная сумма не совпала [14]"),
            spy.texts.end());
  EXPECT_NE(std::find(spy.texts.begin(), spy.texts.end(), "---OK---"), spy.texts.end());
  // Missing data is refused without an exchange.
  line.fake->ClearWritten();
  EXPECT_FALSE(c.WriteBlock(48, nullptr, 1, 1));
  EXPECT_EQ(c.GetLastError(), zvderr::kUndefined);
  // The missing buffer is noticed before the command byte is sent. Once the command is out the
  // controller expects the rest of the block, so a later refusal would leave it waiting.
  EXPECT_FALSE(c.ReadBlock(5, nullptr, 6, 1));
  EXPECT_EQ(c.GetLastError(), zvderr::kUndefined);
  EXPECT_TRUE(line.fake->Written().empty());
}

TEST(BlockProtocol, WrongRowNumberComesThrough) {
  SimLine line;
  ASSERT_TRUE(line.OpenAndConnect());
  line.sim.SetFault(sim::Fault::kWrongRow, 1);
  uint8_t r = 250;
  // Command 133 selects the row that command 52 then reads.
  ASSERT_TRUE(line.connection->WriteBlock(133, &r, 1, 10));
  uint8_t row[8];
  ASSERT_TRUE(line.connection->ReadBlock(52, row, 8, 10));
  // The sum is right, so the block layer has no reason to reject the answer. A caller that needs a
  // certain row has to compare the number in byte 0 with the one it selected.
  EXPECT_EQ(row[0], 251);
  // The fault was set for one answer, so repeating the read gives the row asked for.
  ASSERT_TRUE(line.connection->ReadBlock(52, row, 8, 10));
  EXPECT_EQ(row[0], 250);
}

TEST(ControllerConnect, WrongEchoMeansLineAdapterInTMode) {
  SimLine line;
  // No count is given, and the fault lasts through every ping of the connect, including any made
  // after an attempt to leave the T mode.
  line.sim.SetFault(sim::Fault::kWrongEcho);
  ASSERT_TRUE(line.connection->Open());
  EXPECT_FALSE(line.OpenAndConnect());
  EXPECT_EQ(line.connection->GetLastError(), zvderr::kFoundFnvT);
  EXPECT_FALSE(line.connection->connected());
  // A refused connect leaves a quality of 0, where a successful one gives 100.
  EXPECT_EQ(line.connection->link_quality(), 0);
}

TEST(ControllerConnect, LeavesTModeAndConnects) {
  SimLine line;
  // The first ping leaves a part of a line command in the controller, which
  // it drops after its own block pause, before the program's quiet wait ends.
  line.sim.resync_gap_ms = TRS232Connection::kLongestBlockPauseMs;
  // The recorder has to be in place before the connect, as the line command that leaves the mode
  // is sent inside it.
  SpyRecorder spy;
  line.sim.WithState([](sim::ControllerState& s) { return s.t_mode = true; });
  EXPECT_TRUE(line.OpenAndConnect());
  EXPECT_TRUE(line.connection->connected());
  ASSERT_EQ(spy.lines.size(), 1u);
  // Sent were 0, 1 and 2, the answers were 1 and 2, and the error is 0. Exactly one such exchange
  // may take place.
  EXPECT_EQ(spy.lines[0], (std::vector<uint16_t>{0, 1, 2, 1, 2, 0}));
  // The simulator itself has left the mode; a successful connect alone would not show that.
  EXPECT_FALSE(line.sim.WithState([](sim::ControllerState& s) { return s.t_mode; }));
}

TEST(ControllerConnect, LeaveTModeOnClosedPortStillTrue) {
  SpyRecorder spy;
  TRS232Connection connection("1", std::make_unique<FakeCom>());
  // The result is true although nothing was sent to a controller, so it does not tell whether
  // anyone answered. That has to be found out by a ping afterwards.
  EXPECT_TRUE(connection.LeaveTMode());
  ASSERT_EQ(spy.lines.size(), 1u);
  // 0xFFFF lies outside the range of a byte and so marks an answer that never came.
  EXPECT_EQ(spy.lines[0][3], 0xFFFF);
  EXPECT_EQ(spy.lines[0][4], 0xFFFF);
}

TEST(ControllerConnect, CheckConnectionCountsAnswers) {
  SimLine line;
  // Every ping here is whole: a loaded machine holding the program up
  // between two bytes of one must not make the controller drop it.
  line.sim.resync_gap_ms = sim::kLoadedMachineResyncGapMs;
  ASSERT_TRUE(line.OpenAndConnect());
  ProgressRecorder progress;
  // Three pings go unanswered (one byte each), seven are answered.
  line.sim.SetFault(sim::Fault::kNoReply, 3);
  // The result is the share of answered pings, 7 of 10. Lost pings lower it but are not an error,
  // so the code stays 0.
  EXPECT_EQ(line.connection->CheckConnection(10), 70);
  EXPECT_EQ(line.connection->GetLastError(), 0);
  // The progress display is set up once with the number of pings and put back once with 0; the
  // pings in between do not set it up again.
  ASSERT_EQ(progress.shows.size(), 2u);
  EXPECT_EQ(progress.shows[0], (std::pair<int, std::string>{10, "Проверка соединения... (Esc - прервать)"}));
  EXPECT_EQ(progress.shows[1], (std::pair<int, std::string>{0, "ДУМАЮ... (Esc - прервать)"}));

  progress.shows.clear();
  progress.cancel_at = 2;
  // A cancelled check gives 0 and not the share reached so far; the abort code tells it from a
  // dead line.
  EXPECT_EQ(line.connection->CheckConnection(10), 0);
  EXPECT_EQ(line.connection->GetLastError(), zvderr::kUserAbort);
  // Command 5 is the ping. Taken off the total are the 7 answered and 3 silent pings of the first
  // check and the one made by the connect, which leaves the 3 sent before the check stopped.
  EXPECT_EQ(line.CommandCount(5) - 7 - 3 - 1, 3) << "Esc during the third ping stops after it";
  ASSERT_FALSE(progress.shows.empty());
  // The display must be put back on the abort path too, or it would keep showing a check that is
  // over.
  EXPECT_EQ(progress.shows.back().first, 0);

  progress.shows.clear();
  // Zero pings must return before the share is worked out, which would divide by zero, and before
  // the display is touched.
  EXPECT_EQ(line.connection->CheckConnection(0), 0);
  EXPECT_TRUE(progress.shows.empty());
}

}  // namespace
