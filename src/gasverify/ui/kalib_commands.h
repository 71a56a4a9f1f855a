#pragma once
// The verification window's commands to the meters and its hand-overs:
// the popups of the heard list and of the place grid (counter reading,
// correction volume, pressure correction, serial number, poles), the serial
// range of the heard list, the corrections dialog and the expected errors,
// the key fob's number, the valves opened before a run, the report to the
// outside report programs (ordinary and individual) and the exports of the
// results and grids. It hangs its menu items and popups on the window it is
// made for and lives as long as that window.

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gasverify/key_fob_valves.h"
#include "gasverify/meter_commands.h"
#include "gasverify/report_handover.h"
#include "gasverify/verify_exports.h"

class QAction;
class QTableWidget;

namespace gasverify_ui {

class TKalib;

class KalibCommands final : public QObject {
 public:
  // `radio`: the radio block window's meter commands (null: nothing is
  // queued).
  KalibCommands(TKalib* window, gasverify::MeterRadio* radio);
  ~KalibCommands() override;

  // ---- Meter writes ----
  void pmValueToCntClick();     // "Записать показания в счетчик..."
  void pmCorrCntClick();        // "Записать объём коррекции в счетчик..."
  void pmWritePCorrCntClick();  // "Записать коэффициент коррекции по давлению..." (heard list)
  void pmWritePCorrClick();     // the same caption in the place grid
  void mChangeSerNumClick();    // "Изменить серийный номер..."
  void mPolusClick();           // "Ввести число полюсов..."
  void mSetCorrClick();         // "Задать коррекцию" (double click on the corrections)
  void mWaitPogClick();         // "Ожидаемые погрешности"
  void EditFromExit();          // leaving "от" or "до"
  // ---- Key fob and valves ----
  void mBrelokNumClick();       // "Номер радиобрелка"
  QAction* mOpenClapans = nullptr;  // "Открывать клапаны перед стартом"
  // The packet intake of a placed meter (place 1..7).
  void PlacedMeterPacket(int place, std::span<const uint8_t> packet, const TTDVE& route);
  // The valve part of the start check.
  bool ValvesReady() const;
  void ClearValves() { valves_.Clear(); }
  const gasverify::ValveMachine& Valves() const { return valves_; }
  // ---- Reports ----
  void mProtocolClick();        // "Отчет"
  void pmSingleReportClick();   // "Индивидуальный отчёт..."
  gasverify::HandoverSheet ProtocolSheet() const;
  // ---- Exports ----
  void mExportClick();          // "Экспорт результата в файл CSV"
  void mResToExcelClick();      // "Экспорт результата в Excel"
  void mGrafExcelClick();       // "Открыть график в программе Excel"
  void pmPackResultsClick();    // "Экспорт результатов в буфер обмена"
  // "Экспорт нескольких испытаний": the dialog in the window's mode, from
  // the folder of the file chosen there last (kept while the window lives).
  void mFilesExportClick();
  gasverify::ResultsExport Results() const;
  // The packet table of the page shown on "Подробно Qmin".
  QTableWidget* ActivePacketTable() const;

  // The millisecond tick of the valve machine (the system's by default).
  std::function<uint32_t()> Tick;

 private:
  void InstallMenus();
  bool SelectedRadioMeter(uint32_t& serial, int& index) const;
  void PressureCorrection(const TTDVE& route, uint32_t serial);
  void ShowRefusal(const std::string& text) const;
  void ShowErrorBox(const std::string& text) const;
  void RefillHeardList();

  TKalib* window_;
  gasverify::MeterRadio* radio_;
  gasverify::ValveMachine valves_;
  std::string export_folder_;
};

}  // namespace gasverify_ui
