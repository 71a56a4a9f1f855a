// The PSCh-3TA exchanges against the simulated meter on a pseudo-terminal:
// the main read of 21 rows, the retries and their reports for each fault,
// the address search, the tables, the address, password, clock and speed
// commands, and the settings read and write.

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "electricity/psch3ta_pty_fixture.h"
#include "support/event_pump.h"

namespace {

using testsupport::Psch3taPty;
using Psch3taFault = sim::Psch3taMeter::Fault;

// One pass over a healthy meter is checked from every side the session touches: port speed, window
// rows, status panels, raw requests, progress calls and journal. The journal and the recorders
// keep adding up, so the counts are compared before the second pass at the end.
TEST_F(Psch3taPty, MainReadFillsTwentyOneRowsAtTwentyFourHundredBaud) {
  ASSERT_TRUE(session_->InitPort());
  EXPECT_TRUE(session_->ChannelOpen);
  // rfind with position 0 can match only at the start, so this is a prefix test, and the text
  // after the bracket stays free.
  EXPECT_EQ(view_.caption.rfind("Электросчетчик ПСЧ-xТА №12  [", 0), 0u) << view_.caption;
  termios line{};
  // Both ends of a pseudo-terminal share one set of line settings, so reading the master end shows
  // the speed the session put on its own end.
  ASSERT_EQ(::tcgetattr(pty_.MasterFd(), &line), 0);
  EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B2400));

  ASSERT_TRUE(session_->PollPass());
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_TRUE(session_->DataFresh);
  EXPECT_EQ(view_.status[0], "Чтение номер 1");
  EXPECT_EQ(view_.status[1], "Данные получены...");
  // Rows 7 to 10, 17 and 18 are missing from this list; for them the loop below only checks that
  // some text arrived.
  const struct {
    int row;
    const char* name;
    const char* value;
  } rows[] = {
      {1, "Текущее время", "12:30:45"},
      {2, "Текущая дата", "15/12/25 - Среда"},
      {3, "Идентификатор счетчика", "001234567890"},
      {4, "Версия ПО", "41"},
      {5, "Суммарная энергия по основному тарифу", "123.456 кВт*ч"},
      {6, "Суммарная энергия по льготному тарифу", "2.0 кВт*ч"},
      {11, "Суммарная энергия по штрафному тарифу", "0.7 кВт*ч"},
      {12, "Категория потребителя", "5"},
      {13, "Лимит мощности", "12.3 кВт"},
      {14, "Лимит энергии", "456 кВт*ч"},
      {15, "Сезонное переключение времени", "Последнее воскресенье марта и октября"},
      {16, "Время и дата вскрытия счетчика", "08:00:00  01/01/25 - Понедельник"},
      {19, "Режим работы выходного устройства", "Режим телеметрии"},
      {20, "Статус разрешения штрафного тарифа", "Тариф запрещен"},
      {21, "Статус разрешения однотарифного режима", "Однотарифный режим разрешен"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(session_->Names[static_cast<size_t>(r.row)], r.name) << r.row;
    EXPECT_EQ(Row(r.row), r.value) << r.row;
  }
  for (int row = 1; row <= 21; ++row) EXPECT_FALSE(Row(row).empty()) << row;
  EXPECT_TRUE(session_->Names[22].empty());

  const std::vector<std::string> heard = Requests();
  // Twenty requests fill 21 rows, because one answer carries both the time and the date.
  ASSERT_EQ(heard.size(), 20u);
  // The request is '#', the address in three digits (012), the five password characters, the
  // command D and a two-digit hexadecimal sum. The characters before the sum add up to 513, which
  // is 0x201, and its low byte gives 01.
  EXPECT_EQ(heard[0], "#01270358D01");
  // The header before a command is 9 characters long: '#', three of address and five of password.
  EXPECT_EQ(heard[19].substr(9, 2), "<S");
  // The bar: 21 steps, the date and time sharing step 1.
  ASSERT_FALSE(progress_.shows.empty());
  EXPECT_EQ(progress_.shows.front().first, 21);
  EXPECT_EQ(progress_.shows.back().first, 0);
  ASSERT_EQ(progress_.positions.size(), 20u);
  // Positions run 0, 2, 3 and so on to 20. Position 1 is skipped because the first answer fills
  // two rows, which leaves 20 positions for the 20 requests.
  EXPECT_EQ(progress_.positions[0], 0);
  EXPECT_EQ(progress_.positions[1], 2);
  EXPECT_EQ(progress_.positions.back(), 20);
  EXPECT_EQ(JournalCount("Получен правильный ответ ..."), 20);
  EXPECT_EQ(JournalCount("Чтение cтатуса разрешения штрафного тарифа..."), 1);

  // A ninth digit makes the power of ten.
  WithMeter([](sim::Psch3taMeter& m) { return m.totals['E'] = 12345678900ULL; });
  // Of the eleven digits of 12345678900 the row keeps the first eight as whole kWh; the last
  // three, 900, do not show, so the fraction reads 0.
  ASSERT_TRUE(session_->PollPass());
  EXPECT_EQ(Row(5), "12345678.0 кВт*ч");
}

