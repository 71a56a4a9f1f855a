/*
 * Shows the blocks of a DEVICE.INI as grid rows, edits them through dialogs and moves the file
 * between disk and recorder by FTP. rows_ is the model behind the grid, one entry per block in
 * file order, counted from 1 in the methods and from 0 in the vector and the grid. A block edit
 * rewrites the file through a temporary one and then calls UploadDeviceIni, which sends it in FTP
 * mode. LoadDeviceIni fills rows_ and sets shown_file_, the file an upload takes. Both
 * constructors run Build before Create, which puts settings into the built widgets.
 */
#include "recorder/ui/recorder_editor.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/secret_store.h"
#include "foundation/dialog_seam.h"
#include "devkit/stored_timeout.h"
#include "foundation/fast_ini_file.h"
#include "foundation/https/ftp_transfer.h"
#include "foundation/https/http_get.h"
#include "foundation/input_dialogs.h"
#include "foundation/message_log.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/ui/window_params.h"
#include "foundation/window_placement.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "recorder/block_rewrite.h"
#include "recorder/device_ini.h"
#include "recorder/device_lines.h"
#include "recorder/editor_settings.h"
#include "recorder/recorder_connections.h"
#include "recorder/ui/channel_editor.h"
#include "recorder/ui/device_line_editor.h"
#include "recorder/ui/fading_grid.h"
#include "recorder/ui/zfrt_editor.h"
#include "recorder/ui/recorder_ftp_form.h"
#include "services/file_backup.h"
#include "site/site_list.h"
#include "foundation/ui/qt_text.h"

namespace recorder {

namespace {

constexpr int kFixedColumns = kEditorFixedColumns;
constexpr int kMaxColumns = kEditorMaxColumns;
// The size limit given to both FTP reads: 16 * 1024 * 1024 = 16777216 bytes.
constexpr size_t kMaxIniBytes = 16 * 1024 * 1024;
// The order is shared by position with the cells in PaintRow, the columns in ActivateCell, and the
// picture columns 4 and 6 in the delegate and ApplyColumnWidths. Moving a title means changing all
// of them.
const char* const kColumnTitles[kFixedColumns] = {"N",          " Тип",     " Адрес", " Название прибора",
                                                   " Каналов", " Комментарий", " Секция"};
const char kSection[] = "FDiEdit";

using foundation::U;

// Takes the text first and the caption second, the reverse of MessageBoxCaption. Several callers
// put the message in the caption and a path in the text.
void RecorderBox(const std::string& text, const std::string& caption, unsigned flags) {
  foundation::MessageBoxCaption(caption, text, flags);
}

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A bare file name has no folder part; "./" then keeps names built on the folder in the current
// directory.
std::string FolderOf(const std::string& path) {
  const std::string folder = services::FolderOfPath(path);
  return folder.empty() ? std::string("./") : folder;
}

// Data roles of the grid's cells for the drawing below.
constexpr int kErrorMarkRole = Qt::UserRole + 1;   // column 0: the row carries the error mark
constexpr int kBlockColorRole = Qt::UserRole + 2;  // every cell: the block's colour 0x00BBGGRR

// The small pictures of the coloured grid, drawn once.
QPixmap DiEditChannelPicture() {
  // Drawn at the first call, not at program start, since a QPixmap needs the GUI application to
  // exist.
  static const QPixmap picture = [] {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setPen(QColor(0, 0, 128));
    for (int y : {4, 8, 12}) {
      painter.fillRect(2, y - 1, 3, 3, QColor(0, 128, 0));
      painter.drawLine(6, y, 13, y);
    }
    return p;
  }();
  return picture;
}

// True gives a yellow circle, false a blue square with an arrow. Both are drawn at the first call,
// whichever is asked for, and then kept.
QPixmap DiEditSectionPicture(bool ruf) {
  const auto draw = [](bool home) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    painter.setBrush(home ? QColor(255, 200, 0) : QColor(0, 160, 255));
    if (home) {
      painter.drawEllipse(QRect(2, 2, 11, 11));
    } else {
      painter.drawRect(QRect(2, 2, 11, 11));
      painter.drawLine(5, 8, 11, 8);
      painter.drawLine(9, 6, 11, 8);
      painter.drawLine(9, 10, 11, 8);
    }
    return p;
  };
  static const QPixmap ruf_picture = draw(true);
  static const QPixmap direct_picture = draw(false);
  return ruf ? ruf_picture : direct_picture;
}

QPixmap DiEditErrorPicture() {
  static const QPixmap picture = [] {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 0, 0));
    painter.drawEllipse(QRect(1, 1, 14, 14));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(5, 5, 10, 10);
    painter.drawLine(10, 5, 5, 10);
    return p;
  }();
  return picture;
}

// The data cells while colouring is on: column 0 like the title row (with
// the error picture of a marked row), the others in the block's colour
// fading downwards, the selected row on blue with its text in that colour.
class DiEditCellDelegate final : public QStyledItemDelegate {
 public:
  DiEditCellDelegate(QObject* parent, std::function<bool()> colorize)
      : QStyledItemDelegate(parent), colorize_(std::move(colorize)) {}

  // With colouring on, the base class is not called at all, so background, text, selection and
  // pictures are all drawn here. Each path out must restore the painter it saved, or the next cell
  // inherits its pen.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!colorize_()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const QRect cell = option.rect;
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->save();
    if (index.column() == 0) {
      FillRectFadingGradient(*painter, cell, 0xFFFFFF);
      FadingCellText(*painter, cell, 3, text, Qt::black);
      // QRect::right() is left + width - 1, so the 1 is added back: in a cell at 0 that is 50 wide
      // the picture starts at 49 + 1 - 20 = 30 and ends 4 pixels before the edge. The row height
      // centres it: (24 - 16) / 2 = 4 pixels down in a 24-pixel row.
      if (index.data(kErrorMarkRole).toBool())
        painter->drawPixmap(cell.right() + 1 - 20, cell.top() + (cell.height() - 16) / 2, DiEditErrorPicture());
      painter->restore();
      return;
    }
    // The one row of a grid without blocks has no items and so no colour role; it is drawn white.
    const uint32_t block = index.data(kBlockColorRole).isValid() ? index.data(kBlockColorRole).toUInt() : 0xFFFFFF;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // Colours are 0x00BBGGRR here, so 0xFF0000 is blue, not red.
    FillRectFadingGradient(*painter, cell, selected ? 0xFF0000u : block);
    const QColor text_color = selected ? foundation::WinColor(block) : QColor(Qt::black);
    int indent = 3;
    if (index.column() == 4) {
      // 2 pixels of margin, a 16-pixel picture and 2 more make 20. The indent stays when the count
      // is blank or 0 and no picture is drawn, so the numbers of the column line up.
      indent = 20;
      const QString count = text.trimmed();
      if (!count.isEmpty() && count != QLatin1String("0"))
        painter->drawPixmap(cell.left() + 2, cell.top() + (cell.height() - 16) / 2, DiEditChannelPicture());
    } else if (index.column() == 6) {
      indent = 20;
      painter->drawPixmap(cell.left() + 2, cell.top() + (cell.height() - 16) / 2,
                          DiEditSectionPicture(text.trimmed() == QLatin1String("RUF")));
    }
    FadingCellText(*painter, cell, indent, text, text_color);
    painter->restore();
  }

 private:
  std::function<bool()> colorize_;
};

}  // namespace

