// Accessible tables, trees, lists and tab bars: checkable cells that toggle their box and tell of its
// changes, headers with names, and "focused" only where the focus is.
#include "ui/widgets/ViewAccessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <utility>

#include "ui/widgets/ControlAccessibility.h"
#include "ui/widgets/FolderTree.h"
#include "ui/widgets/RowTableView.h"

namespace {

QRect ToGlobal(const QWidget* Widget, const QRect& Local) {
  return Local.isNull() ? QRect() : QRect(Widget->mapToGlobal(Local.topLeft()), Local.size());
}

// ---- item views

class TItemViewAccessible;

// What a child of an item view stands for: a cell, a column header, a row header or a table's corner.
enum class TPart { Cell, ColumnHeader, RowHeader, Corner };

// How a view lays out its children: a table with a corner and row headers, a tree with a header per
// column on top, a list with its cells alone.
enum class TShape { Table, Tree, List };

TShape ShapeOf(const QAbstractItemView* View) {
  if (qobject_cast<const QTableView*>(View)) return TShape::Table;
  if (qobject_cast<const QTreeView*>(View)) return TShape::Tree;
  return TShape::List;
}

QHeaderView* ColumnHeaderOf(const QAbstractItemView* View) {
  if (const auto* table = qobject_cast<const QTableView*>(View)) return table->horizontalHeader();
  if (const auto* tree = qobject_cast<const QTreeView*>(View)) return tree->header();
  return nullptr;
}

class TItemPartAccessible : public QAccessibleInterface,
                            public QAccessibleTableCellInterface,
                            public QAccessibleActionInterface {
 public:
  // A header or a table's corner, by its row or column.
  TItemPartAccessible(QAbstractItemView* View, TPart Part, int Row, int Column)
      : FView(View), FPart(Part), FRow(Row), FColumn(Column) {}
  // A cell, by its item: the same cell wherever a sort or an opened folder moves its row.
  TItemPartAccessible(QAbstractItemView* View, const QModelIndex& Item)
      : FView(View), FPart(TPart::Cell), FItem(Item), FToldCheck(CheckValue()) {}

  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return FView ? FView->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(FView.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text Kind) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType Type) override;

  // QAccessibleTableCellInterface
  bool isSelected() const override;
  QList<QAccessibleInterface*> columnHeaderCells() const override;
  QList<QAccessibleInterface*> rowHeaderCells() const override;
  int columnIndex() const override;
  int rowIndex() const override;
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }
  TPart PartKind() const { return FPart; }
  QModelIndex Item() const { return FItem; }

  // QAccessibleActionInterface
  QStringList actionNames() const override;
  void doAction(const QString& Name) override;
  QStringList keyBindingsForAction(const QString& Name) const override;

  // Tells assistive tools that the box has changed, when it has since they were last told.
  void TellCheckChange();

 private:
  QModelIndex Index() const { return FPart == TPart::Cell ? QModelIndex(FItem) : QModelIndex(); }
  QVariant Header(int Role) const;
  bool Checkable() const;
  // The state of the box, -1 without one.
  int CheckValue() const;
  const TItemViewAccessible* Table() const;
  QPointer<QAbstractItemView> FView;
  TPart FPart;
  int FRow = -1, FColumn = -1;
  QPersistentModelIndex FItem;
  int FToldCheck = -1;
};

class TItemViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit TItemViewAccessible(QAbstractItemView* View)
      : QAccessibleWidget(View, RoleOf(ShapeOf(View))), FShape(ShapeOf(View)) {}
  ~TItemViewAccessible() override { Forget(); }

  QAbstractItemView* View() const { return static_cast<QAbstractItemView*>(widget()); }
  QAbstractItemModel* Model() const { return View()->model(); }
  bool IsList() const { return FShape == TShape::List; }
  bool IsTree() const { return FShape == TShape::Tree; }
  bool HasColumnHeaders() const {
    const QHeaderView* header = ColumnHeaderOf(View());
    return header && !header->isHidden();
  }
  bool HasRowHeaders() const {
    const auto* table = qobject_cast<const QTableView*>(View());
    return table && (!table->verticalHeader()->isHidden() ||
                     View()->property(ViewAccessibility::RowHeadersProperty).toBool());
  }
  // The interface of a header or the corner, made once and kept until the model changes.
  QAccessibleInterface* Part(TPart Kind, int Row, int Column) const;
  // The interface of Item's cell, likewise; none for an item the view does not hold.
  QAccessibleInterface* CellOf(const QModelIndex& Item) const;
  // The row the view shows Item in, counted among the rows it shows; -1 inside a closed folder.
  int RowOf(const QModelIndex& Item) const;

  int childCount() const override;
  QAccessibleInterface* child(int Index) const override;
  int indexOfChild(const QAccessibleInterface* Child) const override;
  QAccessibleInterface* childAt(int X, int Y) const override;
  QAccessibleInterface* focusChild() const override;
  void* interface_cast(QAccessible::InterfaceType Type) override {
    if (Type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(Type);
  }

  // QAccessibleTableInterface
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int Row, int Column) const override;
  int selectedCellCount() const override { return static_cast<int>(SelectedIndexes().size()); }
  QList<QAccessibleInterface*> selectedCells() const override;
  QString columnDescription(int Column) const override;
  QString rowDescription(int Row) const override;
  int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  int columnCount() const override { return Model() ? Model()->columnCount(View()->rootIndex()) : 0; }
  int rowCount() const override;
  QList<int> selectedColumns() const override;
  QList<int> selectedRows() const override;
  bool isColumnSelected(int Column) const override;
  bool isRowSelected(int Row) const override;
  bool selectRow(int Row) override { return Select(Row, -1, QItemSelectionModel::Select); }
  bool selectColumn(int Column) override { return Select(-1, Column, QItemSelectionModel::Select); }
  bool unselectRow(int Row) override { return Select(Row, -1, QItemSelectionModel::Deselect); }
  bool unselectColumn(int Column) override { return Select(-1, Column, QItemSelectionModel::Deselect); }
  // Sent by the view before it is told of a change of rows or columns: its parts go already. A change
  // of data keeps them, so a tool keeps the cell it is on.
  void modelChange(QAccessibleTableModelChangeEvent* Event) override {
    if (Event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) Forget();
  }

 private:
  static QAccessible::Role RoleOf(TShape Shape) {
    return Shape == TShape::Table  ? QAccessible::Table
           : Shape == TShape::Tree ? QAccessible::Tree
                                   : QAccessible::List;
  }
  const QTreeView* Tree() const { return IsTree() ? static_cast<const QTreeView*>(View()) : nullptr; }
  // The item shown in Row and Column.
  QModelIndex ItemAt(int Row, int Column) const;
  QModelIndexList SelectedIndexes() const {
    return View()->selectionModel() ? View()->selectionModel()->selectedIndexes() : QModelIndexList();
  }
  bool Select(int Row, int Column, QItemSelectionModel::SelectionFlags How);
  int RowStride() const { return columnCount() + (FShape == TShape::Table ? 1 : 0); }
  int HeaderRowLength() const {
    return FShape == TShape::Table ? RowStride() : FShape == TShape::Tree ? columnCount() : 0;
  }
  // Follows the view's model: its parts go with every change of rows or columns, and every change of
  // a box is told.
  void Watch() const;
  void TellCheckChanges(const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                        const QList<int>& Roles) const;
  void Forget() const {
    for (const QAccessible::Id id : std::as_const(FParts)) QAccessible::deleteAccessibleInterface(id);
    for (const QAccessible::Id id : std::as_const(FCells)) QAccessible::deleteAccessibleInterface(id);
    FParts.clear();
    FCells.clear();
  }
  TShape FShape;
  mutable QHash<quint64, QAccessible::Id> FParts;
  mutable QHash<QModelIndex, QAccessible::Id> FCells;
  mutable QPointer<QAbstractItemModel> FWatched;
  // The receiver of the model's signals, gone with this interface.
  mutable QObject FWatch;
};

// ---- parts

const TItemViewAccessible* TItemPartAccessible::Table() const {
  return dynamic_cast<const TItemViewAccessible*>(parent());
}

bool TItemPartAccessible::isValid() const {
  if (!FView || !FView->model()) return false;
  const QAbstractItemModel* model = FView->model();
  const QModelIndex root = FView->rootIndex();
  switch (FPart) {
    case TPart::Cell:
      return FItem.isValid() && FItem.model() == model;
    case TPart::ColumnHeader:
      return FColumn < model->columnCount(root);
    case TPart::RowHeader:
      return FRow < model->rowCount(root);
    case TPart::Corner:
      return true;
  }
  return false;
}

int TItemPartAccessible::columnIndex() const {
  if (FPart == TPart::Cell) return FItem.column();
  return FPart == TPart::ColumnHeader ? FColumn : -1;
}

int TItemPartAccessible::rowIndex() const {
  if (FPart == TPart::Cell) {
    const TItemViewAccessible* table = Table();
    return table ? table->RowOf(FItem) : -1;
  }
  return FPart == TPart::RowHeader ? FRow : -1;
}

