#pragma once
// TUVL_form: the configuration window of one fire and guard operator panel
// (УВЛ). Four pages (fire table, guard table, messages, journal), each a
// list of the panel's rows, read from and written into the panel by a
// transfer thread, kept in files of the instrument's folder and edited in
// place; a fifth tab shows where the panel's exchange speed is set.

#include <QDialog>

#include <array>
#include <memory>
#include <string>

#include "foundation/ui/ormix_dialog.h"
#include "panels/uvl_pages.h"
#include "panels/uvl_transfer.h"

class QAction;
class QLabel;
class QMenuBar;
class QProgressBar;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class rs_device;

class TUVL_form : public ormix_dialog {
 public:
  // `folder`: the instrument's folder (its default files are
  // "<folder>/object.<ext>"); `connection_type` chooses the exchange
  // variant; `connection_text` follows "УВЛ " in the caption.
  TUVL_form(QWidget* owner, const std::string& folder, int connection_type, const std::string& connection_text,
            panels::TransceiverMaker make_transceiver);
  ~TUVL_form() override;

  panels::UvlPageStore& store(panels::UvlPage page) { return *stores_[static_cast<size_t>(page)]; }
  panels::UvlPage page() const { return page_; }
  void SetPage(panels::UvlPage page);
  std::string DefaultFile(panels::UvlPage page) const;
  // The current page's selected rows in row order.
  std::vector<int> SelectedRows() const;
  void RefreshRow(panels::UvlPage page, int row);
  void RefreshPage(panels::UvlPage page);

  void StartTransfer(bool write);
  void StopTransfer();
  bool Busy() const { return busy_; }
  void CopyRows();
  void PasteRows();
  void CutRows();
  void ClearRows();
  void InsertRow();
  void DeleteRow();
  void EditRow();
  void SortRows();
  void LoadFrom();
  void SaveTo();
  void LoadDefault();
  void SaveDefault();

  QTabWidget* Pages = nullptr;
  std::array<QTreeWidget*, 4> Lists{};
  QMenuBar* MenuBar = nullptr;
  QStatusBar* StatusBar = nullptr;
  QProgressBar* Progress = nullptr;
  QToolButton* ReadButton = nullptr;
  QToolButton* WriteButton = nullptr;
  QLabel* InfoPicture = nullptr;
  QAction *act_read = nullptr, *act_write = nullptr, *act_stop = nullptr, *act_copy = nullptr, *act_paste = nullptr,
          *act_cut = nullptr, *act_clean = nullptr, *act_expand = nullptr, *act_contract = nullptr,
          *act_edit = nullptr, *act_sort = nullptr, *act_select_all = nullptr, *act_fread = nullptr,
          *act_fwrite = nullptr, *act_fread_def = nullptr, *act_fwrite_def = nullptr, *act_close = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void BuildActions();
  void BeginTransfer(QToolButton* started);
  void EndTransfer();
  // The closing steps; false (the window stays open) when a page the
  // operator chose to save could not be written.
  bool CloseChecks();

  std::string folder_;
  panels::UvlVariant variant_;
  panels::TransceiverMaker make_transceiver_;
  std::array<std::unique_ptr<panels::UvlPageStore>, 4> stores_;
  panels::UvlPage page_ = panels::UvlPage::kFire;
  int chosen_tab_ = 0;
  bool busy_ = false;
  bool closed_ = false;
  QToolButton* started_button_ = nullptr;
  std::unique_ptr<panels::UvlTransferSink> sink_;
  std::unique_ptr<panels::UvlTransferThread> thread_;
};

namespace panels_ui {

// The window of a panel instrument, modal.
void ShowUvlWindow(QWidget* owner, rs_device& device);

}  // namespace panels_ui