// Sets both text roles, as buttons draw with ButtonText and labels with WindowText. An unchanged
// colour returns early, which spares a palette change on each of the many hover and move events
// that eventFilter passes on.
void SetControlFontColor(QWidget* control, const QColor& color) {
  if (control == nullptr) return;
  QPalette palette = control->palette();
  if (palette.color(QPalette::ButtonText) == color && palette.color(QPalette::WindowText) == color) return;
  palette.setColor(QPalette::ButtonText, color);
  palette.setColor(QPalette::WindowText, color);
  control->setPalette(palette);
}

// Opens the folder of a site. With open_at_once the window starts on the folder's local
// Device.ini, which Create loads at its end; otherwise it starts in FTP mode with no file. The
// pending rollback makes the first load keep a backup.
TFDiEdit::TFDiEdit(QWidget* owner, bool open_at_once, int site, int preselected_address)
    : ormix_dialog(owner), site_(site), preselected_address_(preselected_address) {
  working_folder_ = GetObjectFilePath(site, "", 0);
  if (working_folder_.empty()) working_folder_ = "./";
  rollback_pending_ = true;
  ftp_mode_ = !open_at_once;
  if (open_at_once) {
    current_file_ = PathInFolder("Device.ini");
    load_at_creation_ = true;
  }
  Build();
  Create();
}

// Opens one given file. An existing file is loaded by Create itself. A missing one is first
// written as a new file and opened after Create, because loading needs the extra columns that
// Create reads from the settings.
TFDiEdit::TFDiEdit(QWidget* owner, bool rollback_pending, const std::string& path)
    : ormix_dialog(owner), current_file_(path), rollback_pending_(rollback_pending) {
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  working_folder_ = FolderOf(path);
  Build();
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    load_at_creation_ = true;
    Create();
    return;
  }
  Create();
  if (sys::WriteFileAtomically(path, NewDeviceIniText(CreationTimeText()))) {
    ftp_mode_ = false;
    ShowMode();
    OpenLoaded(path, true);
  }
}

TFDiEdit::~TFDiEdit() = default;

// A site has its own connection list in its folder. With a negative site number, or no path for
// the site, the name is left relative to the current directory.
std::string TFDiEdit::ConnectionsFile() const {
  if (site_ >= 0) {
    const std::string path = GetObjectFilePath(site_, "DrAdr.txt", 0);
    if (!path.empty()) return path;
  }
  return "DrAdr.txt";
}

// Makes the widgets with their fixed properties; stored widths, check marks and visibility come
// later in Create. BuildMenus runs last because it connects to the grid.
void TFDiEdit::Build() {
  setObjectName(QStringLiteral("FDiEdit"));
  setWindowTitle(QString::fromUtf8("Редактор файла \"DEVICE.INI\""));
  resize(900, 500);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* menu_bar = new QMenuBar(this);
  outer->setMenuBar(menu_bar);
  auto* middle = new QHBoxLayout();
  outer->addLayout(middle, 1);

  panel_ = new foundation::TGrayGradientPanel(this);
  panel_->setObjectName(QStringLiteral("Panel1"));
  panel_->setMinimumWidth(140);
  auto* panel_layout = new QVBoxLayout(panel_);
  // `hover` opts a button into the colour changes of eventFilter. The FTP button passes false and
  // keeps its normal palette.
  const auto add_button = [&](const char* name, const char* caption, void (TFDiEdit::*slot)(), bool hover = true) {
    auto* button = new QPushButton(QString::fromUtf8(caption), panel_);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    connect(button, &QPushButton::clicked, this, slot);
    if (hover) {
      SetControlFontColor(button, Qt::white);
      button->installEventFilter(this);
      // Without this attribute Qt sends no HoverEnter and HoverLeave events, and the captions
      // would not react to the pointer.
      button->setAttribute(Qt::WA_Hover);
    }
    panel_layout->addWidget(button);
    return button;
  };
  add_button("SpeedButtonChannels", "Изменить каналы", &TFDiEdit::EditChannelsClick);
  add_button("SpeedButtonEdit", "Изменить", &TFDiEdit::EditBlockSettings);
  add_button("SpeedButtonFtp", "FTP доступ", &TFDiEdit::FtpAccessClick, false);
  add_button("SpeedButtonRestart", "Перезапуск ДР", &TFDiEdit::RestartRecorderClick);
  add_button("SpeedButtonCheck", "Проверить", &TFDiEdit::SpeedButtonCheckClick);
  panel_layout->addStretch(1);
  add_button("SpeedButtonClose", "Закрыть окно", &TFDiEdit::CloseWindow);
  middle->addWidget(panel_);

  ftp_log_ = new QListWidget(this);
  ftp_log_->setObjectName(QStringLiteral("ListBoxFtp"));
  ftp_log_->hide();
  middle->addWidget(ftp_log_);

  grid_ = new QTableWidget(this);
  grid_->setObjectName(QStringLiteral("StringGrid1"));
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->hide();
  // Header and delegate read colorize_ through the same kind of callback, so the menu command just
  // flips the flag and repaints. The callbacks hold `this`; both objects belong to the grid, which
  // belongs to this window.
  grid_->setHorizontalHeader(new FadingHeaderView(grid_, [this] { return colorize_; }));
  grid_->setItemDelegate(new DiEditCellDelegate(grid_, [this] { return colorize_; }));
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The last column takes what the others leave of the grid's width.
  grid_->horizontalHeader()->setStretchLastSection(true);
  // Block names and titles whole: the columns grow to their texts, never
  // narrower than set; every column stays in view, the window widening to
  // the texts rather than hide a column behind the scroll bar.
  foundation::KeepColumnsFitted(grid_);
  foundation::KeepColumnsInView(grid_);
  middle->addWidget(grid_, 1);
  connect(grid_, &QTableWidget::cellDoubleClicked, this, &TFDiEdit::ActivateCell);

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("StatusBar1"));
  status->setSizeGripEnabled(false);
  const int widths[4] = {200, 250, 250, 50};
  for (int i = 0; i < 4; ++i) {
    panels_[static_cast<size_t>(i)] = new QLabel(status);
    panels_[static_cast<size_t>(i)]->setMinimumWidth(widths[i]);
    status->addWidget(panels_[static_cast<size_t>(i)], i == 3 ? 1 : 0);
  }
  status->setMinimumHeight(status->fontMetrics().height() + 4);
  outer->addWidget(status);
  BuildMenus(menu_bar);
}

