/*
 * Shows a trip log as a time chart in a window with menus, status panels and a list of remote
 * files. A load reads the file into log_, works out the samples' drawn x in xs_ and sets the time
 * range; DrawShownSamples then picks samples for that range and plot width, builds data_ and hands
 * the series to the chart. Zooming and resizing come back to that same draw through the chart's
 * callbacks, with loaded_ and drawing_ holding it off before a load and inside itself. The options
 * are read before the first load, which needs them, and written when the window closes.
 */
#include "lift/ui/graph_ig_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "devkit/stored_timeout.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "foundation/secret_store.h"
#include "foundation/ui/chart_pictures.h"
#include "foundation/ui/chart_setup.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "lift/cur_dir.h"
#include "lift/trip_log.h"
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "recorder/recorder_connections.h"
#include "recorder/ui/channel_editor.h"
#include "services/file_backup.h"
#include "site/site_list.h"

TGraphIG* GraphIG = nullptr;

namespace {

// A step line: each sample is reached by a level run from the previous one.
// Index of a sample in the drawn points: 0 for the first, 2 i after.
int GraphIgDrawnIndex(size_t sample) { return sample == 0 ? 0 : static_cast<int>(2 * sample); }
// The way back from a drawn point to its sample. In a step series sample 3 owns points 5 (the
// corner, at its time with the previous value) and 6 (the sample itself); (5 + 1) / 2 and (6 + 1)
// / 2 both give 3, so a click on the corner finds the sample the level run leads to.
size_t GraphIgSampleIndex(int drawn, bool steps) {
  if (!steps) return static_cast<size_t>(drawn);
  return static_cast<size_t>((drawn + 1) / 2);
}
// DrawSeries and ShowPointHint both ask here, so the index mapping agrees with what was drawn. The
// mode series has one drawn point per sample.
bool GraphIgSteps(int series) { return series != lift::kSeriesMode; }

// A date-time as drawn (foundation::DateTimeToMsecs: the local midnight of
// its day plus the milliseconds into the day), the day's midnight worked
// out once for the run of values of one day.
class GraphIgDrawnTime {
 public:
  // Milliseconds for the chart's time axis; a time that TripTimeUsable refuses is drawn at 0.
  double operator()(double t) {
    if (!lift::TripTimeUsable(t)) return 0.0;
    // day_ starts as NaN, which fails both comparisons, so the negated test enters the branch on
    // the first call. Turned round into "t < day_ || t >= day_ + 1" it would be false for NaN and
    // midnight_ would stay 0.
    if (!(t >= day_ && t < day_ + 1)) {
      day_ = std::floor(t);
      midnight_ = foundation::DateTimeToMsecs(day_);
    }
    // Rounded, as a fraction of a day is seldom exact in binary. For t = 45000.5 the part within
    // the day is 0.5, that is 43,200,000 ms after midnight.
    return midnight_ + static_cast<double>(std::llround((t - day_) * 86400000.0));
  }

 private:
  double day_ = NAN;
  double midnight_ = 0;
};

// Pixel columns of the plot area; a chart not laid out yet gets as many as
// a wide screen has.
int GraphIgColumns(const QRectF& area) {
  // A partly covered pixel counts as a column: 700.2 gives 701. A width under 16 is taken as no
  // layout yet.
  const int width = static_cast<int>(std::ceil(area.width()));
  return width >= 16 ? width : 4096;
}

// The least width of the status panel that shows the device's settings.
constexpr int kSettingsPanelWidth = 50;

}  // namespace

