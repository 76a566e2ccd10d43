// Painting a grid cell, the name's icon and the similarity bar, and clicks on the check box.
#include "ui/DupGridDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "engine/results/DImage.h"
#include "ui/DupGridModel.h"

// The bar's fixed colours; BarColourFor picks the fill from the low and high value colours or
// BarColour.
const QColor TDupGridDelegate::BarBackground(0xA0, 0xA0, 0xA4);
const QColor TDupGridDelegate::BarBorder(Qt::black);
const QColor TDupGridDelegate::BarColour(0xFF, 0x80, 0x40);
const QColor TDupGridDelegate::LowValueColour(0xFF, 0x00, 0x00);
const QColor TDupGridDelegate::HighValueColour(0x00, 0x80, 0x00);

namespace {

constexpr int CellPadding = 3;
constexpr int IconSize = 16;

}  // namespace

TDupGridDelegate::TDupGridDelegate(TDupGridModel* Model, QObject* Parent)
    : QStyledItemDelegate(Parent), FModel(Model) {}

// The low bound is checked first and defaults to 65 when LowValueBound is unset. Without it, 64 is
// red, and 65 up to just below HighValueBound gets BarColour.
QColor TDupGridDelegate::BarColourFor(int Percent) const {
  if (Percent < (LowValueBound ? *LowValueBound : 65)) return LowValueColour;
  if (Percent >= HighValueBound) return HighValueColour;
  return BarColour;
}

// The text width plus padding on both sides, plus one pixel.
int TDupGridDelegate::TextCellWidth(const QFontMetrics& Metrics, const QString& Text) {
  return Metrics.horizontalAdvance(Text) + 2 * CellPadding + 1;
}

// The width of one zero per digit of the file count, plus 2. For 1234 files that is "0000"; with
// no FileCount it is one digit.
int TDupGridDelegate::NumberWidth(const QFontMetrics& Metrics) const {
  const int files = FileCount ? FileCount() : 0;
  const int digits = static_cast<int>(QString::number(files).size());
  return Metrics.horizontalAdvance(QString(digits, QLatin1Char('0'))) + 2;
}

// The style's indicator size centred in the cell. Both paint and editorEvent use it, so the click
// target matches the box that is drawn.
QRect TDupGridDelegate::CheckBoxRect(const QStyleOptionViewItem& Option) const {
  const QStyle* style = Option.widget ? Option.widget->style() : QApplication::style();
  const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &Option, Option.widget);
  const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &Option, Option.widget);
  return QStyle::alignedRect(Option.direction, Qt::AlignCenter, QSize(w, h), Option.rect);
}

// Rows the model does not know draw nothing, not even a background. The row colour is darkened on
// the sorted column and replaced by a highlight when the row is selected. Bold text is set per
// cell by the model, then the cell is drawn by column kind.
void TDupGridDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                             const QModelIndex& Index) const {
  const int row = Index.row(), column = Index.column();
  if (!FModel->IsRow(row)) return;
  const TDupGridRow& r = FModel->Row(row);
  const bool selected = Option.state & QStyle::State_Selected;
  // A grid without the focus shows its selection grey.
  const bool focused = Option.widget && Option.widget->hasFocus();
  QColor background = FModel->RowColour(row);
  if (column == FModel->SortedColumn())
    background = DupGridColours::Blend(background, Qt::black, DupGridColours::SortedAmount);
  if (selected)
    background = focused ? Option.palette.color(QPalette::Active, QPalette::Highlight)
                         : DupGridColours::InactiveSelection;
  const QColor text = selected ? Option.palette.color(QPalette::Active, QPalette::HighlightedText)
                               : Option.palette.color(QPalette::Active, QPalette::Text);
  Painter->save();
  Painter->fillRect(Option.rect, background);
  QFont font = Option.font;
  if (FModel->IsBold(row, column)) font.setBold(true);
  Painter->setFont(font);
  if (column == CheckBoxColumn) {
    QStyleOptionViewItem box = Option;
    box.rect = CheckBoxRect(Option);
    // Drops the focus state so no focus frame is drawn around the box; any non-zero CheckState
    // draws it ticked.
    box.state = (box.state & ~QStyle::State_HasFocus) | (r.CheckState ? QStyle::State_On : QStyle::State_Off);
    const QStyle* style = Option.widget ? Option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, Painter, Option.widget);
  } else if (column == FileNameColumn) {
    QStyleOptionViewItem named = Option;
    named.font = font;
    PaintName(Painter, named, row, text);
  } else if (column == ProgressColumn) {
    PaintBar(Painter, Option.rect, r.Similarity);
  } else {
    // The group column needs no image; the other text columns are empty when the row has none.
    const QString value = column == GroupColumn ? QString::number(r.GroupID)
                          : r.Image             ? DupGridText::Cell(*r.Image, column)
                                                : QString();
    const QRect area = Option.rect.adjusted(CellPadding, 0, -CellPadding, 0);
    const QFontMetrics fm(font);
    Painter->setPen(text);
    // A folder keeps its end in sight: the last folders tell two copies apart.
    const Qt::TextElideMode elide = column == FolderColumn ? Qt::ElideMiddle : Qt::ElideRight;
    Painter->drawText(area, static_cast<int>(TDupGridModel::Alignment(column)),
                      fm.elidedText(value, elide, area.width()));
  }
  Painter->restore();
}

