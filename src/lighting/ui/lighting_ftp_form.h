#pragma once
// "Объекты FTP": the lighting sites of "Fnvpkftp.ini" in a grid, the scene
// folder "/mnt/flash/etc/scenes/" of the selected site and its local
// folder (data folder + "FTP/" + site name) side by side, files moved
// between them, a downloaded ".dst" opened in the script editor. One window
// at a time, shown by the R-DMX window without blocking; it frees itself
// on closing. The site dialog "Объект" edits the address, login, password
// and the names of the site's feeder and DMX channels.

#include <QDialog>
#include <QWidget>
#include <array>
#include <string>

#include "lighting/lighting_ftp.h"
#include "lighting/ui/lighting_ftp_transfer.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableWidget;

namespace lighting_ui {

class TFormPkFtpEdit final : public QDialog {
 public:
  explicit TFormPkFtpEdit(QWidget* owner);
  void SetFeederName(int index, const std::string& text);
  void SetDmxName(int index, const std::string& text);
  std::string FeederName(int index) const;
  std::string DmxName(int index) const;
  QLineEdit *EditName = nullptr, *EditAdr = nullptr, *EditLogin = nullptr, *EditPassword = nullptr;
  QTableWidget *StringGridFIDER = nullptr, *StringGridDMX = nullptr;
};

class TFormFnvpkFTP final : public QWidget {
 public:
  explicit TFormFnvpkFTP(QWidget* owner);
  ~TFormFnvpkFTP() override;

  bool EditSite(lighting::FTP_FNVPK& site);
  void AddSiteClick();
  void ChangeSiteClick();
  void DeleteSiteClick();
  void SelectSite(int row);
  bool ReadRemoteDirectory();
  void FillLocalList();
  void FillSiteGrid();
  lighting::FTP_FNVPK* SelectedSite();
  std::string SelectedLocalFile() const;
  std::string SelectedRemoteFile() const;
  void RemoteSelected();
  void LocalSelected();
  void DownloadClick();
  void UploadClick();
  void ChangeFileClick();
  std::string StatusText() const;

  lighting::FTP_FNVPK_LIST Sites;
  lighting::FTP_FILE_LIST RemoteFiles;
  std::string Listing;
  std::string LocalFolder;
  bool ListingValid = false;
  long Timeout = 20000;
  int Port = 0;  // the FTP port of the addresses (0: the standard one)

  QTableWidget *StringGrid1 = nullptr, *ListRemote = nullptr, *ListLocal = nullptr;
  QSplitter* Splitter = nullptr;
  // "SGH" as read (0: none).
  int StoredGridHeight = 0;
  QLabel *LabelRemote = nullptr, *LabelLocal = nullptr;
  QPushButton *ButtonRead = nullptr, *ButtonChange = nullptr, *ButtonGet = nullptr, *ButtonPut = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Report(const lighting::FtpOutcome& outcome);
  // The status of a connection that went through, shown at once.
  void ShowConnectedStatus(const char* text);
  std::string SitesFile() const;
  QLabel* status_ = nullptr;
};

extern TFormFnvpkFTP* FormFnvpkFTP;

// "FTP объекты": the open window shown again, or a new one.
TFormFnvpkFTP* ShowLightingFtp(QWidget* owner);

}  // namespace lighting_ui