QVariant TItemPartAccessible::Header(int Role) const {
  if (!FView || !FView->model()) return {};
  if (FPart == TPart::Corner) return {};
  if (FPart == TPart::ColumnHeader) return FView->model()->headerData(FColumn, Qt::Horizontal, Role);
  return FView->model()->headerData(FRow, Qt::Vertical, Role);
}

bool TItemPartAccessible::Checkable() const {
  const QModelIndex index = Index();
  return index.isValid() && (index.flags() & Qt::ItemIsUserCheckable) &&
         index.data(Qt::CheckStateRole).isValid();
}

int TItemPartAccessible::CheckValue() const {
  return Checkable() ? Index().data(Qt::CheckStateRole).toInt() : -1;
}

QString TItemPartAccessible::text(QAccessible::Text Kind) const {
  if (!isValid()) return {};
  if (FPart == TPart::Cell) {
    const QModelIndex index = Index();
    if (Kind == QAccessible::Name) {
      const QVariant named = index.data(Qt::AccessibleTextRole);
      return named.isValid() ? named.toString() : index.data(Qt::DisplayRole).toString();
    }
    if (Kind == QAccessible::Description) return index.data(Qt::AccessibleDescriptionRole).toString();
    return {};
  }
  if (Kind == QAccessible::Name) {
    const QVariant named = Header(Qt::AccessibleTextRole);
    return named.isValid() ? named.toString() : Header(Qt::DisplayRole).toString();
  }
  if (Kind == QAccessible::Description) {
    const QVariant described = Header(Qt::AccessibleDescriptionRole);
    return described.isValid() ? described.toString() : Header(Qt::ToolTipRole).toString();
  }
  return {};
}

QRect TItemPartAccessible::rect() const {
  if (!isValid()) return {};
  const QWidget* viewport = FView->viewport();
  if (FPart == TPart::Cell) return ToGlobal(viewport, FView->visualRect(Index()));
  if (FPart == TPart::Corner) return {};
  if (FPart == TPart::ColumnHeader) {
    const QHeaderView* header = ColumnHeaderOf(FView);
    if (!header) return {};
    return ToGlobal(header, QRect(header->sectionViewportPosition(FColumn), 0, header->sectionSize(FColumn),
                                  header->height()));
  }
  // A row header that is not drawn stands at the row's left edge.
  const auto* table = qobject_cast<const QTableView*>(FView.data());
  if (!table) return {};
  return ToGlobal(viewport, QRect(0, table->rowViewportPosition(FRow), 0, table->rowHeight(FRow)));
}

QAccessible::Role TItemPartAccessible::role() const {
  switch (FPart) {
    case TPart::ColumnHeader:
      return QAccessible::ColumnHeader;
    case TPart::RowHeader:
      return QAccessible::RowHeader;
    case TPart::Corner:
      return QAccessible::Button;
    case TPart::Cell:
      break;
  }
  // A box is a check box: bridges that pass on no "checkable" state (the accessibility bus of
  // Qt 6.4 among them) still let it be read as checked or not checked.
  if (Checkable()) return QAccessible::CheckBox;
  const TItemViewAccessible* table = Table();
  if (table && table->IsTree()) return QAccessible::TreeItem;
  return table && table->IsList() ? QAccessible::ListItem : QAccessible::Cell;
}

QAccessible::State TItemPartAccessible::state() const {
  QAccessible::State s;
  if (!isValid()) {
    s.invalid = true;
    return s;
  }
  if (FPart != TPart::Cell) {
    const QHeaderView* header = ColumnHeaderOf(FView);
    const TItemViewAccessible* view = Table();
    if (FPart == TPart::ColumnHeader &&
        (!view || !view->HasColumnHeaders() || header->isSectionHidden(FColumn)))
      s.invisible = true;
    // The row headers a table does not read out are there only to keep the count.
    if (FPart == TPart::RowHeader && view && !view->HasRowHeaders()) s.invisible = true;
    if (FPart == TPart::Corner) s.invisible = true;
    return s;
  }
  const QModelIndex index = Index();
  const Qt::ItemFlags flags = index.flags();
  if (!(flags & Qt::ItemIsEnabled)) s.disabled = true;
  if (flags & Qt::ItemIsSelectable) {
    s.selectable = true;
    s.focusable = true;
    const auto mode = FView->selectionMode();
    s.multiSelectable = mode == QAbstractItemView::MultiSelection;
    s.extSelectable = mode == QAbstractItemView::ExtendedSelection;
  }
  s.selected = isSelected();
  // The current cell is where the keys act, but it has the focus only while its view has.
  s.focused = FView->hasFocus() && FView->currentIndex() == index;
  if (Checkable()) {
    s.checkable = true;
    const auto check = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
    s.checked = check == Qt::Checked;
    s.checkStateMixed = check == Qt::PartiallyChecked;
  }
  if (flags & Qt::ItemIsEditable) s.editable = true;
  if (const auto* tree = qobject_cast<const QTreeView*>(FView.data()); tree && index.column() == 0) {
    s.expandable = FView->model()->hasChildren(index);
    s.expanded = tree->isExpanded(index);
  }
  const QRect shown = FView->visualRect(index);
  if (shown.isEmpty() || !FView->viewport()->rect().intersects(shown)) s.invisible = true;
  return s;
}

