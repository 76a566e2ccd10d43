// The help pages shipped with the program, the Help menu's commands and F1, and the help viewer.
#include <QAction>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrlQuery>

#include "WindowScanSupport.h"
#include "engine/base/KVGlobals.h"
#include "ui/dialogs/AboutUnit.h"
#include "ui/dialogs/HelpAddresses.h"
#include "ui/dialogs/HelpUnit.h"
#include "ui/widgets/ProgramResources.h"
#include "ui/widgets/QtPlatformServices.h"
#include "ui/widgets/QtPrompts.h"

namespace {

// Adds nothing to vltest::ScanWindowTest; the tests below use its Open, Verbs, OnModal and Settle.
class HelpCommandsTest : public vltest::ScanWindowTest {};

// Gives an empty string when the resource cannot be opened, so the title check below fails for
// that page instead of stopping the test.
QString PageText(const QString& Resource) {
  QFile f(Resource);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(HelpPagesTest, EveryTopicAndEveryLinkLeadsToAShippedPage) {
  // Loads the compiled-in resources before any ":/help" path is checked.
  EnsureProgramResources();
  // The last topic has no page of its own; it is checked further down to fall back to the home
  // page.
  for (int topic : {1000, 1010, 1011, 1101, 1102, 1103, 4711}) {
    const QUrl page(QString::fromStdString(HelpTopicUrl(topic)));
    EXPECT_TRUE(IsHelpAddress(page)) << topic;
    // A ':' before the URL's path makes a resource path: "qrc:/help/main-window.html" has the path
    // "/help/main-window.html", which becomes ":/help/main-window.html".
    EXPECT_TRUE(QFile::exists(QLatin1Char(':') + page.path())) << topic;
  }
  for (const char* address : {HomePageUrl, FaqPageUrl, SupportPageUrl, FolderArticleUrl})
    EXPECT_TRUE(QFile::exists(QLatin1Char(':') + QUrl(QString::fromLatin1(address)).path())) << address;
  EXPECT_EQ(HelpTopicUrl(4711), HomePageUrl);  // an unknown topic shows the contents

  int pages = 0;
  const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
  // Walks every entry directly under ":/help" and counts them as pages.
  for (QDirIterator it(QStringLiteral(":/help")); it.hasNext();) {
    const QString resource = it.next();
    ++pages;
    const QString text = PageText(resource);
    EXPECT_TRUE(text.contains(QStringLiteral("<title>"))) << resource.toStdString();
    for (auto m = link.globalMatch(text); m.hasNext();) {
      // Relative links resolve against the page's own URL: ":/help/faq.html" becomes
      // "qrc:/help/faq.html", and "folders.html" there resolves to "qrc:/help/folders.html".
      const QUrl target = QUrl(QStringLiteral("qrc") + resource).resolved(QUrl(m.next().captured(1)));
      // Each link must pass IsHelpAddress and also name a resource that exists.
      EXPECT_TRUE(IsHelpAddress(target) && QFile::exists(QLatin1Char(':') + target.path()))
          << resource.toStdString() << " -> " << target.toString().toStdString();
    }
  }
  // Keeps an empty or missing ":/help" folder from passing with no pages checked.
  EXPECT_GE(pages, 10);
}

TEST_F(HelpCommandsTest, HelpMenuToolButtonsAndF1OpenTheirAddresses) {
  auto w = Open();
  // Each row pairs a command with the one address it must hand to the shell verbs, recorded as
  // "url <address>".
  const struct {
    const char* Name;
    std::function<void()> Command;
    std::string Url;
  } cases[] = {
      {"Help", [&] { w->MenuHelpHelp->trigger(); }, HelpTopicUrl(1000)},
      {"tool bar Help", [&] { w->HelpToolButton->click(); }, HelpTopicUrl(1000)},
      {"Go To Homepage", [&] { w->MenuHelpGoToHomepage->trigger(); }, HomePageUrl},
      {"Support", [&] { w->MenuHelpSupport->trigger(); }, SupportPageUrl},
      {"FAQ", [&] { w->MenuHelpFAQ->trigger(); }, FaqPageUrl},
      {"folder help", [&] { w->HelpFolderButton->click(); }, FolderArticleUrl},
      {"F1",
       [&] {
         // The window is activated first so that the key press reaches the grid.
         ASSERT_TRUE(vltest::Activate(*w));
         QTest::keyClick(w->DupGrid, Qt::Key_F1);
       },
       HelpTopicUrl(1010)},
  };
  for (const auto& c : cases) {
    // Cleared for each case so the comparison sees only this command's calls.
    Verbs->Calls.clear();
    c.Command();
    EXPECT_EQ(Verbs->Calls, std::vector<std::string>{"url " + c.Url}) << c.Name;
  }
  EXPECT_EQ(HelpTopicUrl(1010), "qrc:/help/main-window.html");
  w->close();
}

TEST_F(HelpCommandsTest, TellAFriendWritesAMailWithoutRecipient) {
  auto w = Open();
  w->MenuHelpTellAFriend->trigger();
  ASSERT_EQ(Verbs->Calls.size(), 1u);
  // substr(4) drops the four-character "url " prefix from the recorded call. StrictMode makes a
  // badly encoded address fail isValid.
  const QUrl mail(QString::fromStdString(Verbs->Calls[0].substr(4)), QUrl::StrictMode);
  EXPECT_TRUE(mail.isValid());
  EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
  // An empty mailto path means the mail has no recipient.
  EXPECT_TRUE(mail.path().isEmpty());
  const QUrlQuery query(mail);
  // QUrlQuery matches keys by exact case, so the keys "Subject" and "body" are checked as the code
  // spells them.
  const QString subject = query.queryItemValue(QStringLiteral("Subject"), QUrl::FullyDecoded);
  const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
  EXPECT_TRUE(subject.contains(QStringLiteral("Vorelane")));
  EXPECT_TRUE(body.contains(QStringLiteral("similar and duplicate audio files")));
  EXPECT_TRUE(body.contains(QStringLiteral("\r\n")));  // line breaks survive the encoding
  w->close();
}

TEST_F(HelpCommandsTest, AboutOpensTheAboutBox) {
  auto w = Open();
  QString first;
  // The handler runs while the about box is modal. It reads the first line and then closes the box
  // so that trigger returns. Watching stays in force while watch lives.
  auto watch = OnModal<TAboutForm>([&](TAboutForm* about) {
    first = about->InfoMemo->toPlainText().section(QLatin1Char('\n'), 0, 0);
    about->CloseButton->click();
  });
  w->MenuHelpAbout->trigger();
  EXPECT_EQ(first, QString::fromStdString(AppTitle));
  w->close();
}

TEST_F(HelpCommandsTest, HelpAddressesOnTheDesktopLandInTheHelpViewer) {
  auto w = Open();
  // The window's own desktop services, with the boxes still scripted.
  InstallQtPlatformServices();
  InstallPrompts(std::make_unique<ScriptedPrompts>());
  InstallWindowAlert(std::make_unique<RecordingWindowAlert>());
  // With the real desktop services installed, a help address opens the viewer instead of reaching
  // the shell verbs.
  w->OpenAddress(FaqPageUrl);
  Settle();
  // The viewer is found as a child of the main window.
  auto* help = w->findChild<THelpForm*>();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->Browser->source().toString(), QString::fromLatin1(FaqPageUrl));
  EXPECT_TRUE(help->windowTitle().startsWith(QStringLiteral("Frequently asked questions")));

  // Links between pages stay in the viewer, Back returns; other links go to the desktop.
  auto verbs = std::make_unique<RecordingShellVerbs>();
  // The raw pointer is kept before ownership moves into InstallShellVerbs, so the calls can still
  // be read afterwards.
  RecordingShellVerbs* recorded = verbs.get();
  InstallShellVerbs(std::move(verbs));
  // Emitting the signal stands for a click. The relative link resolves against the FAQ page's URL.
  emit help->Browser->anchorClicked(QUrl(QStringLiteral("folders.html")));
  EXPECT_EQ(help->Browser->source().toString(), QStringLiteral("qrc:/help/folders.html"));
  EXPECT_TRUE(help->BackButton->isEnabled());
  help->BackButton->click();
  EXPECT_EQ(help->Browser->source().toString(), QString::fromLatin1(FaqPageUrl));
  emit help->Browser->anchorClicked(QUrl(QStringLiteral("mailto:someone@example.org")));
  EXPECT_EQ(recorded->Calls, std::vector<std::string>{"url mailto:someone@example.org"});
  // A page that does not exist falls back to the home page.
  help->ShowPage(QUrl(QStringLiteral("qrc:/help/no-such-page.html")));
  EXPECT_EQ(help->Browser->source().toString(), QString::fromLatin1(HomePageUrl));
  w->close();
}

TEST_F(HelpCommandsTest, F1InADialogOpensItsTopicInAViewerThatWorksWhileTheDialogRuns) {
  auto w = Open();
  InstallQtPlatformServices();
  InstallPrompts(std::make_unique<ScriptedPrompts>());
  InstallWindowAlert(std::make_unique<RecordingWindowAlert>());
  const struct {
    const char* Name;
    std::function<void()> Open;
    std::string Page;
  } cases[] = {
      {"options", [&] { w->ShowOptionsDialog(); }, HelpTopicUrl(1011)},
      {"filter", [&] { w->ShowFilterDialog(); }, HelpTopicUrl(1102)},
      {"quick check", [&] { w->ShowQuickCheckDialog(); }, HelpTopicUrl(1103)},
      // The exclusions are part of the auto-check, which has its own page.
      {"exclusions", [&] { w->ShowExcludeDialog(); }, "qrc:/help/auto-check.html"},
  };
  for (const auto& c : cases) {
    QString shown, afterBack;
    // Runs inside each dialog's modal loop, so everything checked here happens while the dialog is
    // still open.
    auto watch = OnModal<QDialog>([&](QDialog* d) {
      d->activateWindow();
      // The test waits until the dialog is active so that F1 is handled by the dialog rather than
      // by the main window.
      EXPECT_TRUE(QTest::qWaitFor([d] { return QApplication::activeWindow() == d; }, vltest::EventWaitMs))
          << c.Name;
      QTest::keyClick(d->windowHandle(), Qt::Key_F1);  // through the window system, as typed
      Settle();
      // If no viewer appears, shown and afterBack stay empty and the checks below fail with the
      // case's name.
      if (auto* help = w->findChild<THelpForm*>()) {
        shown = help->Browser->source().toString();
        // Keys reach the viewer while the dialog is still open: Back goes back.
        help->ShowPage(QUrl(QString::fromLatin1(FaqPageUrl)));
        help->BackButton->setFocus();
        QTest::keyClick(help->windowHandle(), Qt::Key_Space);
        afterBack = help->Browser->source().toString();
      }
      // Rejecting the dialog ends its modal loop, so c.Open returns.
      d->reject();
    });
    c.Open();
    Settle();
    EXPECT_EQ(shown.toStdString(), c.Page) << c.Name;
    EXPECT_EQ(afterBack.toStdString(), c.Page) << c.Name;
    // The dialog is gone; the viewer stays open, a window of the main window again.
    auto* help = w->findChild<THelpForm*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(help, nullptr) << c.Name;
    EXPECT_TRUE(help->isVisible()) << c.Name;
  }
  // After all four dialogs there is still one viewer, so it is reused and not created again.
  EXPECT_EQ(w->findChildren<THelpForm*>().size(), 1);
  w->close();
}