// A failing exchange sends its request ten times and then reports one error, whatever the fault.
// The journal gets nine retry lines for the ten requests, since the first attempt is not a retry.
// Search mode is tried afterwards in the same session, where one attempt is all there is.
TEST_F(Psch3taPty, FaultsAreRetriedTenTimesThenReported) {
  // Each attempt waits out its time-out, whatever arrived.
  const struct {
    Psch3taFault fault;
    int timeout;
    const char* error;
    // How many journal lines call the answer wrong. The answer with a bad sum is counted on each
    // of the ten attempts, while silence and an answer one byte short (20 instead of 21) add none.
    int wrong_answers;
  } cases[] = {
      {Psch3taFault::kSilent, 50, "Электросчетчик ПСЧ-3ТА.04.1 не отвечает...", 0},
      {Psch3taFault::kWrongChecksum, 500, "Получено байт: 21 без символа CR в конце...", 10},
      {Psch3taFault::kShort, 150, "Получено байт: 20 без символа CR в конце...", 0},
  };
  ASSERT_TRUE(session_->InitPort());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    WithMeter([&](sim::Psch3taMeter& m) { return m.fault = c.fault; });
    session_->ExchangeTimeOut = c.timeout;
    ClearHeard();
    // The journal is never emptied between cases, so each case counts only the lines added since
    // this point.
    const int wrong_before = JournalCount("Получен ошибочный ответ !...");
    const int retries_before = JournalCount(" Повторная попытка номер: ");
    view_.errors.clear();
    EXPECT_FALSE(session_->PollPass());
    ASSERT_EQ(view_.errors.size(), 1u);
    EXPECT_EQ(view_.errors[0], c.error);
    // The wait comes first because the meter's thread may still be behind when PollPass returns;
    // the exact comparison after it then catches an attempt too many.
    EXPECT_TRUE(HeardAtLeast(10));
    EXPECT_EQ(Requests().size(), 10u);
    EXPECT_EQ(JournalCount("Получен ошибочный ответ !...") - wrong_before, c.wrong_answers);
    EXPECT_EQ(JournalCount(" Повторная попытка номер: ") - retries_before, 9);
    EXPECT_FALSE(session_->DataFresh);
    EXPECT_TRUE(Row(1).empty());
    // The progress window is hidden by the error.
    EXPECT_EQ(progress_.shows.back().first, 0);
  }
  // During a search: one attempt, the wrong answer logged, nothing reported.
  session_->Searching = true;
  // The last case left 150 here. The answer has to arrive inside the single attempt's time-out,
  // because silence would add no wrong-answer line for the check below.
  session_->ExchangeTimeOut = 500;
  for (const Psch3taFault fault : {Psch3taFault::kWrongAddress, Psch3taFault::kGarbled, Psch3taFault::kWrongChecksum}) {
    WithMeter([&](sim::Psch3taMeter& m) { return m.fault = fault; });
    ClearHeard();
    view_.errors.clear();
    const int wrong_before = JournalCount("Получен ошибочный ответ !...");
    // The D request is built in the session's record and exchanged directly, without PollPass, so
    // each fault meets exactly one request.
    electricity::Psch3taBuildRequest(session_->Record, "D");
    EXPECT_FALSE(session_->Exchange(0, true));
    EXPECT_TRUE(HeardAtLeast(1));
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(JournalCount("Получен ошибочный ответ !...") - wrong_before, 1);
    EXPECT_TRUE(view_.errors.empty());
  }
  session_->Searching = false;
  // The address check is off for the address change: the meter's answer
  // from "another" address is taken.
  WithMeter([](sim::Psch3taMeter& m) { return m.fault = Psch3taFault::kWrongAddress; });
  std::string report;
  ASSERT_TRUE(session_->ChangeAddress(13, &report));
  EXPECT_EQ(report, "Установлен новый адрес 13");
}

