#pragma once
// The value frames of the device line editor: one group box captioned with
// the parameter's label around an integer with up and down buttons, a real
// number, a text, a text chosen from a list or typed, or eight bits.

#include <QFrame>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QToolButton;

namespace recorder {

class TFrameInt final : public QFrame {
  Q_OBJECT

 public:
  explicit TFrameInt(QWidget* parent);
  static constexpr int kHeight = 41;
  QGroupBox* GroupBox1 = nullptr;
  QLineEdit* EditValue1 = nullptr;
  QToolButton* SpeedButtonUp = nullptr;
  QToolButton* SpeedButtonDown = nullptr;
  void SetRange(int32_t minimum, int32_t maximum);
  // Limited to the range, kept and shown in decimal.
  void SetValue(int32_t value);
  // The edit's number when the frame takes it (TypedValue), kept, shown and
  // returned; otherwise the kept value, the edit left as typed.
  int32_t GetValue();
  // The number typed in the edit when it is a whole number in the frame's
  // range, else none (the editor then refuses it with the range).
  std::optional<int32_t> TypedValue() const;
  int32_t Minimum() const { return min_; }
  int32_t Maximum() const { return max_; }

 private:
  int32_t value_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 255;
};

class TFrameFloat final : public QFrame {
  Q_OBJECT

 public:
  explicit TFrameFloat(QWidget* parent);
  static constexpr int kHeight = 43;
  QGroupBox* GroupBox1 = nullptr;
  QLineEdit* Edit1 = nullptr;
};

class TFrameStr final : public QFrame {
  Q_OBJECT

 public:
  explicit TFrameStr(QWidget* parent);
  static constexpr int kHeight = 41;
  QGroupBox* GroupBox1 = nullptr;
  QLineEdit* Edit1 = nullptr;
};

class TFrameTextSet final : public QFrame {
  Q_OBJECT

 public:
  explicit TFrameTextSet(QWidget* parent);
  static constexpr int kHeight = 50;
  QGroupBox* GroupBox1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  void AddItem(const QString& text);
  void SetText(const QString& text);
  QString GetText() const;
};

class TFrameBits final : public QFrame {
  Q_OBJECT

 public:
  explicit TFrameBits(QWidget* parent);
  static constexpr int kHeight = 228;
  QGroupBox* GroupBox1 = nullptr;
  void SetValue(uint8_t value);
  uint8_t Value() const { return value_; }
  // Caption of check box i (0..7; other indexes are ignored).
  void SetBitText(int i, const QString& text);
  void UpdateValue();
  QCheckBox* Bit(int i) const { return bits_[static_cast<size_t>(i & 7)]; }

 private:
  std::array<QCheckBox*, 8> bits_{};
  uint8_t value_ = 0;
};

}  // namespace recorder