void* TItemPartAccessible::interface_cast(QAccessible::InterfaceType Type) {
  if (Type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
  if (Type == QAccessible::ActionInterface && Checkable())
    return static_cast<QAccessibleActionInterface*>(this);
  return nullptr;
}

bool TItemPartAccessible::isSelected() const {
  const QModelIndex index = Index();
  return index.isValid() && FView->selectionModel() && FView->selectionModel()->isSelected(index);
}

QList<QAccessibleInterface*> TItemPartAccessible::columnHeaderCells() const {
  const TItemViewAccessible* table = Table();
  if (!table || FPart != TPart::Cell || !table->HasColumnHeaders()) return {};
  return {table->Part(TPart::ColumnHeader, -1, columnIndex())};
}

QList<QAccessibleInterface*> TItemPartAccessible::rowHeaderCells() const {
  const TItemViewAccessible* table = Table();
  if (!table || FPart != TPart::Cell || !table->HasRowHeaders()) return {};
  return {table->Part(TPart::RowHeader, rowIndex(), -1)};
}

QStringList TItemPartAccessible::actionNames() const {
  return Checkable() ? QStringList{toggleAction()} : QStringList();
}

void TItemPartAccessible::doAction(const QString& Name) {
  if (Name != toggleAction() || !Checkable() || !FView->isEnabled()) return;
  const QModelIndex index = Index();
  if (!(index.flags() & Qt::ItemIsEnabled)) return;
  // The same change as a click on the box: a mixed box is ticked, and the model's owner hears of it
  // as of a click.
  const bool ticked = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt()) == Qt::Checked;
  FView->model()->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

QStringList TItemPartAccessible::keyBindingsForAction(const QString& Name) const {
  return Name == toggleAction() && Checkable() ? QStringList{QStringLiteral("Space")} : QStringList();
}

void TItemPartAccessible::TellCheckChange() {
  const int check = CheckValue();
  if (check == FToldCheck) return;
  const bool mixedChanged = (check == Qt::PartiallyChecked) != (FToldCheck == Qt::PartiallyChecked);
  FToldCheck = check;
  if (check < 0) return;
  QAccessible::State changed;
  changed.checked = true;
  changed.checkStateMixed = mixedChanged;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

// ---- the view

void TItemViewAccessible::Watch() const {
  QAbstractItemModel* model = Model();
  if (model == FWatched) return;
  Forget();
  if (FWatched) QObject::disconnect(FWatched, nullptr, &FWatch, nullptr);
  FWatched = model;
  if (!model) return;
  const auto forget = [this] { Forget(); };
  QObject::connect(model, &QAbstractItemModel::rowsInserted, &FWatch, forget);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, &FWatch, forget);
  QObject::connect(model, &QAbstractItemModel::rowsMoved, &FWatch, forget);
  QObject::connect(model, &QAbstractItemModel::columnsInserted, &FWatch, forget);
  QObject::connect(model, &QAbstractItemModel::columnsRemoved, &FWatch, forget);
  QObject::connect(model, &QAbstractItemModel::columnsMoved, &FWatch, forget);
  QObject::connect(model, &QAbstractItemModel::layoutChanged, &FWatch, forget);
  QObject::connect(model, &QAbstractItemModel::modelReset, &FWatch, forget);
  QObject::connect(model, &QAbstractItemModel::dataChanged, &FWatch,
                   [this](const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                          const QList<int>& Roles) { TellCheckChanges(TopLeft, BottomRight, Roles); });
}

void TItemViewAccessible::TellCheckChanges(const QModelIndex& TopLeft, const QModelIndex& BottomRight,
                                           const QList<int>& Roles) const {
  if (!Roles.isEmpty() && !Roles.contains(Qt::CheckStateRole)) return;
  // Only cells a tool has asked for exist; they are gathered first, as telling may make others.
  QList<QAccessible::Id> inside;
  for (const QAccessible::Id id : std::as_const(FCells)) {
    const auto* cell = dynamic_cast<const TItemPartAccessible*>(QAccessible::accessibleInterface(id));
    const QModelIndex item = cell ? cell->Item() : QModelIndex();
    if (item.isValid() && item.parent() == TopLeft.parent() && item.row() >= TopLeft.row() &&
        item.row() <= BottomRight.row() && item.column() >= TopLeft.column() &&
        item.column() <= BottomRight.column())
      inside << id;
  }
  for (const QAccessible::Id id : std::as_const(inside))
    if (auto* cell = dynamic_cast<TItemPartAccessible*>(QAccessible::accessibleInterface(id)))
      cell->TellCheckChange();
}

QAccessibleInterface* TItemViewAccessible::Part(TPart Kind, int Row, int Column) const {
  Watch();
  const quint64 key = (static_cast<quint64>(Kind) << 62) | (static_cast<quint64>(Row + 1) << 31) |
                      static_cast<quint64>(Column + 1);
  if (const auto found = FParts.constFind(key); found != FParts.constEnd())
    return QAccessible::accessibleInterface(found.value());
  auto* part = new TItemPartAccessible(View(), Kind, Row, Column);
  FParts.insert(key, QAccessible::registerAccessibleInterface(part));
  return part;
}

QAccessibleInterface* TItemViewAccessible::CellOf(const QModelIndex& Item) const {
  Watch();
  if (!Item.isValid() || Item.model() != Model()) return nullptr;
  if (const auto found = FCells.constFind(Item); found != FCells.constEnd())
    return QAccessible::accessibleInterface(found.value());
  auto* cell = new TItemPartAccessible(View(), Item);
  FCells.insert(Item, QAccessible::registerAccessibleInterface(cell));
  return cell;
}

int TItemViewAccessible::RowOf(const QModelIndex& Item) const {
  const QTreeView* tree = Tree();
  if (!tree || !Item.isValid()) return Item.isValid() ? Item.row() : -1;
  // The rows a tree shows are its open folders' items, in the order it draws them.
  const QModelIndex first = Item.sibling(Item.row(), 0);
  for (QModelIndex up = first.parent(); up.isValid() && up != tree->rootIndex(); up = up.parent())
    if (!tree->isExpanded(up)) return -1;
  int row = 0;
  for (QModelIndex at = ItemAt(0, 0); at.isValid(); at = tree->indexBelow(at), ++row)
    if (at == first) return row;
  return -1;
}

QModelIndex TItemViewAccessible::ItemAt(int Row, int Column) const {
  if (!Model() || Row < 0 || Column < 0) return {};
  const QModelIndex root = View()->rootIndex();
  const QTreeView* tree = Tree();
  if (!tree) return Model()->index(Row, Column, root);
  QModelIndex at = Model()->index(0, 0, root);
  while (at.isValid() && tree->isRowHidden(at.row(), root)) at = at.sibling(at.row() + 1, 0);
  for (int row = 0; row < Row && at.isValid(); ++row) at = tree->indexBelow(at);
  return at.isValid() ? at.sibling(at.row(), Column) : QModelIndex();
}

int TItemViewAccessible::rowCount() const {
  if (!Model()) return 0;
  const QTreeView* tree = Tree();
  if (!tree) return Model()->rowCount(View()->rootIndex());
  int rows = 0;
  for (QModelIndex at = ItemAt(0, 0); at.isValid(); at = tree->indexBelow(at)) ++rows;
  return rows;
}

int TItemViewAccessible::childCount() const {
  if (!Model()) return 0;
  return HeaderRowLength() + rowCount() * RowStride();
}

QAccessibleInterface* TItemViewAccessible::child(int Index) const {
  const int top = HeaderRowLength(), stride = RowStride();
  if (Index < 0 || stride <= 0) return nullptr;
  const bool table = FShape == TShape::Table;
  if (Index < top) {
    if (!table) return Part(TPart::ColumnHeader, -1, Index);
    return Index == 0 ? Part(TPart::Corner, -1, -1) : Part(TPart::ColumnHeader, -1, Index - 1);
  }
  const int row = (Index - top) / stride, column = (Index - top) % stride;
  if (!table) return cellAt(row, column);
  if (row >= rowCount()) return nullptr;
  return column == 0 ? Part(TPart::RowHeader, row, -1) : cellAt(row, column - 1);
}

int TItemViewAccessible::indexOfChild(const QAccessibleInterface* Child) const {
  const auto* part = dynamic_cast<const TItemPartAccessible*>(Child);
  if (!part || part->table() != this) return -1;
  const int top = HeaderRowLength(), stride = RowStride();
  const int table = FShape == TShape::Table ? 1 : 0;
  switch (part->PartKind()) {
    case TPart::Corner:
      return 0;
    case TPart::ColumnHeader:
      return table + part->columnIndex();
    case TPart::RowHeader:
      return top + part->rowIndex() * stride;
    case TPart::Cell:
      break;
  }
  const int row = part->rowIndex();
  return row < 0 ? -1 : top + row * stride + table + part->columnIndex();
}

QAccessibleInterface* TItemViewAccessible::childAt(int X, int Y) const {
  const QPoint global(X, Y);
  if (HasColumnHeaders()) {
    const QHeaderView* header = ColumnHeaderOf(View());
    const QPoint at = header->mapFromGlobal(global);
    if (header->rect().contains(at)) {
      const int column = header->logicalIndexAt(at.x());
      return column >= 0 ? Part(TPart::ColumnHeader, -1, column) : nullptr;
    }
  }
  return CellOf(View()->indexAt(View()->viewport()->mapFromGlobal(global)));
}

QAccessibleInterface* TItemViewAccessible::focusChild() const {
  return View()->hasFocus() ? CellOf(View()->currentIndex()) : nullptr;
}

QAccessibleInterface* TItemViewAccessible::cellAt(int Row, int Column) const {
  if (Column >= columnCount()) return nullptr;
  return CellOf(ItemAt(Row, Column));
}

QList<QAccessibleInterface*> TItemViewAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  for (const QModelIndex& index : SelectedIndexes())
    if (QAccessibleInterface* cell = CellOf(index)) cells << cell;
  return cells;
}