// The order matters: the menus connect to ListBox2, which BuildChart makes, ApplyOptions looks up
// the actions BuildMenus makes, and the load passes options_.mode_line on to the chart's data.
TGraphIG::TGraphIG(QWidget* owner, const std::string& file_name, bool ig, int32_t site_index, int32_t device_address)
    : QMainWindow(owner), current_file_(file_name), ig_(ig), site_index_(site_index), device_address_(device_address) {
  setObjectName("GraphIG");
  // Closing the window deletes it, so it has to be created with new, and a pointer to it must not
  // be used after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowTitle(foundation::U("Протокол срабатывания защитого устройства"));
  resize(800, 500);
  // The newest viewer takes the global pointer; an older one that is still open is no longer
  // reached through it.
  GraphIG = this;
  BuildChart();
  BuildMenus();
  for (size_t i = 0; i < panels_.size(); ++i) {
    panels_[i] = new QLabel(this);
    panels_[i]->setObjectName(QString("StatusPanel%1").arg(i));
    statusBar()->addWidget(panels_[i], i == 2 ? 1 : 0);
  }
  panels_[0]->setMinimumWidth(240);
  panels_[1]->setMinimumWidth(70);
  panels_[2]->setMinimumWidth(kSettingsPanelWidth);
  ShowModeCaptions();
  recorder::FitStatusBarHeight(statusBar());

  // What the Builder's FormCreate does.
  if (ParamsIni) foundation::LoadForm(*ParamsIni, this);
  ReadSettings();
  ApplyOptions();
  if (sys::FileExists(current_file_)) {
    setWindowTitle(foundation::U(current_file_));
    ShowModeCaptions();
    LoadTripLog();
  }
  // Connecting at opening runs once the window is up.
  if (options_.ftp_auto) QTimer::singleShot(0, this, [this] { RecorderClick(); });
}

TGraphIG::~TGraphIG() {
  // A viewer opened later may have taken the pointer over; then it must stay.
  if (GraphIG == this) GraphIG = nullptr;
}

void TGraphIG::BuildChart() {
  splitter_ = new QSplitter(Qt::Horizontal, this);
  ListBox2 = new QListWidget(splitter_);
  ListBox2->setObjectName("ListBox2");
  ListBox2->hide();
  auto* chart_box = new QWidget(splitter_);
  chart_ = foundation::MakeChartView(chart_box, "Chart1");
  QWidget* view = chart_->Widget();
  view->setGeometry(0, 0, 800, 460);
  splitter_->addWidget(ListBox2);
  splitter_->addWidget(chart_box);
  // Index 1 is the chart's box: it takes the extra width when the window grows.
  splitter_->setStretchFactor(1, 1);
  setCentralWidget(splitter_);
  // The chart fills its box; the hidden lists and the markers sit on it.
  chart_box->installEventFilter(this);
  // The dragged width goes into options_, from where ApplyOptions sets it again.
  connect(splitter_, &QSplitter::splitterMoved, this, [this] { options_.lb2_width = ListBox2->width(); });

  chart_->SetValueRange(0, 255);
  chart_->SetTimeAxis("dd.MM.yy hh:mm", Qt::black);
  // Series are added in the order of their numbers, because later calls address a chart series by
  // its trip series number. The pen width rests on that order too: numbers up to kSeriesValue get
  // 4, except the mode line, and those after it 1.
  for (int i = 0; i < lift::kTripSeriesCount; ++i) {
    foundation::ChartPen pen{foundation::WinColor(lift::TripSeriesColor(i)),
                             i == lift::kSeriesMode ? 1 : (i <= lift::kSeriesValue ? 4 : 1)};
    if (i == lift::kSeriesMode) pen.color = Qt::black;
    chart_->AddSeries(foundation::U(lift::TripSeriesTitle(i)), pen);
    chart_->SetSeriesVisible(i, false);
  }
  // The chart reports the clicked point by its coordinates. NearestPoint turns them into an index
  // among the drawn points, corners included, which ShowPointHint maps to a sample; the hint goes
  // where the mouse is, in the chart widget's own coordinates.
  chart_->OnPointClicked([this](int series, const QPointF& point) {
    const QPoint at = chart_->Widget()->mapFromGlobal(QCursor::pos());
    ShowPointHint(series, foundation::NearestPoint(chart_->Points(series), point), at.x(), at.y());
  });
  chart_->SetSeriesMarkers(lift::kSeriesValue, 6);

  ListBox1 = new QListWidget(view);
  ListBox1->setObjectName("ListBox1");
  ListBox1->hide();
  ListBox3 = new QListWidget(view);
  ListBox3->setObjectName("ListBox3");
  ListBox3->hide();
  LabelInfo = chart_pictures::MakeInfoLabel(view, "LabelInfo");
  ShapeRto = new QLabel(view);
  ShapeRto->setObjectName("ShapeRto");
  ShapeRto->setStyleSheet("background-color: #0000FF;");
  ShapeRod = new QLabel(view);
  ShapeRod->setObjectName("ShapeRod");
  ShapeRod->setStyleSheet("background-color: #800080;");
  Label1 = new QLabel(view);
  Label1->setObjectName("Label1");
  Label2 = new QLabel(view);
  Label2->setObjectName("Label2");
  // A new plot area moves the markers, which are placed by pixels, and may need more samples than
  // were drawn. Before a file is loaded the draw returns at once.
  chart_->OnPlotAreaChanged([this] {
    PlaceBandMarkers();
    DrawShownSamples(false);
  });
  // A zoom or a scroll hides the band markers; undoing the zoom shows them.
  chart_->OnTimeRangeChanged([this] {
    const bool zoomed = chart_->Zoomed();
    ShapeRto->setVisible(!zoomed);
    ShapeRod->setVisible(!zoomed);
    DrawShownSamples(false);
  });
  chart_->OnMouseMove([this] { LabelInfo->hide(); });
}

