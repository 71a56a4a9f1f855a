#include "support/layout_check.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <algorithm>
#include <cmath>
#include <sstream>
#include "foundation/ui/grid_fit.h"
#include "support/event_pump.h"

namespace testsupport {

namespace {

// The least contrast (as the web's accessibility rules reckon it, 1 to 21)
// between a text's colour and what is drawn behind it; white on the light
// half of a grey gradient is about 1.7, black on it about 12.
constexpr double kLeastContrast = 3.0;

std::string Name(const QWidget* w) {
  std::string name = w->objectName().toStdString();
  if (name.empty()) name = "(unnamed)";
  return name + " [" + w->metaObject()->className() + "]";
}

std::string Quote(const QString& text) { return "\"" + text.toStdString() + "\""; }

std::string RectText(const QRect& r) {
  std::ostringstream out;
  out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  return out.str();
}

// Controls that Qt composes of inner widgets of its own: looked at as one.
bool IsComposite(const QWidget* w) {
  return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QTabBar*>(w) ||
         qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QHeaderView*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QCalendarWidget*>(w) ||
         qobject_cast<const QMenuBar*>(w) || qobject_cast<const QProgressBar*>(w);
}

// The scrolled viewport of a scroll area: its content may be larger.
bool IsViewport(const QWidget* w) {
  const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
  return area && area->viewport() == w;
}

// The part of a widget that is on screen, in its own coordinates: its rect
// clipped by every ancestor up to the window. A scrolled viewport clips
// only across: what lies below or above it is reached by scrolling down,
// the ordinary way of a long list; what lies beside it is hidden behind
// a scroll bar.
QRect ShownPart(const QWidget* w) {
  QRect shown = w->rect();
  QPoint origin;  // w's top left in the coordinates of the ancestor looked at
  const QWidget* child = w;
  for (const QWidget* parent = w->parentWidget(); parent && !child->isWindow();
       child = parent, parent = parent->parentWidget()) {
    origin += child->pos();
    QRect room = parent->rect().translated(-origin);
    if (IsViewport(parent)) {
      room.setTop(std::min(room.top(), shown.top()));
      room.setBottom(std::max(room.bottom(), shown.bottom()));
    }
    shown = shown.intersected(room);
    if (shown.isEmpty()) return QRect();
  }
  return shown;
}

// A control as a person uses it: Qt's composite controls, and the views.
bool IsControl(const QWidget* w) {
  return IsComposite(w) || qobject_cast<const QAbstractScrollArea*>(w);
}

std::vector<QWidget*> ShownChildren(const QWidget* parent) {
  std::vector<QWidget*> shown;
  for (QObject* object : parent->children()) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w || w->isWindow() || w->isHidden() || w->width() <= 0 || w->height() <= 0) continue;
    shown.push_back(w);
  }
  return shown;
}

