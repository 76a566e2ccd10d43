// The help window: its pages and history, where it stands over its owner, and where a link goes.
#include "ui/dialogs/HelpUnit.h"

#include <QAccessible>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "platform/ShellVerbs.h"
#include "ui/dialogs/HelpAddresses.h"
#include "ui/widgets/ProgramResources.h"

namespace {

// A link of the page as assistive tools see it: the browser's own answer has no links, and Tab from
// link to link only moves its selection, which it tells nobody.
class TLinkAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TLinkAccessible(QTextBrowser* Browser, int Start, int End, QString Text, QUrl Target)
      : FBrowser(Browser), FStart(Start), FEnd(End), FText(std::move(Text)), FTarget(std::move(Target)) {}

  bool isValid() const override { return FBrowser; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return FBrowser ? FBrowser->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(FBrowser.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text Kind) const override {
    return Kind == QAccessible::Name ? FText : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!FBrowser) return {};
    QTextCursor at(FBrowser->document());
    at.setPosition(FStart);
    QRect area = FBrowser->cursorRect(at);
    at.setPosition(FEnd);
    area = area.united(FBrowser->cursorRect(at));
    return QRect(FBrowser->viewport()->mapToGlobal(area.topLeft()), area.size());
  }
  QAccessible::Role role() const override { return QAccessible::Link; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!FBrowser) {
      s.invalid = true;
      return s;
    }
    const QTextCursor selected = FBrowser->textCursor();
    s.focusable = true;
    s.linked = true;
    s.focused =
        FBrowser->hasFocus() && selected.selectionStart() == FStart && selected.selectionEnd() == FEnd;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType Type) override {
    return Type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  // After the request has been answered, as a link may open a page of the desktop.
  void doAction(const QString& Name) override {
    if (Name != pressAction() || !FBrowser) return;
    QMetaObject::invokeMethod(
        FBrowser, [browser = FBrowser, target = FTarget] { emit browser->anchorClicked(target); },
        Qt::QueuedConnection);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QTextBrowser> FBrowser;
  int FStart, FEnd;
  QString FText;
  QUrl FTarget;
};

// The help page: tells assistive tools of every link Tab moves to.
class THelpBrowser : public QTextBrowser {
 public:
  explicit THelpBrowser(QWidget* Parent) : QTextBrowser(Parent) {
    connect(this, &QTextBrowser::sourceChanged, this, [this] { ForgetLinks(); });
  }
  ~THelpBrowser() override { ForgetLinks(); }

 protected:
  bool focusNextPrevChild(bool Next) override {
    const bool moved = QTextBrowser::focusNextPrevChild(Next);
    if (hasFocus() && textCursor().hasSelection()) TellLink();
    return moved;
  }

 private:
  void TellLink() {
    if (!QAccessible::isActive()) return;
    const QTextCursor selected = textCursor();
    const int start = selected.selectionStart(), end = selected.selectionEnd();
    const quint64 key = static_cast<quint64>(start) << 32 | static_cast<quint32>(end);
    QAccessibleInterface* link = nullptr;
    if (const auto found = FLinks.constFind(key); found != FLinks.constEnd())
      link = QAccessible::accessibleInterface(found.value());
    if (!link) {
      QTextCursor inside(document());
      inside.setPosition(start + 1);
      const QUrl target = source().resolved(QUrl(inside.charFormat().anchorHref()));
      QString text = selected.selectedText();
      text.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
      link = new TLinkAccessible(this, start, end, text.simplified(), target);
      FLinks.insert(key, QAccessible::registerAccessibleInterface(link));
    }
    QAccessibleEvent event(link, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
  void ForgetLinks() {
    for (const QAccessible::Id id : std::as_const(FLinks)) QAccessible::deleteAccessibleInterface(id);
    FLinks.clear();
  }
  QHash<quint64, QAccessible::Id> FLinks;
};

}  // namespace

bool IsHelpAddress(const QUrl& Url) {
  return Url.scheme() == QLatin1String("qrc") && Url.path().startsWith(QLatin1String("/help/"));
}

THelpForm::THelpForm(QWidget* Owner) : QWidget(Owner, Qt::Window) {
  EnsureProgramResources();
  setObjectName(QStringLiteral("HelpForm"));
  setWindowTitle(QStringLiteral("Vorelane Help"));
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  const auto button = [this, bar](const char* name, const QString& caption) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setAutoRaise(true);
    bar->addWidget(b);
    return b;
  };
  ContentsButton = button("ContentsButton", QStringLiteral("Contents"));
  BackButton = button("BackButton", QStringLiteral("Back"));
  ForwardButton = button("ForwardButton", QStringLiteral("Forward"));
  bar->addStretch(1);
  layout->addLayout(bar);
  Browser = new THelpBrowser(this);
  Browser->setObjectName(QStringLiteral("Browser"));
  Browser->setOpenLinks(false);
  Browser->setAccessibleName(QStringLiteral("Help page"));
  layout->addWidget(Browser, 1);
  BackButton->setEnabled(false);
  ForwardButton->setEnabled(false);
  connect(ContentsButton, &QToolButton::clicked, this,
          [this] { ShowPage(QUrl(QString::fromLatin1(HomePageUrl))); });
  connect(BackButton, &QToolButton::clicked, Browser, &QTextBrowser::backward);
  connect(ForwardButton, &QToolButton::clicked, Browser, &QTextBrowser::forward);
  connect(Browser, &QTextBrowser::backwardAvailable, BackButton, &QToolButton::setEnabled);
  connect(Browser, &QTextBrowser::forwardAvailable, ForwardButton, &QToolButton::setEnabled);
  connect(Browser, &QTextBrowser::anchorClicked, this, &THelpForm::LinkClicked);
  connect(Browser, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = Browser->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Vorelane Help")
                                   : title + QStringLiteral(" - Vorelane Help"));
    // A followed link changed the text under a screen reader, which said nothing of it: the page is
    // named by its title, and with the focus in it is told as focused again, from its top.
    Browser->setAccessibleName(title.isEmpty() ? QStringLiteral("Help page") : title);
    if (Browser->hasFocus() && QAccessible::isActive()) {
      QAccessibleEvent event(Browser, QAccessible::Focus);
      QAccessible::updateAccessibility(&event);
    }
  });
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(close, &QShortcut::activated, this, &QWidget::close);
  resize(760, 600);
}

