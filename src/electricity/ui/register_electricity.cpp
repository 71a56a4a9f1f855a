/*
 * Fills the program's registries with the electricity meter windows; no window is opened here. A
 * meter can be reached by three routes: an opener chosen by the instrument's type number, an entry
 * in the meters' submenu, and a window name used with a line adapter. The last two share the same
 * make functions, so a menu entry and an adapter name lead to the same window. The routes do not
 * cover the same meters, so adding one means deciding for each route separately.
 */
#include "electricity/ui/register_electricity.h"

#include <QDialog>

#include "devkit/ui/family_kit.h"
#include "electricity/ui/meters_windows.h"

void electricity::RegisterElectricity() {
  // The opener signature includes a parent widget, which the Open functions do not take, so the
  // lambda drops it and passes on the device and the line.
  devkit::AddWindowOpener(kMerc230InstrumentType, [](QWidget*, rs_device& device, int32_t line) {
    OpenMerc230Instrument(device, line);
  });
  // Both type numbers lead to the same open function, which receives the device record itself.
  for (const uint32_t type : {kMerc200InstrumentType, kMerc203InstrumentType})
    devkit::AddWindowOpener(type, [](QWidget*, rs_device& device, int32_t line) { OpenMerc200Instrument(device, line); });
  devkit::AddWindowOpener(kCc101InstrumentType, [](QWidget*, rs_device& device, int32_t line) {
    OpenCc101Instrument(device, line);
  });
  devkit::AddWindowOpener(kCe6827InstrumentType, [](QWidget*, rs_device& device, int32_t line) {
    OpenCe6827Instrument(device, line);
  });
  // One path object serves every entry below, which puts them all in the same submenu. Its fields
  // must be complete before the first AddDirectToolEntry call.
  devkit::MenuPath menu(devkit::kDevicesMenu);
  menu.submenu_name = "ElectricityMetersMenu";
  menu.submenu_caption = "Электросчетчики";
  menu.submenu_first = true;
  // In each entry, prompt is the text of the address question, max_length limits the answer,
  // data_key names the entry's stored settings and make_window creates the window. Changing a
  // data_key would detach the entry from what was stored under the old one.
  devkit::DirectToolEntry merc200;
  merc200.prompt = "Серийный номер прибора";
  merc200.max_length = 20;
  merc200.data_key = "Mercury200";
  merc200.default_address = "26241929";
  merc200.make_window = &electricity::MakeMerc200Window;
  devkit::AddDirectToolEntry(menu, "aMerc200", QString::fromUtf8("Электросчетчик «Меркурий 200»"), merc200);
  // Copied after merc200 is fully set, so the prompt, the length limit of 20 and the default
  // address carry over. The key and the window function must then be replaced, or the entry would
  // share the settings and the window of the 200. A later change to merc200's common fields
  // reaches this entry too.
  devkit::DirectToolEntry merc203 = merc200;
  merc203.data_key = "Mercury203";
  merc203.make_window = &electricity::MakeMerc203Window;
  devkit::AddDirectToolEntry(menu, "aMerc203new", QString::fromUtf8("Электросчетчик «Меркурий 203»"), merc203);
  devkit::DirectToolEntry merc230;
  merc230.prompt = "Сетевой адрес прибора[,Пароль 2 уровня]";
  merc230.max_length = 30;
  merc230.data_key = "Mercury230";
  merc230.default_address = "0,x7 x4 x9 x1 x5 x8";
  merc230.make_window = &electricity::MakeMerc230Window;
  devkit::AddDirectToolEntry(menu, "aMerc230", QString::fromUtf8("Электросчетчик «Меркурий 230»"), merc230);
  devkit::DirectToolEntry set4tm;
  set4tm.prompt = "Сетевой адрес прибора[,Пароль 2 уровня]";
  set4tm.max_length = 30;
  set4tm.data_key = "Set4tm";
  set4tm.default_address = "0,604718";
  set4tm.make_window = &electricity::MakeSet4Tm2Window;
  devkit::AddDirectToolEntry(menu, "aSet4tm", QString::fromUtf8("Электросчетчик СЭТ-4ТМ"), set4tm);
  devkit::DirectToolEntry psch3ta;
  psch3ta.prompt = "Адрес электросчетчика[,Пароль 5 символов]";
  // A three-digit address, the comma and five password characters take 9 places, well inside the
  // 20 allowed.
  psch3ta.max_length = 20;
  // The third character is the Cyrillic "С", as the key has always been
  // spelled in the program settings.
  psch3ta.data_key = "PSСH3TA041";
  psch3ta.default_address = "963,28969";
  // Only this entry and merc225 set a status text; the others keep the field's initial value.
  psch3ta.status = "Работа с электросчетчиком ПСЧ-xТА ...";
  psch3ta.make_window = &electricity::MakePsch3taWindow;
  devkit::AddDirectToolEntry(menu, "aPsch3ta", QString::fromUtf8("Электросчетчик ПСЧ-3ТА, ПСЧ-4ТА, СЭБ2-А"), psch3ta);
  devkit::DirectToolEntry ce6827;
  ce6827.prompt = "Адрес прибора и пароль, через запятую";
  // The limit of 7 covers the address, the comma and the password together.
  ce6827.max_length = 7;
  ce6827.data_key = "Ce6827";
  ce6827.default_address = "0,0";
  ce6827.make_window = &electricity::MakeCe6827Window;
  devkit::AddDirectToolEntry(menu, "a6827", QString::fromUtf8("Электросчетчик «ЦЭ6827М1»"), ce6827);
  // No default address is given here, nor for ce102, ee800x and merc225, so the field keeps its
  // initial value in those four entries.
  devkit::DirectToolEntry ce303;
  ce303.prompt = "Адрес прибора[,Пароль]";
  ce303.max_length = 30;
  ce303.data_key = "CE303";
  ce303.make_window = &electricity::MakeCe303Window;
  devkit::AddDirectToolEntry(menu, "aCE303", QString::fromUtf8("Электросчетчик CE303 ..."), ce303);
  devkit::DirectToolEntry cc101;
  cc101.prompt = "Серийный номер прибора";
  cc101.max_length = 20;
  cc101.data_key = "CC101";
  cc101.default_address = "26241929";
  cc101.make_window = &electricity::MakeCc101Window;
  devkit::AddDirectToolEntry(menu, "aCC101", QString::fromUtf8("Электросчетчик «ГРАН-ЭЛЕКТРО СС101»"), cc101);
  devkit::DirectToolEntry ce102;
  ce102.prompt = "Адрес прибора[,Пароль]";
  ce102.max_length = 30;
  ce102.data_key = "CE102";
  ce102.make_window = &electricity::MakeCe102Window;
  devkit::AddDirectToolEntry(menu, "aCE102", QString::fromUtf8("Электросчетчик CE102 ..."), ce102);
  devkit::DirectToolEntry ee800x;
  ee800x.prompt = "Адрес прибора";
  ee800x.max_length = 30;
  ee800x.data_key = "EE800x";
  ee800x.make_window = &electricity::MakeEe800xWindow;
  devkit::AddDirectToolEntry(menu, "aEE800x", QString::fromUtf8("Электросчетчик ЭЭ8003/ЭЭ8005 ..."), ee800x);
  devkit::DirectToolEntry merc225;
  // The letters Н and Е of "НЕХ" are Cyrillic, as the prompt has always
  // been written.
  merc225.prompt = "Сетевой НЕХ адрес концентратора";
  merc225.max_length = 30;
  merc225.data_key = "Mercury225";
  merc225.status = "Работа с электросчетчиком Меркурий-225 ...";
  merc225.make_window = &electricity::MakeMerc225Window;
  devkit::AddDirectToolEntry(menu, "aMerc225", QString::fromUtf8("Концентратор Меркурий 225.11 ..."), merc225);
  // The same windows through a line adapter, from the line search.
  devkit::AddAdapterInstrumentWindow("TMerc200", &electricity::MakeMerc200Window);
  // The first argument is a lookup key, not a C++ type, so its spelling matters: some names begin
  // with TF and others with T alone. Seven of the eleven menu windows are listed; CE6827, CE102,
  // EE800x and Mercury 225 have no adapter entry.
  devkit::AddAdapterInstrumentWindow("TFMerc203", &electricity::MakeMerc203Window);
  devkit::AddAdapterInstrumentWindow("TMerc230", &electricity::MakeMerc230Window);
  devkit::AddAdapterInstrumentWindow("TFSet4Tm2", &electricity::MakeSet4Tm2Window);
  devkit::AddAdapterInstrumentWindow("TFCE303", &electricity::MakeCe303Window);
  devkit::AddAdapterInstrumentWindow("TFCC101", &electricity::MakeCc101Window);
  devkit::AddAdapterInstrumentWindow("TFPsch3ta", &electricity::MakePsch3taWindow);
}