// `host` must be the QMenuBar made in Build, as the cast does not check it. The `action` helper
// takes member functions and lambdas alike as slots, and gives each item an object name.
void TFDiEdit::BuildMenus(QWidget* host) {
  auto* bar = static_cast<QMenuBar*>(host);
  const auto action = [this](QMenu* menu, const char* name, const char* caption, auto slot,
                             const QKeySequence& key = QKeySequence()) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  QMenu* file = bar->addMenu(QString::fromUtf8("&Файл"));
  action(file, "mFtp", "&FTP", &TFDiEdit::FtpAccessClick, QKeySequence(Qt::Key_F4));
  action(file, "mRead", "Прочитать из домового регистратора", &TFDiEdit::ReadFromRecorderClick,
         QKeySequence(Qt::Key_F5));
  action(file, "mWrite", "Записать в домовой регистратор", &TFDiEdit::WriteToRecorderClick, QKeySequence(Qt::Key_F6));
  action(file, "mRestart", "Перезапуск ДР", &TFDiEdit::RestartRecorderClick, QKeySequence(Qt::Key_F7));
  file->addSeparator();
  action(file, "mOpen", "&Открыть файл...", &TFDiEdit::OpenFileClick, QKeySequence(Qt::Key_F3));
  action(file, "mSaveAs", "Сохр&анить файл как...", &TFDiEdit::SaveFileAsClick, QKeySequence(Qt::Key_F2));
  action(file, "mCreate", "Создать файл", &TFDiEdit::CreateFileClick);
  file->addSeparator();
  action(file, "mGorKevChan", "Список каналов...", &TFDiEdit::mGorKevChanClick, QKeySequence(Qt::Key_F9));
  file->addSeparator();
  // Ten entries without text, which FillRecentMenu fills or hides. Entry i opens item i of the
  // stored list, so the array has to stay in the list's order.
  for (int i = 0; i < 10; ++i) {
    QAction* recent = file->addAction(QString());
    recent->setObjectName(QStringLiteral("mLast%1").arg(i + 1));
    connect(recent, &QAction::triggered, this, [this, i] { LoadRecentFile(i); });
    recent_actions_[static_cast<size_t>(i)] = recent;
  }
  file->addSeparator();
  action(file, "mExit", "&Выход", &TFDiEdit::close);

  QMenu* settings = bar->addMenu(QString::fromUtf8("&Настройки"));
  // The flag is flipped on triggered(), which a user's click sends and setChecked() does not.
  // Create can therefore set the check mark from the stored value without inverting it. The
  // colouring and panel items below rely on the same.
  auto_action_ = action(settings, "mAuto", "Автоматически подключаться к ДР", [this] { auto_connect_ = !auto_connect_; });
  auto_action_->setCheckable(true);
  QMenu* coding = settings->addMenu(QString::fromUtf8("Кодировка комментария"));
  const char* coding_names[3] = {"Сохранять исходную", "Dos (CP866 - OEM)", "Windows (CP1251 - ANSI)"};
  // An action group is exclusive by default, so checking one coding unchecks the other two. The
  // index i is what goes into coding_ and, at a block rewrite, to RewriteBlock.
  auto* coding_group = new QActionGroup(this);
  for (int i = 0; i < 3; ++i) {
    QAction* a = action(coding, "mCoding", coding_names[i], [this, i] { coding_ = i; });
    a->setObjectName(QStringLiteral("mCoding%1").arg(i));
    a->setCheckable(true);
    coding_group->addAction(a);
    coding_actions_[static_cast<size_t>(i)] = a;
  }
  QMenu* conversion = settings->addMenu(QString::fromUtf8("Смена кодировки"));
  action(conversion, "mToDos", "Преобразовать файл в Dos кодировку", [this] { ConvertFileCodingClick(true); });
  action(conversion, "mToWin", "Преобразовать файл в Windows кодировку", [this] { ConvertFileCodingClick(false); });
  // Repainting the rows is needed as well as the background: PaintRow makes new items, and those
  // made with colouring off carry no background colour.
  colorize_action_ = action(settings, "mColorize", "Использовать раскраску", [this] {
    colorize_ = !colorize_;
    PaintBackground();
    for (int r = 1; r <= static_cast<int>(rows_.size()); ++r) PaintRow(r);
  });
  colorize_action_->setCheckable(true);
  panel_action_ = action(settings, "mPanel", "Показывать панель управления", [this] {
    panel_visible_ = !panel_visible_;
    panel_->setVisible(panel_visible_);
  });
  panel_action_->setCheckable(true);
  settings->addSeparator();
  action(settings, "mAddColumn", "Добавить столбец", &TFDiEdit::AddColumnClick);
  remove_column_action_ =
      action(settings, "mRemoveColumn", "Удалить дополнительный столбец", &TFDiEdit::RemoveLastColumnClick);
  remove_columns_action_ =
      action(settings, "mRemoveColumns", "Удалить все дополнительные столбцы", &TFDiEdit::RemoveAllColumnsClick);

  QMenu* extra = bar->addMenu(QString::fromUtf8("&Дополнительно"));
  action(extra, "mShowLog", "Показать протокол FTP", &TFDiEdit::ShowFtpLogClick);
  action(extra, "mRemotePath", "Изменить путь к файлу DEVICE.INI в ДР", &TFDiEdit::ChangeRemotePathClick);
  action(extra, "mDefaultPath", "Использовать путь к файлу в ДР по умолчанию",
         [this] { remote_path_ = kRecorderIniPath; });
  action(extra, "mFnvPcPath", "Использовать путь к файлу в ФНВ-ПК по умолчанию",
         [this] { remote_path_ = kFnvPcIniPath; });
  extra->addSeparator();
  action(extra, "mEditText", "Редактировать DEVICE.INI в виде текста", &TFDiEdit::EditAsTextClick);

  grid_menu_ = new QMenu(this);
  action(grid_menu_, "pmSettings", "Изменить настройки...", [this] {
    if (menu_row_ >= 0) ActivateCell(menu_row_, menu_column_);
  });
  action(grid_menu_, "pmChannels", "Изменить каналы...", &TFDiEdit::EditChannelsClick,
         QKeySequence(Qt::CTRL | Qt::Key_K));
  grid_menu_->addSeparator();
  action(grid_menu_, "pmAddress", "Изменить &адрес", &TFDiEdit::ChangeAddressClick, QKeySequence(Qt::CTRL | Qt::Key_A));
  action(grid_menu_, "pmComment", "Изменить комментарий", &TFDiEdit::ChangeCommentClick,
         QKeySequence(Qt::CTRL | Qt::Key_C));
  action(grid_menu_, "pmSection", "Изменить имя секции", &TFDiEdit::ChangeSectionClick,
         QKeySequence(Qt::CTRL | Qt::Key_N));
  action(grid_menu_, "pmDualConfig", "Изменить номер DUALCONFIG", &TFDiEdit::ChangeDualConfigClick,
         QKeySequence(Qt::CTRL | Qt::Key_D));
  grid_menu_->addSeparator();
  action(grid_menu_, "pmAdd", "Добавить блок после текущей строки", &TFDiEdit::AddBlockClick,
         QKeySequence(Qt::Key_Insert));
  delete_block_action_ =
      action(grid_menu_, "pmDelete", "Удалить блок", &TFDiEdit::DeleteBlockClick, QKeySequence(Qt::Key_Delete));
  delete_block_action_->setEnabled(false);
  // Adding the actions to the window makes their shortcuts work while the context menu is closed.
  // They then act on the current row.
  addActions(grid_menu_->actions());
  // For a scroll area the requested point is in viewport coordinates, hence the mapping through
  // the viewport. Outside the cells the indexes become -1, and the settings item then does
  // nothing.
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex cell = grid_->indexAt(at);
    menu_row_ = cell.isValid() ? cell.row() : -1;
    menu_column_ = cell.isValid() ? cell.column() : -1;
    grid_menu_->popup(grid_->viewport()->mapToGlobal(at));
  });
}