// The chart's widget is in no layout, so its size is set here whenever its box is resized. The
// event is passed on, not consumed.
bool TGraphIG::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && chart_ != nullptr && watched == chart_->Widget()->parentWidget())
    chart_->Widget()->resize(chart_->Widget()->parentWidget()->size());
  return QMainWindow::eventFilter(watched, event);
}

// Finds a menu item by the object name given to it in BuildMenus, so renaming an item there means
// changing the callers that look it up.
QAction* TGraphIG::Action(const char* name) const { return findChild<QAction*>(name); }

void TGraphIG::BuildMenus() {
  // Makes one menu item and names it for Action(). Qt switches a checkable item before it sends
  // triggered, so a handler that asks isChecked() gets the new state.
  auto add = [this](QMenu* menu, const char* name, const char* caption, const QKeySequence& key,
                    std::function<void()> run, bool checkable = false) {
    auto* a = menu->addAction(foundation::U(caption));
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, [run] { run(); });
    return a;
  };
  QMenu* file = menuBar()->addMenu(foundation::U("&Файл"));
  file->setObjectName("File1");
  add(file, "Ftp1", "FTP", QKeySequence(Qt::Key_F4), [this] { FtpClick(); });
  add(file, "Recorder1", "Домовой регистратор", QKeySequence(Qt::Key_F5), [this] { RecorderClick(); });
  add(file, "Open1", "О&ткрыть...", QKeySequence(Qt::Key_F3), [this] { OpenWithDialog(); });
  add(file, "SaveAs1", "&Сохранить как...", QKeySequence(Qt::Key_F2), [this] { SaveWithDialog(); });
  add(file, "Clear1", "&Очистить", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { ClearCurrentFile(); });
  QMenu* copy = file->addMenu(foundation::U("Копировать в буфер обмена"));
  copy->setObjectName("Copy1");
  add(copy, "CopyBmp", "BMP", {}, [this] { chart_pictures::CopyChartImage(chart_); });
  add(copy, "CopyWmf", "WMF", {}, [this] { chart_pictures::CopyChartSvg(chart_); });
  add(copy, "CopyEmf", "EMF", {}, [this] { chart_pictures::CopyChartSvg(chart_); });
  file->addSeparator();
  add(file, "Exit1", "&Выход", {}, [this] { close(); });

  QMenu* settings = menuBar()->addMenu(foundation::U("&Настройки"));
  settings->setObjectName("Settings1");
  add(settings, "AutoFtp1", "Автоматически подключаться к ДР", {}, [this] {
    options_.ftp_auto = Action("AutoFtp1")->isChecked();
  }, true);
  add(settings, "LogDir1", "Указать имя каталога протоколов в ДР", {}, [this] { AskLogFolder(); });
  add(settings, "LogDirDr1", "Использовать путь по умолчанию ДР", {}, [this] { options_.log_dir = "/mnt/dos/log/"; });
  add(settings, "LogDirFnv1", "Использовать путь по умолчанию ФНВ-ПК", {},
      [this] { options_.log_dir = "/mnt/flash/log/"; });
  settings->addSeparator();
  add(settings, "Gradient1", "&Градиентная заливка", QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
    options_.use_gradient = Action("Gradient1")->isChecked();
    ApplyOptions();
  }, true);
  add(settings, "EndColor1", "&Цвет фона верхний", QKeySequence(Qt::CTRL | Qt::Key_U), [this] {
    if (PickColor(options_.end_color)) ApplyOptions();
  });
  add(settings, "StartColor1", "Цвет фона &нижний", QKeySequence(Qt::CTRL | Qt::Key_D), [this] {
    if (PickColor(options_.start_color)) ApplyOptions();
  });
  add(settings, "Animation1", "Анимация просмотра", QKeySequence(Qt::CTRL | Qt::Key_A), [this] {
    options_.animated_zoom = Action("Animation1")->isChecked();
    ApplyOptions();
  }, true);

  QMenu* view = menuBar()->addMenu(foundation::U("&Вид"));
  view->setObjectName("View1");
  // In the ИФГЗ mode the choice is just kept. In the ИГ mode the line is shown or hidden at once,
  // without building data_ again; the next draw passes the same flag to BuildTripChart.
  add(view, "ModeLine1", "&Линия режима ИГ", {}, [this] {
    options_.mode_line = Action("ModeLine1")->isChecked();
    if (ig_) {
      foundation::ChartPen pen = chart_->SeriesPen(lift::kSeriesMode);
      pen.style = Qt::SolidLine;
      chart_->SetSeriesPen(lift::kSeriesMode, pen);
      chart_->SetSeriesVisible(lift::kSeriesMode, options_.mode_line);
    }
  }, true);
  add(view, "Dot1", "&Пунктирные линии порогов", {}, [this] {
    options_.dot = Action("Dot1")->isChecked();
    ApplyThresholdPens();
  }, true);
  add(view, "FtpLog1", "FTP протокол", {}, [this] { ShowFtpLog(); });
  add(view, "ProgramLog1", "Протокол программы", {}, [this] { ShowProgramLog(); });

  // The file list's popup menu.
  auto* popup = new QMenu(this);
  popup->setObjectName("PopupMenu1");
  add(popup, "pmMove", "Переместить в архив текущий файл", {}, [this] { MoveToArchive(); });
  add(popup, "pmMoveAll", "Переместить в архив все файлы", {}, [] {})->setEnabled(false);
  add(popup, "pmDelete", "Удалить текущий файл", {}, [this] { DeleteCurrentFile(); });
  add(popup, "pmDelAll", "Удалить все файлы", {}, [this] { DeleteAllFiles(); });
  popup->addSeparator();
  // The three filter items start checked, and switching one lists the remote folder again if a
  // host is set. setChecked sends toggled but not triggered, so building the menu starts no
  // listing.
  for (const auto& [name, caption] : {std::pair<const char*, const char*>{"pmFileFilter", "Фильтрация имен файлов"},
                                      {"pmIG", "Протоколы ИГ"},
                                      {"pmIFGZ", "Протоколы ИФГЗ"}}) {
    QAction* a = add(popup, name, caption, {}, [this] {
      if (!options_.ftp_host.empty()) ReadRemoteList();
    }, true);
    a->setChecked(true);
  }
  ListBox2->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListBox2, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint& at) { popup->popup(ListBox2->mapToGlobal(at)); });
  connect(ListBox2, &QListWidget::itemActivated, this, [this] { ReadRemoteFile(); });
}

