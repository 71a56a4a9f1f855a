/*
 * Collects line scans in a scrolled window, one row per scan with a small graph, the block's
 * address and a score, and exports the rows as an HTML page with pictures. AddRow has ScanRowGraph
 * draw the graph and keeps the image and labels in rows_, from which the report is later built. A
 * press on a graph goes through eventFilter to ImageMouseDown, which puts the threshold and
 * address in the status bar. The page names its pictures without a path, so ExportReport writes
 * them into the page's own folder.
 */
#include "multiline/ui/scan_results_form.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "services/file_backup.h"
#include "site/controller_identity.h"

// A closing window clears this just when it still points to that window, so closing an older one
// leaves a newer one's pointer in place.
TFScanRes* FScanRes = nullptr;

namespace {

// With a frame one pixel wide, 258 by 66 leaves 256 columns and 64 rows for the graph.
constexpr int kScanResImageWidth = 258;
constexpr int kScanResImageHeight = 66;

// The client area has no layout, so the label is placed and sized by hand. show() is needed
// because Qt does not show a child added to a parent that is already visible.
QLabel* ScanResLabel(QWidget* parent, const std::string& text, int left, int top) {
  auto* label = new QLabel(foundation::U(text), parent);
  label->move(left, top);
  label->adjustSize();
  label->show();
  return label;
}

}  // namespace

namespace multiline {

// Draws one vertical line per threshold, its height and its colour both taken from the share of
// probes counted there.
QImage ScanRowGraph(const ScanCounts& scan) {
  QImage image(kScanResImageWidth, kScanResImageHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, kScanResImageWidth - 1, kScanResImageHeight - 1);
  const int64_t p = scan.probes;
  for (int i = 0; i < kScanThresholds; ++i) {
    const int64_t c = scan.counts[static_cast<size_t>(i)];
    int64_t top = 257;
    int64_t q = 0;
    // Without probes there is nothing to divide by: the preset 257 / 4 gives row 64, so the
    // columns shrink to red dots on the base line.
    if (p != 0) {
      top = 256 - c * 256 / p;
      q = c * 100 / p;
    }
    // With 100 probes, 50 counts give top 128 and q 50, a blue line from row 64 up to row 32. 100
    // counts give a green line up to row 0, and 10 counts a red one, since blue begins at 11
    // percent and green at 90. The clamp limits the line's end when a count exceeds the probes.
    painter.setPen(q < 11 ? QColor(255, 0, 0) : q < 90 ? QColor(0, 0, 255) : QColor(0, 128, 0));
    painter.drawLine(i + 1, 64, i + 1, static_cast<int>(std::clamp<int64_t>(top / 4, -1, 65)));
  }
  return image;
}

}  // namespace multiline