// Two files are read: "Dr.ini" in the working folder for the connection and the editor's choices,
// and the position file for the grid's layout. This has to run before ApplyColumns, which uses the
// extra columns.
void TFDiEdit::ReadSettings() {
  TMYIniFile dr(PathInFolder("Dr.ini"));
  // The FTP dialog takes whole seconds: at least one, no longer than a
  // window waits.
  timeout_ms_ = devkit::ReadStoredTimeout(dr, "FTP", "TimeOut", 2000,
                                          devkit::TimeoutRange{1000, devkit::kLongestAnswerTimeoutMs});
  // Host and user come before the password, because the name it is stored under is built from
  // both.
  host_ = dr.ReadString("FTP", "Host", "");
  user_ = dr.ReadString("FTP", "User", "");
  // The password lives in the keyring (an older file still lends its own).
  password_ = foundation::ReadSettingSecret(dr, "FTP", "Password", PasswordName({host_, user_, "", ""}));
  remote_path_ = dr.ReadString(kSection, "DeviceIniFileName", kRecorderIniPath);
  // A damaged number or flag keeps its default (recorder/editor_settings.h).
  const EditorChoices choices = ReadEditorChoices(dr);
  auto_connect_ = choices.auto_connect;
  log_width_ = choices.log_width;
  panel_width_ = choices.panel_width;
  coding_ = choices.coding;
  // Without a position file the widths are zeroed, which ApplyColumnWidths takes as not stored,
  // and the other layout fields keep the values they had.
  if (!PositionFileName.empty()) {
    TMYIniFile position(PositionFileName);
    EditorLayout layout = ReadEditorLayout(position);
    colorize_ = layout.colorize;
    column_widths_ = layout.column_widths;
    extra_columns_ = std::move(layout.extra_columns);
    panel_visible_ = layout.panel_visible;
  } else {
    column_widths_.fill(0);
  }
}

// Counterpart of ReadSettings, called when the window closes. It takes the widths from the live
// widgets, so they must still exist.
void TFDiEdit::WriteSettings() {
  TMYIniFile dr(PathInFolder("Dr.ini"));
  dr.WriteInteger("FTP", "TimeOut", static_cast<int>(timeout_ms_));
  dr.WriteString("FTP", "Host", host_);
  dr.WriteString("FTP", "User", user_);
  if (!password_.empty())
    foundation::WriteSettingSecret(dr, "FTP", "Password", PasswordName({host_, user_, "", ""}), password_);
  dr.WriteBool("FTP", "Auto", auto_connect_);
  dr.WriteInteger(kSection, "LB", ftp_log_->width());
  dr.WriteString(kSection, "DeviceIniFileName", remote_path_);
  dr.WriteInteger(kSection, "Panel", panel_->width());
  dr.WriteInteger(kSection, "Coding", coding_);
  // "Dr.ini" keeps the FTP password in clear, as the recorder's tools read it.
  if (dr.UpdateFile()) KeepPrivate(PathInFolder("Dr.ini"));
  if (PositionFileName.empty()) return;
  TMYIniFile position(PositionFileName);
  position.WriteBool(kSection, "Colorize", colorize_);
  position.WriteInteger(kSection, "Colcount", grid_->columnCount());
  for (int i = 0; i < grid_->columnCount(); ++i) {
    position.WriteInteger(kSection, std::string("ColWidth") + std::to_string(i), grid_->columnWidth(i));
  }
  // Extra columns are stored by grid position: after the seven fixed columns the first one is
  // "Name7", and its width is "ColWidth7".
  for (size_t i = 0; i < extra_columns_.size(); ++i) {
    position.WriteString(kSection, std::string("Name") + std::to_string(i + kFixedColumns), extra_columns_[i]);
  }
  position.WriteBool(kSection, "PanelVisible", panel_visible_);
  if (!position.UpdateFile()) WriteLog("Не удалось записать %s", PositionFileName.c_str());
}

// Order matters here. The settings come first, then the columns made from them, then an empty grid
// with its commands disabled, and only then the check marks and the optional connection.
void TFDiEdit::Create() {
  if (ParamsIni != nullptr) foundation::LoadForm(*ParamsIni, "FDiEdit", this);
  ReadSettings();
  panel_->setMinimumWidth(panel_width_);
  ftp_log_->setFixedWidth(std::max(log_width_, 20));
  ApplyColumns();
  FillGrid(EditorLoad());
  panel_->setVisible(panel_visible_);
  panel_action_->setChecked(panel_visible_);
  auto_action_->setChecked(auto_connect_);
  // coding_ indexes the three actions, so it has to be 0..2 when it gets here.
  coding_actions_[static_cast<size_t>(coding_)]->setChecked(true);
  colorize_action_->setChecked(colorize_);
  PaintBackground();
  FillRecentMenu();
  ShowMode();
  // Column widths set while the window is made do not stay: applied once it
  // is shown.
  QTimer::singleShot(0, this, [this] { ApplyColumnWidths(); });
  if (auto_connect_) ReadFromRecorderClick();
  // Without the block catalogue the blocks have no colours and titles, but
  // the file is still shown.
  if (!ReadColorList(colors_))
    RecorderBox(DeviceTxtMissingText("Не могу открыть файл: device.txt"), "Ошибка", MB_OK | MB_ICONWARNING);
  // Loaded last, when the block colours that PaintRow looks up and the extra columns are known.
  // With a preselected address the load opens that block's settings, so a modal window can run
  // before the constructor returns.
  if (load_at_creation_) {
    SetStatusText(0, QString());
    SetStatusText(1, QString());
    SetStatusText(2, QString::fromUtf8("Файл: ") + U(FileNameOf(current_file_)));
    ftp_mode_ = false;
    ShowMode();
    LoadDeviceIni();
  }
}

// A stored width above 0 is taken as it is. Otherwise the column is fitted to its text, given 20
// pixels for the picture in columns 4 and 6, and capped at 500: a fitted 60 in column 4 becomes
// 80, and a fitted 620 becomes 500.
void TFDiEdit::ApplyColumnWidths() {
  for (int i = 0; i < grid_->columnCount(); ++i) {
    const int stored = column_widths_[static_cast<size_t>(i)];
    if (stored > 0) {
      grid_->setColumnWidth(i, stored);
    } else if (i + 1 < grid_->columnCount()) {  // the last one stretches
      grid_->resizeColumnToContents(i);
      // The channel and section columns draw a picture before their text.
      const int picture = i == 4 || i == 6 ? 20 : 0;
      grid_->setColumnWidth(i, std::min(grid_->columnWidth(i) + picture, 500));
    }
  }
}

// To be called after each change of extra_columns_, from which the column count, the titles and
// the state of the two removal commands follow. It does not fill cells.
void TFDiEdit::ApplyColumns() {
  grid_->setColumnCount(kFixedColumns + static_cast<int>(extra_columns_.size()));
  QStringList titles;
  for (const char* title : kColumnTitles) titles << QString::fromUtf8(title);
  for (const std::string& name : extra_columns_) titles << U(name);
  grid_->setHorizontalHeaderLabels(titles);
  remove_column_action_->setEnabled(!extra_columns_.empty());
  remove_columns_action_->setEnabled(!extra_columns_.empty());
}

// Panel 0 tells the last load or write, 1 the progress of FTP or a restart, 2 the file or host,
// and 3 the mode. Other numbers are ignored.
void TFDiEdit::SetStatusText(int panel, const QString& text) {
  if (panel < 0 || panel > 3) return;
  panels_[static_cast<size_t>(panel)]->setText(text);
}

QString TFDiEdit::StatusText(int panel) const {
  return panel < 0 || panel > 3 ? QString() : panels_[static_cast<size_t>(panel)]->text();
}

void TFDiEdit::ShowMode() {
  SetStatusText(3, QString::fromUtf8(ftp_mode_ ? "Режим: FTP" : "Режим: Локальный файл"));
}

