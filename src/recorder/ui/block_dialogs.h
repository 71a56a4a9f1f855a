#pragma once
// Two small windows of the configuration editor: TFDiAdr ("Добавление
// блока") chooses the type, number, address and comment of a new block;
// TFDiMemo ("Файл конфигурации") edits the whole file as text.

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "recorder/device_txt.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;

namespace recorder {

class TFDiAdr final : public QDialog {
  Q_OBJECT

 public:
  // Reads the block types of DEVICE.TXT; Loaded() is false (after the
  // message) when the file cannot be read.
  explicit TFDiAdr(QWidget* owner, const std::string& device_txt = DeviceTxtPath());
  bool Loaded() const { return loaded_; }
  // After OK: the chosen type (file bytes), block number, address and
  // comment (UTF-8).
  const std::string& TypeName() const { return type_; }
  int32_t BlockNumber() const;
  int32_t Address() const;
  std::string Comment() const;
  void BitBtnOKClick();

 private:
  BlockTypeList types_;
  std::string type_;
  bool loaded_ = false;
  QListWidget* list_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QSpinBox* number_ = nullptr;
  QSpinBox* address_ = nullptr;
};

class TFDiMemo final : public QDialog {
  Q_OBJECT

 public:
  explicit TFDiMemo(QWidget* owner);
  void SetLines(const std::vector<std::string>& lines);
  std::vector<std::string> Lines() const;
  QPlainTextEdit* Memo() const { return memo_; }

 private:
  QPlainTextEdit* memo_ = nullptr;
};

}  // namespace recorder