void THelpForm::ShowPage(const QUrl& Url) {
  QUrl page = Url;
  if (!IsHelpAddress(page) || !QFile::exists(QLatin1Char(':') + page.path()))
    page = QUrl(QString::fromLatin1(HomePageUrl));
  Browser->setSource(page);
  show();
  raise();
  activateWindow();
}

void THelpForm::ShowPageOver(const QUrl& Url, QWidget* Owner, QWidget* Home) {
  HomeWindow = Home;
  MoveTo(Owner);
  ShowPage(Url);
}

void THelpForm::MoveTo(QWidget* Owner) {
  QWidget* from = parentWidget();
  if (!Owner || from == Owner) return;
  if (from && from != HomeWindow) from->removeEventFilter(this);
  const bool shown = isVisible();
  const QRect place = geometry();
  setParent(Owner, windowFlags());  // hides the viewer
  if (Owner != HomeWindow) Owner->installEventFilter(this);
  if (shown) {
    setGeometry(place);
    show();
  }
}

bool THelpForm::eventFilter(QObject* Watched, QEvent* Event) {
  // The dialog closes and is freed soon after: the viewer, one of its windows, would go with it. (A
  // minimised dialog is hidden by the system and stays.)
  if (Event->type() == QEvent::Hide && !Event->spontaneous() && Watched == parentWidget() &&
      Watched != HomeWindow && HomeWindow)
    MoveTo(HomeWindow);
  return false;
}

void THelpForm::LinkClicked(const QUrl& Url) {
  const QUrl target = Browser->source().resolved(Url);
  if (IsHelpAddress(target))
    ShowPage(target);
  else
    CurrentShellVerbs().OpenUrl(target.toString(QUrl::FullyEncoded).toStdString());
}
