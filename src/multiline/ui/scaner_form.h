#pragma once
// "Сканер порога": how well one block on the controller's line is heard at
// every setting of the controller's line receive threshold. A sweep runs in
// the worker thread, which writes each threshold itself and has every probe
// of the block run on the window's thread; the window draws the share of
// good answers per threshold as a bar graph with a result grid, keeps scans
// in ".scan" files and writes the threshold the engineer picks into the
// controller. At most one scanner window exists at a time (`Scaner`).

#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "devkit/ui/poll_window.h"
#include "link/controller_connection.h"
#include "multiline/threshold_scan.h"
#include "site/found_device.h"

class QAction;
class QLabel;
class QRadioButton;
class QTimer;

namespace Ui {
class TScaner;
}

namespace multiline {

// Runs the worker's probes on the window's thread: the worker hands one
// call over and waits for it; the window runs it from its event loop, or
// in place while it waits for the worker to end.
class ScanerMainCalls {
 public:
  // Worker side: runs `call` on the owner's thread and returns after it.
  void Call(QObject* owner, const std::function<void()>& call);
  // Window side: runs the handed-over calls until `done()` holds.
  void RunUntil(const std::function<bool()>& done);

 private:
  void RunPending(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  const std::function<void()>* pending_ = nullptr;
  bool ran_ = false;
};

}  // namespace multiline

class TScaner : public devkit::TPollWindow {
 public:
  TScaner(QWidget* owner, uint8_t address);
  ~TScaner() override;

  void SpeedButtonStartClick();
  void SpeedButtonStopClick();
  void Timer1Timer();
  void PaintBox1Paint();
  void PaintBox1MouseMove(int x);
  void PaintBox1Click();
  void PaintBox1DblClick();
  void StringGrid1DblClick();
  void mFileSaveAsClick();
  void mFileOpenClick();
  // "Сканирование всех найденных датчиков..." / "Сканирование всех адресов...":
  // a sweep per block, each one a row of the results window.
  void mScanFindResultClick();
  void mScanAllClick();
  void Timer2Timer();
  void AddScanResult(const SRufDevice& record);
  // N1..N4 (1..4).
  void SaveNumbered(int n);
  void LoadNumbered(int n);

  bool SaveScan(const std::string& path, bool replace);
  bool LoadScan(const std::string& path);

  // For the windows that start a sweep and wait for it.
  bool StartOnce = false;
  int Position() const { return position_.load(std::memory_order_acquire); }
  int ScanScore() const { return multiline::ScanScore(scan_); }
  bool Sweeping() const { return worker_ != nullptr; }

  const multiline::ScanCounts& Scan() const { return scan_; }
  const SRufDevice& Identity() const { return identity_; }
  int SelectedThreshold() const { return selected_threshold_; }
  // Whether the controller's threshold was read while this window is open:
  // no sweep starts before, so the one written back is one the controller
  // had or the engineer chose.
  bool ThresholdRead() const { return threshold_read_; }
  bool FnvScale() const { return fnv_scale_; }
  // The graph's picture as last drawn.
  const QImage& Canvas() const { return canvas_; }
  // The folder of N1.scan .. N4.scan.
  static std::string NumberedScanPath(int n);

  // The block of the running batch: -1 before the first, 256 when none.
  int BatchIndex = 256;
  bool BatchAllAddresses = false;

  QAction* mSkipZero = nullptr;
  QAction* mAutoStart = nullptr;
  QAction* mScanFound = nullptr;
  QAction* mScanAll = nullptr;
  QLabel* Marker = nullptr;
  std::unique_ptr<Ui::TScaner> ui;

  // Reference rows of the graph (90 %, 50 % and 10 % of its height).
  int Level90 = 0, Level50 = 0, Level10 = 0;

 protected:
  void Tick() override { Timer1Timer(); }
  void LoadPlacement() override;
  void SavePlacement() const override;
  void FormClose() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildGraph();
  void BuildMenu();
  void DrawColumn(QPainter& painter, int k);
  void ShowThreshold();
  void ShowScore();
  void ShowScanTime();
  void ChooseThreshold(int k);
  // Reads the controller's threshold (just before a sweep or a batch);
  // false, with the reason in panel 0, when it cannot be.
  bool EnsureThresholdRead();
  // Writes the selected threshold back into the controller; false when the
  // controller did not take it.
  bool WriteBackThreshold();
  // "Could not put threshold back" with the value the controller was last
  // known to hold.
  std::string WriteBackFailedText() const;
  void StopWorker();
  void Redraw();
  void StartBatch(bool all_addresses);

  uint8_t address_;
  bool fnv_scale_ = false;
  SRufDevice identity_;
  multiline::ScanCounts scan_;
  std::atomic<int> position_{multiline::kScanThresholds};
  int drawn_ = 0;
  int selected_threshold_ = 0;
  bool threshold_read_ = false;
  // The threshold the controller was last seen to take (read, chosen or
  // swept; -1 unknown); the sweep's worker sets it too.
  std::atomic<int> controller_threshold_{-1};
  int hover_index_ = 0;
  int64_t start_tick_ = 0;
  int64_t duration_ms_ = 0;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
  bool used_connection_ = false;
  bool probing_ = false;
  uint8_t last_id_ = 0;  // of the last sweep, kept when its worker goes
  QTimer* timer2_ = nullptr;
  QImage canvas_;
  multiline::ScanerMainCalls main_calls_;
  std::unique_ptr<multiline::TPorogThread> worker_;
};

extern TScaner* Scaner;
