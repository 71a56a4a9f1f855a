// The second floor of the start-up benchmark: the least Qt Widgets program
// that shows what the program's main window shows at start (a menu bar of
// seven menus, a tool bar with one button, a titled group with a four-column
// list of 38 checkable rows, a status bar of two panels), drawn once, then
// the end. It reads no file: what it costs is Qt's own.

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

class FirstPaintQuit : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  for (const char* title : {"&Файл", "&Режим", "Ф&НВ", "&Конфигурация", "&Приборы", "&Дополнительно", "По&мощь"}) {
    QMenu* menu = window.menuBar()->addMenu(QString::fromUtf8(title));
    for (int i = 0; i < 8; ++i) menu->addAction(QString::fromUtf8("Пункт %1").arg(i + 1));
  }
  QToolBar* tool_bar = window.addToolBar(QString::fromUtf8("Панель"));
  tool_bar->setMovable(false);
  auto* connect_action = new QAction(QString::fromUtf8("Подключение"), &window);
  auto* button = new QToolButton(tool_bar);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setDefaultAction(connect_action);
  tool_bar->addWidget(button);
  auto* central = new QWidget(&window);
  auto* layout = new QVBoxLayout(central);
  auto* group = new QGroupBox(QString::fromUtf8("Объекты"), central);
  auto* group_layout = new QVBoxLayout(group);
  auto* list = new QTreeWidget(group);
  list->setColumnCount(4);
  list->setHeaderLabels({QString::fromUtf8("№"), QString::fromUtf8("Объект"), QString::fromUtf8("Подключение"),
                         QString::fromUtf8("Папка")});
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  for (int i = 1; i <= 38; ++i) {
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, QString::number(i));
    item->setText(1, QString::fromUtf8("Объект %1").arg(i));
    item->setText(2, QString::fromUtf8("RS-232, COM%1").arg(i));
    item->setText(3, QString::fromUtf8("site%1").arg(i));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
  }
  list->setCurrentItem(list->topLevelItem(0));
  group_layout->addWidget(list);
  layout->addWidget(group);
  window.setCentralWidget(central);
  window.statusBar()->addWidget(new QLabel(&window), 1);
  window.statusBar()->addPermanentWidget(new QLabel(QString::fromUtf8("Версия"), &window));
  window.resize(900, 600);
  // Ends after the window's first paint, as the program does with
  // ORMIX_QUIT_AFTER_START: the end is queued behind the paint.
  FirstPaintQuit quit_after_paint;
  window.installEventFilter(&quit_after_paint);
  // A window never drawn ends the run as a failure instead of a hang.
  QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
  window.show();
  return app.exec();
}
