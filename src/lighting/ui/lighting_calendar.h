#pragma once
// "Календарь управления освещением": one month (December 2014) as a grid
// of 20 × 20 day cells, Monday first, seven columns 24 pixels apart, rows
// 24 pixels apart from the top 30. It reads and writes nothing. The R-DMX
// window keeps at most one and shows it without blocking.

#include <QFrame>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;

namespace lighting_ui {

class TFrameMonthDay final : public QFrame {
 public:
  explicit TFrameMonthDay(QWidget* parent);
  void SetDay(int number);
  void SetMarked(bool marked);
  uint8_t Day = 0;
  bool Marked = false;
  QLabel* Label = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TFrameMonth;

class MONTH_DAYS_LIST {
 public:
  explicit MONTH_DAYS_LIST(TFrameMonth* owner) : owner_(owner) {}
  ~MONTH_DAYS_LIST() { Clear(); }
  TFrameMonthDay* Get(int index) const;
  TFrameMonthDay* Find(int day) const;
  void Delete(int index);
  void Clear();
  TFrameMonthDay* GetOrCreate(int day);
  int Count() const { return static_cast<int>(days_.size()); }

 private:
  TFrameMonth* owner_;
  std::vector<TFrameMonthDay*> days_;
  int counter_ = 0;
};

class TFrameMonth final : public QFrame {
 public:
  explicit TFrameMonth(QWidget* parent);
  ~TFrameMonth() override;
  // Lays out the month; answers its number of days (0 for no month).
  int SetMonth(int year, int month);
  uint16_t Year = 0, Month = 0;
  QLabel* Label1 = nullptr;
  MONTH_DAYS_LIST Days{this};
};

class TFormAhpCalendar final : public QWidget {
 public:
  explicit TFormAhpCalendar(QWidget* owner);
  ~TFormAhpCalendar() override;
  TFrameMonth* FrameMonth = nullptr;
};

// The R-DMX window's "Редактор календаря": the open calendar shown again,
// or a new one made and shown.
TFormAhpCalendar* ShowLightingCalendar(QWidget* owner);

}  // namespace lighting_ui