// rows_ is replaced first, because PaintRow reads from it. At least one grid row stays even with
// no blocks, so the grid's row count must not be used as the block count. The columns are fitted
// after the cells have their texts.
void TFDiEdit::FillGrid(const EditorLoad& load) {
  rows_ = load.rows;
  grid_->clearContents();
  grid_->setRowCount(std::max<int>(1, static_cast<int>(rows_.size())));
  for (int r = 1; r <= static_cast<int>(rows_.size()); ++r) PaintRow(r);
  foundation::FitColumnsNow(grid_);
  foundation::FitColumnsInViewNow(grid_);
  UpdateCommands();
}

// `data_row` is 1-based and must exist in rows_. Cells are built in title order, and the loop ends
// at the shorter of cells and columns, so a missing extra value leaves its cell alone. setItem
// deletes the item it replaces, so repainting a row leaks nothing.
void TFDiEdit::PaintRow(int data_row) {
  const EditorRow& row = rows_[static_cast<size_t>(data_row - 1)];
  std::vector<std::string> cells = {std::to_string(data_row), row.type,    row.address, row.title,
                                    row.channels,             row.comment, row.section};
  for (const std::string& value : row.extra) cells.push_back(value);
  // The catalogue's names are CP1251 while the row holds UTF-8, so the type is converted for the
  // lookup.
  const uint32_t block = BlockColor(colors_, cp::Utf8ToCp1251(row.type));
  for (int c = 0; c < grid_->columnCount() && c < static_cast<int>(cells.size()); ++c) {
    auto* item = new QTableWidgetItem(U(cells[static_cast<size_t>(c)]));
    if (c > 0) {
      item->setData(kBlockColorRole, block);
      if (colorize_) item->setBackground(foundation::WinColor(block));
    } else {
      item->setData(kErrorMarkRole, row.error_mark);
    }
    grid_->setItem(data_row - 1, c, item);
  }
}

bool TFDiEdit::HasBlocks() const {
  // A grid without blocks shows its one empty row.
  return !rows_.empty();
}

void TFDiEdit::UpdateCommands() { delete_block_action_->setEnabled(HasBlocks()); }

// While colouring is on the area around the cells is grey. The header has its own viewport and
// needs its own update, or its title row would keep the old look.
void TFDiEdit::PaintBackground() {
  QPalette palette = grid_->palette();
  palette.setColor(QPalette::Base, colorize_ ? QColor(0x80, 0x80, 0x80) : QColor(Qt::white));
  grid_->setPalette(palette);
  grid_->horizontalHeader()->viewport()->update();
  grid_->viewport()->update();
}

// Gives the 1-based row, or 0 for none. The bound is rows_ and not the grid: a grid without blocks
// still has an empty row 0 that can be current, and it must count as no block.
int TFDiEdit::CurrentDataRow() const {
  const int row = grid_->currentRow();
  if (row < 0 || row >= static_cast<int>(rows_.size())) return 0;
  return row + 1;
}

// Reads current_file_ into the grid. The backup is made before the first read and, as its flag is
// cleared, not again on later loads, so edits do not overwrite it.
void TFDiEdit::LoadDeviceIni() {
  if (rollback_pending_) {
    BackupFileToOld(current_file_, true);
    rollback_pending_ = false;
  }
  const EditorLoad load = ReadEditorRows(current_file_, extra_columns_, preselected_address_);
  // A file that cannot be read or holds a damaged number shows no rows:
  // nothing of it is edited or sent to the recorder.
  FillGrid(EditorLoad());
  shown_file_.clear();
  setWindowTitle(QString());
  if (!load.opened) {
    if (load.error.empty()) RecorderBox(current_file_, "Не удалось открыть файл для чтения...", MB_OK | MB_ICONERROR);
    else RecorderBox(load.error, "Ошибка", MB_OK | MB_ICONERROR);
    return;
  }
  setWindowTitle(QString::fromUtf8("Редактор файла: ") + U(current_file_));
  FillGrid(load);
  // Set only here, after a successful load. While it is empty UploadDeviceIni refuses to send
  // anything.
  shown_file_ = current_file_;
  // The block asked for by address opens its settings right away. ReloadAt clears the address
  // beforehand so that its reloads do not come here.
  if (load.preselected_row > 0) {
    grid_->selectRow(load.preselected_row - 1);
    EditBlockSettings();
  }
}

void TFDiEdit::OpenLoaded(const std::string& path, bool add_recent) {
  // A file with a damaged number is refused before anything shown changes.
  std::string bytes, error;
  // A failure without an error text is let through: the file could not be read at all, and
  // LoadDeviceIni reports that below. Only a named error stops here, with the old file still
  // shown.
  if (!ReadCheckedDeviceIni(path, bytes, &error) && !error.empty()) {
    RecorderBox(error, "Ошибка", MB_OK | MB_ICONERROR);
    return;
  }
  current_file_ = path;
  // A file opened from disk was not read from the recorder, so there is nothing to compare the
  // recorder's file with before a write.
  recorder_copy_.reset();
  SetStatusText(0, QString::fromUtf8("Загружен файл..."));
  SetStatusText(1, QString());
  SetStatusText(2, QString::fromUtf8("Файл: ") + U(FileNameOf(path)));
  ftp_mode_ = false;
  ShowMode();
  LoadDeviceIni();
  if (add_recent && !LastDevFileName.empty()) {
    AddLastDocument(LastDevFileName, path);
    FillRecentMenu();
  }
}

void TFDiEdit::FillRecentMenu() {
  if (LastDevFileName.empty()) {
    for (QAction* a : recent_actions_) a->setVisible(false);
    return;
  }
  FillLastDocumentsMenu(LastDevFileName, recent_actions_.data());
}

// The list is read again at the click, as it may have changed since the menu was filled; an index
// past its end or an empty entry does nothing. The file is not added again, being in the list
// already.
void TFDiEdit::LoadRecentFile(int index) {
  if (LastDevFileName.empty()) return;
  const auto entries = foundation::ReadLastDocuments(LastDevFileName);
  if (index < 0 || index >= static_cast<int>(entries.size()) || entries[static_cast<size_t>(index)].empty()) return;
  OpenLoaded(entries[static_cast<size_t>(index)], false);
}

void TFDiEdit::OpenFileClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = "Файлы \"Device*.ini\"|Device*.ini";
  request.value = current_file_.empty() ? PathInFolder("Device.ini") : current_file_;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::error_code error;
  if (!std::filesystem::exists(answer.value, error)) return;
  OpenLoaded(answer.value, true);
}

// Copies the bytes on disk to the new name and adds it to the recent files. The window stays on
// the old file, so later edits go there and not to the copy. Choosing the current file itself does
// nothing.
void TFDiEdit::SaveFileAsClick() {
  std::error_code error;
  if (current_file_.empty() || !std::filesystem::exists(current_file_, error)) return;
  DialogRequest request;
  request.kind = "savefile";
  request.text = "Файл (*.ini)|*.ini";
  request.value = "ini";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty() || answer.value == current_file_) return;
  std::string bytes;
  if (!sys::ReadWholeFile(current_file_, sys::kSettingsFileLimit, bytes) ||
      !sys::WriteFileAtomically(answer.value, bytes)) {
    RecorderBox("Не удалось записать файл ...", answer.value, MB_OK | MB_ICONERROR);
    return;
  }
  if (!LastDevFileName.empty()) {
    AddLastDocument(LastDevFileName, answer.value);
    FillRecentMenu();
  }
}

