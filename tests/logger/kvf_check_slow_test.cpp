// The modem and server check against the simulated logger with its scripted
// modem and server on a pseudo-terminal: the successful login, a refused
// login, a server that cannot be reached, and a stop during the long
// registration wait.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "logger/kvf_check.h"
#include "logger/kvf_link.h"
#include "sim/kvf_logger_sim.h"
#include "support/meter_line_test.h"

namespace {

// The same number goes to the fixture's template and to AdapterOpen, so both speak of one port.
constexpr int kKvfCheckCom = 84;

// Collects what the check shows. The check calls the Show methods from its own thread while the
// test reads, so every access to the lines and the four texts goes through one mutex.
class KvfCheckLines : public logger::KvfCheckView {
 public:
  void ShowLine(const std::string& text, uint32_t colour) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({text, colour});
    // Each new line wakes the waiting test, which then looks through the lines again.
    changed_.notify_all();
  }
  void ShowIp(const std::string& text) override { Set(ip_, text); }
  void ShowServer(const std::string& text) override { Set(server_, text); }
  void ShowSignal(const std::string& text) override { Set(signal_, text); }
  void ShowStatus(const std::string& text) override { Set(status_, text); }

  // Waits until a line holding `text` was shown.
  bool WaitLine(const std::string& text, int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tried before the first sleep, so a line shown earlier counts at once and
    // cannot be missed. It must equal `text` as a whole, and the result is false when the time
    // runs out.
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return IndexLocked(text) >= 0; });
  }
  int Index(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    return IndexLocked(text);
  }
  uint32_t Colour(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int i = IndexLocked(text);
    // 0xFFFFFFFF stands for a line that was never shown, so a colour comparison fails for a
    // missing line instead of reading outside the vector.
    return i < 0 ? 0xFFFFFFFF : lines_[static_cast<size_t>(i)].second;
  }
  int Count(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const auto& line : lines_) n += line.first == text;
    return n;
  }
  std::string Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.empty() ? std::string() : lines_.back().first;
  }
  std::string Ip() { return Get(ip_); }
  std::string Server() { return Get(server_); }
  std::string Signal() { return Get(signal_); }
  std::string Status() { return Get(status_); }

 private:
  // The caller must already hold the mutex. A std::mutex cannot be locked twice by one thread, so
  // WaitLine and the other readers use this and not Index. It gives the first exact match, or -1.
  int IndexLocked(const std::string& text) const {
    for (size_t i = 0; i < lines_.size(); ++i)
      if (lines_[i].first == text) return static_cast<int>(i);
    return -1;
  }
  void Set(std::string& field, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    field = text;
  }
  // The field arrives by reference and is copied only after the lock is taken; copying it at the
  // call would read it unprotected.
  std::string Get(const std::string& field) {
    std::lock_guard<std::mutex> lock(mutex_);
    return field;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, uint32_t>> lines_;
  std::string ip_, server_, signal_, status_;
};

class KvfCheckPty : public testsupport::MeterLineTest<sim::KvfLogger, kKvfCheckCom> {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp only returns from that function. This wrapper passes
    // it on, so the adapter is not opened on a line that was never set up.
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    ASSERT_TRUE(connection_.AdapterOpen(kKvfCheckCom, 11, 0, 0, 0));
    check_.ServerName = "gks.example.org";
    check_.ServerPort = 3000;
    check_.Login = "logger7";
    check_.Password = "s3cret";
    // The index counts from zero: 1 is what the check announces as SIM2.
    check_.SimIndex = 1;
  }
  void TearDown() override {
    // The check is stopped while the simulator still answers, because stopping involves a last
    // exchange that switches the modem off. Ending the peer first would leave that exchange
    // without an answer.
    check_.Stop();
    pty_.StopPeer();
  }
  // Runs the whole check on its thread and waits for its end.
  void RunToTheEnd() {
    check_.Start();
    // The final line may take up to 120 seconds. Stop follows it so that the check's thread has
    // ended before a test examines the results.
    ASSERT_TRUE(lines_.WaitLine("Проверка завершена...", 120));
    check_.Stop();
  }
  bool LoggedOut() {
    return WithMeter([](sim::KvfLogger& l) {
      // A packet to the server whose first byte is 44 counts as the logout. The emptiness test
      // guards the access to that byte.
      for (const auto& sent : l.tcp_sent)
        if (!sent.empty() && sent[0] == 44) return true;
      return false;
    });
  }
  // The last value set in the logger, as index and value. At least one must have been set before
  // the call, since back() on an empty vector is undefined. The pair {2, 0} is the modem being
  // switched off.
  std::pair<uint8_t, uint32_t> LastSet() {
    return WithMeter([](sim::KvfLogger& l) { return l.sets.back(); });
  }

  // The order of these members matters: check_ holds pointers to link_ and lines_, so it is
  // declared last and destroyed first.
  logger::KvfLink link_{&connection_, nullptr};
  KvfCheckLines lines_;
  logger::TKvfThread check_{&link_, &lines_};
};