// The answer to the address change is checked for its echo and sum: a
// garbled one (a wrong sum, another echo, cut short) changes no address in
// the window, whatever its 'Y' says.
TEST_F(Psch3taPty, GarbledAnswerToTheAddressChangeChangesNothing) {
  ASSERT_TRUE(session_->InitPort());
  session_->ExchangeTimeOut = 50;
  for (const Psch3taFault fault : {Psch3taFault::kWrongChecksum, Psch3taFault::kGarbled, Psch3taFault::kShort}) {
    SCOPED_TRACE(static_cast<int>(fault));
    WithMeter([&](sim::Psch3taMeter& m) {
      // The meter may have obeyed the previous change although its answer was spoiled, while the
      // session stayed at the old address. Without moving the meter back, the next request would
      // fail because nobody is at that address, and the fault itself would go untested.
      m.address = session_->Record.address;
      return m.fault = fault;
    });
    const int before = session_->Record.address;
    // A marker text: finding it unchanged shows that a failed change leaves the caller's report
    // alone.
    std::string report = "none";
    view_.errors.clear();
    EXPECT_FALSE(session_->ChangeAddress(13, &report));
    EXPECT_EQ(session_->Record.address, before);
    EXPECT_EQ(report, "none");
    EXPECT_EQ(view_.errors.size(), 1u);
  }
}