// Changes `color` and returns true just for a confirmed answer that reads as a number. std::stoul
// throws on text with no leading number or one too large; that ends in false with the colour as it
// was.
bool TGraphIG::PickColor(uint32_t& color) {
  DialogRequest r;
  r.kind = "color";
  r.value = std::to_string(color);
  const DialogAnswer a = foundation::RunDialog(r);
  if (a.button != IDOK || a.value.empty()) return false;
  try {
    // Keeps the low 24 bits, the three colour bytes: 0x01FF8040 becomes 0xFF8040.
    color = static_cast<uint32_t>(std::stoul(a.value)) & 0xFFFFFF;
  } catch (...) {
    return false;
  }
  return true;
}

std::string TGraphIG::SettingsFile() const { return GetObjectFilePath(site_index_, "GraphIg.ini"); }

std::string TGraphIG::FtpPasswordName() const {
  return recorder::PasswordName({options_.ftp_host, options_.ftp_user, std::string(), std::string()});
}

void TGraphIG::ReadSettings() {
  const std::string path = SettingsFile();
  TFastIniFile ini(path);
  // A damaged number or flag keeps what the window starts with and is
  // reported naming the file's line.
  std::string bytes;
  // When the file can't be read as bytes, the check works on the text the ini object gives
  // instead.
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, nullptr)) bytes = ini.ToFileBytes();
  foundation::SavedFileCheck check(path, bytes);
  lift::ReadGraphIgSettings(ini, options_, &check);
  // The FTP password lives in the keyring (an older version's file held it).
  options_.ftp_password = foundation::ReadSettingSecret(ini, "FTP", "Password", FtpPasswordName());
  // The FTP dialog takes whole seconds: at least one, no longer than a
  // window waits.
  options_.ftp_timeout = devkit::ReadStoredTimeout(ini, "FTP", "TimeOut", 2000,
                                                   devkit::TimeoutRange{1000, devkit::kLongestAnswerTimeoutMs});
  if (!check.ok()) foundation::MessageBoxText(check.error(), MB_OK | MB_ICONWARNING);
}

