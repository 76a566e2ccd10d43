// Accessible push and tool buttons whose commands run after the request that pressed them, tab
// widgets and button boxes that leave "focused" to the child holding the focus, panel headers that
// say whether their panel is open, the status bar's texts, and windows made of plain widgets.
#include "ui/widgets/ControlAccessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <vector>

#include "ui/widgets/KVStatusBar.h"

namespace {

// Set on a button that opens and closes a panel: true while the panel is open.
constexpr const char* ExpandedProperty = "accessibleExpanded";

class TButtonAccessible : public QAccessibleWidget {
 public:
  explicit TButtonAccessible(QAbstractButton* Button) : QAccessibleWidget(Button, QAccessible::Button) {
    addControllingSignal(Button->isCheckable() ? QStringLiteral("toggled(bool)")
                                               : QStringLiteral("clicked()"));
  }
  QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }

  QAccessible::Role role() const override {
    return Button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = Button()->isCheckable();
    s.checked = Button()->isChecked();
    s.pressed = Button()->isDown();
    if (const auto* push = qobject_cast<const QPushButton*>(Button())) s.defaultButton = push->isDefault();
    if (const auto* tool = qobject_cast<const QToolButton*>(Button())) s.hotTracked = tool->autoRaise();
    // Pressed while its panel is open, as the desktop's own expanders say: a change of "checked" is
    // the one the accessibility bus carries.
    if (const QVariant expanded = Button()->property(ExpandedProperty); expanded.isValid()) {
      s.expandable = true;
      s.expanded = expanded.toBool();
      s.collapsed = !s.expanded;
      s.checkable = true;
      s.checked = s.expanded;
    }
    return s;
  }
  QString text(QAccessible::Text Kind) const override {
    QString text;
    if (Kind == QAccessible::Name) {
      text = Button()->accessibleName();
      if (text.isEmpty()) text = PlainCaption(Button()->text());
    } else if (Kind == QAccessible::Accelerator) {
      const auto* push = qobject_cast<const QPushButton*>(Button());
      text = push && push->isDefault()
                 ? QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText)
                 : QKeySequence::mnemonic(Button()->text()).toString(QKeySequence::NativeText);
    }
    return text.isEmpty() ? QAccessibleWidget::text(Kind) : text;
  }

  QStringList actionNames() const override {
    QStringList names;
    if (Button()->isEnabled()) names << (Button()->isCheckable() ? toggleAction() : pressAction());
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& Name) override {
    if (!Button()->isEnabled()) return;
    if (Name != pressAction() && Name != toggleAction()) {
      QAccessibleWidget::doAction(Name);
      return;
    }
    // After the request has been answered, as the tool waits for the answer and the command may
    // open a dialog that waits for the user.
    QTimer::singleShot(0, Button(), [button = QPointer<QAbstractButton>(Button())] {
      if (button && button->isEnabled()) button->click();
    });
  }
  QStringList keyBindingsForAction(const QString& Name) const override {
    if (Name == pressAction()) return {Button()->shortcut().toString()};
    return {};
  }
};

// A widget that hands its focus to a child (a tab widget to its tab bar, a button box to a button):
// "focused" is the child's to say.
class TFocusContainerAccessible : public QAccessibleWidget {
 public:
  TFocusContainerAccessible(QWidget* Widget, QAccessible::Role Role) : QAccessibleWidget(Widget, Role) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.focused = QApplication::focusWidget() == widget();
    return s;
  }
};

// A panel of the status bar: its text as a label's.
class TStatusPanelAccessible : public QAccessibleInterface {
 public:
  TStatusPanelAccessible(TKVStatusBar* Bar, int Index) : FBar(Bar), FIndex(Index) {}
  bool isValid() const override { return FBar && FIndex < FBar->PanelCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return FBar ? FBar->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FBar.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text Kind) const override {
    return isValid() && Kind == QAccessible::Name ? FBar->Panel(FIndex).Text : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const int left = FBar->PanelLeft(FIndex);
    const int width = FIndex + 1 == FBar->PanelCount() ? FBar->width() - left : FBar->Panel(FIndex).Width;
    return QRect(FBar->mapToGlobal(QPoint(left, 0)), QSize(width, FBar->height()));
  }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.invalid = !isValid();
    s.readOnly = true;
    s.invisible = !FBar || !FBar->isVisible();
    return s;
  }

 private:
  QPointer<TKVStatusBar> FBar;
  int FIndex;
};