// Qt deletes the window after it closes, so it must be created with new and must not be held by
// anything that would delete it again.
TFScanRes::TFScanRes(QWidget* owner, bool scale_flag) : QWidget(owner, Qt::Window), ScaleFlag(scale_flag) {
  setObjectName("FScanRes");
  setWindowTitle(foundation::U("Результаты сканирования"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(640, 420);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QMenuBar(this);
  bar->setObjectName("MainMenu1");
  QMenu* file = bar->addMenu(foundation::U("Файл"));
  QAction* save = file->addAction(foundation::U("Сохранить как..."));
  save->setObjectName("mExport");
  connect(save, &QAction::triggered, this, [this] { mExportClick(); });
  file->addSeparator();
  QAction* exit = file->addAction(foundation::U("Выход"));
  exit->setObjectName("mExit");
  connect(exit, &QAction::triggered, this, [this] { mExitClick(); });
  layout->setMenuBar(bar);
  scroll_ = new QScrollArea(this);
  // The scroll area takes ownership of this widget but does not resize it, so its size is whatever
  // AddRow last set.
  client_ = new QWidget;
  client_->setObjectName("ScanResClient");
  client_->resize(620, 16);
  scroll_->setWidget(client_);
  layout->addWidget(scroll_);
  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar1");
  for (int i = 0; i < 2; ++i) {
    panels_[i] = new QLabel(status);
    panels_[i]->setObjectName(QString("Panel%1").arg(i));
    // The threshold panel keeps its width; the address panel grows from its
    // width to its text ("Адрес=7").
    if (i == 0)
      panels_[i]->setFixedWidth(400);
    else
      panels_[i]->setMinimumWidth(50);
    status->addWidget(panels_[i]);
  }
  layout->addWidget(status);
  // Comes after the default size is set; SaveFormParams in closeEvent is its counterpart.
  LoadFormParams(this);
}

// Covers a window destroyed without being closed, for example together with its owner.
TFScanRes::~TFScanRes() {
  if (FScanRes == this) FScanRes = nullptr;
}

void TFScanRes::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  // Qt defers the deletion of a closed window, so the global is cleared here and not left naming a
  // closed window until the destructor runs.
  if (FScanRes == this) FScanRes = nullptr;
  QWidget::closeEvent(event);
}

// The index must be 0 for the threshold panel or 1 for the address panel; it is not checked.
std::string TFScanRes::PanelText(int i) const { return panels_[i]->text().toStdString(); }

void TFScanRes::AddRow(const SRufDevice& device, bool with_block, const multiline::ScanCounts& scan) {
  // Rows sit one under another in the scrolled client area, which grows
  // with them.
  const int y = 80 * RowCount + 16;
  // Rows start at 16 and lie 80 pixels apart: the third, with RowCount at 2, starts at 176 and
  // makes the area 256 high.
  client_->resize(client_->width(), y + 80);
  Row row;
  row.graph = multiline::ScanRowGraph(scan);
  row.image = new QLabel(client_);
  // Numbered from 1, like the picture files in the report.
  row.image->setObjectName(QString("Image%1").arg(RowCount + 1));
  row.image->setPixmap(QPixmap::fromImage(row.graph));
  row.image->setGeometry(16, y, kScanResImageWidth, kScanResImageHeight);
  // Carries the address to eventFilter, so a press needs no search through rows_.
  row.image->setProperty("tag", static_cast<int>(device.address));
  row.image->installEventFilter(this);
  row.image->show();
  if (with_block)
    row.labels.push_back(ScanResLabel(
        client_, "Блок: " + GetDeviceKindName(device) + "  ID=" + std::to_string(device.id), 282, y + 4));
  row.labels.push_back(ScanResLabel(client_, "Адрес=" + std::to_string(device.address), 314, y + 24));
  const int score = multiline::ScanScore(scan);
  QLabel* score_label = ScanResLabel(
      client_, "Показатель: " + std::to_string(score) + " % " + multiline::WorkingRangeText(scan, ScaleFlag), 314,
      y + 44);
  // A score of 9 is marked red, a score of 10 is not.
  if (score < 10) score_label->setStyleSheet("background-color: rgb(255, 0, 0); color: white;");
  row.labels.push_back(score_label);
  rows_.push_back(std::move(row));
  ++RowCount;
}

// Installed on the row images, whose tag holds the address. A press of any mouse button is
// consumed here; other events take their normal way.
bool TFScanRes::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    ImageMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint().x(), watched->property("tag").toInt());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Turns the column into a threshold by taking off 30 with ScaleFlag set and 128 without it: column
// 158 reads as 128 or as 30.
void TFScanRes::ImageMouseDown(int x, int tag) {
  if (x < 0) return;
  const int t = x - (ScaleFlag ? 30 : 128);
  panels_[0]->setText("Порог=" + QString::number(t));
  setWindowTitle(foundation::U("Результаты сканирования...Порог=") + QString::number(t));
  panels_[1]->setText("Адрес=" + QString::number(tag));
}