void TGraphIG::WriteSettings() {
  TFastIniFile ini(SettingsFile());
  lift::WriteGraphIgSettings(ini, options_);
  // An empty password is not written, so emptying it does not overwrite the one kept earlier.
  if (!options_.ftp_password.empty())
    foundation::WriteSettingSecret(ini, "FTP", "Password", FtpPasswordName(), options_.ftp_password);
  ini.Save();
}

// Brings the menu ticks, the chart and the file list in line with options_. setChecked does not
// send triggered, so the handlers that call this method are not run again from here.
void TGraphIG::ApplyOptions() {
  Action("Gradient1")->setChecked(options_.use_gradient);
  Action("Animation1")->setChecked(options_.animated_zoom);
  Action("ModeLine1")->setChecked(options_.mode_line);
  Action("Dot1")->setChecked(options_.dot);
  Action("AutoFtp1")->setChecked(options_.ftp_auto);
  TChartGradient gradient;
  gradient.Visible = options_.use_gradient;
  gradient.StartColor = options_.start_color;
  gradient.EndColor = options_.end_color;
  foundation::ApplyChartGradient(chart_, gradient);
  chart_->SetAnimated(options_.animated_zoom);
  ApplyThresholdPens();
  ListBox2->resize(options_.lb2_width, ListBox2->height());
}

// The loop takes the series from kSeriesR4H to the last, so a threshold line has to be numbered in
// that range to follow the dotted setting; TripSeriesDotted decides for each one.
void TGraphIG::ApplyThresholdPens() {
  for (int i = lift::kSeriesR4H; i < lift::kTripSeriesCount; ++i) {
    foundation::ChartPen pen = chart_->SeriesPen(i);
    pen.style = lift::TripSeriesDotted(i, options_.dot) ? Qt::DotLine : Qt::SolidLine;
    chart_->SetSeriesPen(i, pen);
  }
}

// Has to run after each change of ig_, or the captions stay those of the other device. The labels
// are fitted to their new texts here, and PlaceBandMarkers uses the height of Label2.
void TGraphIG::ShowModeCaptions() {
  panels_[1]->setText(foundation::U(lift::TripModeName(ig_)));
  chart_->SetValueTitle(foundation::U(lift::TripAxisTitle(ig_)));
  Label1->setText(foundation::U(lift::TripSignalALabel(ig_)));
  Label2->setText(foundation::U(lift::TripSignalBLabel(ig_)));
  Label1->adjustSize();
  Label2->adjustSize();
}

QString TGraphIG::StatusText(int panel) const {
  return panel >= 0 && panel < 3 ? panels_[static_cast<size_t>(panel)]->text() : QString();
}