void TFDiEdit::CreateFileClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.text = "Файл (*.ini)|*.ini";
  request.value = "ini";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  if (!sys::WriteFileAtomically(answer.value, NewDeviceIniText(CreationTimeText()))) {
    RecorderBox("Не удалось записать файл ...", answer.value, MB_OK | MB_ICONERROR);
    return;
  }
  OpenLoaded(answer.value, true);
}

void TFDiEdit::AddFtpLog(const std::string& line) {
  ftp_log_->addItem(U(line));
  ftp_log_->scrollToBottom();
}

// Cancelling leaves all connection fields as they were. The mode changes only if the local box was
// offered, so a restart that asks for a host does not switch it. Seconds become milliseconds: 5
// gives 5000.
bool TFDiEdit::AskFtpSettings(bool with_local_box) {
  TFDiFTP form(this, !ftp_mode_, ConnectionsFile());
  form.ShowLocalBox(with_local_box);
  if (foundation::ExecModal(form) != QDialog::Accepted) return false;
  if (with_local_box) {
    ftp_mode_ = !form.LocalCopy();
    ShowMode();
  }
  host_ = form.Host();
  user_ = form.User();
  password_ = form.Password();
  timeout_ms_ = static_cast<long>(form.TimeOutSeconds()) * 1000;
  SetStatusText(2, QString::fromUtf8("HOST: ") + U(host_));
  return true;
}

// Fetches the recorder's file into the working copy and shows it. No connection, damaged content,
// and a failed transfer or local write each have their own message, and after any of them
// current_file_ and the grid are untouched.
bool TFDiEdit::DownloadDeviceIni() {
  TWaitCursor wait;
  const foundation::SFtpConnection connection{host_, user_, password_, timeout_ms_};
  SetStatusText(1, QString::fromUtf8("FTP соединение...Чтение файла..."));
  // The FTP call below blocks this thread, so pending events are handled now to get the status
  // text on screen.
  QCoreApplication::processEvents();
  std::string bytes;
  const auto result = foundation::FtpGetFile(connection, remote_path_, kMaxIniBytes, bytes,
                                             [this](const std::string& line) { AddFtpLog(line); });
  if (!result.connected) {
    SetStatusText(1, QString::fromUtf8("Не установлено FTP соединение..."));
    if (!result.error.empty()) AddFtpLog(result.error);
    RecorderBox(foundation::FtpFailureText("Не удалось подсодиниться к FTP...", connection, result), "FTP сообщение",
                MB_OK | MB_ICONWARNING);
    return false;
  }
  // The working copy is replaced only by a complete file, so a failed fetch
  // leaves the previous copy.
  const std::string working_copy = PathInFolder("Device.ini");
  std::string damaged;
  // Checked before anything is written, and only for a complete transfer; an incomplete one is
  // reported below with the FTP error.
  if (result.ok && !CheckRecorderFile(remote_path_, bytes, DeviceTxtPath(), &damaged)) {
    SetStatusText(1, QString());
    RecorderBox(damaged, "Ошибка", MB_OK | MB_ICONERROR);
    return false;
  }
  // result.ok tells the two cases apart: false is a failed transfer, true a fetched file that
  // could not be saved locally.
  if (!result.ok || !sys::WriteFileAtomically(working_copy, bytes)) {
    if (!result.error.empty()) AddFtpLog(result.error);
    RecorderBox(result.ok ? std::string("Не удалось загрузить файл с FTP...")
                          : foundation::FtpFailureText("Не удалось загрузить файл с FTP...", connection, result),
                remote_path_, MB_OK | MB_ICONWARNING);
    return false;
  }
  SetStatusText(0, QString::fromUtf8("Файл DEVICE.INI загружен..."));
  current_file_ = working_copy;
  // Kept byte for byte as it came, because UploadDeviceIni compares it with what the recorder
  // holds then. It is set before the load, which may open a settings window that itself uploads.
  recorder_copy_ = bytes;
  LoadDeviceIni();
  return true;
}

// Called after each saved edit, so in local mode or without a host it returns without a word. The
// steps go from cheap to final: read the shown file, check it, compare the recorder's present
// file, write. Each failure ends it before the recorder's file is touched.
void TFDiEdit::UploadDeviceIni() {
  if (!ftp_mode_ || host_.empty()) return;
  TWaitCursor wait;
  const foundation::SFtpConnection connection{host_, user_, password_, timeout_ms_};
  // What goes is the file the window shows; with none shown (a fetch that
  // failed, a file that could not be read) nothing goes, whatever copy an
  // earlier visit left in the working folder.
  std::string bytes;
  if (shown_file_.empty() || !sys::ReadWholeFile(shown_file_, sys::kSettingsFileLimit, bytes)) {
    RecorderBox("Не удалось записать файл на удаленный FTP...", remote_path_, MB_OK | MB_ICONWARNING);
    return;
  }
  // A damaged number never goes to the recorder (the file may have been
  // changed by another program since it was shown).
  std::string damaged;
  if (!CheckRecorderFile(shown_file_, bytes, DeviceTxtPath(), &damaged)) {
    RecorderBox(damaged, "Ошибка", MB_OK | MB_ICONERROR);
    return;
  }
  if (recorder_copy_) {
    // A file fetched from the recorder goes back only over the file it was
    // read from: the recorder's file is read again just before, and a file
    // changed meanwhile (by another operator or tool) or a read that fails
    // stops the write.
    SetStatusText(1, QString::fromUtf8("FTP соединение...Чтение файла..."));
    QCoreApplication::processEvents();
    std::string present;
    const auto read = foundation::FtpGetFile(connection, remote_path_, kMaxIniBytes, present,
                                             [this](const std::string& line) { AddFtpLog(line); });
    if (!read.connected) {
      SetStatusText(1, QString::fromUtf8("Не установлено FTP соединение..."));
      if (!read.error.empty()) AddFtpLog(read.error);
      RecorderBox(foundation::FtpFailureText("Не удалось подсодиниться к FTP...", connection, read), "FTP сообщение",
                  MB_OK | MB_ICONWARNING);
      return;
    }
    if (!read.ok) {
      if (!read.error.empty()) AddFtpLog(read.error);
      RecorderBox(foundation::FtpFailureText("Не удалось загрузить файл с FTP...", connection, read), remote_path_,
                  MB_OK | MB_ICONWARNING);
      return;
    }
    // The whole contents are compared, so a single differing byte stops the write. The edit
    // remains in the local file.
    if (present != *recorder_copy_) {
      SetStatusText(1, QString());
      RecorderBox("Файл DEVICE.INI в ДР изменён после чтения: в ДР ничего не записано.\n"
                  "Прочитайте файл из домового регистратора снова.",
                  remote_path_, MB_OK | MB_ICONWARNING);
      return;
    }
  }
  SetStatusText(1, QString::fromUtf8("FTP соединение...Запись файла..."));
  QCoreApplication::processEvents();
  const auto result = foundation::FtpPutFile(connection, remote_path_, bytes,
                                             [this](const std::string& line) { AddFtpLog(line); });
  if (!result.connected) {
    SetStatusText(1, QString::fromUtf8("Не установлено FTP соединение..."));
    if (!result.error.empty()) AddFtpLog(result.error);
    RecorderBox(foundation::FtpFailureText("Не удалось подсодиниться к FTP...", connection, result), "FTP сообщение",
                MB_OK | MB_ICONWARNING);
    return;
  }
  if (!result.ok) {
    AddFtpLog(result.error);
    RecorderBox(foundation::FtpFailureText("Не удалось записать файл на удаленный FTP...", connection, result),
                remote_path_, MB_OK | MB_ICONWARNING);
    return;
  }
  // The recorder now holds these bytes, so they become the copy to compare with. Without this the
  // next edit would find the recorder's file changed, by this very write, and be refused. A file
  // opened from disk has no copy and gets none here.
  if (recorder_copy_) recorder_copy_ = bytes;
  SetStatusText(0, QString::fromUtf8("Файл DEVICE.INI записан в ДР..."));
}

