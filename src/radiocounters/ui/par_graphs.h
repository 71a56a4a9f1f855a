#pragma once
// "Графики параметров": time graphs of single meter parameters, one series
// per (block, parameter) in one chart frame; the parameter chooser
// "Выбор параметра" and the window chooser "Выбор окна графиков" of the
// tile command "Добавить на график"; and the workbench's lists of open
// parameter monitors and graph windows, which it feeds with packets.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "radio/received_packet.h"

class QListWidget;
class QPushButton;
class TFastIniFile;
class TFrameParGraph;
class TParMonitor;

class TParGraphs final : public QWidget {
 public:
  explicit TParGraphs(QWidget* owner, TFastIniFile* ini = nullptr);
  ~TParGraphs() override;

  void AddSeries(uint32_t block, int32_t parameter);
  void AddPacket(const BUFFER_PACKET& packet, double time);
  // The parameter all series share; -1 with none or mixed ones.
  int32_t CommonParam() const;

  TFrameParGraph* FrameParGraph1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TFastIniFile* ini_;
};

class TSelPar final : public QDialog {
 public:
  TSelPar(QWidget* owner, uint8_t kind);
  // "Выбрать": the parameter of the selected line (0 with none), OK.
  void ButtonOKClick();
  int32_t Parameter = 0;
  std::vector<int32_t> Parameters;
  QListWidget* ListBox1;
  QPushButton* ButtonOK;

 protected:
  // A double click on the window chooses as "Выбрать" does.
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TSelGraph final : public QDialog {
 public:
  explicit TSelGraph(QWidget* owner);
  void Button1Click();  // the selected window
  void Button2Click();  // a new window (-1)
  int Index = -1;
  QListWidget* ListBox1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
};

namespace radio_counters_ui {

// The parameters "Выбор параметра" offers for a meter kind, in order.
std::vector<int32_t> SelectableParameters(uint8_t kind);
// "Графики параметров", "Графики параметров 1", ...; ":" and the title of
// the common parameter when there is one.
std::string ParGraphsCaption(int index, int32_t common_param);

// The workbench's monitors and graph windows (its messages 1437 and 1438).
class ParameterWindows {
 public:
  // `owner`: the workbench window; `store_path`: its packet store.
  ParameterWindows(QWidget* owner, std::function<std::string()> store_path, TFastIniFile* ini = nullptr);
  ~ParameterWindows();

  TParMonitor* OpenMonitor(uint32_t block, uint8_t kind);
  // Asks the parameter (and, with windows open, the window); the series
  // added and the window fed with the block's stored packets. Null when
  // cancelled.
  TParGraphs* AddToGraph(uint32_t block, uint8_t kind);
  // Every handled packet at `time` (TDateTime).
  void FeedMonitors(const BUFFER_PACKET& packet, double time);
  void FeedGraphs(const BUFFER_PACKET& packet, double time);

  const std::vector<TParMonitor*>& Monitors() const { return monitors_; }
  const std::vector<TParGraphs*>& Graphs() const { return graphs_; }
  // The folder of the monitors' autosave files (the data folder when empty).
  std::string monitor_folder;

 private:
  void Recaption();

  QWidget* owner_;
  // The receiver of the windows' destroyed signals: the lists are not
  // touched once this object has gone before its windows.
  QObject context_;
  std::function<std::string()> store_path_;
  TFastIniFile* ini_;
  std::vector<TParMonitor*> monitors_;
  std::vector<TParGraphs*> graphs_;
};

}  // namespace radio_counters_ui
