// Accessible tables, lists and tab bars: checkable cells that toggle their box, headers with names,
// and "focused" only where the focus is.
#include "ui/widgets/ViewAccessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QTabBar>
#include <QTableView>
#include <algorithm>
#include <utility>

#include "ui/widgets/RowTableView.h"

namespace {

QString PlainCaption(QString Text) {
  // A mnemonic's "&" is not read out; "&&" is a literal one.
  Text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  Text.remove(QLatin1Char('&'));
  Text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return Text;
}

QRect ToGlobal(const QWidget* Widget, const QRect& Local) {
  return Local.isNull() ? QRect() : QRect(Widget->mapToGlobal(Local.topLeft()), Local.size());
}

// ---- item views

class TItemViewAccessible;

// What a child of an item view stands for: a cell, a column header, a row header or a table's corner.
enum class TPart { Cell, ColumnHeader, RowHeader, Corner };

class TItemPartAccessible : public QAccessibleInterface,
                            public QAccessibleTableCellInterface,
                            public QAccessibleActionInterface {
 public:
  TItemPartAccessible(QAbstractItemView* View, TPart Part, int Row, int Column)
      : FView(View), FPart(Part), FRow(Row), FColumn(Column) {}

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
  int columnIndex() const override {
    return FPart == TPart::Cell || FPart == TPart::ColumnHeader ? FColumn : -1;
  }
  int rowIndex() const override { return FPart == TPart::Cell || FPart == TPart::RowHeader ? FRow : -1; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }
  TPart PartKind() const { return FPart; }

  // QAccessibleActionInterface
  QStringList actionNames() const override;
  void doAction(const QString& Name) override;
  QStringList keyBindingsForAction(const QString& Name) const override;

 private:
  QModelIndex Index() const;
  QVariant Header(int Role) const;
  bool Checkable() const;
  const TItemViewAccessible* Table() const;
  QPointer<QAbstractItemView> FView;
  TPart FPart;
  int FRow, FColumn;
};

class TItemViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  TItemViewAccessible(QAbstractItemView* View, QAccessible::Role Role) : QAccessibleWidget(View, Role) {}
  ~TItemViewAccessible() override { Forget(); }

  QAbstractItemView* View() const { return static_cast<QAbstractItemView*>(widget()); }
  QAbstractItemModel* Model() const { return View()->model(); }
  bool IsList() const { return role() == QAccessible::List; }
  // A table view numbers its children as the toolkit's events do: a corner and a header per column
  // on top, a header before every row, drawn or not. A list has its cells alone.
  bool IsTable() const { return qobject_cast<const QTableView*>(View()) != nullptr; }
  bool HasColumnHeaders() const {
    const auto* table = qobject_cast<const QTableView*>(View());
    return table && !table->horizontalHeader()->isHidden();
  }
  bool HasRowHeaders() const {
    const auto* table = qobject_cast<const QTableView*>(View());
    return table && (!table->verticalHeader()->isHidden() ||
                     View()->property(ViewAccessibility::RowHeadersProperty).toBool());
  }
  // The interface of one part, made once and kept until the model changes.
  QAccessibleInterface* Part(TPart Kind, int Row, int Column) const;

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
  int rowCount() const override { return Model() ? Model()->rowCount(View()->rootIndex()) : 0; }
  QList<int> selectedColumns() const override;
  QList<int> selectedRows() const override;
  bool isColumnSelected(int Column) const override;
  bool isRowSelected(int Row) const override;
  bool selectRow(int Row) override { return Select(Row, -1, QItemSelectionModel::Select); }
  bool selectColumn(int Column) override { return Select(-1, Column, QItemSelectionModel::Select); }
  bool unselectRow(int Row) override { return Select(Row, -1, QItemSelectionModel::Deselect); }
  bool unselectColumn(int Column) override { return Select(-1, Column, QItemSelectionModel::Deselect); }
  void modelChange(QAccessibleTableModelChangeEvent*) override { Forget(); }

