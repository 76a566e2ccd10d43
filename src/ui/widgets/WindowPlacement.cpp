// Saving, loading and centring window placement, the Qt form adapter, screens and PNG resources.
#include "ui/widgets/WindowPlacement.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr std::int32_t kMaximizedTop = -999;

// Every failure on the way to a value reads as "no value".
std::optional<RegValue> ReadRaw(const std::string& key, const std::string& name) {
  try {
    return RegistryHive::Current().ReadValue(key, name);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

void SaveFormPlacement(const IPlacementForm& form, const std::string& key) {
  TPlacementRect r = form.Bounds();
  if (form.IsMaximized()) r.Top = kMaximizedTop;
  std::vector<std::uint8_t> data;
  for (std::int32_t part : {r.Left, r.Top, r.Right, r.Bottom}) {
    // The stored format is little-endian, as is every machine this builds for.
    std::uint8_t bytes[4];
    std::memcpy(bytes, &part, 4);
    data.insert(data.end(), bytes, bytes + 4);
  }
  RegistryHive::Current().WriteValue(key, form.Name(), RegKind::Binary, data);
}

void LoadFormPlacement(IPlacementForm& form, const std::string& key) {
  auto& hive = RegistryHive::Current();
  if (!hive.KeyExists(key)) {
    if (form.Name() == "MainForm") form.Maximize();
    return;
  }
  auto v = ReadRaw(key, form.Name());
  if (!v) return;
  if (v->Kind != RegKind::Binary || v->Data.size() > 16)
    throw ERegistryException("Invalid data type for '" + form.Name() + "'");
  // A shorter value applies only the parts it holds in full.
  std::int32_t parts[4];
  const std::size_t count = v->Data.size() / 4;
  if (count > 0) std::memcpy(parts, v->Data.data(), count * 4);
  const TPlacementRect desk = form.Desktop();
  if (count >= 2 && parts[1] == kMaximizedTop) {
    form.Maximize();
    return;
  }
  if (count < 4) {
    if (count >= 1 && parts[0] + 10 < desk.Right) form.SetLeft(parts[0]);
    if (count >= 2 && parts[1] + 10 < desk.Bottom) form.SetTop(parts[1]);
    return;
  }
  const auto [left, top, right, bottom] = parts;
  // 64-bit sums: a damaged value near the integer limits must not wrap into "on screen".
  if (std::int64_t{left} + 10 < desk.Right) form.SetLeft(left);
  if (std::int64_t{top} + 10 < desk.Bottom) form.SetTop(top);
  if (right > desk.Left) form.SetWidth(static_cast<int>(std::int64_t{right} - left));
  if (bottom > desk.Top) form.SetHeight(static_cast<int>(std::int64_t{bottom} - top));
}

TPlacementRect CenterRectOnWorkArea(TPlacementRect form, TPlacementRect workArea) {
  const std::int32_t workWidth = workArea.Right - workArea.Left, workHeight = workArea.Bottom - workArea.Top;
  std::int32_t width = form.Right - form.Left, height = form.Bottom - form.Top;
  if (width < workWidth) width = workWidth;
  if (height < workHeight) height = workHeight;
  TPlacementRect r;
  r.Left = workArea.Left + (workWidth - width) / 2;
  r.Top = workArea.Top + (workHeight - height) / 2;
  r.Right = r.Left + width;
  r.Bottom = r.Top + height;
  return r;
}

TPlacementRect QtPlacementForm::Bounds() const {
  const QPoint p = FWidget->pos();
  return {p.x(), p.y(), p.x() + FWidget->width(), p.y() + FWidget->height()};
}

bool QtPlacementForm::IsMaximized() const { return FWidget->isMaximized(); }

void QtPlacementForm::Maximize() { FWidget->setWindowState(FWidget->windowState() | Qt::WindowMaximized); }

void QtPlacementForm::SetLeft(int left) { FWidget->move(left, FWidget->pos().y()); }

void QtPlacementForm::SetTop(int top) { FWidget->move(FWidget->pos().x(), top); }

void QtPlacementForm::SetWidth(int width) { FWidget->resize(width, FWidget->height()); }

void QtPlacementForm::SetHeight(int height) { FWidget->resize(FWidget->width(), height); }

TPlacementRect QtPlacementForm::Desktop() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect v = screen->virtualGeometry();
  return {v.left(), v.top(), v.width(), v.height()};
}

void CenterFormOnWorkArea(QWidget* form) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!form || !screen) return;
  const QRect work = screen->availableGeometry();
  // Only the size counts: where the form stands may lie near the integer limits.
  const TPlacementRect r =
      CenterRectOnWorkArea({0, 0, form->width(), form->height()},
                           {work.left(), work.top(), work.left() + work.width(), work.top() + work.height()});
  form->resize(r.Right - r.Left, r.Bottom - r.Top);
  form->move(r.Left, r.Top);
}

bool IsOnAnyScreen(const QWidget* form) {
  // In 64 bits, from the window's own rectangle: a damaged stored placement near the integer limits
  // must not wrap onto a screen (the frame around it would).
  const QRect g = form->geometry();
  const std::int64_t left = g.x(), top = g.y(), right = left + g.width(), bottom = top + g.height();
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect s = screen->geometry();
    if (left < std::int64_t{s.x()} + s.width() && right > s.x() && top < std::int64_t{s.y()} + s.height() &&
        bottom > s.y())
      return true;
  }
  return false;
}

QPixmap LoadPngResource(const QString& resourceName) {
  for (const QString& path :
       {":/" + resourceName, ":/" + resourceName + ".png", ":/images/" + resourceName + ".png"})
    if (QFile::exists(path)) return QPixmap(path, "PNG");
  return QPixmap();
}
