/*
 * Lays out the verification protocol on a painter and sends it to the chosen print target.
 * ProtocolPage reads the fields of the verification window while it draws and moves a vertical
 * cursor down the page, one text line at a time. The threshold check and the drawing share one
 * parser, so a text the check refuses would print as an empty cell. Drawing does not run that
 * check itself; a caller who wants the refusal message has to call it before printing.
 */
#include "gas/ui/kio_protocol_print.h"

#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>

#include <optional>

#include "foundation/dialog_seam.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "foundation/ui/late_widgets.h"
#include "foundation/ui/qt_text.h"
#include "gas/ui/kio_verify_form.h"

namespace gas_ui {

namespace {

constexpr double kThresholdMax = 100.0;

// A threshold field: nothing when empty or no number of 0..100.
std::optional<double> Threshold(const std::string& text) {
  // Empty text is answered here, which lets the check below tell an unfilled field from a bad
  // number by looking at the text.
  if (text.empty()) return std::nullopt;
  return foundation::ReadFieldDecimal(text, 0.0, kThresholdMax);
}

// Keeps references to the window and the painter, so both must outlive it. y_ is the top of the
// next line and line_ the current line step; both are in painter units and are set in Draw()
// before the first text.
class ProtocolPage {
 public:
  ProtocolPage(const TFormKioTest& window, QPainter& painter, int w, int h)
      : window_(window), p_(painter), w_(w), h_(h) {}

  void Draw() {
    SetSize(14);
    // The font must be set before measuring, because TextHeight() uses the painter's current font.
    line_ = TextHeight("Протокол поверки");
    // The page height sets only this top margin, 40 units on a page 1000 high; everything below
    // follows from line_.
    y_ = static_cast<int>(0.04 * h_);
    Centre("Протокол поверки");
    Centre("сигнализатора метана ГДУ-31");
    y_ += line_;
    SetSize(11);
    const std::string date = "Дата поверки: " + E("EditDate");
    // The step is measured again for the smaller font and then stays the same to the end of the
    // page.
    line_ = TextHeight(date);
    Line(date);
    y_ += line_;
    Line("Условия проведения поверки:");
    Line("- температура окружающего воздуха  " + E("EditTemperature") + " °С,");
    Line("- относительная влажность воздуха " + E("EditHumitity") + " %,");
    Line("- атмосферное давление " + E("EditPressure") + " кПа.");
    y_ += line_;
    Line("Заводские номера:");
    Line("- КИО  " + E("EditKio") + ",");
    Line("- ЗУТ  " + E("EditZut") + " .");
    y_ += line_;
    Line("1.   Внешний осмотр " + E("EditView") + " .");
    Line("2.   Опробование " + E("EditOprob") + " .");
    Line("3.   Проверка электрического сопротивления изоляции.");
    Line("     Измеренное значение сопротивления изоляции: " + E("EditR") + " МОм.");
    Line("4.   Определение метрологических характеристик:");
    Line("     4.1 Определение основной абсолютной погрешности (таблица 2.1).");
    y_ += line_;
    Line("Таблица 2.1 ");
    Grid({0.2, 0.45, 0.7});
    Cells({{9, "Зав. №"}, {28, "Концентрация,"}, {47, "Показание на индикаторе,"}, {75, "Погрешность, %"}});
    Cells({{10, "ЗУТ"}, {30, "об. доля, %,"}, {55, "ЗУТ, %"}});
    // Skips over the rule under the heading. Grid() moved down half a line and the two heading
    // rows took two, so the values start 3.5 lines below the top of the frame, inside its lower
    // part, which runs from 3 to 5.
    y_ += line_;
    Cells({{7, E("EditZut")}, {30, E("EditMix")}, {55, E("EditValue")}, {80, E("EditError")}});
    y_ += 2 * line_;
    Line("     4.2 Определение абсолютной погрешности срабатывания порогового устройства  (таблица 2.2).");
    y_ += line_;
    Line("Таблица 2.2");
    Grid({0.3, 0.7});
    Cells({{6, "Установленный порог"}, {35, "Показания на индикаторе ЗУТ в"}, {75, "Погрешность, %"}});
    Cells({{5, "срабатывания сигнализации"}, {32, "момент срабатывания сигнализации, %"}});
    y_ += line_;
    const std::optional<double> porog = Threshold(E("EditPorog"));
    const std::optional<double> value = Threshold(E("EditPorogValue"));
    const auto text = [](const std::optional<double>& v) {
      return v ? FormatFloat2(static_cast<float>(*v)) : std::string();
    };
    // The error is reading minus threshold and needs both numbers; otherwise its cell stays empty.
    // A threshold of 1.00 and a reading of 1.10 give 0.10, and a reading below the threshold gives
    // a negative error.
    const std::optional<double> error =
        porog && value ? std::optional<double>(static_cast<float>(*value) - static_cast<float>(*porog)) : std::nullopt;
    Cells({{14, text(porog)}, {48, text(value)}, {78, text(error)}});
    // The value row ended 4.5 lines below the frame's top, so two more lines put the next heading
    // 1.5 lines under the frame.
    y_ += 2 * line_;
    Line("     4.3 Определение времени выхода сигнализатора на 90 % значение показаний t(90) (таблица 2.3)");
    y_ += line_;
    Line("Таблица 2.3");
    Grid({0.3, 0.5, 0.7});
    Cells({{11, "Концентрация,"}, {39, "t1,c"}, {57, "t2,c"}, {78, "t(90),c"}});
    Cells({{13, "об. доля, %"}});
    y_ += line_;
    Cells({{14, window_.EditMixValue->text().toStdString()}, {39, E("EditT1")}, {57, E("EditT2")}, {78, E("EditT90")}});
    y_ += 2 * line_;
    Line("     Заключение о результатах поверки: " + window_.EditResult->text().toStdString());
    y_ += 2 * line_;
    Line("     Подпись лица, проводившего поверку _______________________");
  }

