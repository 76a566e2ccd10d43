// Accessible push and tool buttons whose commands run after the request that pressed them, and tab
// widgets and button boxes that leave "focused" to the child holding the focus.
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

namespace {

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
  return nullptr;
}

}  // namespace

QString PlainCaption(QString Text) {
  Text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  Text.remove(QLatin1Char('&'));
  Text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return Text;
}

void InstallControlAccessibility() {
  static const bool installed = (QAccessible::installFactory(&Factory), true);
  (void)installed;
}