// The hidden list collects the lines with their date and time; the first status panel shows just
// the latest text, without them.
void TGraphIG::LogProgram(const std::string& text) {
  const QString stamp = QLocale::system().toString(QDateTime::currentDateTime().date(), QLocale::ShortFormat) + " " +
                        QLocale::system().toString(QDateTime::currentDateTime().time(), QLocale::LongFormat);
  ListBox3->addItem(stamp + " " + foundation::U(text));
  panels_[0]->setText(foundation::U(text));
}

// Replaces one chart series. In a step series the samples (0, 10) and (100, 20) become the points
// (0, 10), (100, 10), (100, 20): n samples give 2 n - 1 points, which the reserve covers.
void TGraphIG::DrawSeries(int index, const lift::TripSeriesData& data) {
  const bool steps = GraphIgSteps(index);
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(data.points.size() * 2));
  GraphIgDrawnTime drawn_time;
  for (size_t i = 0; i < data.points.size(); ++i) {
    const double x = drawn_time(data.points[i].x);
    if (steps && i > 0) points.append(QPointF(x, data.points[i - 1].y));
    points.append(QPointF(x, data.points[i].y));
  }
  // Styles go by point index, so the old ones are cleared before the points they belonged to are
  // replaced.
  chart_->ClearPointStyles(index);
  chart_->Replace(index, points);
  if (index == lift::kSeriesValue) {
    // Each sample's marker in its colour; the level runs' corners have none.
    QList<QColor> styles(points.size());
    // The value series is drawn in steps, so the colour of sample 2 goes to point 4, while corners
    // 1 and 3 keep an invalid QColor.
    for (size_t i = 0; i < data.points.size(); ++i)
      styles[GraphIgDrawnIndex(i)] = foundation::WinColor(data.points[i].color);
    chart_->SetPointStyles(index, styles);
  }
}

// Loads current_file_ in the mode ig_ gives. A missing file leaves chart and data untouched; one
// that is too short empties them and is reported.
void TGraphIG::LoadTripLog() {
  TWaitCursor wait;
  lift::TripLog log;
  const lift::TripLoadResult result = lift::LoadTripLogFile(current_file_, ig_, log);
  if (result == lift::TripLoadResult::kNoFile) return;
  // Emptied before the length is judged, so that a file that is too short does not leave the
  // previous trip on show under the new title.
  for (int i = 0; i < lift::kTripSeriesCount; ++i) {
    chart_->SetSeriesVisible(i, false);
    chart_->Clear(i);
  }
  data_ = lift::TripChart{};
  log_ = lift::TripLog{};
  xs_.clear();
  loaded_ = false;
  if (result == lift::TripLoadResult::kTooShort) {
    foundation::MessageBoxCaption(current_file_, "Недостаточно данных в файле...", MB_OK);
    return;
  }
  log_ = std::move(log);
  // The chart spans every point: the samples and the threshold lines'
  // ends (a recorder file's last one at the trip's time).
  double first = INFINITY, last = -INFINITY;
  GraphIgDrawnTime drawn_time;
  xs_.resize(log_.samples.size());
  for (size_t i = 0; i < log_.samples.size(); ++i) {
    const double t = log_.samples[i].time;
    // std::min and std::max return their first argument when the comparison fails, so a NaN time
    // does not spoil the range. With no samples both ends stay infinite and meet the
    // TripTimeUsable test below.
    first = std::min(first, t);
    last = std::max(last, t);
    xs_[i] = drawn_time(t);
  }
  // A live log has no trip time: its 0 would mean 1899-12-30 and stretch the axis back to that
  // day.
  if (!log_.live && !log_.samples.empty()) {
    first = std::min(first, log_.trip_time);
    last = std::max(last, log_.trip_time);
  }
  loaded_ = true;
  // Setting the range can call back into DrawShownSamples; the flag holds that draw off, so the
  // series are drawn once, by the forced call below.
  drawing_ = true;
  if (lift::TripTimeUsable(first) && lift::TripTimeUsable(last))
    foundation::SetTimeRange(chart_, foundation::DateTimeToMsecs(first), foundation::DateTimeToMsecs(last));
  else
    foundation::SetTimeRange(chart_, 0, 0);
  drawing_ = false;
  // Forced, because the new file may have the very range and width drawn last, and the unforced
  // call would then return early. It fills data_, which the lines below read.
  DrawShownSamples(true);
  if (data_.settings_shown) {
    // The settings line is shown whole: the panel (and the window) grows to it.
    panels_[2]->setText(foundation::U(data_.settings_text));
    panels_[2]->setMinimumWidth(std::max(kSettingsPanelWidth, panels_[2]->sizeHint().width()));
    // The window widens at once to the status line's panels together (the
    // size grip's room included): the line is never cut by the window's
    // edge.
    if (QLayout* bar = statusBar()->layout()) bar->activate();
    // Asked after the layout has been activated, so that it counts the panel's new least width.
    // The window is widened but not narrowed: 800 stays 800 when 700 would do.
    const int least = statusBar()->minimumSizeHint().width();
    if (width() < least) resize(least, height());
  }
  // Visibility is set here and not in DrawSeries, so a redraw after a zoom does not bring back a
  // series that was switched off.
  for (int i = 0; i < lift::kTripSeriesCount; ++i) chart_->SetSeriesVisible(i, data_.series[static_cast<size_t>(i)].visible);
  PlaceBandMarkers();
}

