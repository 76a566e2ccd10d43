#pragma once
// Paints the duplicates grid's cells from the rows and their records: group colours with the
// user-check tint and the darker sorted column, bold user checks, a centred check box, the name
// column's row number and file-type icon, and the similarity bar between its two bounds.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QStyledItemDelegate>
#include <functional>

class TDImage;
class TDupGridModel;

class TDupGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TDupGridDelegate(TDupGridModel* Model, QObject* Parent = nullptr);

  // The file type's small icon of a record; a null image draws none.
  std::function<QImage(const TDImage&)> Icon;
  // The number of files the engine lists: row numbers get room for as many digits.
  std::function<int()> FileCount;
  // The number inside the similarity bar, and the bar's low bound: both belong to the window, which
  // changes them after the grid is made. Below the low bound the bar is red, from the high bound on
  // green, between them orange.
  const QFont* BarFont = nullptr;
  const int* LowValueBound = nullptr;
  int HighValueBound = 80;

  static const QColor BarBackground, BarBorder, BarColour, LowValueColour, HighValueColour;
  // The bar's colour for a percentage.
  QColor BarColourFor(int Percent) const;
  // Room for the row number in front of the icon: as many zeros as the file count has digits, plus 2.
  int NumberWidth(const QFontMetrics& Metrics) const;
  // The width a cell of a plain text column needs to show Text whole.
  static int TextCellWidth(const QFontMetrics& Metrics, const QString& Text);

  // The name as row Row's cell of that size shows it in Font.
  QString ShownName(int Row, const QRect& Cell, const QFont& Font) const;

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  bool editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override;

 private:
  QRect CheckBoxRect(const QStyleOptionViewItem& Option) const;
  void PaintName(QPainter* Painter, const QStyleOptionViewItem& Option, int Row, const QColor& Text) const;
  static QString ElidedName(const QFontMetrics& Metrics, const TDImage& Image, int Room);
  void PaintBar(QPainter* Painter, const QRect& Cell, int Percent) const;
  TDupGridModel* FModel;
};