QString TItemViewAccessible::columnDescription(int Column) const {
  if (!Model()) return {};
  const QVariant named = Model()->headerData(Column, Qt::Horizontal, Qt::AccessibleTextRole);
  return named.isValid() ? named.toString() : Model()->headerData(Column, Qt::Horizontal).toString();
}

QString TItemViewAccessible::rowDescription(int Row) const {
  if (!Model()) return {};
  const QVariant described = Model()->headerData(Row, Qt::Vertical, Qt::AccessibleDescriptionRole);
  return described.isValid() ? described.toString() : Model()->headerData(Row, Qt::Vertical).toString();
}

QList<int> TItemViewAccessible::selectedColumns() const {
  QList<int> columns;
  if (!View()->selectionModel()) return columns;
  for (const QModelIndex& index : View()->selectionModel()->selectedColumns()) columns << index.column();
  return columns;
}

QList<int> TItemViewAccessible::selectedRows() const {
  QList<int> rows;
  if (!View()->selectionModel()) return rows;
  for (const QModelIndex& index : View()->selectionModel()->selectedRows())
    if (const int row = RowOf(index); row >= 0) rows << row;
  return rows;
}

bool TItemViewAccessible::isColumnSelected(int Column) const {
  return View()->selectionModel() && View()->selectionModel()->isColumnSelected(Column, View()->rootIndex());
}

