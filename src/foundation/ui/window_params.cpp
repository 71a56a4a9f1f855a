/*
 * Ties Qt widgets to the ini routines of the foundation: a window's bounds and its numbered values
 * travel between the widget and PositionFileName under the section that FormSectionName picks. The
 * LoadFormParams and SaveFormParams families go through LoadParams and SaveParams, which open the
 * file, handle the placement first and the values second, and swallow exceptions. Saved bounds are
 * fitted to DesktopArea before they reach the widget. FillLastDocumentsMenu stands apart and shows
 * a list read from the file its caller names.
 */
#include "foundation/ui/window_params.h"

#include <QAction>
#include <QGuiApplication>
#include <QMetaObject>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <climits>

#include "foundation/program_globals.h"

namespace {

TWindowBounds BoundsOf(const QWidget* form) {
  // Position of the frame, size of the window's area: resize() and move()
  // take the same pair back.
  return TWindowBounds{form->x(), form->y(), form->width(), form->height()};
}

void ApplyBounds(QWidget* form, const TWindowBounds& b) {
  form->resize(b.Width, b.Height);
  form->move(b.Left, b.Top);
}

// The pack carries the range pointer for integers and is empty for doubles and texts; the type of
// params then selects the ReadWindowParams overload.
template <typename T, typename... Ranges>
void LoadParams(QWidget* form, T* params, int count, Ranges... ranges) {
  if (!form) return;
  try {
    TMYIniFile ini(PositionFileName);
    // Placing the window comes first, so an exception while the values are read leaves it already
    // placed.
    LoadFormPlacement(ini, form);
    foundation::ReadWindowParams(ini, foundation::FormSectionName(form), params, count, ranges...);
  } catch (...) {
  }
}

template <typename T>
void SaveParams(const QWidget* form, const T* params, int count) {
  if (!form) return;
  try {
    TMYIniFile ini(PositionFileName);
    SaveFormPlacement(ini, form);
    foundation::WriteWindowParams(ini, foundation::FormSectionName(form), params, count);
  } catch (...) {
  }
}

}  // namespace

std::string foundation::FormSectionName(const QWidget* form) {
  if (!form) return std::string();
  const QString name = form->objectName();
  if (!name.isEmpty()) return name.toStdString();
  // metaObject() is virtual, so this names the most derived class that declares Q_OBJECT, even
  // through a QWidget pointer.
  return form->metaObject()->className();
}

TDesktopArea foundation::DesktopArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the area is practically unlimited, yet its far edge still fits an int:
  // -536870912 + 1073741823 = 536870911.
  if (!screen) return TDesktopArea{INT_MIN / 4, INT_MIN / 4, INT_MAX / 2, INT_MAX / 2};
  // The left or top edge can be negative, when a monitor stands left of or above the primary one.
  const QRect r = screen->virtualGeometry();
  return TDesktopArea{r.left(), r.top(), r.width(), r.height()};
}

bool FitWindowToDesktop(int& left, int& top, int& width, int& height) {
  return FitWindowToDesktop(left, top, width, height, foundation::DesktopArea());
}

void LoadFormPlacement(TMYIniFile& ini, QWidget* form) {
  if (!form) return;
  TWindowBounds b;
  // b is filled only when this gives true; otherwise the widget is not touched.
  if (foundation::ReadWindowPlacement(ini, foundation::FormSectionName(form), foundation::DesktopArea(), b))
    ApplyBounds(form, b);
}

void SaveFormPlacement(TMYIniFile& ini, const QWidget* form) {
  if (!form) return;
  foundation::WriteWindowPlacement(ini, foundation::FormSectionName(form), BoundsOf(form));
}

void LoadFormParams(QWidget* form, int32_t* params, int count, const foundation::WindowParamRange* ranges) {
  LoadParams(form, params, count, ranges);
}
void LoadFormParamsFloat(QWidget* form, double* params, int count) {
  LoadParams(form, params, count);
}
void LoadFormParamsText(QWidget* form, std::string* params, int count) {
  LoadParams(form, params, count);
}
// nullptr gives the compiler nothing to deduce T from, so the type is named; the null array makes
// ReadWindowParams return at once.
void LoadFormParams(QWidget* form) { LoadParams<int32_t>(form, nullptr, 0); }

void SaveFormParams(const QWidget* form, const int32_t* params, int count) {
  SaveParams(form, params, count);
}
void SaveFormParamsFloat(const QWidget* form, const double* params, int count) {
  SaveParams(form, params, count);
}
void SaveFormParamsText(const QWidget* form, const std::string* params, int count) {
  SaveParams(form, params, count);
}
void SaveFormParams(const QWidget* form) { SaveParams<int32_t>(form, nullptr, 0); }

void FillLastDocumentsMenu(const std::string& ini_file_name,
                           QAction* const items[kLastDocumentCount]) {
  if (!items) return;
  const auto docs = foundation::ReadLastDocuments(ini_file_name);
  for (int i = 0; i < kLastDocumentCount; ++i) {
    QAction* item = items[i];
    // A null slot is skipped without shifting the others: items[i] stands for key i + 1 of the
    // list.
    if (!item) continue;
    const std::string& path = docs[static_cast<size_t>(i)];
    item->setText(QString::fromStdString(path));
    item->setVisible(!path.empty());
  }
}