TEST(KvfCheckTexts, LineMarksIpAddressesAndTheLoginRequest) {
  // Every break is written out visibly and then kept as a real break. A "\r\n" pair is marked as
  // one unit, so it yields one line end and not two.
  EXPECT_EQ(logger::MarkLineBreaks("a\r\nb\nc\rd"), "a\\r\\n\r\nb\\n\nc\\r\rd");
  EXPECT_EQ(logger::KvfParseIpAddress("AT+CIFSR\r\r\n10.1.2.3\r\n"), "10.1.2.3");
  // A bare address, with neither the echoed command before it nor a line end after it, yields an
  // empty text.
  EXPECT_EQ(logger::KvfParseIpAddress("\r\n10.1.2.3"), "");
  EXPECT_EQ(logger::KvfParseIpAddress("ERROR"), "");
  // A login of 45 letters is cut to 39. These fill bytes 2 to 40, byte 41 is the closing zero, and
  // the password starts at byte 42.
  const std::vector<uint8_t> login = logger::KvfLoginRequest(std::string(45, 'L'), "pw");
  ASSERT_EQ(login.size(), 72u);
  EXPECT_EQ(login[0], 42);
  EXPECT_EQ(login[1], 2);
  EXPECT_EQ(login[40], 'L');
  EXPECT_EQ(login[41], 0);
  EXPECT_EQ(login[42], 'p');
  EXPECT_EQ(login[62], 1);
  EXPECT_EQ(login[64], 4);
  // Cyrillic credentials go in the logger's code page, as the record the
  // logger logs in with holds them: one byte a letter, cut by letters.
  const std::vector<uint8_t> cyrillic = logger::KvfLoginRequest("Логин", "пароль");
  // One byte a letter puts the five letters at 2 to 6 and the zero at 7; the six of the password
  // take 42 to 47.
  EXPECT_EQ(cyrillic[2], 0xCB);  // Л
  EXPECT_EQ(cyrillic[6], 0xED);  // н
  EXPECT_EQ(cyrillic[7], 0);
  EXPECT_EQ(cyrillic[42], 0xEF);  // п
  EXPECT_EQ(cyrillic[47], 0xFC);  // ь
  EXPECT_EQ(cyrillic[48], 0);
  std::string long_login;
  // Each Ж is two bytes in the source text, 90 in all. Cutting by bytes would keep about half as
  // many letters, so the byte checked at 2 + 38 proves that the conversion comes before the cut.
  for (int i = 0; i < 45; ++i) long_login += "Ж";
  const std::vector<uint8_t> cut = logger::KvfLoginRequest(long_login, "");
  EXPECT_EQ(cut[2 + 38], 0xC6);  // the 39th Ж
  EXPECT_EQ(cut[2 + 39], 0);
}

TEST_F(KvfCheckPty, LogsIntoTheServerAndOut) {
  RunToTheEnd();
  EXPECT_GE(lines_.Index("УСПЕШНО подключились к серверу GorKev..."), 0) << lines_.Last();
  EXPECT_GE(lines_.Index("Версия сервера: 3.14"), 0);
  EXPECT_GE(lines_.Index("Идентификатор клиента: 1234"), 0);
  EXPECT_GE(lines_.Index("Выбрана карта SIM2"), 0);
  EXPECT_EQ(lines_.Index("Включение модема..."), -1);  // the modem was on already
  EXPECT_GE(lines_.Index("Код оператора: \"25001\""), 0);
  EXPECT_GE(lines_.Index("APN оператора: \"internet.mts.ru\""), 0);
  EXPECT_GE(lines_.Index("Отключение выполнено..."), 0);
  // Sent modem commands are shown with a leading ">" and their line end marked, so the expected
  // text holds both the visible "\r" and the real one.
  EXPECT_EQ(lines_.Colour(">AT+CSQ\\r\r"), logger::kKvfBlue);
  EXPECT_EQ(lines_.Ip(), "IP адрес: 10.145.3.77");
  EXPECT_EQ(lines_.Server(), "GorKev сервер: 3.14");
  EXPECT_EQ(lines_.Signal(), "Уровень сигнала: 17");
  EXPECT_EQ(lines_.Status(), "");
  EXPECT_EQ(lines_.Last(), "Проверка завершена...");
  EXPECT_EQ(LastSet(), (std::pair<uint8_t, uint32_t>{2, 0}));
  const auto commands = WithMeter([](sim::KvfLogger& l) { return l.modem_commands; });
  EXPECT_NE(std::find(commands.begin(), commands.end(), "AT+CSTT=\"internet.mts.ru\",\"mts\",\"mts\"\r"),
            commands.end());
  EXPECT_NE(std::find(commands.begin(), commands.end(), "AT+CIPSTART=\"TCP\",\"gks.example.org\",3000\r"),
            commands.end());
  EXPECT_EQ(WithMeter([](sim::KvfLogger& l) { return l.tcp_state; }), 8);
}

