#pragma once
// TFormFirmwareRaw: the modal "Прошивка RAW" dialog of the line search's
// raw upload. After OK the caller reads the file name, whether the upload
// address is given, the address (hexadecimal), the mode and the check box.

#include <QDialog>

#include <cstdint>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFormFirmwareRaw final : public QDialog {
 public:
  explicit TFormFirmwareRaw(QWidget* owner);

  // Mode values: 2 verifies, any other writes.
  static constexpr int kModeWrite = 1;
  static constexpr int kModeVerify = 2;

  std::string FileName() const;
  // "Адрес перепрошивки (HEX)" chosen.
  bool UseAddress() const;
  // AdrBox read as hexadecimal ("1F00" or "0x1F00" give 0x1F00); 0 when not
  // a number. With the address chosen, OK closes the dialog only for one
  // hexadecimal number of 0..FFFFFFFF (other text is refused with a message
  // rather than flashed at address 0).
  uint32_t Address() const;
  void accept() override;
  int Mode() const;
  // "Добавить длину звуковой фразы (ИАЗ-ДН, ЛЗИ)".
  bool AddLength() const;

  QLineEdit* FilenameBox = nullptr;
  QPushButton* BrowseButton = nullptr;
  QRadioButton* RadioButton0 = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QLineEdit* AdrBox = nullptr;
  QRadioButton* WriteButton = nullptr;
  QRadioButton* VerifyButton = nullptr;
  QCheckBox* CheckBoxAddLen = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
};
