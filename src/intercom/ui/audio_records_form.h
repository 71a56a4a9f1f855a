#pragma once
// TFormAudioRecords, "Записи разговоров": the talk recordings on the memory
// card behind the current serial controller connection
// (intercom/card_records.h): the card's size and record count, one
// record's header, the list of all records up to the first empty slot, and
// a talk fetched as "record.wav" in the data folder and played.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/ui/ormix_dialog.h"
#include "intercom/card_records.h"
#include "link/controller_connection.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTableWidget;
class TZVDConnection;

class TFormAudioRecords final : public ormix_dialog {
 public:
  TFormAudioRecords(QWidget* owner, TZVDConnection* connection);
  ~TFormAudioRecords() override;

  bool ShowRecord();
  void ShowAll();
  void LoadRecordFile();
  std::string StatusText(int panel) const;
  const std::string& WavName() const { return wav_name_; }
  uint32_t CardSize() const { return card_size_; }

  QSpinBox* UpDownRecordIndex = nullptr;
  QLabel* LabelName = nullptr;
  QLabel* LabelPuName = nullptr;
  QLabel* LabelDate = nullptr;
  QLabel* LabelTime = nullptr;
  QLabel* LabelLen = nullptr;
  QPushButton* ButtonShowAll = nullptr;
  QPushButton* ButtonLoadRecordFile = nullptr;
  QPushButton* BitBtnPlay = nullptr;
  QPushButton* BitBtnStop = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* StatusPanels[3] = {};

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::unique_ptr<intercom::CardRecordReader> reader_;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
  uint32_t card_size_ = 0;
  uint32_t record_count_ = 0;
  std::string wav_name_;
  bool updating_ = false;
};