double Luminance(const QColor& c) {
  const auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What is drawn behind a widget's text: the median brightness of the
// widget's visible pixels in the window's picture (text is the smaller
// part of a label or a button).
bool BackgroundOf(const QWidget* w, const QWidget* window, const QImage& picture, QColor* background) {
  const QRect visible = w->visibleRegion().boundingRect();
  if (visible.isEmpty()) return false;
  const QRect area = QRect(w->mapTo(window, visible.topLeft()), visible.size()).intersected(picture.rect());
  if (area.isEmpty()) return false;
  std::vector<std::pair<double, QRgb>> pixels;
  pixels.reserve(static_cast<size_t>(area.width()) * static_cast<size_t>(area.height()));
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb rgb = picture.pixel(x, y);
      pixels.emplace_back(Luminance(QColor(rgb)), rgb);
    }
  std::nth_element(pixels.begin(), pixels.begin() + static_cast<long>(pixels.size() / 2), pixels.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  *background = QColor(pixels[pixels.size() / 2].second);
  return true;
}

QString Plain(QString text) { return text.remove(QRegularExpression("&(?!&)")); }

int TextWidth(const QFontMetrics& fm, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

// What a view's delegate needs beside the text of a cell: the focus-frame
// margins on both sides, the check box and the icon when the cell has them.
int CellExtras(const QAbstractItemView* view, const QModelIndex& index) {
  QStyle* style = view->style();
  int extra = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
  if (index.data(Qt::CheckStateRole).isValid())
    extra += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + 2 * 3;
  // The delegate draws no decoration for a null icon or picture.
  const QVariant decoration = index.data(Qt::DecorationRole);
  bool drawn = decoration.isValid() && !decoration.isNull();
  if (drawn && decoration.metaType().id() == QMetaType::QIcon) drawn = !decoration.value<QIcon>().isNull();
  if (drawn && decoration.metaType().id() == QMetaType::QPixmap) drawn = !decoration.value<QPixmap>().isNull();
  if (drawn) extra += view->iconSize().width() + 4;
  return extra;
}

bool view_cuts_fail = true;
bool tab_cuts_fail = true;

void ReportViewCut(const std::string& line) {
  std::fprintf(stderr, "view cut: %s\n", line.c_str());
}

class Checker {
 public:
  // `text_only`: only texts wider than their room (the screenshot sweep);
  // otherwise overlaps, positions and contrast as well.
  Checker(QWidget* window, std::vector<std::string>* faults, bool text_only = false)
      : window_(window), faults_(faults), text_only_(text_only) {
    if (!text_only_) picture_ = window->grab().toImage();
  }

  void Caption() {
    const QString title = window_->windowTitle();
    if (title.contains(QRegularExpression("\\[\\s*\\]")))
      Fault("the caption " + Quote(title) + " has empty brackets");
  }

  void Walk(QWidget* parent) {
    const std::vector<QWidget*> children = ShownChildren(parent);
    const bool scrolled = IsViewport(parent);
    for (size_t i = 0; i < children.size() && !text_only_; ++i) {
      const QRect a = children[i]->geometry();
      if (!scrolled && !parent->rect().contains(a))
        Fault(Name(children[i]) + " at " + RectText(a) + " lies outside its parent " + Name(parent) + " (" +
              RectText(parent->rect()) + ")");
      for (size_t k = i + 1; k < children.size(); ++k) {
        if (scrolled) break;
        const QRect b = children[k]->geometry();
        if (a.intersects(b))
          Fault(Name(children[i]) + " at " + RectText(a) + " overlaps " + Name(children[k]) + " at " + RectText(b) +
                " in " + Name(parent));
      }
    }
    for (QWidget* child : children) {
      Look(child);
      if (!IsComposite(child)) Walk(child);
    }
  }

 private:
  void Fault(const std::string& text) { faults_->push_back(text); }
  // A fault of the part of a window on screen (a column or control behind a
  // scroll bar or outside the window, a cell cut by the edge of its view).
  void ViewFault(const std::string& text) {
    if (ViewCutsFail())
      Fault(text);
    else
      ReportViewCut(text);
  }

  void Look(QWidget* w) {
    InView(w);
    if (auto* label = qobject_cast<QLabel*>(w)) LabelText(label);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) ButtonText(button);
    if (auto* view = qobject_cast<QTableView*>(w)) {
      const bool sideways = ScrollsSideways(view);
      if (!sideways) ColumnsInView(view, view->horizontalHeader());
      Columns(view, view->horizontalHeader());
      Cells(view, view->horizontalHeader(), sideways);
    }
    if (auto* view = qobject_cast<QTreeView*>(w)) {
      const bool sideways = ScrollsSideways(view);
      if (!sideways) ColumnsInView(view, view->header());
      Columns(view, view->header());
      Cells(view, view->header(), sideways);
    }
    if (auto* bar = qobject_cast<QStatusBar*>(w)) StatusMessage(bar);
    if (auto* tabs = qobject_cast<QTabBar*>(w)) TabCaptions(tabs);
  }

  // A tab whose caption is wider than the tab (the bar elides it), or a tab
  // that lies (partly) outside the part of the bar on screen: behind the
  // scroll arrows the bar shows when its tabs do not fit, or cut by the
  // window.
  void TabCaptions(QTabBar* bar) {
    const QRect shown = ShownPart(bar);
    // A bar with more pages than a screen holds, marked so by its window
    // (foundation::MarkTabsScrollSideways), may keep tabs behind its scroll
    // arrows while the bar lies whole in the window's visible area.
    const bool scrolls = bar->property(foundation::kTabsScrollSidewaysMark).toBool() && bar->usesScrollButtons() &&
                         shown == bar->rect();
    std::vector<QRect> arrows;
    for (QToolButton* arrow : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
      if (!arrow->isHidden()) arrows.push_back(arrow->geometry());
    const QFontMetrics fm(bar->font());
    const int frame = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int tab = 0; tab < bar->count(); ++tab) {
      if (!bar->isTabVisible(tab)) continue;
      const QString text = Plain(bar->tabText(tab));
      if (text.trimmed().isEmpty()) continue;
      const QRect r = bar->tabRect(tab);
      const int icon = bar->tabIcon(tab).isNull() ? 0 : bar->iconSize().width() + 4;
      const int need = TextWidth(fm, text) + frame + icon;
      if (r.width() < need)
        Fault(Name(bar) + ": the tab " + std::to_string(tab) + " " + Quote(text) + " is " + std::to_string(r.width()) +
              " px wide, its caption needs " + std::to_string(need));
      bool hidden = !shown.contains(r);
      for (const QRect& arrow : arrows) hidden = hidden || arrow.intersects(r);
      if (!hidden || scrolls) continue;
      const std::string cut =
          Name(bar) + ": the tab " + std::to_string(tab) + " " + Quote(text) + " at " + RectText(r) +
          " lies outside the visible part of the bar (" + (shown.isEmpty() ? std::string("nothing") : RectText(shown)) +
          " in view" + (arrows.empty() ? std::string() : ", scroll arrows shown") + ")";
      if (TabCutsFail())
        Fault(cut);
      else
        ReportViewCut(cut);
    }
  }

  // A control that lies (partly) outside the window's visible area: beside
  // a scrolled viewport (behind a scroll bar), or outside a parent that
  // does not scroll. A label is judged by the part its text takes.
  void InView(QWidget* w) {
    if (!IsControl(w)) return;
    const QRect shown = ShownPart(w);
    if (shown == w->rect()) return;
    ViewFault(Name(w) + " at " + RectText(w->geometry()) + " lies outside the window's visible area (" +
          (shown.isEmpty() ? std::string("nothing") : RectText(shown)) + " of it in view)");
  }

  // A grid whose columns are a series wider than any screen, marked so by
  // its window (foundation::MarkColumnsScrollSideways), may hold columns
  // beyond its viewport, reached by its horizontal scroll bar: when that bar
  // is shown and usable and the grid lies whole in the window's visible
  // area. The columns and cells in view still need room for their texts.
  static bool ScrollsSideways(QAbstractItemView* view) {
    if (!view->property(foundation::kColumnsScrollSidewaysMark).toBool()) return false;
    if (view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) return false;
    const QScrollBar* bar = view->horizontalScrollBar();
    if (!bar || !bar->isVisible() || !bar->isEnabled() || bar->maximum() <= bar->minimum()) return false;
    if (bar->width() <= 0 || bar->height() <= 0 || ShownPart(bar) != bar->rect()) return false;
    return ShownPart(view) == view->rect();
  }

  // The part of a view's viewport on screen, in the viewport's coordinates.
  static QRect ViewportShown(QAbstractItemView* view) { return ShownPart(view->viewport()); }

  // A column that lies (partly) outside the part of the view on screen:
  // hidden behind the scroll bar or cut by the window.
  void ColumnsInView(QAbstractItemView* view, QHeaderView* header) {
    QAbstractItemModel* model = view->model();
    if (!model || !header) return;
    const QRect shown = ViewportShown(view);
    for (int column = 0; column < model->columnCount(); ++column) {
      if (header->isSectionHidden(column) || header->sectionSize(column) <= 0) continue;
      const int left = header->sectionViewportPosition(column);
      const int right = left + header->sectionSize(column) - 1;
      if (!shown.isEmpty() && left >= shown.left() && right <= shown.right()) continue;
      const QString text = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
      ViewFault(Name(view) + ": column " + std::to_string(column) + " " + Quote(text) + " at x " + std::to_string(left) +
            ".." + std::to_string(right) + " lies outside the visible area (x " +
            (shown.isEmpty() ? std::string("none") : std::to_string(shown.left()) + ".." + std::to_string(shown.right())) +
            " in view)");
    }
  }

  void Readable(QWidget* w, const std::string& what) {
    if (text_only_ || !w->isEnabled()) return;
    QColor background;
    if (!BackgroundOf(w, window_, picture_, &background)) return;
    const QColor text = w->palette().color(QPalette::Active, w->foregroundRole());
    const double contrast = Contrast(text, background);
    if (contrast < kLeastContrast) {
      std::ostringstream out;
      out << Name(w) << ": " << what << " in " << text.name().toStdString() << " on "
          << background.name().toStdString() << " (contrast " << std::round(contrast * 10) / 10 << ", at least "
          << kLeastContrast << ")";
      Fault(out.str());
    }
  }

  void LabelText(QLabel* label) {
    const QString text = label->text();
    if (text.trimmed().isEmpty()) return;
    if (text.contains(QChar(0x2026))) Fault(Name(label) + ": the text " + Quote(text) + " is elided");
    const QSize need = label->wordWrap() ? QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()))
                                         : label->sizeHint();
    if (label->width() < need.width() || label->height() < need.height()) {
      Fault(Name(label) + ": the text " + Quote(text) + " needs " + std::to_string(need.width()) + "x" +
            std::to_string(need.height()) + ", the label is " + std::to_string(label->width()) + "x" +
            std::to_string(label->height()));
    } else {
      // The room the text takes in the label, as the label aligns it: it
      // must lie in the part of the label on screen.
      const QRect room = QStyle::alignedRect(label->layoutDirection(), QStyle::visualAlignment(label->layoutDirection(), label->alignment()),
                                             need.boundedTo(label->contentsRect().size()), label->contentsRect());
      const QRect shown = ShownPart(label);
      if (!shown.contains(room))
        ViewFault(Name(label) + ": the text " + Quote(text) + " at " + RectText(room) +
              " lies outside the window's visible area (" +
              (shown.isEmpty() ? std::string("nothing") : RectText(shown)) + " of the label in view)");
    }
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich) Readable(label, Quote(text));
  }

  void ButtonText(QAbstractButton* button) {
    const QString text = Plain(button->text());
    if (text.trimmed().isEmpty()) return;
    const QFontMetrics fm(button->font());
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    int need = TextWidth(fm, text) + 4;
    int need_height = fm.height();
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
      need = button->sizeHint().width();
    } else if (auto* tool = qobject_cast<QToolButton*>(button)) {
      if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
      if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon) need += icon;
      if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon && !tool->icon().isNull())
        need_height += tool->iconSize().height();
    } else {
      need += icon;
    }
    if (button->width() < need || button->height() < need_height)
      Fault(Name(button) + ": the text " + Quote(text) + " needs " + std::to_string(need) + "x" +
            std::to_string(need_height) + ", the button is " + std::to_string(button->width()) + "x" +
            std::to_string(button->height()));
    Readable(button, Quote(text));
  }

  void Columns(QAbstractItemView* view, QHeaderView* header) {
    QAbstractItemModel* model = view->model();
    if (!model || !header) return;
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    auto* grid = qobject_cast<QTableWidget*>(view);
    const bool head_row = header->isHidden() && grid && grid->rowCount() > 0;
    if (header->isHidden() && !head_row) return;
    for (int column = 0; column < model->columnCount(); ++column) {
      if (header->isSectionHidden(column) || header->sectionSize(column) <= 0) continue;
      QString text;
      int need = 0;
      if (head_row) {
        // A grid drawn as a string grid: its head is the fixed row 0.
        const QTableWidgetItem* item = grid->item(0, column);
        if (!item) continue;
        text = item->text();
        need = TextWidth(QFontMetrics(item->font()), text) + 6;
      } else {
        text = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        const QVariant font = model->headerData(column, Qt::Horizontal, Qt::FontRole);
        need = TextWidth(QFontMetrics(font.isValid() ? font.value<QFont>() : header->font()), text) + margin;
      }
      if (text.trimmed().isEmpty()) continue;
      if (header->sectionSize(column) < need)
        Fault(Name(view) + ": column " + std::to_string(column) + " " + Quote(text) + " is " +
              std::to_string(header->sectionSize(column)) + " px wide, its head needs " + std::to_string(need));
    }
  }

  // The cells in view (the rows and columns the viewport shows): a text
  // wider than its cell is cut or elided by the view. A grid drawn as a
  // string grid has its head in row 0, looked at by Columns.
  // `sideways`: the view's columns scroll sideways (ScrollsSideways), a cell
  // its viewport's edge cuts is reached by the scroll bar.
  void Cells(QAbstractItemView* view, QHeaderView* header, bool sideways) {
    QAbstractItemModel* model = view->model();
    if (!model || !header) return;
    auto* grid = qobject_cast<QTableWidget*>(view);
    const bool head_row = header->isHidden() && grid && grid->rowCount() > 0;
    const QRect shown = ViewportShown(view);
    if (shown.isEmpty()) return;
    std::vector<QModelIndex> rows;
    if (auto* table = qobject_cast<QTableView*>(view)) {
      const int top = table->rowAt(shown.top());
      int bottom = table->rowAt(shown.bottom());
      if (bottom < 0) bottom = model->rowCount() - 1;
      for (int row = std::max(top, 0); top >= 0 && row <= bottom; ++row)
        if (!table->isRowHidden(row)) rows.push_back(model->index(row, 0));
    } else if (auto* tree = qobject_cast<QTreeView*>(view)) {
      for (QModelIndex row = tree->indexAt(QPoint(1, 1)); row.isValid() && rows.size() < 500;
           row = tree->indexBelow(row)) {
        if (tree->visualRect(row).top() > shown.bottom()) break;
        rows.push_back(row);
      }
    }
    for (const QModelIndex& first : rows) {
      if (head_row && first.row() == 0 && !first.parent().isValid()) continue;
      for (int column = 0; column < model->columnCount(first.parent()); ++column) {
        if (header->isSectionHidden(column) || header->sectionSize(column) <= 0) continue;
        const QModelIndex index = model->index(first.row(), column, first.parent());
        if (view->indexWidget(index)) continue;
        // The part of the cell on screen: a cell the viewport or the
        // window cuts shows only that part of its text.
        const QRect cell = view->visualRect(index);
        const QRect room = cell.intersected(shown);
        if (room.isEmpty()) continue;
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty()) continue;
        const QVariant font = index.data(Qt::FontRole);
        const QFontMetrics fm(font.isValid() ? font.value<QFont>() : view->font());
        const int extras = CellExtras(view, index);
        const int need = TextWidth(fm, text) + extras;
        if (room.width() >= need) continue;
        // What the person sees: the text the view elides to its cell ("…"),
        // or the part of the cell the viewport or the window cuts.
        std::string seen = " is cut";
        if (cell.width() < need && view->textElideMode() != Qt::ElideNone && !text.contains('\n'))
          seen = " is elided to " + Quote(fm.elidedText(text, view->textElideMode(), cell.width() - extras));
        const bool by_view = room.width() < cell.width();
        if (by_view) seen += " by the edge of the view";
        const std::string fault = Name(view) + ": cell (" + std::to_string(index.row()) + ", " +
                                  std::to_string(column) + ") " + Quote(text) + seen + ": " +
                                  std::to_string(room.width()) + " px in view, its text needs " + std::to_string(need);
        // A cell whose whole width holds its text is cut only by its view.
        if (by_view && cell.width() >= need) {
          if (!sideways) ViewFault(fault);
        } else
          Fault(fault);
      }
    }
  }

  // A message wider than its room in the bar is cut; the bar's hint (shown
  // on hover) may carry it whole. The bar writes the message from 6 px in
  // to 12 px before its end, or before its size grip or its first
  // permanent widget, and the part the window shows of the bar.
  void StatusMessage(QStatusBar* bar) {
    const QString text = bar->currentMessage();
    if (text.isEmpty()) return;
    const QRect shown = ShownPart(bar);
    int left = 6;
    int right = bar->width() - 12;
    // The size grip and the permanent widgets stand at the bar's right; the
    // ordinary widgets are hidden while a message is shown.
    for (QWidget* child : ShownChildren(bar)) right = std::min(right, child->x() - 2);
    right = std::min(right, shown.isEmpty() ? left : shown.right());
    const int need = QFontMetrics(bar->font()).horizontalAdvance(text);
    if (right - left < need && bar->toolTip() != text)
      Fault(Name(bar) + ": the message " + Quote(text) + " needs " + std::to_string(need) + " px, the bar has " +
            std::to_string(std::max(0, right - left)) + " for it and its hint does not carry it");
  }

  QWidget* window_;
  std::vector<std::string>* faults_;
  bool text_only_ = false;
  QImage picture_;
};

}  // namespace