 private:
  QModelIndexList SelectedIndexes() const {
    return View()->selectionModel() ? View()->selectionModel()->selectedIndexes() : QModelIndexList();
  }
  bool Select(int Row, int Column, QItemSelectionModel::SelectionFlags How);
  int RowStride() const { return columnCount() + (IsTable() ? 1 : 0); }
  int HeaderRowLength() const { return IsTable() ? RowStride() : 0; }
  void Forget() const {
    for (const QAccessible::Id id : std::as_const(FParts)) QAccessible::deleteAccessibleInterface(id);
    FParts.clear();
  }
  mutable QHash<quint64, QAccessible::Id> FParts;
};

// ---- parts

QModelIndex TItemPartAccessible::Index() const {
  if (!FView || !FView->model() || FPart != TPart::Cell) return {};
  return FView->model()->index(FRow, FColumn, FView->rootIndex());
}

const TItemViewAccessible* TItemPartAccessible::Table() const {
  return dynamic_cast<const TItemViewAccessible*>(parent());
}

bool TItemPartAccessible::isValid() const {
  if (!FView || !FView->model()) return false;
  const QAbstractItemModel* model = FView->model();
  const QModelIndex root = FView->rootIndex();
  switch (FPart) {
    case TPart::Cell:
      return FRow < model->rowCount(root) && FColumn < model->columnCount(root);
    case TPart::ColumnHeader:
      return FColumn < model->columnCount(root);
    case TPart::RowHeader:
      return FRow < model->rowCount(root);
    case TPart::Corner:
      return true;
  }
  return false;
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
    const auto* table = qobject_cast<const QTableView*>(FView.data());
    if (!table) return {};
    const QHeaderView* header = table->horizontalHeader();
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
  return table && table->IsList() ? QAccessible::ListItem : QAccessible::Cell;
}

QAccessible::State TItemPartAccessible::state() const {
  QAccessible::State s;
  if (!isValid()) {
    s.invalid = true;
    return s;
  }
  if (FPart != TPart::Cell) {
    const auto* table = qobject_cast<const QTableView*>(FView.data());
    const TItemViewAccessible* view = Table();
    if (FPart == TPart::ColumnHeader && table && table->isColumnHidden(FColumn)) s.invisible = true;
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
  return {table->Part(TPart::ColumnHeader, -1, FColumn)};
}

QList<QAccessibleInterface*> TItemPartAccessible::rowHeaderCells() const {
  const TItemViewAccessible* table = Table();
  if (!table || FPart != TPart::Cell || !table->HasRowHeaders()) return {};
  return {table->Part(TPart::RowHeader, FRow, -1)};
}

QStringList TItemPartAccessible::actionNames() const {
  return Checkable() ? QStringList{toggleAction()} : QStringList();
}

void TItemPartAccessible::doAction(const QString& Name) {
  if (Name != toggleAction() || !Checkable() || !FView->isEnabled()) return;
  const QModelIndex index = Index();
  if (!(index.flags() & Qt::ItemIsEnabled)) return;
  const bool ticked = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt()) != Qt::Unchecked;
  // The same change as a click on the box: the model's owner hears of it as of a click.
  FView->model()->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

QStringList TItemPartAccessible::keyBindingsForAction(const QString& Name) const {
  return Name == toggleAction() && Checkable() ? QStringList{QStringLiteral("Space")} : QStringList();
}

// ---- the view

QAccessibleInterface* TItemViewAccessible::Part(TPart Kind, int Row, int Column) const {
  const quint64 key = (static_cast<quint64>(Kind) << 62) | (static_cast<quint64>(Row + 1) << 31) |
                      static_cast<quint64>(Column + 1);
  if (const auto found = FParts.constFind(key); found != FParts.constEnd())
    return QAccessible::accessibleInterface(found.value());
  auto* part = new TItemPartAccessible(View(), Kind, Row, Column);
  FParts.insert(key, QAccessible::registerAccessibleInterface(part));
  return part;
}

int TItemViewAccessible::childCount() const {
  if (!Model()) return 0;
  return HeaderRowLength() + rowCount() * RowStride();
}

QAccessibleInterface* TItemViewAccessible::child(int Index) const {
  if (Index < 0 || Index >= childCount()) return nullptr;
  const int row = Index / RowStride(), column = Index % RowStride();
  if (!IsTable()) return Part(TPart::Cell, row, column);
  if (row == 0) return column == 0 ? Part(TPart::Corner, -1, -1) : Part(TPart::ColumnHeader, -1, column - 1);
  if (column == 0) return Part(TPart::RowHeader, row - 1, -1);
  return Part(TPart::Cell, row - 1, column - 1);
}

int TItemViewAccessible::indexOfChild(const QAccessibleInterface* Child) const {
  const auto* part = dynamic_cast<const TItemPartAccessible*>(Child);
  if (!part || part->table() != this) return -1;
  const int table = IsTable() ? 1 : 0;
  switch (part->PartKind()) {
    case TPart::Corner:
      return 0;
    case TPart::ColumnHeader:
      return 1 + part->columnIndex();
    case TPart::RowHeader:
      return (part->rowIndex() + 1) * RowStride();
    case TPart::Cell:
      break;
  }
  return (part->rowIndex() + table) * RowStride() + part->columnIndex() + table;
}

QAccessibleInterface* TItemViewAccessible::childAt(int X, int Y) const {
  const QPoint global(X, Y);
  if (HasColumnHeaders()) {
    const QHeaderView* header = static_cast<const QTableView*>(View())->horizontalHeader();
    const QPoint at = header->mapFromGlobal(global);
    if (header->rect().contains(at)) {
      const int column = header->logicalIndexAt(at.x());
      return column >= 0 ? Part(TPart::ColumnHeader, -1, column) : nullptr;
    }
  }
  const QModelIndex index = View()->indexAt(View()->viewport()->mapFromGlobal(global));
  return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
}

QAccessibleInterface* TItemViewAccessible::focusChild() const {
  const QModelIndex current = View()->currentIndex();
  if (!View()->hasFocus() || !current.isValid()) return nullptr;
  return cellAt(current.row(), current.column());
}

QAccessibleInterface* TItemViewAccessible::cellAt(int Row, int Column) const {
  if (Row < 0 || Column < 0 || Row >= rowCount() || Column >= columnCount()) return nullptr;
  return Part(TPart::Cell, Row, Column);
}

QList<QAccessibleInterface*> TItemViewAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  for (const QModelIndex& index : SelectedIndexes()) cells << cellAt(index.row(), index.column());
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
  for (const QModelIndex& index : View()->selectionModel()->selectedRows()) rows << index.row();
  return rows;
}