void TFDiEdit::FtpAccessClick() {
  if (!AskFtpSettings(true)) return;
  DownloadDeviceIni();
}

void TFDiEdit::ReadFromRecorderClick() {
  // Without a host nothing is fetched and the user is not asked for one; the log is opened
  // instead. This is also what an automatic connection does when no host is stored.
  if (host_.empty()) {
    ShowFtpLogClick();
    return;
  }
  SetStatusText(2, QString::fromUtf8("HOST: ") + U(host_));
  DownloadDeviceIni();
}

bool TFDiEdit::ConfirmLocalWrite() {
  DialogRequest request;
  request.caption = "ВНИМАНИЕ";
  request.text = "Вы работаете с локальным файлом...\nХотите записать файл в домовой регистратор\nчерез FTP соединение?...";
  request.flags = MB_YESNO | MB_ICONWARNING;
  return foundation::RunDialog(request).button == IDYES;
}

// UploadDeviceIni does nothing in local mode, so the mode is switched on for this one call and
// then put back. In local mode the user has to agree first.
void TFDiEdit::WriteToRecorderClick() {
  const bool previous = ftp_mode_;
  if (!ftp_mode_ && !ConfirmLocalWrite()) return;
  ftp_mode_ = true;
  UploadDeviceIni();
  ftp_mode_ = previous;
  ShowMode();
}

// The restart is an HTTP request to the recorder, not FTP, and changes neither file nor mode. The
// wait is at least 1000 ms, and at most 1 << 20 = 1048576 bytes of answer are asked for.
void TFDiEdit::RestartRecorderClick() {
  if (host_.empty() && !AskFtpSettings(false)) return;
  TWaitCursor wait;
  const SHttpGetResult answer =
      foundation::HttpGetText("http://" + host_ + kRestartRequest, 1 << 20, std::max(timeout_ms_, 1000L));
  // Redirects count as success: 200 and 302 pass, 404 does not and is reported by its number.
  // Status 0 means no HTTP answer came, and then the transfer's own reason is shown.
  const bool completed = answer.status >= 200 && answer.status < 400;
  if (!completed && !answer.error.empty()) AddFtpLog(answer.error);
  const std::string reason = answer.status != 0 ? "ответ сервера " + std::to_string(answer.status) : answer.reason;
  SetStatusText(1, QString::fromStdString(completed ? std::string("ДР перезапущен...")
                                                    : "Не удалось перезапустить ДР... (" + host_ + ": " + reason + ")"));
}

void TFDiEdit::ShowFtpLogClick() {
  // The stored width can be as small as 20 pixels, too narrow to read. 100 becomes 250, while 180
  // stays as it is.
  if (ftp_log_->width() < 150) ftp_log_->setFixedWidth(250);
  ftp_log_->show();
}

// The new path is used from the next transfer on and is stored when the window closes.
void TFDiEdit::ChangeRemotePathClick() {
  std::string path = remote_path_;
  if (InputStringWithPrompt("Введите новое имя:", kRecorderIniPath, path, 400, 0, false, false) == IDOK) {
    remote_path_ = path;
  }
}

void TFDiEdit::AddColumnClick() {
  std::vector<std::string> names;
  if (!ReadParameterNames(names))
    RecorderBox(DeviceTxtMissingText("Не могу открыть файл: device.txt"), "Ошибка", MB_OK | MB_ICONWARNING);
  // The limit counts the fixed columns too. A missing catalogue, reported above, does not end the
  // command by itself.
  if (grid_->columnCount() >= kMaxColumns) return;
  std::sort(names.begin(), names.end());
  std::string choices;
  // The names are joined by line breaks, one choice per line, converted to UTF-8 after sorting.
  // The chosen one is kept in UTF-8 and serves as column title and as the parameter to look up.
  for (const std::string& name : names) choices += (choices.empty() ? "" : "\n") + cp::Cp1251ToUtf8(name);
  DialogRequest request;
  request.kind = "choice";
  request.caption = "Отображаемый параметр";
  request.text = choices;
  request.value = names.empty() ? std::string() : cp::Cp1251ToUtf8(names.front());
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  extra_columns_.push_back(answer.value);
  ApplyColumns();
  // rows_ holds no values for the new column yet, so the file has to be read again; removing a
  // column needs no such reload.
  if (!current_file_.empty()) LoadDeviceIni();
}

void TFDiEdit::RemoveLastColumnClick() {
  if (extra_columns_.empty()) return;
  extra_columns_.pop_back();
  // Each row's last value goes with the last title. Values are matched to columns by position, so
  // removing one without the other would leave rows and titles of different lengths.
  for (EditorRow& row : rows_) {
    if (!row.extra.empty()) row.extra.pop_back();
  }
  ApplyColumns();
}

void TFDiEdit::RemoveAllColumnsClick() {
  extra_columns_.clear();
  for (EditorRow& row : rows_) row.extra.clear();
  ApplyColumns();
}

