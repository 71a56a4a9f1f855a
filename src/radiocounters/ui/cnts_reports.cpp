// The counters window's counter table, reports and link test.

#include <QDateTime>

#include <optional>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/excel/excel.h"
#include "foundation/message_log.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "radio/counters/counter_reports.h"
#include "radio/counters/meter_tile.h"
#include "radiocounters/ui/cnt_table.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/cnts_test.h"
#include "radiocounters/ui/frame_cnt.h"
#include "radio/receive_path.h"
#include "radio/task_queue.h"

namespace {

// Gathers pointers to the tiles' data and skips null frames, so the result can be shorter than the
// list passed in. The pointers are borrowed from the frames, so the callers here use them at once
// and keep none.
std::vector<radio_counters::MeterTile*> TileData(const std::vector<TFrameCnt*>& frames) {
  std::vector<radio_counters::MeterTile*> tiles;
  for (TFrameCnt* f : frames)
    if (f) tiles.push_back(&f->data());
  return tiles;
}

void NoCounters() {
  DialogRequest box;
  box.text = "Нет счетчиков!";
  foundation::RunDialog(box);
}

// The save dialog; empty when cancelled.
std::string AskSaveFile(const std::string& caption, const std::string& filter, const std::string& value) {
  DialogRequest save;
  save.kind = "savefile";
  save.caption = caption;
  save.text = filter;
  save.value = value;
  save.flags = MB_OKCANCEL;
  const DialogAnswer chosen = foundation::RunDialog(save);
  // An empty string stands both for a cancel and for an OK without a name, and the callers stop on
  // it without a message.
  return chosen.button == IDOK ? chosen.value : std::string();
}

// Called only after a successful write, so the question is never asked about a report that failed
// to save.
void OfferToOpen(const std::string& path) {
  DialogRequest ask;
  ask.caption = path;
  ask.text = "Открыть сохраненный файл ?";
  ask.flags = MB_YESNO;
  if (foundation::RunDialog(ask).button == IDYES) OpenFileInViewer(path);
}

// A report that could not be written is told, never taken for saved.
bool Save(const std::string& path, const std::string& text) {
  if (radio_counters::SaveCounterReport(path, text)) return true;
  ShowErrorMessage("Ошибка записи в файл \"%s\" !", path.c_str());
  return false;
}

}  // namespace

void TCnts::ShowCounterTable(bool show) {
  // The result of new is not kept: the next line relies on the constructor having set CntTable
  // itself.
  if (!CntTable) new TCntTable(this, ini_);
  CntTable->LoadCounters(Counters);
  if (show) {
    CntTable->show();
    CntTable->raise();
    CntTable->activateWindow();
  }
}

// Asks for the file name before building any text, so a cancel costs nothing. The tile pointers
// are collected after the dialog has closed, and none is held while it is open.
void TCnts::WriteCounterReport(int kind) {
  if (Counters.empty()) {
    NoCounters();
    return;
  }
  const std::string path = AskSaveFile("Экспорт списка счетчиков", "Текстовый файл (*.txt)|*.txt", "Report.txt");
  if (path.empty()) return;
  const std::string text = radio_counters::CounterReportText(kind, TileData(Counters), StartTime, TimeNow());
  if (!Save(path, text)) return;
  OfferToOpen(path);
}

void TCnts::FullReportToFile(QWidget* /*owner*/, bool csv) {
  if (Counters.empty()) {
    NoCounters();
    return;
  }
  const std::string path = AskSaveFile(csv ? "Экспорт данных в CSV файл" : "Экспорт данных в текстовый файл",
                                       csv ? "Файл экспорта (*.csv)|*.csv" : "Текстовый файл (*.txt)|*.txt",
                                       csv ? "csv" : "txt");
  if (path.empty()) return;
  radio_counters::FullReportHeading heading;
  heading.now = TimeNow();
  heading.tdve_address = bench_.TdveAddress();
  // Fills both heading fields from the one returned pair; without a callback they stay as the
  // heading was constructed.
  if (ConnectionTexts) std::tie(heading.version, heading.connection) = ConnectionTexts();
  if (!Save(path, radio_counters::FullReportText(TileData(Counters), csv, heading))) return;
  DialogRequest told;
  told.caption = "Сообщение";
  told.text = csv ? "Отчет сохранен в виде файла \nдля Microsoft Excel..." : "Отчет сохранен в виде текстового файла...";
  foundation::RunDialog(told);
  OfferToOpen(path);
}