TEST_F(KvfCheckPty, ARefusedLoginSkipsTheLogout) {
  WithMeter([](sim::KvfLogger& l) { return l.refusal = 4; });
  RunToTheEnd();
  EXPECT_GE(lines_.Index("Неправильный логин или пароль..."), 0);
  EXPECT_EQ(lines_.Colour("Неправильный логин или пароль..."), logger::kKvfRed);
  EXPECT_EQ(lines_.Index("УСПЕШНО подключились к серверу GorKev..."), -1);
  // No session was opened, so there is nothing to log out of; the modem is still switched off at
  // the end.
  EXPECT_FALSE(LoggedOut());
  EXPECT_EQ(lines_.Index("Завершение TCP подключения..."), -1);
  EXPECT_EQ(LastSet(), (std::pair<uint8_t, uint32_t>{2, 0}));
}

TEST_F(KvfCheckPty, ElevenConnectFailuresEndTheCheck) {
  // Eleven failures are the first attempt and ten repeats. The repeats are numbered from 1, so the
  // last line shown is number 10 and a number 11 must not appear.
  WithMeter([](sim::KvfLogger& l) { return l.connect_fails = 11; });
  RunToTheEnd();
  const std::string failure = "ОШИБКА: Не удалось подключиться к GorKev серверу...";
  EXPECT_EQ(lines_.Count("Получен CONNECT FAIL..."), 11);
  EXPECT_GE(lines_.Index("Повторная попытка... 10"), 0);
  EXPECT_EQ(lines_.Index("Повторная попытка... 11"), -1);
  EXPECT_EQ(lines_.Colour(failure), logger::kKvfRed);
  // After a failure the status keeps the error text, whereas a successful run leaves it empty.
  EXPECT_EQ(lines_.Status(), failure);
  EXPECT_FALSE(LoggedOut());
  EXPECT_EQ(LastSet(), (std::pair<uint8_t, uint32_t>{2, 0}));
}

TEST_F(KvfCheckPty, AStopDuringTheRegistrationWaitEndsAtOnceWithTheModemOff) {
  // With an empty registration answer the logger never reports a network, which holds the check in
  // its wait until it is stopped.
  WithMeter([](sim::KvfLogger& l) { return l.creg_line = ""; });
  check_.Start();
  ASSERT_TRUE(lines_.WaitLine("Регистрация в GPRS сети...", 60));
  // Let the registration wait begin: its first answer (OK) has been shown.
  ASSERT_TRUE(lines_.WaitLine("<\\r\\n\r\nOK\\r\\n\r\n", 30));
  const auto begun = std::chrono::steady_clock::now();
  // Stop returns only when the thread has ended, so the time around it covers both the interrupted
  // wait and the exchange that follows. The steady clock keeps a change of the system time out of
  // the measurement.
  check_.Stop();
  const auto took = std::chrono::steady_clock::now() - begun;
  EXPECT_FALSE(check_.Running());
  // The stop ends the current exchange and pause at once; the modem-off
  // exchange follows. A loaded machine gets generous room.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 2000);
  EXPECT_EQ(lines_.Last(), "Проверка завершена...");
  // A stop is not reported as a failed registration, although the closing line is still shown.
  EXPECT_EQ(lines_.Index("ОШИБКА: Нет регистрации в GPRS сети..."), -1);
  EXPECT_EQ(LastSet(), (std::pair<uint8_t, uint32_t>{2, 0}));
}

}  // namespace