bool TItemViewAccessible::isRowSelected(int Row) const {
  const QModelIndex item = ItemAt(Row, 0);
  return item.isValid() && View()->selectionModel() &&
         View()->selectionModel()->isRowSelected(item.row(), item.parent());
}

bool TItemViewAccessible::Select(int Row, int Column, QItemSelectionModel::SelectionFlags How) {
  QItemSelectionModel* selection = View()->selectionModel();
  if (!selection || View()->selectionMode() == QAbstractItemView::NoSelection) return false;
  const QModelIndex index = Row >= 0 ? ItemAt(Row, std::max(Column, 0))
                                     : Model()->index(0, std::max(Column, 0), View()->rootIndex());
  if (!index.isValid()) return false;
  selection->select(index, How | (Row >= 0 ? QItemSelectionModel::Rows : QItemSelectionModel::Columns));
  return true;
}

// ---- tab bars

class TTabBarAccessible;

class TTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TTabAccessible(QTabBar* Bar, int Index) : FBar(Bar), FIndex(Index) {}
  bool isValid() const override { return FBar && FIndex < FBar->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return FBar ? FBar->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FBar.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text Kind) const override {
    if (!isValid()) return {};
    if (Kind == QAccessible::Name) {
      const QString named = FBar->accessibleTabName(FIndex);
      return named.isEmpty() ? PlainCaption(FBar->tabText(FIndex)).trimmed() : named;
    }
    if (Kind == QAccessible::Description) return FBar->tabToolTip(FIndex);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return isValid() ? ToGlobal(FBar, FBar->tabRect(FIndex)) : QRect(); }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    const bool current = FBar->currentIndex() == FIndex;
    s.selectable = true;
    s.focusable = true;
    s.selected = current;
    // The tab bar shows its current tab always; it is focused only while the bar has the focus.
    s.focused = current && FBar->hasFocus();
    s.disabled = !FBar->isTabEnabled(FIndex);
    s.invisible = !FBar->isTabVisible(FIndex) || FBar->tabRect(FIndex).isEmpty();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType Type) override {
    return Type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& Name) override {
    if (Name == pressAction() && isValid() && FBar->isTabEnabled(FIndex)) FBar->setCurrentIndex(FIndex);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QTabBar> FBar;
  int FIndex;
};