bool TItemViewAccessible::isColumnSelected(int Column) const {
  return View()->selectionModel() && View()->selectionModel()->isColumnSelected(Column, View()->rootIndex());
}

bool TItemViewAccessible::isRowSelected(int Row) const {
  return View()->selectionModel() && View()->selectionModel()->isRowSelected(Row, View()->rootIndex());
}

bool TItemViewAccessible::Select(int Row, int Column, QItemSelectionModel::SelectionFlags How) {
  QItemSelectionModel* selection = View()->selectionModel();
  if (!selection || View()->selectionMode() == QAbstractItemView::NoSelection) return false;
  const QModelIndex index = Model()->index(std::max(Row, 0), std::max(Column, 0), View()->rootIndex());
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

QAccessibleInterface* Factory(const QString& ClassName, QObject* Object) {
  // Answered for the object's own class, before the toolkit's answer for a class it derives from.
  if (!Object || ClassName != QLatin1String(Object->metaObject()->className())) return nullptr;
  if (auto* view = qobject_cast<TRowTableView*>(Object))
    return new TItemViewAccessible(view, QAccessible::Table);
  // The list of a drop-down box, which lives on while the box is closed, and the dialogs' lists.
  if (ClassName == QLatin1String("QComboBoxListView") || ClassName == QLatin1String("QListWidget") ||
      ClassName == QLatin1String("QListView"))
    if (auto* view = qobject_cast<QAbstractItemView*>(Object))
      return new TItemViewAccessible(view, QAccessible::List);
  if (auto* bar = qobject_cast<QTabBar*>(Object)) return new TTabBarAccessible(bar);
  return nullptr;
}

}  // namespace

void InstallViewAccessibility() {
  static const bool installed = (QAccessible::installFactory(&Factory), true);
  (void)installed;
}