// Writes the full report cell by cell into a new workbook: the heading in rows 1 and 2, the 49
// column titles in row 3 and the counters from row 4 on. The date and time come from the system
// clock, not from TimeNow as in the file reports.
void TCnts::FullReportToExcel() {
  if (Counters.empty()) {
    NoCounters();
    return;
  }
  constexpr int32_t kLabel = 0xFFE8D0;
  std::string version, connection;
  if (ConnectionTexts) std::tie(version, connection) = ConnectionTexts();
  const QDateTime now = QDateTime::currentDateTime();
  try {
    TExcel excel(1);
    excel.Open(1, "");
    excel.SetVisible(true);
    excel.SetSheetName("Таблица счетчиков");
    excel.WriteTextCell(1, 1, "Счетчики", kLabel, false);
    excel.WriteTextCell(1, 4, "Дата", kLabel, false);
    excel.WriteTextCell(1, 5, now.toString("dd.MM.yyyy").toStdString(), -1, false);
    excel.WriteTextCell(2, 4, "Время", kLabel, false);
    excel.WriteTextCell(2, 5, now.toString("hh:mm:ss").toStdString(), -1, false);
    excel.WriteTextCell(1, 7, "Подключение:", kLabel, false);
    excel.WriteTextCell(1, 8, version, -1, false);
    excel.WriteTextCell(1, 9, connection, -1, false);
    // The label and its value are written only when an address is known, so a missing one leaves
    // both cells empty.
    if (const std::optional<long> tdve = bench_.TdveAddress()) {
      excel.WriteTextCell(1, 11, "ТДВ-Э:", kLabel, false);
      excel.WriteTextCell(1, 12, std::to_string(*tdve), -1, false);
    }
    for (int n = 1; n <= 49; ++n) excel.WriteTextCell(3, n, radio_counters::CounterParamTitle(n), 0xCAFFFF, false);
    const auto tiles = TileData(Counters);
    // Tile k goes to row k + 4. With 10 tiles the last one, k = 9, lands in row 13, which is the
    // tiles.size() + 3 of the range selected below.
    for (size_t k = 0; k < tiles.size(); ++k)
      for (int n = 1; n <= 49; ++n)
        excel.WriteTextCell(static_cast<int>(k) + 4, n, radio_counters::FullReportCell(*tiles[k], n), -1, false);
    excel.SelectRange("A1", ExcelCellReference(static_cast<int>(tiles.size()) + 3, 49, false, false));
    excel.SetHorizontalAlignment(-4108);
    excel.AutoFitColumns();
    excel.Close(false, "");
  } catch (const std::exception& e) {
    // An exception from a step above ends the export at that step, and the user is shown its text.
    ShowErrorMessage("%s", e.what());
  }
}

// Fills the link test window only when it creates it. A window already open is just raised, so
// tiles that appeared since then are not added to its list.
void TCnts::ShowLinkTest() {
  if (!CntsTest) {
    auto* test = new TCntsTest(this, ini_);
    // The queue has to be set before the blocks are added: AddBlock sends the first command
    // straight away, and SendTestPacket does nothing without a queue.
    test->SetTasks(bench_.Tasks());
    for (TFrameCnt* f : Counters) test->AddBlock(f->data().IdValue(), true);
    if (radio::RadioTaskQueue* tasks = bench_.Tasks()) tasks->auto_delete_done = true;
  }
  CntsTest->show();
  CntsTest->raise();
  CntsTest->activateWindow();
}