class TTabBarAccessible : public QAccessibleWidget {
 public:
  explicit TTabBarAccessible(QTabBar* Bar) : QAccessibleWidget(Bar, QAccessible::PageTabList) {}
  ~TTabBarAccessible() override {
    for (const QAccessible::Id id : std::as_const(FTabs)) QAccessible::deleteAccessibleInterface(id);
  }
  QTabBar* Bar() const { return static_cast<QTabBar*>(widget()); }
  int childCount() const override { return Bar()->count(); }
  QAccessibleInterface* child(int Index) const override {
    if (Index < 0 || Index >= Bar()->count()) return nullptr;
    if (const auto found = FTabs.constFind(Index); found != FTabs.constEnd())
      return QAccessible::accessibleInterface(found.value());
    auto* tab = new TTabAccessible(Bar(), Index);
    FTabs.insert(Index, QAccessible::registerAccessibleInterface(tab));
    return tab;
  }
  int indexOfChild(const QAccessibleInterface* Child) const override {
    for (auto it = FTabs.constBegin(); it != FTabs.constEnd(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == Child) return it.key();
    return -1;
  }
  QAccessibleInterface* childAt(int X, int Y) const override {
    const int index = Bar()->tabAt(Bar()->mapFromGlobal(QPoint(X, Y)));
    return index >= 0 ? child(index) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    return Bar()->hasFocus() ? child(Bar()->currentIndex()) : nullptr;
  }

 private:
  mutable QHash<int, QAccessible::Id> FTabs;
};

// Set on a view between the focus coming in and its current item being told.
constexpr const char* EnteringProperty = "accessibleEntering";
// Set on a dialog's list once it keeps a current entry.
constexpr const char* KeepsCurrentProperty = "accessibleKeepsCurrent";

// Whether View is a dialog's plain list, not the hidden list of a drop-down box.
bool IsPlainList(const QObject* View) {
  const char* name = View->metaObject()->className();
  return qstrcmp(name, "QListWidget") == 0 || qstrcmp(name, "QListView") == 0;
}

// A plain list without a current entry makes its first one current as the focus comes in, and the
// toolkit tells of that entry before the list: a screen reader said "AAC Files" before where it was.
// Such a list has a current entry from the moment it shows, and again whenever it gets entries; it is
// current only, not selected. The toolkit tells every new current entry as focused, focus or not: a
// list without the focus gets its entry unheard, else a screen reader said "*.aac" as the list showed.
void KeepCurrent(QListView* View) {
  QAbstractItemModel* model = View->model();
  QItemSelectionModel* current = View->selectionModel();
  if (!model || !current || current->currentIndex().isValid()) return;
  const QModelIndex first = model->index(0, View->modelColumn(), View->rootIndex());
  if (!first.isValid()) return;
  const QSignalBlocker unheard(View->hasFocus() ? nullptr : current);
  current->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

void WatchCurrent(QListView* View) {
  if (View->property(KeepsCurrentProperty).toBool() || !View->model()) return;
  View->setProperty(KeepsCurrentProperty, true);
  const auto keep = [view = QPointer<QListView>(View)] {
    if (view) KeepCurrent(view);
  };
  QObject::connect(View->model(), &QAbstractItemModel::rowsInserted, View, keep);
  QObject::connect(View->model(), &QAbstractItemModel::modelReset, View, keep);
  KeepCurrent(View);
}

// Page tabs are told as the focus comes in, their current tab only when it changes: the page that is
// up is told right after the tabs, as a list's current item is.
void TellCurrentTab(QTabBar* Bar) {
  if (!QAccessible::isActive() || !Bar->hasFocus() || Bar->currentIndex() < 0) return;
  QAccessibleEvent event(Bar, QAccessible::Focus);
  event.setChild(Bar->currentIndex());
  QAccessible::updateAccessibility(&event);
}

// The toolkit tells of a list the focus enters, and of its current item only when that changes: a
// screen reader would say where the user is only after an arrow key. The item is told right after
// the list, which the toolkit tells once the list has taken the focus; an item the list makes
// current as the focus comes in is told then, not before the list.
class TFocusEntryWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Show && IsPlainList(Watched))
      if (auto* view = qobject_cast<QListView*>(Watched)) WatchCurrent(view);
    if (Event->type() == QEvent::FocusIn && QAccessible::isActive())
      if (auto* bar = qobject_cast<QTabBar*>(Watched))
        QMetaObject::invokeMethod(
            bar, [bar] { TellCurrentTab(bar); }, Qt::QueuedConnection);
    if (Event->type() == QEvent::FocusIn && QAccessible::isActive())
      if (auto* view = qobject_cast<QAbstractItemView*>(Watched)) {
        view->setProperty(EnteringProperty, true);
        QMetaObject::invokeMethod(
            view,
            [view] {
              view->setProperty(EnteringProperty, QVariant());
              ViewAccessibility::CurrentChanged(view);
            },
            Qt::QueuedConnection);
      }
    return false;
  }
};

