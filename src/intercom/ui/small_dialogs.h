#pragma once
// Small dialogs of the talk-unit windows: the choice of a slave controller
// ("ВТИ"), the line threshold of a passenger unit ("Выбор порога УЛЗ
// ЛЗИ"), a controller's production date and new-format serial number, a
// unit's train number, and the frame that draws a sound file's envelope.
// The callers fill the fields and read what was typed.

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// "ВТИ": a list of slave controller addresses; OK with the chosen one.
class TFormSelVti final : public QDialog {
 public:
  explicit TFormSelVti(QWidget* owner);
  // "Адрес " + address for each; the preferred address selected, else the
  // first line.
  void Fill(const std::vector<uint8_t>& addresses, uint8_t preferred);
  // The selected line's address, 0 when none.
  uint8_t SelectedAddress() const;

  QListWidget* ListBox1 = nullptr;
  QPushButton* Button1 = nullptr;
};

// The threshold items: index i stands for the threshold byte 8 x i.
class TFormPorogLzi final : public QDialog {
 public:
  explicit TFormPorogLzi(QWidget* owner);
  void SetThreshold(uint8_t threshold);
  // 8 x the chosen index; "0.0" gives 24.
  uint8_t GetThreshold() const;
  int SelectedIndex() const;

  QRadioButton* Items[32] = {};
  QPushButton* ButtonSetPorog = nullptr;
};

// The threshold byte of an item index, as GetThreshold gives it.
uint8_t LziThresholdOfIndex(int index);

// "Дата производства ВТИ": day, month and year.
class TFormVtiDate final : public QDialog {
 public:
  explicit TFormVtiDate(QWidget* owner);
  QLineEdit *EditDate = nullptr, *EditMonth = nullptr, *EditYear = nullptr;
  QPushButton *ButtonOk = nullptr, *ButtonCancel = nullptr;
};

namespace intercom_ui {

// "Новый формат серийного номера ВТИ": year, month and number. In this
// namespace because the passenger unit's test window (line device tests)
// has a dialog class of the same name with its own checks, and both are
// linked into one program.
class TFormVtiSerNum final : public QDialog {
 public:
  explicit TFormVtiSerNum(QWidget* owner);
  QLineEdit *EditYear = nullptr, *EditMonth = nullptr, *EditNum = nullptr;
  QPushButton *ButtonOk = nullptr, *ButtonCancel = nullptr;
};

}  // namespace intercom_ui

// "Настройка ПУ": the train number of a unit; the caller adds the caption's
// ending (the consist or the unit's address).
class TFormTrainNum final : public QDialog {
 public:
  explicit TFormTrainNum(QWidget* owner, const std::string& caption_suffix = std::string());
  QLineEdit* EditTrainNum = nullptr;
  QPushButton *ButtonOk = nullptr, *ButtonCancel = nullptr;
};

// The envelope of an 8 kHz mu-law sound file (one value a 10 ms block) with
// a red marker at a position in milliseconds.
class TFrameWave final : public QWidget {
 public:
  explicit TFrameWave(QWidget* parent);
  // Empties the frame first; false (and an empty frame) when the file
  // cannot be read.
  bool LoadFile(const std::string& name);
  void Clear();
  void SetPosition(int64_t ms);
  int64_t PixelToMs(int x) const;
  const std::vector<uint8_t>& Envelope() const { return envelope_; }
  int64_t Position() const { return position_ms_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<uint8_t> envelope_;
  int64_t position_ms_ = 0;
};
