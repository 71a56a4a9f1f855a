/*
 * Shows a dialog that edits four signal timings as plain text under a fixed drawing of one packet.
 * The constructor builds the drawing, the fields and the buttons, then loads the stored window
 * parameters. OK and Cancel both leave through done(), which saves those parameters before the
 * dialog ends. Nothing here parses or checks the texts, so the caller must read them from the
 * edits.
 */
#include "lighting/ui/dmx_setup_form.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"

namespace lighting_ui {

// Points to the dialog constructed last; the destructor of that same dialog sets it back to null.
TDmxSetupForm* DmxSetupForm = nullptr;

namespace {

// The timing drawing of one packet: BREAK, MaB, START and the channel
// slots with the pauses between them.
class DmxTimingPicture final : public QWidget {
 public:
  explicit DmxTimingPicture(QWidget* parent) : QWidget(parent) { setMinimumSize(520, 110); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    const int high = 30, low = 70;
    // X positions of the signal edges: the line falls at even indexes and rises at odd ones. BREAK
    // is thus low from 10 to 90, MaB high from 90 to 130. The widths are schematic and do not
    // follow the typed values.
    const int xs[] = {10, 90, 130, 190, 200, 260, 270, 330, 420, 500};
    QPolygon line;
    // Each edge needs two points with the same x, one per level, so that the polyline turns
    // vertically instead of sloping.
    line << QPoint(0, high) << QPoint(xs[0], high) << QPoint(xs[0], low) << QPoint(xs[1], low) << QPoint(xs[1], high)
         << QPoint(xs[2], high) << QPoint(xs[2], low) << QPoint(xs[3], low) << QPoint(xs[3], high) << QPoint(xs[4], high)
         << QPoint(xs[4], low) << QPoint(xs[5], low) << QPoint(xs[5], high) << QPoint(xs[6], high) << QPoint(xs[6], low)
         << QPoint(xs[7], low) << QPoint(xs[7], high) << QPoint(xs[8], high) << QPoint(xs[8], low) << QPoint(xs[9], low);
    p.drawPolyline(line);
    p.drawText(QRect(xs[0], low + 2, xs[1] - xs[0], 16), Qt::AlignCenter, "BREAK");
    p.drawText(QRect(xs[1], high - 18, xs[2] - xs[1], 16), Qt::AlignCenter, "MaB");
    p.drawText(QRect(xs[2], low - 20, xs[3] - xs[2], 16), Qt::AlignCenter, "START");
    p.drawText(QRect(xs[4], low - 20, xs[5] - xs[4], 16), Qt::AlignCenter, "CH 1");
    p.drawText(QRect(xs[6], low - 20, xs[7] - xs[6], 16), Qt::AlignCenter, "CH N");
    // The gap is only 10 pixels wide, so the rectangle is extended by 40 and the word runs on to
    // the right.
    p.drawText(QRect(xs[5], high - 18, xs[6] - xs[5] + 40, 16), Qt::AlignLeft, foundation::U("пауза"));
    p.drawText(QRect(xs[7], high - 18, xs[8] - xs[7], 16), Qt::AlignCenter, foundation::U("пауза пакета"));
    // The packet runs from the falling edge of one BREAK to that of the next, x 10 to 420.
    p.drawLine(xs[0], 8, xs[8], 8);
    p.drawText(QRect(xs[0], 0, xs[8] - xs[0], 8), Qt::AlignCenter, foundation::U("пакет"));
  }
};

// Each field takes two grid columns: the caption spans both in row 0, the edit and its unit share
// row 1. Field 2, for example, uses grid columns 4 and 5. The parent owns the widgets; the
// returned pointer is only for access.
QLineEdit* DmxSetupEdit(QWidget* parent, QGridLayout* grid, int column, const char* name, const char* caption,
                        const char* value) {
  grid->addWidget(new QLabel(foundation::U(caption), parent), 0, column * 2, 1, 2);
  auto* edit = new QLineEdit(QString::fromLatin1(value), parent);
  edit->setObjectName(name);
  edit->setMaximumWidth(70);
  grid->addWidget(edit, 1, column * 2);
  grid->addWidget(new QLabel(foundation::U("мкс"), parent), 1, column * 2 + 1);
  return edit;
}

}  // namespace

TDmxSetupForm::TDmxSetupForm(QWidget* owner) : QDialog(owner) {
  setObjectName("DmxSetupForm");
  setWindowTitle(foundation::U("Настройка параметров DMX"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new DmxTimingPicture(this));
  auto* grid = new QGridLayout;
  // These start texts repeat those of Standard1991Click, so a change to one set belongs in the
  // other too.
  EditBreak = DmxSetupEdit(this, grid, 0, "EditBreak", "BREAK", "88");
  EditMab = DmxSetupEdit(this, grid, 1, "EditMab", "MaB", "8");
  EditSymPause = DmxSetupEdit(this, grid, 2, "EditSymPause", "Пауза между каналами", "0");
  EditPause = DmxSetupEdit(this, grid, 3, "EditPause", "Пауза между пакетами", "0");
  layout->addLayout(grid);
  auto* buttons = new QDialogButtonBox(this);
  // A button with the reset role triggers neither accepted nor rejected, so it has its own clicked
  // connection and leaves the dialog open.
  QPushButton* standard = buttons->addButton(foundation::U("Стандарт 1991"), QDialogButtonBox::ResetRole);
  standard->setObjectName("ButtonStandard");
  QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(foundation::U("Отмена"), QDialogButtonBox::RejectRole);
  connect(standard, &QPushButton::clicked, this, [this] { Standard1991Click(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  LoadFormParams(this);
  DmxSetupForm = this;
}

TDmxSetupForm::~TDmxSetupForm() {
  // An older dialog destroyed after a newer one was made must not clear the newer one's pointer.
  if (DmxSetupForm == this) DmxSetupForm = nullptr;
}

void TDmxSetupForm::Standard1991Click() {
  EditBreak->setText("88");
  EditMab->setText("8");
  EditSymPause->setText("0");
  EditPause->setText("0");
}

// QDialog's accept and reject both end here, so the window parameters are saved after Cancel as
// well as after OK. Saving comes first, while the dialog has not yet been closed by the base
// class.
void TDmxSetupForm::done(int result) {
  SaveFormParams(this);
  QDialog::done(result);
}

}  // namespace lighting_ui