// A letter typed on a closed drop-down box picks its entry through the box's hidden list, whose
// current entry the toolkit then tells as focused: a screen reader left the box, which keeps the focus
// and tells its new value itself, for a list nobody sees. The list hears of no current change while
// the box handles the key; it is set again as the list opens.
class TClosedListWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::KeyPress || !QAccessible::isActive()) return false;
    auto* box = qobject_cast<QComboBox*>(Watched);
    if (!box || box->isEditable() || box->view()->isVisible() ||
        static_cast<QKeyEvent*>(Event)->text().isEmpty())
      return false;
    QItemSelectionModel* current = box->view()->selectionModel();
    if (!current || current->signalsBlocked()) return false;
    current->blockSignals(true);
    QMetaObject::invokeMethod(
        current, [current] { current->blockSignals(false); }, Qt::QueuedConnection);
    return false;
  }
};

QAccessibleInterface* Factory(const QString& ClassName, QObject* Object) {
  // Answered for the object's own class, before the toolkit's answer for a class it derives from.
  if (!Object || ClassName != QLatin1String(Object->metaObject()->className())) return nullptr;
  if (auto* view = qobject_cast<TRowTableView*>(Object)) return new TItemViewAccessible(view);
  if (auto* tree = qobject_cast<TFolderTreeView*>(Object)) return new TItemViewAccessible(tree);
  // The list of a drop-down box, which lives on while the box is closed, and the dialogs' lists.
  if (ClassName == QLatin1String("QComboBoxListView") || ClassName == QLatin1String("QListWidget") ||
      ClassName == QLatin1String("QListView"))
    if (auto* view = qobject_cast<QAbstractItemView*>(Object)) return new TItemViewAccessible(view);
  if (auto* bar = qobject_cast<QTabBar*>(Object)) return new TTabBarAccessible(bar);
  return nullptr;
}

}  // namespace

void InstallViewAccessibility() {
  static const bool installed =
      (QAccessible::installFactory(&Factory), qApp->installEventFilter(new TFocusEntryWatch(qApp)),
       qApp->installEventFilter(new TClosedListWatch(qApp)), true);
  (void)installed;
  InstallControlAccessibility();
}

void ViewAccessibility::CurrentChanged(QAbstractItemView* View) {
  if (!QAccessible::isActive() || !View->hasFocus() || !View->currentIndex().isValid()) return;
  if (View->property(EnteringProperty).toBool()) return;
  const auto* view = dynamic_cast<const TItemViewAccessible*>(QAccessible::queryAccessibleInterface(View));
  QAccessibleInterface* cell = view ? view->CellOf(View->currentIndex()) : nullptr;
  const int child = cell ? view->indexOfChild(cell) : -1;
  if (child < 0) return;
  // Numbered as the toolkit numbers it, so that a tool reading either finds the same cell.
  QAccessibleEvent event(View, QAccessible::Focus);
  event.setChild(child);
  QAccessible::updateAccessibility(&event);
}

QString ViewAccessibility::RowDescription(std::initializer_list<std::pair<QString, QString>> Fields) {
  QStringList parts;
  for (const auto& [caption, value] : Fields) parts << caption + QStringLiteral(": ") + value;
  return parts.join(QStringLiteral(", "));
}
