/*
 * Connects the heat meter windows to the program by three separate routes. Direct tool entries put
 * an item in the devices menu, described by a prompt, a default address and a function that makes
 * the window. Adapter registrations tie a window class name to such a function, mostly the same
 * one the menu uses. Openers are keyed by instrument type and receive the device record instead of
 * a typed address. A meter may use one route or several, so a change to a shared window function
 * has to suit each route that names it.
 */
#include "heat/ui/register_heat.h"

#include "devkit/ui/family_kit.h"
#include "heat/sv200_meter.h"
#include "heat/tem104_meter.h"
#include "heat/term02_meter.h"
#include "heat/wehrle_meter.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/registry_meter_forms.h"
#include "heat/ui/term02_forms.h"
#include "heat/ui/vkt7_form.h"

void heat::RegisterHeat() {
  // One path object serves all the entries below except M-BUS, so the submenu name and caption
  // must be set before the first entry is added.
  devkit::MenuPath menu(devkit::kDevicesMenu);
  menu.submenu_name = "HeatMetersMenu";
  menu.submenu_caption = "Тепловодосчетчики";
  devkit::DirectToolEntry sa94;
  sa94.prompt = "Шестизначный номер SA-94/2M";
  // The limit matches the six digits the prompt asks for, and the default "000000" fills it
  // exactly.
  sa94.max_length = 6;
  sa94.data_key = "SA94";
  sa94.default_address = "000000";
  sa94.status = "Работа с теплосчетчиком SA-94/2M...";
  sa94.make_window = &heat::MakeSa94Window;
  devkit::AddDirectToolEntry(menu, "aSA94", QString::fromUtf8("Теплосчетчик SA-94/2M ..."), sa94);
  // Each meter gets a fresh descriptor, so a field left unset keeps the struct's own default
  // instead of a value from the meter before.
  devkit::DirectToolEntry spt943;
  spt943.prompt = "Сетевой номер СПТ943";
  spt943.max_length = 3;
  spt943.data_key = "SPT943";
  spt943.default_address = "255";
  spt943.status = "Работа с теплосчетчиком СПТ943 ...";
  spt943.make_window = &heat::MakeSpt943Window;
  devkit::AddDirectToolEntry(menu, "aSPT943", QString::fromUtf8("Теплосчетчик СПТ943 ..."), spt943);
  devkit::DirectToolEntry spt941;
  spt941.prompt = "Сетевой номер СПТ941.10 или СПТ941.11";
  spt941.max_length = 3;
  spt941.data_key = "SPT941";
  spt941.default_address = "255";
  spt941.status = "Работа с теплосчетчиком СПТ941 ...";
  spt941.make_window = &heat::MakeSpt941Window;
  devkit::AddDirectToolEntry(menu, "aSPT941", QString::fromUtf8("Теплосчетчик СПТ941.1X ..."), spt941);
  devkit::DirectToolEntry tem106;
  tem106.prompt = "Адрес ТЭМ-106 в сети RS-485 [1-99]";
  // Two characters are just enough for 99, the upper end of the range in the prompt.
  tem106.max_length = 2;
  tem106.data_key = "TEM106";
  tem106.default_address = "1";
  tem106.status = "Работа с теплосчетчиком ТЭМ-106";
  tem106.make_window = &heat::MakeTem106Window;
  devkit::AddDirectToolEntry(menu, "aTEM106", QString::fromUtf8("Теплосчетчик ТЭМ-106 ..."), tem106);
  devkit::DirectToolEntry vist;
  vist.prompt = "Сетевой номер : Виртуальный номер";
  // The text holds two numbers split by a colon: the default "255:0" takes five characters, and
  // eight leave room for a four-digit second part, as in "255:1234".
  vist.max_length = 8;
  vist.data_key = "VIST";
  vist.default_address = "255:0";
  vist.status = "Работа с теплосчетчиком ВИС.Т-НС ...";
  vist.make_window = &heat::MakeVistWindow;
  devkit::AddDirectToolEntry(menu, "aVist", QString::fromUtf8("Теплосчетчик ВИС.Т-НС ..."), vist);
  devkit::DirectToolEntry vist_modbus;
  vist_modbus.prompt = "MODBUS адрес";
  vist_modbus.max_length = 8;
  vist_modbus.data_key = "VISTMODBUS";
  vist_modbus.default_address = "255";
  vist_modbus.status = "Работа с теплосчетчиком ВИСТ-MODBUS ...";
  vist_modbus.make_window = &heat::MakeVistModbusWindow;
  devkit::AddDirectToolEntry(menu, "aVistModbus", QString::fromUtf8("Теплосчетчик ВИСТ-MODBUS ..."), vist_modbus);
  devkit::DirectToolEntry km5;
  km5.prompt = "Cерийный номер прибора";
  km5.max_length = 8;
  km5.data_key = "KM5";
  km5.default_address = "00000000";
  km5.status = "Работа с теплосчетчиком КМ-5 ...";
  km5.make_window = &heat::MakeKm5Window;
  devkit::AddDirectToolEntry(menu, "aKM5", QString::fromUtf8("Теплосчетчик КМ-5 ..."), km5);
  devkit::DirectToolEntry magika;
  // Only the status text and the window function are set; prompt, length, data key and default
  // address stay at the struct's defaults. The gate entry below and ЭЛСИ-Т-2000 are filled the
  // same way.
  magika.status = "Работа с теплосчетчиком МАГИКА протокол D2";
  magika.make_window = &heat::MakeMagikaWindow;
  devkit::AddDirectToolEntry(menu, "aMagika", QString::fromUtf8("Теплосчетчик МАГИКА (протокол D2) ..."), magika);
  devkit::DirectToolEntry magika_gate;
  magika_gate.status = "Работа с теплосчетчиком МАГИКА через шлюз RS232-RS232";
  magika_gate.make_window = &heat::MakeMagikaGateWindow;
  devkit::AddDirectToolEntry(menu, "aMagikaGate", QString::fromUtf8("Теплосчетчик МАГИКА через шлюз RS232-RS232"),
                             magika_gate);
  devkit::DirectToolEntry mbus;
  mbus.prompt = "M-BUS адрес прибора";
  mbus.max_length = 30;
  mbus.data_key = "Mbus";
  mbus.default_address = "1";
  mbus.status = "Работа с M-BUS устройствами...";
  mbus.make_window = &heat::MakeMbusWindow;
  // A new path without submenu fields is passed here, so M-BUS goes into the devices menu itself
  // and not under the heat meters. It is also the only entry given the extra argument 17.
  devkit::AddDirectToolEntry(devkit::MenuPath(devkit::kDevicesMenu), "aMBus", QString::fromUtf8("Протокол M-BUS ..."),
                             mbus, 17);
  devkit::DirectToolEntry wehrle;
  wehrle.prompt = "Серийный номер прибора Wehrle после точки";
  wehrle.max_length = 10;
  wehrle.data_key = "Wehrle";
  wehrle.default_address = "285";
  wehrle.status = "Работа с прибором Wehrle ...";
  wehrle.make_window = &heat::MakeWehrleWindow;
  devkit::AddDirectToolEntry(menu, "aWehrle", QString::fromUtf8("Прибор Wehrle (Энергоучет-1) ..."), wehrle);
  // Copied after the first Wehrle entry is complete, so prompt, length, data key and status are
  // shared and later edits to them reach both entries. Only the default address, 284 instead of
  // 285, and the window function differ.
  devkit::DirectToolEntry wehrle2 = wehrle;
  wehrle2.default_address = "284";
  wehrle2.make_window = &heat::MakeWehrle2Window;
  devkit::AddDirectToolEntry(menu, "aWehrle2", QString::fromUtf8("Прибор Wehrle (Энергоучет-2) ..."), wehrle2);
  devkit::DirectToolEntry elsi;
  elsi.status = "Работа с теплосчетчиком ЭЛСИ-Т-2000";
  elsi.make_window = &heat::MakeElsiWindow;
  devkit::AddDirectToolEntry(menu, "aElsi2000", QString::fromUtf8("Теплосчетчик ЭЛСИ-Т-2000 ..."), elsi);
  devkit::DirectToolEntry sku02;
  sku02.prompt = "Номер теплосчетчика ХХХ в десятичном виде";
  sku02.max_length = 4;
  sku02.data_key = "SKU02";
  sku02.default_address = "0000";
  sku02.status = "Работа с теплосчетчиком SKU-02";
  sku02.make_window = &heat::MakeSku02Window;
  devkit::AddDirectToolEntry(menu, "aSKU02", QString::fromUtf8("Теплосчетчик SKU-02 ..."), sku02);
  devkit::DirectToolEntry term02;
  term02.prompt = "Номер ТЭРМ-02 в десятичном виде";
  term02.max_length = 4;
  term02.data_key = "TERM02";
  term02.default_address = "0000";
  term02.status = "Работа с теплосчетчиком ТЭРМ-02...";
  term02.make_window = &heat::MakeTerm02Window;
  devkit::AddDirectToolEntry(menu, "aTERM_02", QString::fromUtf8("Теплосчетчик ТЭРМ-02 ..."), term02);
  // The same windows through a line adapter, from the line search, and the
  // registry instruments' windows.
  devkit::AddAdapterInstrumentWindow("TFSa94", &heat::MakeSa94Window);
  // The string is the lookup name for this route and is separate from the menu's action name: this
  // meter is "TFSpt943" here and "aSPT943" in the menu. Renaming one does not change the other.
  devkit::AddAdapterInstrumentWindow("TFSpt943", &heat::MakeSpt943Window);
  devkit::AddAdapterInstrumentWindow("TFSpt941", &heat::MakeSpt941Window);
  // ТЭМ-106 differs from its neighbours: it is added through the site variant with a window
  // function of its own, so a change to the function behind its menu entry does not by itself
  // affect this route.
  devkit::AddAdapterSiteInstrumentWindow("TTem106Form", &heat::MakeTem106SiteWindow);
  devkit::AddAdapterInstrumentWindow("TFVist", &heat::MakeVistWindow);
  devkit::AddAdapterInstrumentWindow("TFormVistModbus", &heat::MakeVistModbusWindow);
  devkit::AddAdapterInstrumentWindow("TMagikaForm", &heat::MakeMagikaWindow);
  devkit::AddAdapterInstrumentWindow("TFKm5", &heat::MakeKm5Window);
  devkit::AddAdapterInstrumentWindow("TFMbus", &heat::MakeMbusWindow);
  devkit::AddAdapterInstrumentWindow("TWehrle", &heat::MakeWehrleWindow);
  devkit::AddAdapterInstrumentWindow("TFElsi2K", &heat::MakeElsiWindow);
  devkit::AddAdapterInstrumentWindow("TSKU02Form", &heat::MakeSku02Window);
  devkit::AddAdapterInstrumentWindow("TTerm02Form", &heat::MakeTerm02Window);
  // ВИС.Т has its own opener, while the six types after it share one function, registered once for
  // each type.
  devkit::AddWindowOpener(heat::kVistInstrumentType, &heat::OpenVistInstrument);
  devkit::AddWindowOpener(heat::kSku02InstrumentType, &heat::OpenHeatInstrument);
  devkit::AddWindowOpener(kKm5InstrumentType, &heat::OpenHeatInstrument);
  devkit::AddWindowOpener(kTem106InstrumentType, &heat::OpenHeatInstrument);
  devkit::AddWindowOpener(kSa94InstrumentType, &heat::OpenHeatInstrument);
  devkit::AddWindowOpener(kSpt943InstrumentType, &heat::OpenHeatInstrument);
  devkit::AddWindowOpener(kSpt941InstrumentType, &heat::OpenHeatInstrument);
  // The ТЭМ-104, СВ-200 and ВТ-200 talk through their own transceivers.
  heat::RegisterRegistryHeatMeters();
  // Three instrument types lead to one opener. The lambda adapts the signature: an opener is
  // called with three arguments, and the last is dropped because the function needs only the
  // window and the device.
  for (uint32_t type : {kTem104InstrumentType, kSv200InstrumentType, kVt200InstrumentType})
    devkit::AddWindowOpener(type, [](QWidget* main_window, rs_device& device, int32_t) {
      heat::OpenRegistryHeatMeter(main_window, device);
    });
  // This meter gets neither a menu entry nor an adapter window in this function, so the instrument
  // type is the only route set up for it here.
  devkit::AddWindowOpener(kVkt7InstrumentType, [](QWidget* main_window, rs_device& device, int32_t) {
    heat::OpenVkt7Meter(main_window, device);
  });
  heat::RegisterWehrleMeters();
  // Both Wehrle types share this opener, although their menu entries use two different window
  // functions.
  devkit::AddWindowOpener(heat::kWehrleInstrumentType, &heat::OpenWehrleInstrument);
  devkit::AddWindowOpener(heat::kWehrle2InstrumentType, &heat::OpenWehrleInstrument);
  heat::RegisterTerm02Meters();
  // The old and new ТЭРМ-02 types open through the same function, so any difference between them
  // has to be told from the device record, as the lambda does not pass the type on.
  for (uint32_t type : {kTerm02OldInstrumentType, kTerm02NewInstrumentType})
    devkit::AddWindowOpener(type, [](QWidget* main_window, rs_device& device, int32_t) {
      heat::OpenTerm02Meter(main_window, device);
    });
}