// SearchStep moves to the next address and then probes it, so a caller starts one below the first
// address wanted. The steps go on until the address range ends, the user breaks off or the dialog
// is gone, and each ending leaves Searching false.
TEST_F(Psch3taPty, SearchProbesOneAttemptPerAddressAndStaysOnTheFirstFound) {
  WithMeter([](sim::Psch3taMeter& m) { return m.address = 500; });
  ASSERT_TRUE(session_->InitPort());
  electricity::MercFindState find;
  // Starting from 498 makes 499 the first address probed, which is empty, and 500, where the meter
  // is, the second.
  session_->StartSearch(498);
  EXPECT_TRUE(session_->Searching);
  std::string report;
  ASSERT_EQ(session_->SearchStep(&find, &report), electricity::Psch3taSearchResult::kProbed);
  EXPECT_EQ(find.CurrentAddress, 499);
  EXPECT_TRUE(HeardAtLeast(1));
  EXPECT_EQ(Requests().size(), 1u);  // one attempt, no box
  ASSERT_EQ(session_->SearchStep(&find, &report), electricity::Psch3taSearchResult::kProbed);
  EXPECT_EQ(find.FoundAddresses, "500");
  EXPECT_EQ(view_.status[1], "Запрос параметров счетчика 500");
  // Moving the counter to 998 skips the addresses between. One probe at 999 is left, and the step
  // after it finishes the search.
  session_->SearchAddress = 998;
  ASSERT_EQ(session_->SearchStep(&find, &report), electricity::Psch3taSearchResult::kProbed);
  EXPECT_TRUE(HeardAtLeast(3));
  EXPECT_EQ(Requests().size(), 3u);
  ASSERT_EQ(session_->SearchStep(&find, &report), electricity::Psch3taSearchResult::kFinished);
  EXPECT_EQ(report, "Найдены электросчетчики: 500");
  EXPECT_FALSE(session_->Searching);
  // A search that found a meter leaves the session at that meter's address and not at the one it
  // had before.
  EXPECT_EQ(session_->Record.address, 500);
  EXPECT_TRUE(view_.errors.empty());

  // Nothing found: the old address comes back.
  WithMeter([](sim::Psch3taMeter& m) { return m.address = 7; });
  // This address must be set before StartSearch, which remembers it for a search that finds
  // nothing. The meter at 7 lies outside the one address, 999, that is still to be probed.
  session_->Record.address = 12;
  session_->StartSearch(998);
  electricity::MercFindState none;
  ASSERT_EQ(session_->SearchStep(&none, &report), electricity::Psch3taSearchResult::kProbed);
  ASSERT_EQ(session_->SearchStep(&none, &report), electricity::Psch3taSearchResult::kFinished);
  EXPECT_EQ(report, "Электросчетчики ПСЧ-3ТА не найдены...");
  EXPECT_EQ(session_->Record.address, 12);

  // "Прервать": back to the remembered address, no report.
  session_->StartSearch(40);
  // One probe runs before the break, so the check of address 12 below sees a return from the
  // middle of a search.
  session_->SearchStep(&none, &report);
  none.BreakRequested = true;
  // The report still holds the text of the finished search; emptied here, it shows whether the
  // break writes one.
  report.clear();
  EXPECT_EQ(session_->SearchStep(&none, &report), electricity::Psch3taSearchResult::kBroken);
  EXPECT_TRUE(report.empty());
  EXPECT_EQ(session_->Record.address, 12);
  EXPECT_FALSE(session_->Searching);
  // The dialog gone: the search ends quietly.
  session_->StartSearch(40);
  // A null state stands for the closed dialog and is a permitted argument: the step returns
  // kNoDialog and ends the search.
  EXPECT_EQ(session_->SearchStep(nullptr, &report), electricity::Psch3taSearchResult::kNoDialog);
  EXPECT_FALSE(session_->Searching);
}