// Uses the same room as PaintName's name rect, so the returned text matches what is drawn.
QString TDupGridDelegate::ShownName(int Row, const QRect& Cell, const QFont& Font) const {
  const TDImage* image = FModel->Image(Row);
  if (!image) return {};
  const QFontMetrics fm(Font);
  return ElidedName(fm, *image, Cell.width() - NumberWidth(fm) - IconSize - 2);
}

QString TDupGridDelegate::ElidedName(const QFontMetrics& Metrics, const TDImage& Image, int Room) {
  // The end of a name in sight: copies of one recording differ in their ends (".band.mp3", ".ogg").
  return Metrics.elidedText(QString::fromStdString(Image.Name), Qt::ElideMiddle, Room);
}

// Lays out the row number, the icon and the name from left to right. With numberWidth 20 and the
// cell at x=0, the number fills 0..18 right-aligned as Row+1, the icon starts at 21, and the name
// starts at 38. The icon is centred vertically; without Icon, or with a null image, its space
// stays empty.
void TDupGridDelegate::PaintName(QPainter* Painter, const QStyleOptionViewItem& Option, int Row,
                                 const QColor& Text) const {
  const TDImage* image = FModel->Image(Row);
  if (!image) return;
  const QFontMetrics fm(Option.font);
  const QRect cell = Option.rect;
  const int numberWidth = NumberWidth(fm);
  Painter->setPen(Text);
  const QRect number(cell.left(), cell.top(), numberWidth - 1, cell.height());
  Painter->drawText(number, Qt::AlignRight | Qt::AlignVCenter, QString::number(Row + 1));
  if (Icon) {
    const QImage icon = Icon(*image);
    if (!icon.isNull())
      Painter->drawImage(QRect(cell.left() + numberWidth + 1, cell.top() + (cell.height() - IconSize) / 2,
                               IconSize, IconSize),
                         icon);
  }
  const QRect name(cell.left() + numberWidth + IconSize + 2, cell.top(),
                   cell.width() - numberWidth - IconSize - 2, cell.height());
  Painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter, ElidedName(fm, *image, name.width()));
}

// The frame is inset 2 px at top-left and 3 px at bottom-right. The fill width uses the percent
// clamped to 0..100, so 40% of a 95 px frame is 38 px, but the colour and the label use the
// unclamped value.
void TDupGridDelegate::PaintBar(QPainter* Painter, const QRect& Cell, int Percent) const {
  const QRect frame = Cell.adjusted(2, 2, -3, -3);
  if (frame.width() <= 0 || frame.height() <= 0) return;
  Painter->fillRect(frame, BarBackground);
  QRect bar = frame;
  bar.setWidth(frame.width() * std::clamp(Percent, 0, 100) / 100);
  Painter->fillRect(bar, BarColourFor(Percent));
  Painter->setPen(BarBorder);
  Painter->drawRect(frame);
  if (BarFont) Painter->setFont(*BarFont);
  Painter->setPen(Qt::white);
  Painter->drawText(frame, Qt::AlignCenter, QString::number(Percent));
}

// Widens only the name column, leaving room for the row number and the icon.
QSize TDupGridDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QSize size = QStyledItemDelegate::sizeHint(Option, Index);
  // Room for the row number and the icon in front of the name.
  if (Index.column() == FileNameColumn) size.rwidth() += NumberWidth(Option.fontMetrics) + IconSize + 4;
  return size;
}

// Only a left-button release or double click inside the box, grown by 2 px on each side, is
// handled. Everything else returns false so the view's default handling runs.
bool TDupGridDelegate::editorEvent(QEvent* Event, QAbstractItemModel* Model,
                                   const QStyleOptionViewItem& Option, const QModelIndex& Index) {
  if (Index.column() != CheckBoxColumn || !FModel->IsRow(Index.row())) return false;
  const auto type = Event->type();
  if (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) return false;
  const auto* mouse = static_cast<QMouseEvent*>(Event);
  const QRect hit = CheckBoxRect(Option).adjusted(-2, -2, 2, 2);
  if (mouse->button() != Qt::LeftButton || !hit.contains(mouse->position().toPoint())) return false;
  // A double click on the box is its second click: the first has toggled already.
  if (type == QEvent::MouseButtonDblClick) return true;
  // The new state comes from the row's CheckState rather than from the event; the model's setData
  // result is returned.
  const bool ticked = FModel->Row(Index.row()).CheckState != 0;
  return Model->setData(Index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
