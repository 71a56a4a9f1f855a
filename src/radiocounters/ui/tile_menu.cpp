/*
 * Builds the context menu of a meter tile, fits it to the kind of meter, and supplies the boxes
 * through which tile commands question the user. Most items go through RunTileCommand, which makes
 * a short-lived TileCommands over the tile's data, bench and operator, runs one command and
 * refreshes the tile. A command that needs an answer gets it from TTileOperator, whose modal boxes
 * run under a MODAL_WIN_CNT guard. BuildTileMenu and CntMenu1Popup are tied together by object
 * names, so a renamed item must be renamed in both.
 */
#include "radiocounters/ui/tile_menu.h"

#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QMenu>

#include <cstdio>
#include <functional>

#include "devkit/device_write.h"
#include "foundation/dialog_seam.h"
#include "foundation/excel/excel.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/window_message.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "radio/counters/counter_workbench.h"
#include "radio/counters/meter_tile.h"
#include "radiocounters/ui/cnt_table.h"
#include "radiocounters/ui/cnt_windows.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/counter_dialogs.h"
#include "radiocounters/ui/frame_cnt.h"
#include "radiocounters/ui/merc_reports.h"

namespace {

using foundation::U;
using radio_counters::TileCommands;

// Belongs to the one item here that is sent through devkit::SendWrite, the setting of the clock;
// the other items call their command directly.
DEVKIT_WRITE_ACTION(kTdvkClock, "radio", "tile_tdvk_clock", "Доступные счетчики", "ТДВ-К: Установить текущее время");

// A TDateTime counts days, with the time as a fraction: 18:00 is 64,800,000 ms, and divided by
// 86,400,000 that adds 0.75. The clock is read once, so midnight cannot fall between the date and
// the time.
double NowTDateTime() {
  const QDateTime now = QDateTime::currentDateTime();
  return DateToTDateTime(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

// --- MODAL_WIN_CNT ---

MODAL_WIN_CNT::MODAL_WIN_CNT() {
  // Each of the three counter windows that stays on top steps down while a
  // tile's box or dialog is up, so that none covers it.
  const auto step_down = [](QWidget* window, bool& noted) {
    // A window is noted only if it has the flag now. A second guard opened inside the first finds
    // the flags already cleared, notes nothing, and leaves the restoring to the outer one.
    if (!window || !(window->windowFlags() & Qt::WindowStaysOnTopHint)) return;
    noted = true;
    // Changing a window flag hides a window that is on screen, so show() has to follow.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    window->show();
  };
  step_down(Cnts, cnts_);
  step_down(CntInfo, info_);
  step_down(CntTable, table_);
}

// Goes through the windows in reverse order and raises only those the constructor noted. The
// global pointers are read again here, so one that has become null while the box was up is
// skipped.
MODAL_WIN_CNT::~MODAL_WIN_CNT() {
  const auto step_up = [](QWidget* window, bool noted) {
    if (!noted || !window) return;
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->show();
  };
  step_up(CntTable, table_);
  step_up(CntInfo, info_);
  step_up(Cnts, cnts_);
}

// --- the operator ---

std::optional<std::string> TTileOperator::AskValue(const std::string& caption, const std::string& value,
                                                   int max_length, bool digits_only, bool password) {
  MODAL_WIN_CNT scope;
  // The input box edits this copy, and the text is returned only on OK, so a cancelled edit cannot
  // be taken for a value.
  std::string text = value;
  if (InputString(caption, text, max_length, digits_only, password) != IDOK) return std::nullopt;
  return text;
}

std::optional<radio::RETRANS_ADDR> TTileOperator::AskRoute() {
  // A default address means the direct route and is returned without asking when the relay item is
  // missing or not ticked. The caller thus has three outcomes to tell apart: direct, a chosen
  // route, and nullopt.
  if (!use_retrans_ || !use_retrans_->isChecked()) return radio::RETRANS_ADDR{};
  MODAL_WIN_CNT scope;
  // The dialog is declared after the guard and so destroyed before it: the counter windows return
  // to the top only once the dialog is gone. The other dialogs here keep the same order.
  TSelRetrans dialog(&tile_, radio::RETRANS_ADDR{}, ini);
  // Cancel is no choice of the direct route: the command sends nothing.
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.GetRetransAddr();
}

void TTileOperator::Message(const std::string& title, const std::string& text, radio_counters::TileBoxIcon icon) {
  MODAL_WIN_CNT scope;
  foundation::MessageBoxCaption(title, text, icon == radio_counters::TileBoxIcon::kWarning ? MB_OK | MB_ICONWARNING : MB_OK);
}

// Anything but Yes counts as no.
bool TTileOperator::Question(const std::string& title, const std::string& text) {
  MODAL_WIN_CNT scope;
  DialogRequest request;
  request.caption = title;
  request.text = text;
  request.flags = MB_YESNO | MB_ICONQUESTION;
  return foundation::RunDialog(request).button == IDYES;
}

// Gives 1 for Yes, 0 for No and -1 for any other way out. Compare with the number and do not use
// the result as a condition, since -1 is true as well.
int TTileOperator::AskYesNoCancel(const std::string& title, const std::string& text) {
  MODAL_WIN_CNT scope;
  DialogRequest request;
  request.caption = title;
  request.text = text;
  request.flags = MB_YESNOCANCEL | MB_ICONQUESTION;
  const int button = foundation::RunDialog(request).button;
  return button == IDYES ? 1 : button == IDNO ? 0 : -1;
}

// Without a bench there is nobody to ask, and access is refused.
bool TTileOperator::CheckAccess() { return bench && bench->CheckAccess(); }

std::optional<double> TTileOperator::AskPressureCorrection() {
  MODAL_WIN_CNT scope;
  TFormIrbasP dialog(&tile_);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.P;
}

std::optional<std::pair<double, double>> TTileOperator::AskDateInterval(double from, double to) {
  MODAL_WIN_CNT scope;
  // The tile's parent is preferred as owner; a tile without one owns the dialog itself.
  TSelDate dialog(tile_.parentWidget() ? tile_.parentWidget() : &tile_);
  dialog.SetDates(from, to);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
  return std::make_pair(dialog.From(), dialog.To());
}

std::optional<std::array<uint16_t, 6>> TTileOperator::AskDateTime() {
  MODAL_WIN_CNT scope;
  TFormSelDateTime dialog(tile_.window());
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.GetDateTime();
}

std::optional<radio_counters::RadioSetupValues> TTileOperator::EditRadioSetup(
    const radio_counters::RadioSetupValues& preset) {
  // A missing bench gives the same answer as a cancelled edit, and it is given before any window
  // loses its flag.
  if (!bench) return std::nullopt;
  MODAL_WIN_CNT scope;
  return bench->EditRadioSetup(preset);
}

void TTileOperator::ShowParamValues(const radio_counters::MeterTile& tile, const std::string& title,
                                    const std::vector<radio_counters::ParValRow>& rows) {
  QWidget* owner = tile_.window();
  // The form is not modal and outlives this call, so it is made with new and needs no
  // MODAL_WIN_CNT. The second argument tells it whether its owner stays on top.
  auto* form = new TFormParVal(owner, owner && (owner->windowFlags() & Qt::WindowStaysOnTopHint), ini);
  // Marks the form as belonging to this meter; AddParamValues asks FindParValForm for the same
  // number when more values arrive.
  form->CounterId = tile.IdValue();
  form->setWindowTitle(U(title));
  for (const auto& row : rows) form->AddValue(row.name, row.value, row.colour);
  form->show();
  form->FormResize();
}

// Returns false, with nothing shown, when no value window is open for this meter. Otherwise the
// rows go to the open window, which is fitted again and brought to the front.
bool TTileOperator::AddParamValues(const radio_counters::MeterTile& tile,
                                   const std::vector<radio_counters::ParValRow>& rows) {
  TFormParVal* form = FindParValForm(tile.IdValue());
  if (!form) return false;
  for (const auto& row : rows) form->AddValue(row.name, row.value, row.colour);
  form->FormResize();
  form->raise();
  return true;
}

void TTileOperator::ShowPressureCorrection(const std::string& serial, const std::string& factor) {
  ShowPressureCorrectionWindow(&tile_, serial, factor);
}

// --- the menu ---

namespace {

using Command = std::function<void(TileCommands&)>;

// The refresh follows whatever the command did, a cancelled one included, so the tile shows any
// change made to its data. A command that throws skips it.
void RunTileCommand(TFrameCnt& tile, const Command& command) {
  TileCommands commands(tile.data(), tile.bench, tile.op());
  command(commands);
  tile.Refresh();
}

// The tile is the context object of the connection, which therefore ends when the tile is
// destroyed, and the captured reference is not used after that. The command is copied into the
// handler because the argument is gone when the item is clicked.
QAction* AddItem(QMenu* menu, TFrameCnt& tile, const char* name, const char* caption, Command command) {
  QAction* action = menu->addAction(U(caption));
  action->setObjectName(name);
  QObject::connect(action, &QAction::triggered, &tile, [&tile, command] { RunTileCommand(tile, command); });
  return action;
}

// The name is set on the submenu's action as well as on the submenu, because both Item and the
// ordering at the end of BuildTileMenu look for actions, not menus.
QMenu* AddSubmenu(QMenu* menu, const char* name, const char* caption) {
  QMenu* sub = menu->addMenu(U(caption));
  sub->setObjectName(name);
  sub->menuAction()->setObjectName(name);
  return sub;
}

// The search goes down into the submenus, so a name must be unique in the whole menu.
// tile.CntMenu1 has to be set first; BuildTileMenu only returns the menu and does not store it. An
// unknown name gives null.
QAction* Item(TFrameCnt& tile, const char* name) { return tile.CntMenu1->findChild<QAction*>(name); }

}  // namespace

// Items are created group by group and put in their final order at the end. A new top-level item
// needs an object name and a place in kOrder, or it will not appear; items inside submenus need no
// entry there.
QMenu* BuildTileMenu(TFrameCnt& tile) {
  auto* menu = new QMenu(&tile);
  menu->setObjectName("CntMenu1");
  QAction* params = menu->addAction(U("Таблица параметров"));
  params->setObjectName("pmParams");
  QObject::connect(params, &QAction::triggered, &tile, [&tile] {
    // The table is shaped only for a tile that Cnts itself holds; for a tile in another window the
    // click does nothing.
    if (Cnts && Cnts->HasCounter(&tile)) Cnts->ShapeToFrame(&tile, true);
  });
  QAction* del = menu->addAction(U("Удалить счетчик"));
  del->setObjectName("pmDelete");
  QObject::connect(del, &QAction::triggered, &tile, [&tile] {
    // The window gets the number in a message instead of deleting the tile from here: this handler
    // runs in an action that belongs to the tile, and destroying the tile on the spot would
    // destroy the action while it is still at work.
    foundation::PostWindowMessage(tile.window(), 1427, static_cast<intptr_t>(tile.data().IdValue()));
  });
  // Number, delete and valve stand before the kind's submenus.
  menu->removeAction(del);
  AddItem(menu, tile, "pmChangeNum", "Изменить номер счетчика...", [](TileCommands& c) { c.ChangeNumber(); });
  menu->addAction(del);
  // The argument of Valve means closing, so opening passes false. CntMenu1Popup may rename the
  // pair to relay on and relay off, but the calls stay the same: switching on is still
  // Valve(false).
  AddItem(menu, tile, "pmOpenClap", "Открыть клапан", [](TileCommands& c) { c.Valve(false); });
  AddItem(menu, tile, "pmCloseClap", "Закрыть клапан", [](TileCommands& c) { c.Valve(true); });
  menu->addSeparator();

  QMenu* irbas = AddSubmenu(menu, "pmIrbas", "Ирбас-УВ (ЭТ)");
  AddItem(irbas, tile, "pmWriteHourCnt", "Записать время наработки", [](TileCommands& c) { c.WriteWorkHours(); });
  AddItem(irbas, tile, "pmSabotageCnt", "Записать счетчик саботажа", [](TileCommands& c) { c.WriteSabotageHours(); });
  AddItem(irbas, tile, "pmToMainCnt", "Записать в счетчик", [](TileCommands& c) { c.WriteGasValue(); });
  AddItem(irbas, tile, "pmIrbasIP", "Записать адрес IP сервера (только Ирбас-ЭТ)",
          [](TileCommands& c) { c.WriteServerAddress(); });
  AddItem(irbas, tile, "IP1", "Прочитать адрес IP сервера (только Ирбас-ЭТ)",
          [](TileCommands& c) { c.ReadServerAddress(); });
  // WriteIrbasSettings and ReadSettings also serve the Lobus, O-VK and Kermo submenus below, so a
  // change to either command reaches all four kinds.
  AddItem(irbas, tile, "pmWriteIrbas", "Записать настройки", [](TileCommands& c) { c.WriteIrbasSettings(); });
  AddItem(irbas, tile, "pmReadIrbas", "Прочитать настройки", [](TileCommands& c) { c.ReadSettings(); });
  AddItem(irbas, tile, "pmReadHourArch", "Прочитать часовые архивы", [](TileCommands& c) { c.ReadHourArchive(); });
  // The time is taken when the item is clicked, not when the menu is built, so a menu kept open
  // past midnight still asks from the right day.
  AddItem(irbas, tile, "pmReadDayArch", "Прочитать суточные архивы",
          [](TileCommands& c) { c.ReadDayArchive(NowTDateTime()); });
  AddItem(irbas, tile, "pmMonthArch", "Прочитать месячные архивы", [](TileCommands& c) {
    // One reading of the date supplies all three numbers, so they belong to the same day even at
    // midnight.
    const QDate today = QDate::currentDate();
    c.ReadMonthArchive(today.year(), today.month(), today.day());
  });
  QMenu* modes = AddSubmenu(irbas, "mSetMode", "Перевести в режим");
  // The position in this list is the number passed to SetDisplayMode and the end of the object
  // name: the sixth entry, the serial number, is m = 5 and pmMode5. A caption inserted in the
  // middle would shift the modes after it, and the loop bound of 7 must follow the length.
  const char* const kModes[] = {"Показания расхода газа", "Текущая температура",      "Напряжение батареи",
                                "Счетчик времени наработки", "Счетчик времени саботажа", "Серийный номер",
                                "Калибровка"};
  for (int m = 0; m < 7; ++m) {
    const std::string name = "pmMode" + std::to_string(m);
    QAction* a = modes->addAction(U(kModes[m]));
    a->setObjectName(QString::fromStdString(name));
    QObject::connect(a, &QAction::triggered, &tile, [&tile, m] {
      RunTileCommand(tile, [m](TileCommands& c) { c.SetDisplayMode(m); });
    });
  }
  AddItem(irbas, tile, "pmScrnMessage", "Вывести сообщение на экране", [](TileCommands& c) { c.ScreenMessage(); });
  AddItem(irbas, tile, "pmReadPKorr", "Прочитать коррекцию по давлению",
          [](TileCommands& c) { c.ReadPressureCorrection(); });
  AddItem(irbas, tile, "pmWritePKorr", "Записать коррекцию по давлению",
          [](TileCommands& c) { c.WritePressureCorrection(); });
  AddItem(irbas, tile, "pmWriteCorrCounter", "Записать объём коррекции",
          [](TileCommands& c) { c.WriteCorrectionVolume(); });
  AddItem(irbas, tile, "mFormRashod", "Расход...", [](TileCommands& c) { c.FlowWindow(); });

  QMenu* retrans = AddSubmenu(menu, "pmRetrans", "Ретранслятор ИРБАС-УВ");
  AddItem(retrans, tile, "pmRetransPauseRead", "Прочитать задержку ретрансляции",
          [](TileCommands& c) { c.ReadRetransPause(); });
  AddItem(retrans, tile, "pmRetransPause", "Записать задержку ретрансляции",
          [](TileCommands& c) { c.WriteRetransPause(); });

  QMenu* tdvk = AddSubmenu(menu, "pmTdvk", "ТДВ-К");
  AddItem(tdvk, tile, "pmTdvkParams", "Изменить настройки", [](TileCommands& c) { c.TdvkParams(); });
  AddItem(tdvk, tile, "pmToCnt", "Запись значения в счетчик", [](TileCommands& c) { c.WriteCounter(); });
  AddItem(tdvk, tile, "pmReadTime", "Прочитать текущее время", [](TileCommands& c) { c.ReadClock(); });
  AddItem(tdvk, tile, "pmSetTime", "Установить текущее время", [](TileCommands& c) {
    // SetClock receives the function and not a time, so it can read the clock when it needs it. A
    // value taken at this point could be stale by the time it is used.
    devkit::SendWrite(kTdvkClock, [&] { c.SetClock(&NowTDateTime); });
  });
  AddItem(tdvk, tile, "pmTdvkReadHourArchive", "Прочитать часовые архивы",
          [](TileCommands& c) { c.ReadHourArchive(); });
  AddItem(tdvk, tile, "pmTdvkReadDayArchive", "Прочитать суточные архивы",
          [](TileCommands& c) { c.ReadDayArchive(NowTDateTime()); });
  AddItem(tdvk, tile, "pmTdvkReadMonthArchive", "Прочитать месячные архивы", [](TileCommands& c) {
    const QDate today = QDate::currentDate();
    c.ReadMonthArchive(today.year(), today.month(), today.day());
  });

  QMenu* merc = AddSubmenu(menu, "pmMerc230", "Меркурий-230");
  QAction* params230 = merc->addAction(U("Полученные параметры"));
  params230->setObjectName("pmM230Params");
  // Works on values received earlier, so it calls the function directly and makes no TileCommands.
  QObject::connect(params230, &QAction::triggered, &tile, [&tile] { TileMerc230Params(tile, DataFolder); });
  AddItem(merc, tile, "pmMerc230ReadPass", "Прочитать пароль доступа", [](TileCommands& c) { c.ReadMercPassword(); });
  AddItem(merc, tile, "pmMerc230SetPass", "Установить пароль доступа", [](TileCommands& c) { c.WriteMercPassword(); });
  const char* const kMercCommands[] = {
      "Прочитать месячный архив по сумме тарифов", "Прочитать месячный архив по тарифу 1",
      "Прочитать месячный архив по тарифу 2",      "Прочитать месячный архив по тарифу 3",
      "Прочитать месячный архив по тарифу 4",      "Прочитать месячный архив техн. потерь",
      "Прочитать текущие значения U,I, P",         "Прочитать текущее время и дату"};
  const char* const kMercNames[] = {"pmMonthArchSum", "pmMonthArch1", "pmMonthArch2", "pmMonthArch3",
                                    "pmMonthArch4",   "pmMonthArch5", "pmUIP230",     "pmCurTimeM230"};
  for (uint8_t i = 0; i < 8; ++i) {
    AddItem(merc, tile, kMercNames[i], kMercCommands[i], [i](TileCommands& c) { c.MercCommand(i); });
  }

  QMenu* lobus = AddSubmenu(menu, "pmLobus", "Счётчик Лобус");
  AddItem(lobus, tile, "pmReadLobus", "Прочитать настройки", [](TileCommands& c) { c.ReadSettings(); });
  AddItem(lobus, tile, "pmWriteLobus", "Записать настройки", [](TileCommands& c) { c.WriteIrbasSettings(); });
  AddItem(lobus, tile, "pmLobusReadTime", "Прочитать время", [](TileCommands& c) { c.LobusReadTime(); });
  AddItem(lobus, tile, "pmLobusUst", "Прочитать установки", [](TileCommands& c) { c.LobusReadSettings(); });
  AddItem(lobus, tile, "mLobusGasDay", "Прочитать начало газового дня", [](TileCommands& c) { c.LobusReadGasDay(); });
  QMenu* daily = AddSubmenu(lobus, "G1", "Посуточные отчёты");
  AddItem(daily, tile, "pmLobusOneArch", "Прочитать запись...", [](TileCommands& c) { c.LobusOneDailyReport(); });
  AddItem(daily, tile, "pmLobusArchivB", "Прочитать все ...", [](TileCommands& c) { c.LobusReadAllDaily(); });
  QMenu* archive = AddSubmenu(lobus, "pmLobusArchive", "Архив");
  AddItem(archive, tile, "pmLobusArch1", "Прочитать запись...", [](TileCommands& c) { c.LobusOneArchiveRecord(); });
  AddItem(archive, tile, "mLobusReadArchiveAll", "Прочитать все...", [](TileCommands& c) { c.LobusReadAllMonthly(); });
  QMenu* regs = AddSubmenu(lobus, "N20", "Регистры");
  AddItem(regs, tile, "mLobusReadRegsB", "Прочитать INPUT регистры ...", [](TileCommands& c) { c.LobusReadInput(); });
  AddItem(regs, tile, "pmLobusHoldingRegsB", "Прочитать HOLDING регистры ...",
          [](TileCommands& c) { c.LobusReadHolding(); });
  AddItem(lobus, tile, "pmOpenLobusLock", "Открыть замок на запись на 3 мин...",
          [](TileCommands& c) { c.LobusOpenLock(); });
  AddItem(lobus, tile, "pmReadLobusLock", "Прочитать замок", [](TileCommands& c) { c.LobusReadLock(); });
  AddItem(lobus, tile, "pmSetLobusTime", "Установить время...", [](TileCommands& c) { c.LobusSetTime(); });
  AddItem(lobus, tile, "pmLobusPressure", "Записать предустановленое давление...",
          [](TileCommands& c) { c.LobusPressure(); });
  AddItem(lobus, tile, "pmLobusShim", "Записать коэффициент сжимаемости газа...",
          [](TileCommands& c) { c.LobusCompressibility(); });
  AddItem(lobus, tile, "pmLobusGazDay", "Записать начало газового дня...", [](TileCommands& c) { c.LobusGasDay(); });
  AddItem(lobus, tile, "pmLobusRash", "Записать подстановочный расход...",
          [](TileCommands& c) { c.LobusSubstituteFlow(); });
  AddItem(lobus, tile, "pmLobusParol", "Записать пароль...", [](TileCommands& c) { c.LobusNewPassword(); });
  AddItem(lobus, tile, "pmArchMax", "Записать количество выдаваемых суточных срезов...",
          [](TileCommands& c) { c.LobusArchiveCount(); });
  AddItem(lobus, tile, "pmLobusEnableInd", "Разрешить вывод на индикатор",
          [](TileCommands& c) { c.LobusEnableIndicator(); });
  AddItem(lobus, tile, "pmToInd", "Вывод на индикатор...", [](TileCommands& c) { c.LobusIndicator(); });

  QMenu* ovk = AddSubmenu(menu, "pmOvk", "Счётчик O-VK");
  AddItem(ovk, tile, "N23", "Прочитать настройки", [](TileCommands& c) { c.ReadSettings(); });
  AddItem(ovk, tile, "N22", "Записать настройки", [](TileCommands& c) { c.WriteIrbasSettings(); });
  AddItem(ovk, tile, "pmReadIP", "Прочитать адрес IP сервера", [](TileCommands& c) { c.ReadServerAddress(); });
  AddItem(ovk, tile, "pmWriteOvkIP", "Записать адрес IP сервера", [](TileCommands& c) { c.WriteServerAddress(); });
  QMenu* kermo = AddSubmenu(menu, "pmKermo", "Кермо");
  AddItem(kermo, tile, "pmKermoReadSetup", "Прочитать настройки", [](TileCommands& c) { c.ReadSettings(); });
  AddItem(kermo, tile, "pmKermoWriteSetup", "Записать настройки", [](TileCommands& c) { c.WriteIrbasSettings(); });

  QMenu* radio_setup = AddSubmenu(menu, "pmRadioSetup", "Настройки радиоинтерфейса");
  AddItem(radio_setup, tile, "mAskRadio", "Прочитать", [](TileCommands& c) { c.ReadRadio(); });
  AddItem(radio_setup, tile, "pmSetupRadio", "Записать", [](TileCommands& c) { c.SetupRadio(); });
  AddItem(menu, tile, "mProgMicrochip", "Выполнить обновление ПО", [](TileCommands& c) { c.UpdateFirmware(); });
  AddItem(menu, tile, "pmEPROM", "Чтение EPROM", [](TileCommands& c) { c.ReadEprom(); });
  QAction* single = menu->addAction(U("Однократное считывание"));
  single->setObjectName("pmSingleReading");
  // The bench carries this out, and without one the click does nothing. The monitor item and the
  // item that adds to the graph follow the same rule.
  QObject::connect(single, &QAction::triggered, &tile, [&tile] {
    if (tile.bench) tile.bench->StartSingleReading(tile.data().IdValue());
  });
  QAction* last = menu->addAction(U("Показать последнее сообщение"));
  last->setObjectName("pmLast");
  QObject::connect(last, &QAction::triggered, &tile, [&tile] {
    // Only a flag in the tile's data is set; the refresh makes the tile show it, and no command is
    // run.
    tile.data().ImageInfo = true;
    tile.Refresh();
  });
  QAction* packets = menu->addAction(U("Просмотр радиопакетов"));
  packets->setObjectName("pmViewPacketLog");
  QObject::connect(packets, &QAction::triggered, &tile, [&tile] {
    foundation::PostWindowMessage(tile.window(), 1038, static_cast<intptr_t>(tile.data().IdValue()));
  });
  QAction* graph = menu->addAction(U("Показать график уровня сигнала"));
  graph->setObjectName("pmGraphRssi");
  QObject::connect(graph, &QAction::triggered, &tile, [&tile] {
    // Both level graphs use the same message, and the last argument tells them apart: 0 here, 1
    // for the averaged graph below.
    foundation::PostWindowMessage(tile.window(), 1040, static_cast<intptr_t>(tile.data().IdValue()), 0);
  });
  QAction* graph1 = menu->addAction(U("Показать график уровня с осреднением"));
  graph1->setObjectName("pmFraphRssi1");
  QObject::connect(graph1, &QAction::triggered, &tile, [&tile] {
    foundation::PostWindowMessage(tile.window(), 1040, static_cast<intptr_t>(tile.data().IdValue()), 1);
  });
  QAction* monitor = menu->addAction(U("Монитор параметров"));
  monitor->setObjectName("pmParMon");
  QObject::connect(monitor, &QAction::triggered, &tile, [&tile] {
    if (tile.bench) tile.bench->OpenParMonitor(tile.data().IdValue(), tile.data().Kind);
  });
  QAction* add_graph = menu->addAction(U("Добавить на график"));
  add_graph->setObjectName("pmAddToGraph");
  QObject::connect(add_graph, &QAction::triggered, &tile, [&tile] {
    if (tile.bench) tile.bench->AddToGraph(tile.data().IdValue(), tile.data().Kind);
  });
  // The one checkable item of the menu. It has no handler, as its tick is the setting itself; the
  // tile keeps the pointer so that the tick can be read later.
  tile.pmUseRetrans = menu->addAction(U("Доступ через ретранслятор"));
  tile.pmUseRetrans->setObjectName("pmUseRetrans");
  tile.pmUseRetrans->setCheckable(true);
  QAction* report = menu->addAction(U("Отчёт"));
  report->setObjectName("pmReport");
  QObject::connect(report, &QAction::triggered, &tile, [&tile] { TileReport(tile); });

  // The top level in its order: number, delete and valve, the kinds'
  // submenus, the radio interface, then the views.
  static const char* const kOrder[] = {
      "pmParams",       "pmChangeNum",  "pmDelete",       "pmOpenClap",      "pmCloseClap",     "",
      "pmTdvk",         "pmRetrans",    "pmIrbas",        "pmMerc230",       "pmLobus",         "pmOvk",
      "pmKermo",        "pmRadioSetup", "mProgMicrochip", "pmEPROM",         "pmSingleReading", "pmParMon",
      "pmAddToGraph",   "pmLast",       "pmViewPacketLog", "pmGraphRssi",    "pmFraphRssi1",    "pmUseRetrans",
      "pmReport"};
  const QList<QAction*> built = menu->actions();
  // removeAction detaches an action without deleting it: the menu stays its parent. That is why
  // the actions can be added back below, and why one missing from kOrder stays alive but is not
  // seen.
  for (QAction* a : built) menu->removeAction(a);
  // Each name takes the first action that matches, and the empty name takes the first separator.
  // The search starts from the beginning each time, so a second empty name would find the same
  // separator and only move it; another divider would need a different test.
  for (const char* name : kOrder) {
    for (QAction* a : built) {
      if (*name ? a->objectName() == QLatin1String(name) : a->isSeparator()) {
        menu->addAction(a);
        break;
      }
    }
  }
  return menu;
}

// Sets visibility and captions afresh for the tile's present kind. An item shown or renamed for
// one kind has to be dealt with for the others too, or it would keep its state from the previous
// call.
void CntMenu1Popup(TFrameCnt& tile) {
  const radio_counters::MeterTile& d = tile.data();
  const uint8_t kind = d.Kind;
  const uint8_t connection = d.LastData.Packet[5];
  // The connection byte counts only for this kind of meter, and both ends of the range are
  // included: 10 and 19 qualify, 9 and 20 do not.
  const bool on_tdve03 = kind == radio_counters::kKindMerc230 && connection >= 10 && connection <= 19;
  // A name that is not found is passed over, so a spelling that differs from BuildTileMenu shows
  // up only as an item that never changes.
  auto show = [&tile](const char* name, bool on) {
    if (QAction* a = Item(tile, name)) a->setVisible(on);
  };
  show("pmIrbas", kind == radio_counters::kKindIrbas);
  // Depends on the model and not on the kind, and Model is looked at only when ModelValid is set.
  show("pmRetrans", d.ModelValid && d.Model == 3);
  show("pmMerc230", kind == radio_counters::kKindMerc230);
  show("pmLobus", kind == radio_counters::kKindLobus);
  show("pmOvk", kind == radio_counters::kKindOvk);
  show("pmKermo", kind == radio_counters::kKindKermo);
  // Relies on the numeric order of the kind constants, both ends included, so a new constant
  // placed between them would get this submenu too. A Mercury-230 outside the connection range
  // above falls within it and is offered this submenu beside its own.
  show("pmTdvk", kind >= radio_counters::kKindOtld && kind <= radio_counters::kKindMerc230 && !on_tdve03);
  const bool archives = d.HasArchive();
  // These items lie in two different submenus but follow the same test; whether the submenu itself
  // is visible is settled above.
  for (const char* name : {"pmReadHourArch", "pmReadDayArch", "pmMonthArch", "pmTdvkReadHourArchive",
                           "pmTdvkReadDayArchive", "pmTdvkReadMonthArchive"}) {
    show(name, archives);
  }
  // The report takes the opposite of this condition, so a tile offers either the radio items or
  // the report. The report is offered by kind and connection alone; TileReport makes further
  // checks of its own.
  const bool radio_hidden = kind == radio_counters::kKindMerc203 || on_tdve03;
  show("pmRadioSetup", !radio_hidden);
  show("mProgMicrochip", !radio_hidden);
  show("pmSingleReading", !radio_hidden);
  show("pmReport", radio_hidden);
  const auto caption = [&tile](const char* name, const char* text) {
    if (QAction* a = Item(tile, name)) a->setText(U(text));
  };
  // Each branch sets the same three captions. The last one repeats the texts of BuildTileMenu to
  // undo an earlier renaming, so a changed text must be changed in both places.
  if (kind == radio_counters::kKindMerc203) {
    caption("pmChangeNum", "Изменить номер ретранслятора...");
    caption("pmOpenClap", "Включить реле");
    caption("pmCloseClap", "Выключить реле");
  } else if (on_tdve03) {
    caption("pmChangeNum", "Изменить номер ретранслятора...");
    caption("pmOpenClap", "Включить реле ТДВ-Э-03 (замкнуть)");
    caption("pmCloseClap", "Выключить реле ТДВ-Э-03");
  } else {
    caption("pmChangeNum", "Изменить номер счетчика...");
    caption("pmOpenClap", "Открыть клапан");
    caption("pmCloseClap", "Закрыть клапан");
  }
}

// Starts the command that edits the settings for the kind, the same as its menu item would; for
// other kinds a double click does nothing.
void Image1DblClick(TFrameCnt& tile) {
  const uint8_t kind = tile.data().Kind;
  if (kind == radio_counters::kKindIrbas) {
    RunTileCommand(tile, [](TileCommands& c) { c.WriteIrbasSettings(); });
  } else if (kind == radio_counters::kKindOtld || kind == radio_counters::kKindTdvk) {
    RunTileCommand(tile, [](TileCommands& c) { c.TdvkParams(); });
  }
}

// Returns true only when the workbook was filled and closed without an exception. Other kinds, and
// a Mercury-230 whose elements have not been made, are turned away with no message. An empty
// save_as passes false as the first argument of Close.
bool TileReport(TFrameCnt& tile, const std::string& save_as) {
  const radio_counters::MeterTile& d = tile.data();
  const bool merc203 = d.Kind == radio_counters::kKindMerc203;
  const bool merc230 = d.Kind == radio_counters::kKindMerc230 && d.MercElementsMade;
  if (!merc203 && !merc230) return false;
  // Read once, so the date and the time in the report belong to the same moment. Both are written
  // in the formats of the default locale.
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale locale;
  const std::string date = now.date().toString(locale.dateFormat(QLocale::ShortFormat)).toStdString();
  const std::string time = now.time().toString(locale.timeFormat(QLocale::LongFormat)).toStdString();
  try {
    TExcel excel(1);
    excel.Open(1, "");
    excel.SetVisible(true);
    if (merc203) {
      radio_counters::ReportMerc203(d, excel, date, time);
    } else {
      radio_counters::ReportMerc230(d, excel, date, time);
    }
    excel.Close(!save_as.empty(), save_as);
  } catch (const std::exception& error) {
    // The workbook object is local to the try block and already destroyed when this box appears,
    // so Excel is not held while the user reads the message.
    TTileOperator(tile, nullptr).Message("ВНИМАНИЕ", error.what());
    return false;
  }
  return true;
}

void TileMerc230Params(TFrameCnt& tile, const std::string& folder) {
  const radio_counters::MeterTile& d = tile.data();
  // Elements that were never made end the call silently, while a list that was made but is empty
  // gets a message.
  if (!d.MercElementsMade) return;
  if (d.MercElements.empty()) {
    tile.op().Message("", "Нет полученных параметров!");
    return;
  }
  // The name is appended as it stands, so the folder must end with a separator.
  const std::string path = folder + "Merc230.txt";
  if (!radio_counters::WriteMerc230Params(d, path)) {
    tile.op().Message("ВНИМАНИЕ", "Не удалось записать файл " + path);
    return;
  }
  // Reached only after a successful write; opening the viewer after a failed one could show the
  // values of an earlier call.
  OpenFileInViewer(path);
}