// Opens the current block's settings: TFDIZfrt for a ZFRT block with Shift held, otherwise TFDiUni
// with pages and controls built from DEVICE.TXT. Both write to the file themselves, so an accepted
// dialog leaves just the upload to do here.
void TFDiEdit::EditBlockSettings() {
  const int row = CurrentDataRow();
  if (row == 0) return;
  const EditorRow& block = rows_[static_cast<size_t>(row - 1)];
  // Shift as the key events left it, or held right now (a double click).
  const bool shift = shift_held_ || (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
  if (block.type == "ZFRT" && shift) {
    // The dialog takes the keyboard, so the release of Shift may not reach this window; a flag
    // left set would open the same editor next time without Shift.
    shift_held_ = false;
    TFDIZfrt editor(this, row, block.address_value, current_file_, TempFilePath());
    if (editor.Loaded() && foundation::ExecModal(editor) == QDialog::Accepted) UploadDeviceIni();
    return;
  }
  DI_TEXT reader;
  if (!reader.Open()) {
    RecorderBox(DeviceTxtMissingText("Не найден файл DEVICE.TXT..."), "ВНИМАНИЕ", MB_OK | MB_ICONERROR);
    return;
  }
  const std::string type = cp::Utf8ToCp1251(block.type);
  // A type that the catalogue does not list opens nothing.
  if (!FindTypeSheets(reader, type)) return;
  TFDiUni editor(this, row, block.address_value, current_file_, TempFilePath());
  editor.SetBlockName(type);
  QString caption = QString::fromUtf8("Редактор ") + U(block.type);
  if (!block.comment.empty()) caption += ": " + U(block.comment);
  editor.setWindowTitle(caption);
  // The page names are left in the reader's buffer, separated by commas. They are copied because
  // the same reader goes on to read the parameters. Pages are one more than commas: "A,B,C" has 2,
  // so i runs over 0, 1 and 2.
  const std::string sheets = reader.buffer;
  for (int i = 0; i <= CommaCount(sheets); ++i) editor.AddPage(U(cp::Cp1251ToUtf8(CommaField(sheets, i))));
  std::string refusal;
  // A filled refusal names a fault in the catalogue; an empty one means the type has no parameters
  // there. In both cases the editor is not shown.
  if (!ReadDeviceParameters(reader, editor.Parameters(), &refusal)) {
    if (!refusal.empty()) {
      RecorderBox(refusal, "Ошибка", MB_OK | MB_ICONERROR);
      return;
    }
    RecorderBox("Не заданы параметры устройства " + cp::Cp1251ToUtf8(type) + "\nв файле DEVICE.TXT...", "ВНИМАНИЕ",
        MB_OK | MB_ICONERROR);
    return;
  }
  if (!editor.LoadValues()) return;
  if (foundation::ExecModal(editor) != QDialog::Accepted) return;
  UploadDeviceIni();
  // Of the columns only the extra ones show parameters, so without them the grid is already right.
  // The reload replaces rows_, which ends the life of `block`, and the row is selected again by
  // number.
  if (!extra_columns_.empty()) {
    LoadDeviceIni();
    if (row <= static_cast<int>(rows_.size())) grid_->selectRow(row - 1);
  }
}

void TFDiEdit::EditChannelsClick() {
  const int row = CurrentDataRow();
  if (row == 0) return;
  const EditorRow& block = rows_[static_cast<size_t>(row - 1)];
  TFDiChan editor(this, current_file_);
  editor.SetBlockComment(block.comment);
  QString caption = QString::fromUtf8("Редактор каналов ") + U(block.type);
  if (!block.comment.empty()) caption += " (" + U(block.comment) + ")";
  editor.setWindowTitle(caption);
  // A result of 0 opens no editor. The row number goes along with type and address, which alone
  // need not single out a block.
  if (editor.LoadChannels(block.type, block.address_value, row) == 0) return;
  if (foundation::ExecModal(editor) != QDialog::Accepted) return;
  // channel_lines_ is how the edited lines reach RewriteCurrentBlock, which uses them only when
  // called with true.
  editor.GetChannelLines(channel_lines_);
  RewriteCurrentBlock(true);
}

// Writes the current row back into the file. The file is read afresh each time, and the block is
// found in it by number, name and the address it had there; the row's fields supply the new
// values. False means the file was not replaced and nothing was uploaded.
bool TFDiEdit::RewriteCurrentBlock(bool with_channels) {
  const int n = CurrentDataRow();
  if (n == 0) return false;
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(current_file_, sys::kSettingsFileLimit, bytes, &code)) {
    RecorderBox(current_file_ + "\n" + sys::WholeFileReadReason(sys::kSettingsFileLimit, code),
                "Не удалось открыть файл для чтения...", MB_OK | MB_ICONERROR);
    close();
    return false;
  }
  EditorRow& row = rows_[static_cast<size_t>(n - 1)];
  BlockRow target;
  target.ordinal = n;
  // The old address finds the block and address_text is what gets written: for a change from 5 to
  // 7 this is 5 and the text is "7".
  target.hidden_address = row.address_value;
  target.name = cp::Utf8ToCp1251(row.type);
  target.address_text = row.address;
  // Passed in UTF-8, unlike the name and the section, because its code page depends on the coding
  // chosen in the menu.
  target.comment = row.comment;
  target.section = cp::Utf8ToCp1251(row.section);
  target.dual_config = row.dual_config;
  target.coding = coding_;
  std::optional<std::string> next_section;
  // n is 1-based and the vector starts at 0, so rows_[n] is the block after the current one: for n
  // = 2 it is the third. The last block passes no section.
  if (n < static_cast<int>(rows_.size())) next_section = cp::Utf8ToCp1251(rows_[static_cast<size_t>(n)].section);
  const BlockRewrite rewrite = RewriteBlock(bytes, target, with_channels ? &channel_lines_ : nullptr, next_section);
  const std::string temp = TempFilePath();
  if (!sys::WriteFileAtomically(temp, rewrite.text)) {
    RecorderBox("Не удалось открыть временный файл для записи...", temp, MB_OK | MB_ICONERROR);
    return false;
  }
  // From now on the block has this address in the file. Without the update the next edit of the
  // row would search for the old one.
  if (rewrite.found) row.address_value = rewrite.address;
  if (with_channels) {
    row.channel_count = static_cast<int>(channel_lines_.size());
    row.channels = std::to_string(channel_lines_.size());
    PaintRow(n);
  }
  if (!ReplaceWithTemp(current_file_, temp)) return false;
  UploadDeviceIni();
  return true;
}

// Turns a double click or the menu's settings item into the edit of that column: address,
// channels, comment or section, and the block's settings for the rest. The bound on rows_ keeps
// the empty row of a grid without blocks from starting one.
void TFDiEdit::ActivateCell(int grid_row, int column) {
  if (grid_row < 0 || grid_row >= static_cast<int>(rows_.size())) return;
  grid_->selectRow(grid_row);
  if (column == 2) {
    ChangeAddressClick();
  } else if (column == 4) {
    EditChannelsClick();
  } else if (column == 5) {
    ChangeCommentClick();
  } else if (column == 6) {
    SwitchSection(grid_row + 1);
  } else if (column == 0 || column == 1 || column == 3 || column >= kFixedColumns) {
    EditBlockSettings();
  }
}

bool TFDiEdit::eventFilter(QObject* watched, QEvent* event) {
  // The panel buttons' captions: white, black while pointed at; on the
  // light upper part of the gradient, where white cannot be read, black,
  // blue while pointed at. A button the layout moves takes its new place's
  // colours.
  auto* control = qobject_cast<QWidget*>(watched);
  const QEvent::Type type = event->type();
  if (control && (type == QEvent::HoverEnter || type == QEvent::HoverLeave || type == QEvent::Move ||
                  type == QEvent::Show)) {
    // Move and Show events do not tell where the pointer is, so the widget is asked. HoverLeave
    // always counts as not pointed at, even if underMouse() still says otherwise.
    const bool pointed = type == QEvent::HoverEnter || (type != QEvent::HoverLeave && control->underMouse());
    const bool light = foundation::OnLightGradient(control);
    SetControlFontColor(control, light ? (pointed ? QColor(Qt::blue) : QColor(Qt::black))
                                       : (pointed ? QColor(Qt::black) : QColor(Qt::white)));
  }
  // The event is passed on in each case, so the buttons still get it; the filter only recolours
  // them.
  return QDialog::eventFilter(watched, event);
}

// Keeps the state of Shift for EditBlockSettings. Enter in the grid is handled here and not passed
// on, since QDialog would take it as a press of its default button.
void TFDiEdit::keyPressEvent(QKeyEvent* event) {
  shift_held_ = (event->modifiers() & Qt::ShiftModifier) != 0;
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && grid_->hasFocus()) {
    EditBlockSettings();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFDiEdit::keyReleaseEvent(QKeyEvent* event) {
  // modifiers() gives the state after the event, so releasing Shift itself clears the flag, while
  // releasing another key leaves it set.
  shift_held_ = (event->modifiers() & Qt::ShiftModifier) != 0;
  QDialog::keyReleaseEvent(event);
}

// The window's placement and the settings are stored here, before the base class handles the
// closing.
void TFDiEdit::closeEvent(QCloseEvent* event) {
  if (ParamsIni != nullptr) foundation::StoreForm(*ParamsIni, "FDiEdit", this);
  WriteSettings();
  QDialog::closeEvent(event);
}

}  // namespace recorder