// Builds the page in memory with CRLF line ends. scale_flag picks the offset used by the click
// script, while the label texts stay as AddRow made them with the ScaleFlag member.
std::string TFScanRes::ReportHtml(bool scale_flag) const {
  const std::string offset = scale_flag ? "30" : "128";
  std::string page;
  auto line = [&page](const std::string& text) { page += text + "\r\n"; };
  line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
  line("<html>");
  line("<head>");
  line("<title>Отчет</title>");
  std::string script;
  for (const char* part : {"<script>", scale_flag ? "    function fPosX(posx)" : "function fPosX(posx)", "{",
                           "var obj=document.getElementById(\"img\");", "img_x=obj.offsetLeft;", "new_x=posx-img_x;",
                           "window.status=('Порог = ' + new_x);", "}", "</script>"})
    script += std::string(part) + "\r\n";
  line(script);
  line("</head>");
  line("<body>");
  line("<table border=\"1\" bgcolor=\"#ccffcc\" cellpadding=\"20\" cellspacing=\"3\" bordercolor=\"#3300cc\">");
  for (size_t n = 0; n < rows_.size(); ++n) {
    line("<tr>");
    line("<td>");
    line("<img src=\"Image" + std::to_string(n + 1) +
         ".bmp\" alt=\"\" id='img' onclick=\"javascript:if(navigator.appName.substring "
         "(0,3)=='Mic'){window.status = 'Порог = ' + (event.offsetX - " +
         offset + ")}else {fPosX(event.pageX-" + offset + ")};\">");
    line("</td>");
    line("<td>");
    for (const QLabel* label : rows_[n].labels) {
      line(label->text().toStdString());
      line("<br>");
    }
    // AddRow gives a row at least its address and score labels, so the cell and row opened above
    // are closed here.
    if (!rows_[n].labels.empty()) {
      line("</td>");
      line("</tr>");
    }
  }
  line("</table>");
  line("</body>");
  line("</html>");
  return page;
}

// Returns true once the page and its pictures are written where the engineer chose. A failure
// before the dialog, or a cancelled dialog, returns false without a message; a later failure first
// names the file and the reason.
bool TFScanRes::ExportReport(bool scale_flag) {
  // The page and its pictures are put together in a private temporary
  // folder (no folder of the engineer's is touched), shown in a browser
  // control, and copied where the engineer chooses.
  QTemporaryDir work;
  if (!work.isValid()) return false;
  const std::string folder = work.path().toStdString();
  const std::string page = ReportHtml(scale_flag);
  if (!services::SaveUserFile(folder + "/Report.html", page)) return false;
  for (size_t n = 0; n < rows_.size(); ++n)
    if (!services::SaveUserFile(folder + "/Image" + std::to_string(n + 1) + ".bmp", chart_pictures::ImageFileBytes(rows_[n].graph, "BMP")))
      return false;
  // The hidden browser serves as a check: if the page just written yields no text, the export ends
  // before a file name is asked for.
  auto* browser = new QTextBrowser(this);
  browser->setObjectName("WebBrowser1");
  browser->hide();
  browser->setSource(QUrl::fromLocalFile(work.path() + "/Report.html"));
  const bool rendered = !browser->toPlainText().isEmpty();
  delete browser;
  if (!rendered) return false;

  DialogRequest request;
  request.kind = "savefile";
  request.caption = "SaveDialog1";
  request.text = "Страница HTML (*.html)|*.html";
  request.value = "html";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return false;
  const services::FileSave saved = services::SaveUserFile(answer.value, page);
  if (!saved) {
    foundation::MessageBoxText("Не удалось записать файл " + answer.value + ": " + saved.reason, MB_OK | MB_ICONERROR);
    return false;
  }
  // The page may be given any name, but the pictures stay Image1.bmp, Image2.bmp and so on beside
  // it, because the page refers to them by those names.
  const std::string target = QFileInfo(foundation::U(answer.value)).absolutePath().toStdString();
  for (size_t n = 0; n < rows_.size(); ++n) {
    const std::string path = target + "/Image" + std::to_string(n + 1) + ".bmp";
    const services::FileSave image = services::SaveUserFile(path, chart_pictures::ImageFileBytes(rows_[n].graph, "BMP"));
    // Files already written stay: if the second picture fails, the page and Image1.bmp are in the
    // chosen folder.
    if (!image) {
      foundation::MessageBoxText("Не удалось записать файл " + path + ": " + image.reason, MB_OK | MB_ICONERROR);
      return false;
    }
  }
  return true;
}