void TGraphIG::DrawShownSamples(bool force) {
  // drawing_ stops a callback sent while points are being replaced from starting a second draw
  // within the first.
  if (!loaded_ || drawing_) return;
  double first = 0, last = 0;
  chart_->TimeRange(&first, &last);
  // With 900 columns drawn, narrowing to 700 at the same range draws nothing new, while widening
  // to 901 picks the samples again.
  const int columns = GraphIgColumns(chart_->PlotArea());
  // A narrower chart than drawn for keeps its look with the samples it has.
  if (!force && first == drawn_first_ && last == drawn_last_ && columns <= drawn_columns_) return;
  drawing_ = true;
  drawn_first_ = first;
  drawn_last_ = last;
  drawn_columns_ = columns;
  const lift::TripShownSamples shown = lift::ShownTripSamples(log_.samples, xs_, first, last, columns);
  // data_ is replaced together with the chart's points, because ShowPointHint uses point numbers
  // from the chart to index data_.
  data_ = lift::BuildTripChart(log_, ig_, options_.mode_line, shown);
  for (int i = 0; i < lift::kTripSeriesCount; ++i) DrawSeries(i, data_.series[static_cast<size_t>(i)]);
  drawing_ = false;
}

// The mode is set from the name before the load, which decodes the samples by it. A name that is
// not one of the ИФГЗ ones is read as ИГ.
void TGraphIG::OpenTripFile(const std::string& path) {
  current_file_ = path;
  setWindowTitle(foundation::U(path));
  ig_ = !lift::IsIfgzName(path);
  ShowModeCaptions();
  LoadTripLog();
}

void TGraphIG::OpenWithDialog() {
  CURDIR keep;
  DialogRequest r;
  r.kind = "openfile";
  r.text =
      "Файлы отладки ИГ (*.ig2)|*.ig2|Файлы отладки ИФГЗ (*.ifg)|*.ifg|Файлы отладки ИГ (*.ig)|*.ig|"
      "Файлы отладки ИФГЗ (*.ifgz)|*.ifgz";
  r.value = current_file_;
  const DialogAnswer a = foundation::RunDialog(r);
  if (a.button != IDOK || a.value.empty()) return;
  // Checked before OpenTripFile, so a name with no file leaves the current file, the mode and the
  // chart as they were.
  if (!sys::FileExists(a.value)) {
    foundation::MessageBoxText("Файл не найден: " + a.value, MB_OK | MB_ICONERROR);
    return;
  }
  OpenTripFile(a.value);
}

void TGraphIG::SaveWithDialog() {
  if (!sys::FileExists(current_file_)) return;
  CURDIR keep;
  DialogRequest r;
  r.kind = "savefile";
  r.caption = "Сохранить файл отладки";
  r.text = "Файлы отладки ИГ (*.ig)|*.ig|Файлы отладки ИФГЗ (*.ifgz)|*.ifgz";
  r.value = ig_ ? "ig" : "ifgz";
  const DialogAnswer a = foundation::RunDialog(r);
  if (a.button != IDOK || a.value.empty()) return;
  SaveCopyAs(a.value);
}