 private:
  struct Cell {
    // Left edge of the text in percent of the page width, not of the table.
    int percent;
    std::string text;
  };

  // Looks a field up by its object name; a name the window does not know prints as nothing.
  std::string E(const char* name) const {
    const QLineEdit* edit = window_.Edit(name);
    return edit ? edit->text().toStdString() : std::string();
  }
  void SetSize(int points) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(points);
    p_.setFont(font);
  }
  int TextHeight(const std::string& text) const {
    // Measured for the painter's device, so the height fits the resolution of the page and not
    // that of the screen.
    return QFontMetrics(p_.font(), p_.device()).boundingRect(foundation::U(text)).height();
  }
  int X(double fraction) const { return static_cast<int>(w_ * fraction); }
  void At(int x, const std::string& text, bool advance) {
    const QFontMetrics m(p_.font(), p_.device());
    // drawText() takes the baseline while y_ is the top of the line, hence the ascent.
    p_.drawText(x, y_ + m.ascent(), foundation::U(text));
    if (advance) y_ += line_;
  }
  void Centre(const std::string& text) {
    const int width = QFontMetrics(p_.font(), p_.device()).horizontalAdvance(foundation::U(text));
    At((w_ - width) / 2, text, true);
  }
  void Line(const std::string& text) { At(X(0.04), text, true); }
  void Cells(const std::vector<Cell>& cells) {
    // Only the last cell moves the cursor down, which keeps all cells of a row at the same height.
    // An empty list would leave the cursor where it is.
    for (size_t i = 0; i < cells.size(); ++i) At(X(cells[i].percent * 0.01), cells[i].text, i + 1 == cells.size());
  }
  // Draws a frame five lines high with inner borders at the given fractions of the page width and
  // a rule after the third line. The cursor ends half a line inside the frame, so the caller
  // writes the heading rows straight away.
  void Grid(const std::vector<double>& borders) {
    // Width 0 is a cosmetic pen, one device pixel wide at any painter scale.
    p_.setPen(QPen(Qt::black, 0, Qt::SolidLine));
    p_.setBrush(Qt::NoBrush);
    const int left = X(0.04), right = X(0.92);
    p_.drawRect(QRect(QPoint(left, y_), QPoint(right, y_ + 5 * line_)));
    for (double b : borders) p_.drawLine(X(b), y_, X(b), y_ + 5 * line_);
    p_.drawLine(left + 1, y_ + 3 * line_, right, y_ + 3 * line_);
    y_ += line_ / 2;
  }

  const TFormKioTest& window_;
  QPainter& p_;
  int w_;
  int h_;
  int y_ = 0;
  int line_ = 0;
};

}  // namespace

// Stops at the first field that is not empty and does not parse, so the refusal concerns one field
// only. refusal may be null when just the verdict is wanted, and it is left untouched on success.
bool CheckKioProtocolNumbers(const TFormKioTest& window, std::string* refusal) {
  for (const char* name : {"EditPorog", "EditPorogValue"}) {
    const QLineEdit* edit = window.Edit(name);
    const std::string text = edit ? edit->text().toStdString() : std::string();
    if (!text.empty() && !Threshold(text)) {
      if (refusal) *refusal = foundation::FieldRangeMessage(text, 0.0, kThresholdMax, 2);
      return false;
    }
  }
  return true;
}

bool AskKioProtocolTarget(QWidget* parent, QString* target) {
  (void)parent;
  DialogRequest request;
  request.kind = "print";
  request.caption = "Печать";
  const DialogAnswer answer = foundation::RunDialog(request);
  // Confirming without a target counts as cancelling. The output string is written only on
  // success.
  if (answer.button != IDOK || answer.value.empty()) return false;
  *target = foundation::U(answer.value);
  return true;
}

void DrawKioProtocol(const TFormKioTest& window, QPainter& painter, int w, int h) {
  painter.setPen(QPen(Qt::black));
  painter.setBackgroundMode(Qt::TransparentMode);
  ProtocolPage(window, painter, w, h).Draw();
}

bool PrintKioProtocol(const TFormKioTest& window, const std::string& target) {
  // The lambda holds the window by reference, so the fields are read when the page is drawn.
  return foundation::PrintPage(target, true,
                               [&window](QPainter& painter, int w, int h) { DrawKioProtocol(window, painter, w, h); });
}

}  // namespace gas_ui
