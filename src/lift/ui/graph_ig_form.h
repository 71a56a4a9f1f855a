#pragma once
// TGraphIG, "Протокол срабатывания защитого устройства": trip logs of the
// lift safety device ИГ or the speed-control device ИФГЗ as a time chart
// with the device's zones and thresholds. Files come from the disk or from
// the house recorder over FTP. The reading of the files and what each
// series shows are the core's (lift/trip_log.h, lift/trip_chart.h); the
// window draws, keeps its settings in the site's "GraphIg.ini" and runs the
// menu commands.

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lift/graph_settings.h"
#include "lift/trip_chart.h"
#include "lift/trip_log.h"

class QAction;
class QLabel;
class QListWidget;
class QSplitter;

namespace foundation {
class TimeChart;
}

class TGraphIG : public QMainWindow {
  Q_OBJECT

 public:
  // `ig`: the ИГ mode (false: ИФГЗ).
  TGraphIG(QWidget* owner, const std::string& file_name, bool ig, int32_t site_index, int32_t device_address);
  ~TGraphIG() override;

  void ShowModeCaptions();
  void LoadTripLog();
  void LogProgram(const std::string& text);
  // "О&ткрыть..." after its dialog: the file becomes the current one.
  void OpenTripFile(const std::string& path);
  void SaveCopyAs(const std::string& path);
  void ClearCurrentFile();
  void ShowPointHint(int series, int index, int x, int y);
  void PlaceBandMarkers();

  const std::string& CurrentFile() const { return current_file_; }
  bool IgMode() const { return ig_; }
  QString StatusText(int panel) const;
  // Series i of the chart is trip series i (lift::kSeries...).
  foundation::TimeChart* Chart() const { return chart_; }
  QLabel* InfoLabel() const { return LabelInfo; }
  QAction* Action(const char* name) const;
  const lift::TripChart& ChartData() const { return data_; }
  std::string SettingsFile() const;

  // Settings of "GraphIg.ini".
  using Options = lift::GraphIgSettings;
  const Options& options() const { return options_; }
  Options& options() { return options_; }

  // The transfer from the house recorder (graph_ig_ftp.cpp).
  void FtpClick();
  void RecorderClick();
  bool ReadRemoteList();
  void ReadRemoteFile();
  void DeleteCurrentFile();
  void DeleteAllFiles();
  void MoveToArchive();
  void ShowFtpLog();
  void ShowProgramLog();
  void AskLogFolder();
  const std::string& RemotePath() const { return remote_path_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildChart();
  void ReadSettings();
  void WriteSettings();
  // The name the FTP password is kept under in the keyring (the one the
  // recorder's FTP window uses for the same login and host).
  std::string FtpPasswordName() const;
  void ApplyOptions();
  void ApplyThresholdPens();
  void DrawSeries(int index, const lift::TripSeriesData& data);
  // Draws the samples the chart needs for the time range it shows at its
  // width (a long live record is thinned to what its pixel columns show);
  // `force` draws even when range and width are those drawn last.
  void DrawShownSamples(bool force);
  void OpenWithDialog();
  void SaveWithDialog();
  bool PickColor(uint32_t& color);
  bool SelectRemoteFile();
  void ReportFtpError(const std::string& text);
  void AddFtpLog(const std::string& line);
  // Reads the remote file whole, then replaces `local` with it in one step;
  // with `keep_as` an existing local copy is first kept under that name. A
  // failed transfer or write leaves the local files as they were.
  bool DownloadRemoteFile(const std::string& local, const std::string& keep_as = std::string());
  bool DeleteRemoteFile();
  void ShowFileList();
  std::string selected_name_;
  std::string remote_path_;

  std::string current_file_;
  bool ig_;
  int32_t site_index_;
  int32_t device_address_;
  Options options_;
  // The series as drawn: the samples shown (lift::ShownTripSamples) with
  // the threshold lines.
  lift::TripChart data_;
  bool shown_once_ = false;
  // The file's samples and their x as drawn (milliseconds), and the range
  // and width the series were drawn for.
  lift::TripLog log_;
  std::vector<double> xs_;
  bool loaded_ = false;
  bool drawing_ = false;
  double drawn_first_ = 0, drawn_last_ = 0;
  int drawn_columns_ = 0;

  foundation::TimeChart* chart_ = nullptr;
  std::array<QLabel*, 3> panels_{};
  QSplitter* splitter_ = nullptr;

 public:
  // Controls named as the program names them.
  QListWidget* ListBox1 = nullptr;  // FTP log
  QListWidget* ListBox2 = nullptr;  // remote files
  QListWidget* ListBox3 = nullptr;  // program log
  QLabel* LabelInfo = nullptr;
  QLabel* ShapeRto = nullptr;
  QLabel* ShapeRod = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
};

// The open viewer (null when none).
extern TGraphIG* GraphIG;

namespace lift_ui {

// Opens a new viewer, non-modal, with no file.
TGraphIG* OpenTripLogViewer(QWidget* owner, int32_t site_index, int32_t device_address, bool ig);

}  // namespace lift_ui
