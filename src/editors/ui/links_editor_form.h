#pragma once
// TTraceEditForm: the links of a site's "object.trs" (the current file or a
// roll-back copy) as a table of device 1, channel 1, device 2, channel 2 and
// length; links switched off and on; one link written into the controller.
// The window works on its own copies of the site's table, channel list,
// legends and links and frees itself when closed.

#include <QWidget>

#include <memory>
#include <string>

class QCloseEvent;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TChannelList;
class TLegendList;
class TTraceList;
class TZVDList;

class TTraceEditForm : public QWidget {
  Q_OBJECT

 public:
  TTraceEditForm(QWidget* owner, bool ok_visible, int level, int site_index);
  ~TTraceEditForm() override;

  void AddClick();
  void ToggleClick();
  void WriteClick();
  // Saves when modified (roll-back copy first) and closes in every case.
  void OkClick();
  void CancelClick();
  void TextClick();
  void ClearClick();

  TTraceList& links() { return *links_; }
  std::string FilePath() const { return path_; }

  QGroupBox* GroupBox = nullptr;
  QTableWidget* Grid = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* AddButton = nullptr;
  QPushButton* ToggleButton = nullptr;
  QPushButton* WriteButton = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* TextButton = nullptr;
  QPushButton* ClearButton = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillGrid();
  void ShowRow(int row);
  void CommitRow(int row);
  void RowSelected(int row);

  int site_index_;
  int level_;
  std::string path_;
  std::unique_ptr<TZVDList> table_;
  std::unique_ptr<TChannelList> channels_;
  std::unique_ptr<TLegendList> legends_;
  std::unique_ptr<TTraceList> links_;
  bool filling_ = false;
};