// Writes the current file's bytes unchanged under the new name. They are read whole first, so a
// failed read ends before the target is touched. current_file_ still names the file that was
// loaded.
void TGraphIG::SaveCopyAs(const std::string& path) {
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(current_file_, sys::kArchiveFileLimit, bytes, &code)) {
    foundation::MessageBoxText(sys::WholeFileReadText(current_file_, sys::kArchiveFileLimit, code),
                               MB_OK | MB_ICONERROR);
    return;
  }
  const services::FileSave saved = services::SaveUserFile(path, bytes);
  if (!saved) {
    foundation::MessageBoxText(saved.reason, MB_OK | MB_ICONERROR);
    return;
  }
  setWindowTitle(foundation::U(path));
}

// Deletes the current file from the disk after a Yes. The samples in memory and the drawn chart
// stay.
void TGraphIG::ClearCurrentFile() {
  if (!sys::FileExists(current_file_)) return;
  DialogRequest r;
  r.caption = current_file_;
  r.text = "Удалить? Вы уверены...";
  r.flags = MB_YESNO | MB_ICONQUESTION;
  if (foundation::RunDialog(r).button != IDYES) return;
  if (std::remove(current_file_.c_str()) != 0)
    foundation::MessageBoxText("Не удалось удалить файл " + current_file_, MB_OK | MB_ICONERROR);
}

// `index` counts drawn points and x, y are in the chart widget's coordinates. A series or index
// out of range shows nothing, and so does one past the samples now in data_.
void TGraphIG::ShowPointHint(int series, int index, int x, int y) {
  if (series < 0 || series >= lift::kTripSeriesCount || index < 0) return;
  const auto& points = data_.series[static_cast<size_t>(series)].points;
  const size_t sample = GraphIgSampleIndex(index, GraphIgSteps(series));
  if (sample >= points.size()) return;
  LabelInfo->setText(foundation::U(lift::TripPointHint(ig_, points[sample].y, points[sample].x)));
  LabelInfo->adjustSize();
  LabelInfo->move(lift::TripHintLeft(x, width()), y - 24);
  LabelInfo->show();
  LabelInfo->raise();
}

// Puts the РОД and РТО bars into the margin left of the plot, at heights given in 256ths of it.
// For a height of 512 ShapeRod starts 442 below the top and is 30 high, ShapeRto 476 and 26. The
// multiplication comes first, as 221 / 256 alone is 0 in whole numbers.
void TGraphIG::PlaceBandMarkers() {
  const QRectF area = chart_->PlotArea();
  const int l = static_cast<int>(area.left()), t = static_cast<int>(area.top()), h = static_cast<int>(area.height());
  // A left edge of 0 is taken as a chart without its layout; the markers wait for the next change
  // of the plot area.
  if (l == 0) return;
  // A margin narrower than 26 gives a width of 0 instead of a negative one.
  ShapeRod->setGeometry(4, t + h * 221 / 256, std::max(0, l - 26), h * 15 / 256);
  ShapeRto->setGeometry(4, t + h * 238 / 256, std::max(0, l - 26), h * 13 / 256);
  Label2->move(4, ShapeRod->y() - Label2->height());
  Label1->move(4, ShapeRto->y() + ShapeRto->height());
}

// Reads the file again at each show event, so the chart then covers the file's full range as it is
// on the disk; the load in the constructor ran before the window was shown.
void TGraphIG::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  LoadTripLog();
}

// The form and the options are stored here, before the close deletes the window. ParamsIni may be
// null, and then just the site's settings are written.
void TGraphIG::closeEvent(QCloseEvent* event) {
  if (ParamsIni) foundation::StoreForm(*ParamsIni, this);
  WriteSettings();
  event->accept();
}

void TGraphIG::keyPressEvent(QKeyEvent* event) {
  // Goes through close(), so Escape stores the settings like any other way of closing.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

namespace lift_ui {

// The viewer deletes itself when closed, so the caller may use the returned pointer just until
// then.
TGraphIG* OpenTripLogViewer(QWidget* owner, int32_t site_index, int32_t device_address, bool ig) {
  auto* viewer = new TGraphIG(owner, "", ig, site_index, device_address);
  viewer->show();
  return viewer;
}

}  // namespace lift_ui
