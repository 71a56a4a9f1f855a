#include "network/ui/fnvme_find_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "link/link_settings.h"
#include "network/eth_search_thread.h"
#include "network/ui/fnvme_rs_test_form.h"

namespace {

constexpr const char* kFnvMeFindSection = "FindFNVME";

}  // namespace

TFindFNVME::TFindFNVME(QWidget* owner) : QDialog(owner) {
  setObjectName("FindFNVME");
  setWindowTitle(foundation::U("Поиск ФНВ-МЕ"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  setMinimumWidth(300);
  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(foundation::U("Интерфейс поиска"), this));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setToolTip(foundation::U("Выберите сетевой интерфейс для начала поиска..."));
  top->addWidget(ComboBox1, 1);
  SpeedButtonFind = new QPushButton(foundation::U("Начать поиск"), this);
  SpeedButtonFind->setObjectName("SpeedButtonFind");
  SpeedButtonFind->setToolTip(foundation::U("Новый поиск"));
  SpeedButtonIP = new QPushButton("IP", this);
  SpeedButtonIP->setObjectName("SpeedButtonIP");
  SpeedButtonIP->setToolTip(foundation::U("Поиск по IP адресу..."));
  top->addWidget(SpeedButtonFind);
  top->addWidget(SpeedButtonIP);
  root->addLayout(top);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  root->addWidget(ListBox1, 1);
  StringGrid1 = new QTableWidget(256, 4, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({"N", foundation::U(" Текст"), " MAC", " IP"});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  root->addWidget(StringGrid1, 3);
  auto* bottom = new QHBoxLayout;
  ButtonTest = new QPushButton(foundation::U("Тест RS-232 (RS-485) "), this);
  ButtonTest->setObjectName("mTestRS232");
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setObjectName("ButtonOK");
  bottom->addWidget(ButtonTest);
  bottom->addStretch(1);
  bottom->addWidget(ButtonOK);
  root->addLayout(bottom);
  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel0->setFrameShape(QFrame::StyledPanel);
  root->addWidget(StatusPanel0);

  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(foundation::U("Выполнить перезапуск"), this, [this] { pmResetClick(); });
    menu.addAction(foundation::U("Выполнять обращение по IP адресу"), this, [this] { pmByIPClick(true); });
    menu.addAction(foundation::U("Выполнять обращение по широковещательному адресу"), this,
                   [this] { pmByIPClick(false); });
    menu.addSeparator();
    menu.addAction(foundation::U("Тест RS-232 (RS-485) "), this, [this] { mTestRS232Click(); });
    menu.addAction(foundation::U("Очистить окно сообщений"), this, [this] { ListBox1->clear(); });
    menu.exec(StringGrid1->viewport()->mapToGlobal(at));
  });
  connect(SpeedButtonFind, &QPushButton::clicked, this, [this] { SpeedButtonFindClick(); });
  connect(SpeedButtonIP, &QPushButton::clicked, this, [this] { SpeedButtonIPClick(); });
  connect(ButtonTest, &QPushButton::clicked, this, [this] { mTestRS232Click(); });
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) SpeedButtonFindClick();
  });
  search_.OnMessage = [this](const std::string& text) { AddMessage(text); };
  OpenRsTest = [this](const IpAddress& ip) {
    TFnvMeRSTst test(this, ip);
    foundation::ExecModal(test);
  };
  timer_ = new QTimer(this);
  timer_->setInterval(50);
  connect(timer_, &QTimer::timeout, this, [this] { Timer1Timer(); });
  resize(640, 480);
}

TFindFNVME::~TFindFNVME() = default;

void TFindFNVME::AddMessage(const std::string& text) {
  ListBox1->addItem(foundation::U(text));
  ListBox1->setCurrentRow(ListBox1->count() - 1);
}

std::string TFindFNVME::Interface() const {
  const std::string text = ComboBox1->currentText().toStdString();
  return text.empty() ? std::string("0.0.0.0") : text;
}