// The status bar: its panels' texts as labels, before the controls placed on it.
class TStatusBarAccessible : public QAccessibleWidget {
 public:
  explicit TStatusBarAccessible(TKVStatusBar* Bar) : QAccessibleWidget(Bar, QAccessible::StatusBar) {}
  ~TStatusBarAccessible() override {
    for (const QAccessible::Id id : FPanels) QAccessible::deleteAccessibleInterface(id);
  }
  TKVStatusBar* Bar() const { return static_cast<TKVStatusBar*>(widget()); }
  int childCount() const override { return Bar()->PanelCount() + QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int Index) const override {
    const int panels = Bar()->PanelCount();
    if (Index < 0) return nullptr;
    if (Index >= panels) return QAccessibleWidget::child(Index - panels);
    while (static_cast<int>(FPanels.size()) <= Index)
      FPanels.push_back(QAccessible::registerAccessibleInterface(
          new TStatusPanelAccessible(Bar(), static_cast<int>(FPanels.size()))));
    return QAccessible::accessibleInterface(FPanels[static_cast<std::size_t>(Index)]);
  }
  int indexOfChild(const QAccessibleInterface* Child) const override {
    for (std::size_t i = 0; i < FPanels.size(); ++i)
      if (QAccessible::accessibleInterface(FPanels[i]) == Child) return static_cast<int>(i);
    const int index = QAccessibleWidget::indexOfChild(Child);
    return index < 0 ? -1 : index + Bar()->PanelCount();
  }
  QAccessibleInterface* childAt(int X, int Y) const override {
    if (QAccessibleInterface* control = QAccessibleWidget::childAt(X, Y)) return control;
    for (int i = 0; i < Bar()->PanelCount(); ++i)
      if (child(i)->rect().contains(X, Y)) return child(i);
    return nullptr;
  }

 private:
  mutable std::vector<QAccessible::Id> FPanels;
};

// The toolkit reads a control's tooltip as its description but tells nobody when it changes (the scan
// button's becomes "Stop Scan"): a screen reader would go on with the old one. A button that follows
// its action is given the same tooltip again whenever the action changes: that is no change.
class TToolTipWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::ToolTipChange || !Watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(Watched);
    const QVariant before = widget->property(ToolTipProperty);
    if (before.isValid() && before.toString() == widget->toolTip()) return false;
    widget->setProperty(ToolTipProperty, widget->toolTip());
    if (QAccessible::isActive() && widget->accessibleDescription().isEmpty()) {
      QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
      QAccessible::updateAccessibility(&event);
    }
    return false;
  }

 private:
  static constexpr const char* ToolTipProperty = "accessibleToolTip";
};

bool HasMenu(const QObject* Object) {
  if (const auto* push = qobject_cast<const QPushButton*>(Object)) return push->menu() != nullptr;
  if (const auto* tool = qobject_cast<const QToolButton*>(Object)) return tool->menu() != nullptr;
  return false;
}

QAccessibleInterface* Factory(const QString& ClassName, QObject* Object) {
  // Answered for the object's own class, before the toolkit's answer for a class it derives from.
  if (!Object || ClassName != QLatin1String(Object->metaObject()->className())) return nullptr;
  // A button with a menu keeps the toolkit's answer, which opens the menu.
  if ((qobject_cast<QPushButton*>(Object) || qobject_cast<QToolButton*>(Object)) && !HasMenu(Object))
    return new TButtonAccessible(static_cast<QAbstractButton*>(Object));
  if (auto* tabs = qobject_cast<QTabWidget*>(Object))
    return new TFocusContainerAccessible(tabs, QAccessible::Client);
  if (auto* box = qobject_cast<QDialogButtonBox*>(Object))
    return new TFocusContainerAccessible(box, QAccessible::Grouping);
  if (auto* bar = qobject_cast<TKVStatusBar*>(Object)) return new TStatusBarAccessible(bar);
  // The toolkit answers "client" for a plain widget of ours, also when it is a window of its own. Its
  // own classes (all named Q...) made straight from a widget, a menu among them, keep its answers.
  if (!ClassName.startsWith(QLatin1Char('Q')) && Object->isWidgetType() &&
      Object->metaObject()->superClass() == &QWidget::staticMetaObject &&
      static_cast<QWidget*>(Object)->isWindow())
    return new QAccessibleWidget(static_cast<QWidget*>(Object), QAccessible::Window);
  return nullptr;
}

}  // namespace

QString PlainCaption(QString Text) {
  Text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  Text.remove(QLatin1Char('&'));
  Text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return Text;
}

void ControlAccessibility::SetExpanded(QAbstractButton* Button, bool Expanded) {
  const QVariant before = Button->property(ExpandedProperty);
  Button->setProperty(ExpandedProperty, Expanded);
  if (!before.isValid() || before.toBool() == Expanded || !QAccessible::isActive()) return;
  QAccessible::State changed;
  changed.expanded = true;
  changed.collapsed = true;
  changed.checked = true;
  QAccessibleStateChangeEvent event(Button, changed);
  QAccessible::updateAccessibility(&event);
}

void InstallControlAccessibility() {
  static const bool installed =
      (QAccessible::installFactory(&Factory), qApp->installEventFilter(new TToolTipWatch(qApp)), true);
  (void)installed;
}