void ShowLaidOut(QWidget* window) {
  window->show();
  // Layouts, deferred column widths (zero-time timers) and the first paint
  // wait for the event loop: the window is exposed, then a few rounds of
  // the loop settle what each round posted.
  QElapsedTimer waited;
  waited.start();
  while (!(window->windowHandle() && window->windowHandle()->isExposed()) && waited.elapsed() < testsupport::kHungTestMs)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  for (int round = 0; round < 8; ++round) {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents(QEventLoop::AllEvents);
  }
}

std::vector<std::string> LayoutFaults(QWidget* window) {
  std::vector<std::string> faults;
  Checker checker(window, &faults);
  checker.Caption();
  checker.Walk(window);
  return faults;
}

std::vector<std::string> TextFaults(QWidget* window) {
  std::vector<std::string> faults;
  Checker checker(window, &faults, true);
  checker.Walk(window);
  return faults;
}

::testing::AssertionResult CheckLayout(QWidget* window) {
  const std::vector<std::string> faults = LayoutFaults(window);
  if (faults.empty()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  result << Name(window) << " " << Quote(window->windowTitle()) << " is drawn with " << faults.size() << " fault(s):";
  for (const std::string& fault : faults) result << "\n  " << fault;
  return result;
}

std::vector<std::string> EditTextFaults(QWidget* window) {
  std::vector<std::string> faults;
  for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
    if (!edit->isVisibleTo(window) || edit->displayText().isEmpty()) continue;
    // The edit boxes of Qt's composite controls size with their control.
    if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) || qobject_cast<QComboBox*>(edit->parentWidget()))
      continue;
    // As the box paints its line: inside its frame and text margins, 2 px
    // each side; the text with the cursor after it must fit there, or the
    // box scrolls it.
    const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
    const QMargins margins = edit->textMargins();
    const int room = edit->contentsRect().width() - 2 * frame - margins.left() - margins.right() - 4;
    const int cursor = edit->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, edit);
    const int need = QFontMetrics(edit->font()).horizontalAdvance(edit->displayText()) + 1 + cursor;
    if (need > room)
      faults.push_back(Name(edit) + ": the text " + Quote(edit->displayText()) + " needs " + std::to_string(need) +
                       " px, the box shows " + std::to_string(std::max(0, room)));
  }
  return faults;
}

std::vector<std::string> LeastWidthFaults(QWidget* window) {
  ShowLaidOut(window);
  window->resize(window->minimumSizeHint().width(), window->height());
  ShowLaidOut(window);
  std::vector<std::string> faults = TextFaults(window);
  const std::vector<std::string> edits = EditTextFaults(window);
  faults.insert(faults.end(), edits.begin(), edits.end());
  return faults;
}

bool ViewCutsFail() { return view_cuts_fail; }

bool TabCutsFail() { return tab_cuts_fail; }

ScopedTabCutsFail::ScopedTabCutsFail() : saved_(tab_cuts_fail) { tab_cuts_fail = true; }
ScopedTabCutsFail::~ScopedTabCutsFail() { tab_cuts_fail = saved_; }

ScopedViewCutsFail::ScopedViewCutsFail() : saved_(view_cuts_fail) { view_cuts_fail = true; }
ScopedViewCutsFail::~ScopedViewCutsFail() { view_cuts_fail = saved_; }

}  // namespace testsupport