void TFindFNVME::FormCreate() {
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kFnvMeFindSection, this);
    last_ip_ = ParamsIni->ReadString(kFnvMeFindSection, "IP", last_ip_);
  }
  filling_ = true;
  ComboBox1->addItem("0.0.0.0");
  std::vector<std::string> addresses;
  GetEthernetInterfaceAddresses(addresses);
  int added = 0;
  for (const std::string& a : addresses) {
    if (a == "0.0.0.0" || a == "127.0.0.1" || added == 20) continue;
    ComboBox1->addItem(foundation::U(a));
    ++added;
  }
  const int selected = ComboBox1->findText(foundation::U(LocalNetInterface));
  ComboBox1->setCurrentIndex(selected > 0 ? selected : 0);
  filling_ = false;
  timer_->start();
  search_.Start(Interface());
}

void TFindFNVME::done(int result) {
  timer_->stop();
  search_.Stop();
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, kFnvMeFindSection, this);
    ParamsIni->WriteString(kFnvMeFindSection, "IP", last_ip_);
  }
  QDialog::done(result);
}

void TFindFNVME::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  if (event->key() == Qt::Key_F5) {
    mTestRS232Click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFindFNVME::SpeedButtonFindClick() { search_.Start(Interface()); }

void TFindFNVME::SpeedButtonIPClick() {
  DialogRequest request;
  request.kind = "input";
  request.caption = "Поиск по IP";
  request.text = "Введите IP адрес блока...";
  request.value = last_ip_;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  const IpAddress ip = StrToIp(answer.value);
  last_ip_ = IpToStr(ip);
  if (ip.b[0] == 0) return;
  search_.Start(Interface(), &ip);
}

void TFindFNVME::Timer1Timer() {
  if (!search_.Tick()) return;
  const size_t row = search_.Units().size() - 1;
  StatusPanel0->setText(foundation::U("Найдено ФНВ-МЕ: " + std::to_string(search_.Units().size())));
  ShowRow(row);
}

void TFindFNVME::ShowRow(size_t row) {
  const network::FnvMeUnit& unit = search_.Units()[row];
  const int r = static_cast<int>(row);
  if (r >= StringGrid1->rowCount()) StringGrid1->setRowCount(r + 1);
  const QString texts[4] = {" " + QString::number(r + 1), foundation::U(unit.Text()), foundation::U(MacToStr(unit.Mac())),
                            foundation::U(IpToStr(unit.Ip()))};
  for (int c = 0; c < 4; ++c) StringGrid1->setItem(r, c, new QTableWidgetItem(texts[c]));
  PaintRow(row);
}

void TFindFNVME::PaintRow(size_t row) {
  const network::FnvMeUnit& unit = search_.Units()[row];
  const int r = static_cast<int>(row);
  for (int c = 0; c < 4; ++c)
    if (QTableWidgetItem* item = StringGrid1->item(r, c))
      item->setBackground(c == 3 && unit.by_ip ? QColor(255, 255, 0) : QColor(0, 255, 0));
}

void TFindFNVME::pmResetClick() {
  const int row = StringGrid1->currentRow();
  if (row < 0 || row >= Found()) return;
  search_.Restart(Interface(), static_cast<size_t>(row));
}

void TFindFNVME::pmByIPClick(bool by_ip) {
  const int row = StringGrid1->currentRow();
  if (row < 0 || row >= Found()) return;
  search_.SetByIp(static_cast<size_t>(row), by_ip);
  PaintRow(static_cast<size_t>(row));
}

void TFindFNVME::mTestRS232Click() {
  const int row = StringGrid1->currentRow();
  if (row < 0 || row >= Found() || !OpenRsTest) return;
  search_.Stop();
  OpenRsTest(search_.Units()[static_cast<size_t>(row)].Ip());
}

void TFindFNVME::ButtonOKClick() {
  const int row = StringGrid1->currentRow();
  if (row >= 0 && row < Found()) {
    ResultIp = IpToStr(search_.Units()[static_cast<size_t>(row)].Ip());
    accept();
    return;
  }
  reject();
}

void network::ShowFnvMeSearchWindow(QWidget* owner) {
  TFindFNVME window(owner);
  window.FormCreate();
  foundation::ExecModal(window);
}