// Each table replaces the rows of the one before in the same session. The order of the cases
// matters: the 25-row peak schedule comes before the 13-row months, so leftover rows would show up
// in row 14.
TEST_F(Psch3taPty, Tables) {
  ASSERT_TRUE(session_->InitPort());
  const struct {
    electricity::Psch3taTable table;
    const char* title;
    int last_row;
    int row;
    const char* name;
    const char* value;
    // Row 1 is the title and the data starts in row 2, so the bar's maximum is the last data row
    // counted from zero: last row 9 gives 7, and 25 gives 23.
    int maximum;
  } cases[] = {
      {electricity::Psch3taTable::kMainTariffStarts, "Начало основного тарифа", 9, 3, "Понедельник", "07:00", 7},
      {electricity::Psch3taTable::kReducedTariffStarts, "Начало льготного тарифа", 9, 9, "Праздник", "23:00", 7},
      {electricity::Psch3taTable::kPeakSchedule, "Пиковое расписание", 25, 6, "Понедельник - Тариф 2",
       "18:00 Длина=120 мин  Полупиковый ", 23},
      {electricity::Psch3taTable::kMainMonths, "Показания основного тарифа по месяцам", 13, 13, "Декабрь ",
       "12.066 кВт*ч", 11},
      {electricity::Psch3taTable::kPenaltyMonths, "Показания штрафного тарифа по месяцам", 13, 2, "Январь ",
       "1.08 кВт*ч", 11},
      {electricity::Psch3taTable::kHolidays, "Таблица праздничных дней", 17, 3, "День номер 2", "07  янв", 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE(session_->ReadTable(c.table));
    EXPECT_EQ(session_->Names[1], c.title);
    EXPECT_EQ(session_->Names[static_cast<size_t>(c.row)], c.name);
    EXPECT_EQ(Row(c.row), c.value);
    EXPECT_FALSE(Row(c.last_row).empty());
    EXPECT_TRUE(session_->Names[static_cast<size_t>(c.last_row + 1)].empty());
    EXPECT_TRUE(session_->DataFresh);
    EXPECT_EQ(view_.status[0], "Данные получены...");
    // The last call recorded is the one that hides the window, with 0, so the call that opened the
    // bar is the one before it.
    EXPECT_EQ(progress_.shows[progress_.shows.size() - 2].first, c.maximum);
  }
  // Holiday n stands in row n + 1. This relies on the holiday table being the last case of the
  // loop.
  EXPECT_EQ(Row(17), "00/00");  // holiday 16 not set
  // A table read during a search does nothing.
  session_->Searching = true;
  // The requests of the tables above are dropped, so that an empty list proves the refused read
  // sent nothing.
  ClearHeard();
  EXPECT_FALSE(session_->ReadTable(electricity::Psch3taTable::kHolidays));
  EXPECT_TRUE(Requests().empty());
}

TEST_F(Psch3taPty, AddressPasswordClockAndSpeed) {
  ASSERT_TRUE(session_->InitPort());
  std::string report;
  ASSERT_TRUE(session_->ChangeAddress(13, &report));
  EXPECT_EQ(report, "Установлен новый адрес 13");
  EXPECT_EQ(session_->Record.address, 13);
  EXPECT_EQ(WithMeter([](sim::Psch3taMeter& m) { return m.address; }), 13);
  WithMeter([](sim::Psch3taMeter& m) { return m.refuse = "A014"; });
  // The return value tells only that a valid answer came. A meter that refuses the change also
  // gives true; the refusal is in the report, and the session keeps address 13.
  ASSERT_TRUE(session_->ChangeAddress(14, &report));
  EXPECT_EQ(report, "Не удается установить новый адрес 14");
  EXPECT_EQ(session_->Record.address, 13);

  ClearHeard();
  // A typed password is five characters whole: a shorter or longer one is
  // refused with its form and nothing is sent (never its first five).
  for (const char* typed : {"ab", "abcdefg", "ab de", ""}) {
    SCOPED_TRACE(typed);
    // "ab de" has the right length and is refused for its space, which lies outside 0..9 and A..Z.
    EXPECT_FALSE(session_->ChangePassword(typed, &report));
    EXPECT_EQ(report, std::string("Пароль: Значение «") + typed + "» не принято: введите 5 символов 0..9 A..Z");
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(std::string(session_->Record.password), "70358");
  }
  // Small letters are accepted and turned into capitals before the password is sent and stored.
  ASSERT_TRUE(session_->ChangePassword("abcde", &report));
  EXPECT_EQ(report, "Установлен новый пароль: ABCDE");
  EXPECT_EQ(std::string(session_->Record.password), "ABCDE");
  ASSERT_EQ(Requests().size(), 1u);
  // The change still goes out under the old password, 70358, with the new one after the command P.
  // The 15 characters compared are 4 of address, 5 of old password, the command and 5 of new
  // password; the sum is left out.
  EXPECT_EQ(Requests()[0].substr(0, 15), "#01370358PABCDE");
  // The next request carries the new password.
  ASSERT_TRUE(session_->PollPass());

  std::tm now{};
  now.tm_hour = 9;
  now.tm_min = 5;
  now.tm_sec = 7;
  now.tm_wday = 0;
  now.tm_mday = 3;
  // tm_mon counts from 0 and tm_year from 1900, so 1 and 125 mean February 2025 and become 02 and
  // 25 in the date command.
  now.tm_mon = 1;
  now.tm_year = 125;
  // Cleared so that the first request looked at below is the clock command and the groups number
  // exactly three.
  ClearHeard();
  ASSERT_TRUE(session_->SetClock(now));
  ASSERT_TRUE(session_->SetMeterBaud(9600));
  // Group requests are not answered; wait until the meter heard all three.
  testsupport::WaitUntil([&] { return Groups().size() >= 3; });
  const std::vector<std::string> groups = Groups();
  // SetClock sends two commands, the time and then the date, and SetMeterBaud sends one, with the
  // speed padded to five digits.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], "C090507");
  EXPECT_EQ(groups[1], "D0030225");
  EXPECT_EQ(groups[2], "S09600");
  // A group request starts with '@' and the password and carries no address.
  EXPECT_EQ(Requests()[0].substr(0, 6), "@ABCDE");
}

TEST_F(Psch3taPty, SettingsReadAndWriteOnlyWhatChanged) {
  ASSERT_TRUE(session_->InitPort());
  ASSERT_TRUE(session_->ReadSettings());
  // This copy is the base of every case below: each case edits a copy of it, and WriteSettings
  // sends what differs.
  const electricity::Psch3taSettings read = session_->Settings;
  EXPECT_EQ(read.category, 5);
  EXPECT_EQ(read.energy_limit, 456);
  // The limit is held in tenths of a kilowatt: 123 here is the 12.3 кВт of the main read.
  EXPECT_EQ(read.power_limit, 123);
  EXPECT_EQ(read.output_mode, 0);
  EXPECT_FALSE(read.penalty_allowed);
  EXPECT_TRUE(read.single_tariff_allowed);
  EXPECT_EQ(read.dst_mode, 0);
  EXPECT_TRUE(read.indication.show[0]);
  EXPECT_EQ(read.indication.time, 5);

  // The requests heard for a write from the settings read (group requests
  // are not answered: wait until `expected` of them were heard).
  const auto commands_of = [&](const electricity::Psch3taSettings& edited, size_t expected) {
    ClearHeard();
    // WriteSettings compares with session_->Settings, which an earlier case has changed. Without
    // this reset a case would also send the undoing of the previous one.
    session_->Settings = read;
    session_->WriteSettings(edited);
    testsupport::WaitUntil([&] { return Requests().size() >= expected; });
    std::vector<std::string> out;
    // An addressed request loses its 9 header characters and the 2 of the sum, 11 in all. A group
    // request loses only the sum, so its '@' and password stay visible in the expected lists.
    for (const std::string& r : Requests()) out.push_back(r[0] == '@' ? r.substr(0, r.size() - 2) : r.substr(9, r.size() - 11));
    return out;
  };
  EXPECT_TRUE(commands_of(read, 0).empty());

  electricity::Psch3taSettings time_only = read;
  time_only.indication.time = 9;
  // Changing the display time alone resends the display flags too, since both indication commands
  // go out together.
  EXPECT_EQ(commands_of(time_only, 2), (std::vector<std::string>{"^WYNYNYNYN", "^T09"}));

  electricity::Psch3taSettings several = read;
  several.output_mode = 3;
  several.dst_mode = 2;
  several.power_limit = 124;
  // The power limit carries the category: it is read again first.
  EXPECT_EQ(commands_of(several, 4), (std::vector<std::string>{"C", "GC", "@70358L05124", "@70358ZN"}));
  EXPECT_EQ(session_->Settings.output_mode, 3);
  EXPECT_EQ(JournalCount("Перход записан..."), 1);

  // A changed category is used at once by the energy and power limits.
  electricity::Psch3taSettings category = read;
  category.category = 7;
  category.energy_limit = 100;
  category.power_limit = 50;
  // No category is read back here, as the new one is already known: 07 leads both limits, with
  // 0100 for energy and 050 for power.
  EXPECT_EQ(commands_of(category, 3), (std::vector<std::string>{"K07", "J070100", "@70358L07050"}));

  // A meter that refuses only logs it; the sequence goes on.
  WithMeter([](sim::Psch3taMeter& m) { return m.refuse = "_O"; });
  electricity::Psch3taSettings refused = read;
  refused.penalty_allowed = true;
  refused.single_tariff_allowed = false;
  EXPECT_EQ(commands_of(refused, 2), (std::vector<std::string>{"_O", "<F"}));
  EXPECT_EQ(JournalCount("Разрешение штрафного тарифа не записано..."), 1);

  // A failed checked write ends the sequence: later settings keep the
  // values read.
  WithMeter([](sim::Psch3taMeter& m) { return m.fault = Psch3taFault::kSilent; });
  session_->ExchangeTimeOut = 50;
  electricity::Psch3taSettings failed = read;
  failed.category = 8;
  failed.output_mode = 2;
  // The ten requests are the ten attempts to write the category; the output mode is never sent.
  EXPECT_EQ(commands_of(failed, 10).size(), 10u);
  // The new category is kept in Settings although the meter did not confirm it, so Settings alone
  // does not prove what the meter holds.
  EXPECT_EQ(session_->Settings.category, 8);
  EXPECT_EQ(session_->Settings.output_mode, read.output_mode);
  EXPECT_FALSE(view_.errors.empty());
}

TEST_F(Psch3taPty, HolidayTariffAndPeakPages) {
  ASSERT_TRUE(session_->InitPort());
  // The category read here, 5, appears as the leading 05 in the tariff and peak commands below.
  ASSERT_TRUE(session_->ReadSettings());
  int day = -1, month = -1;
  ASSERT_TRUE(session_->ReadHoliday(3, &day, &month));
  EXPECT_EQ(day, 8);
  EXPECT_EQ(month, 3);
  ASSERT_TRUE(session_->WriteHoliday(4, 9, 5));
  ASSERT_TRUE(session_->ReadHoliday(4, &day, &month));
  EXPECT_EQ(day, 9);
  EXPECT_EQ(month, 5);
  ClearHeard();
  // A day of 45, a tariff of -1 and a length of 300 are turned down before anything goes on the
  // line, which the empty request list confirms.
  EXPECT_FALSE(session_->WriteHoliday(4, 45, 5));
  EXPECT_FALSE(session_->WriteTariffStart(-1, 1, 1, 7, 0));  // no tariff chosen
  EXPECT_FALSE(session_->WritePeakZone(1, 1, 1, 7, 0, 300, true));
  EXPECT_TRUE(Requests().empty());

  ASSERT_TRUE(session_->WriteTariffStart(1, 3, 2, 22, 30));
  ASSERT_TRUE(session_->WritePeakZone(2, 4, 6, 17, 0, 90, true));
  testsupport::WaitUntil([&] { return Groups().size() >= 2; });
  // In the peak command 05 is followed by the arguments 6 and 2, the time 1700, the length 090, an
  // L and the argument 4 as 04. The tariff command likewise holds 2230 for 22:30 and ends in 03.
  EXPECT_EQ(Groups(), (std::vector<std::string>{"F052223003", "A05621700090L04"}));

  // The meter failing to answer a holiday read: 0 and 0.
  WithMeter([](sim::Psch3taMeter& m) { return m.fault = Psch3taFault::kSilent; });
  session_->ExchangeTimeOut = 50;
  // day and month still hold 9 and 5 from the last good read, so the zeros below are written by
  // the failed read itself.
  EXPECT_FALSE(session_->ReadHoliday(1, &day, &month));
  EXPECT_EQ(day, 0);
  EXPECT_EQ(month, 0);
}

}  // namespace
