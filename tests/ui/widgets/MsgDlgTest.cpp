// The message box: the default and cancel keys, button layout, stored choices, the countdown and its
// time-out result, and the modeless box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "WindowTestSupport.h"
#include "engine/base/KVGlobals.h"
#include "platform/RegistryHive.h"
#include "support/TestSupport.h"
#include "ui/widgets/MsgDlg.h"

namespace {

// Runs Act on the box once it is up; a box still open at the bound is closed so that a failing test
// cannot hang.
int ShowWith(TMessageDlg& dlg, std::function<void(TMessageForm&)> act) {
  // acted makes Act run once only, though the poll keeps firing every 5 ms while the box is up;
  // the check on dlg.Form and isVisible means Act never sees a form that is not yet shown. Both
  // timers are locals captured by reference and stay alive until ShowDialog returns, because their
  // timeouts are delivered while ShowDialog is running.
  bool acted = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (acted || !dlg.Form || !dlg.Form->isVisible()) return;
    acted = true;
    act(*dlg.Form);
  });
  poll.start(5);
  QTimer guard;
  guard.setSingleShot(true);
  // The single-shot guard ends a box still open after EventWaitMs with -99, a result no case
  // expects, so a stuck case fails its EXPECT instead of hanging the run.
  QObject::connect(&guard, &QTimer::timeout, [&dlg] {
    if (dlg.Form) dlg.Form->done(-99);
  });
  guard.start(vltest::EventWaitMs);
  return dlg.ShowDialog();
}

// Key sends to the form itself, not to the focused widget, so only the form's own key handling
// decides the result; Type below is the variant that follows the focus.
void Key(TMessageForm& form, Qt::Key key) { QTest::keyClick(&form, key); }

// Looks buttons up by object name ("Yes", "Ignore", "NoToAll", ...); it returns nullptr when the
// box has no such button, and the callers that click straight away rely on it being there.
QPushButton* Button(TMessageForm& form, const char* name) { return form.findChild<QPushButton*>(name); }

// A key where the keyboard sends it: to the widget that has the focus in the active box.
void Type(TMessageForm& form, Qt::Key key) {
  // Focus only counts in the active window, so activation is checked first; when no widget has the
  // focus the key goes to the form.
  EXPECT_TRUE(vltest::Activate(form));
  QTest::keyClick(form.focusWidget() ? form.focusWidget() : &form, key);
}

}  // namespace

// Each button set is shown twice on the same TMessageDlg: once answered with Return, once with
// Escape. For abort/retry/ignore, Escape leaves the box open (Esc -1), so the second lambda clicks
// Ignore to end it, and the expected result becomes mrIgnore.
TEST(MsgDlgTest, EnterAndEscGiveTheDefaultAndCancelButtonsResults) {
  const struct {
    const char* Name;
    TMsgDlgButtons Buttons;
    int Enter;
    int Esc;  // -1: Esc does not close the box
  } cases[] = {
      {"yes/no", MsgButtons({mbYes, mbNo}), mrYes, mrNo},
      {"ok/cancel", MsgButtons({mbOK, mbCancel}), mrOk, mrCancel},
      {"abort/retry/ignore", MsgButtons({mbAbort, mbRetry, mbIgnore}), mrRetry, -1},
  };
  for (const auto& c : cases) {
    TMessageDlg dlg;
    dlg.SetButtons(c.Buttons);
    dlg.SetMsg(QStringLiteral("Question?"));
    EXPECT_EQ(ShowWith(dlg, [](TMessageForm& f) { Key(f, Qt::Key_Return); }), c.Enter) << c.Name;
    bool stayedOpen = false;
    // stayedOpen is sampled right after Escape, before any click, so it tells whether Escape alone
    // closed the box.
    const int esc = ShowWith(dlg, [&](TMessageForm& f) {
      Key(f, Qt::Key_Escape);
      stayedOpen = f.isVisible();
      if (stayedOpen) Button(f, "Ignore")->click();
    });
    EXPECT_EQ(esc, c.Esc < 0 ? mrIgnore : c.Esc) << c.Name;
    EXPECT_EQ(stayedOpen, c.Esc < 0) << c.Name;
  }
}

// Keys here go through Type, to whatever has the focus. Yes is focused at first, so one Tab moves
// to No; with the check box focused, Return still gives the default OK. Closing by the title bar
// gives mrCancel, even for abort/retry/ignore, which has no Cancel button and ignores Escape.
TEST(MsgDlgTest, EnterPressesTheFocusedButtonAndClosingTheBoxCancels) {
  const auto yesNo = MsgButtons({mbYes, mbNo}), okCancel = MsgButtons({mbOK, mbCancel}),
             abortRetryIgnore = MsgButtons({mbAbort, mbRetry, mbIgnore});
  const struct {
    const char* Name;
    TMsgDlgButtons Buttons;
    bool CheckBox;
    std::function<void(TMessageForm&)> Act;
    int Result;
  } cases[] = {
      {"Enter as the box opens: the default", yesNo, false, [](TMessageForm& f) { Type(f, Qt::Key_Return); },
       mrYes},
      {"Enter on the button tabbed to", yesNo, false,
       [](TMessageForm& f) {
         Type(f, Qt::Key_Tab);
         EXPECT_EQ(f.focusWidget(), Button(f, "No"));
         Type(f, Qt::Key_Return);
       },
       mrNo},
      {"the default is Retry where no OK or Yes is shown", abortRetryIgnore, false,
       [](TMessageForm& f) { Type(f, Qt::Key_Enter); }, mrRetry},
      {"Enter while no button has the focus: the default", okCancel, true,
       [](TMessageForm& f) {
         f.DontShowCheck->setFocus(Qt::TabFocusReason);
         Type(f, Qt::Key_Return);
       },
       mrOk},
      {"closed from its title bar: Cancel, not the Esc answer", yesNo, false,
       [](TMessageForm& f) { f.close(); }, mrCancel},
      {"closed from its title bar without a cancelling button", abortRetryIgnore, false,
       [](TMessageForm& f) { f.close(); }, mrCancel},
  };
  for (const auto& c : cases) {
    TMessageDlg dlg;
    dlg.SetButtons(c.Buttons);
    dlg.SetMsg(QStringLiteral("Delete the checked files?"));
    // A check box needs IniSection and an item name; without IniSection, ShowDialog throws (see
    // SettersGuardTheirValues), even in cases that never tick it.
    if (c.CheckBox) {
      dlg.SetCheckBox(true);
      dlg.IniSection = QStringLiteral("Dialogs");
      dlg.SetIniItem(QStringLiteral("Hide"));
    }
    EXPECT_EQ(ShowWith(dlg, c.Act), c.Result) << c.Name;
  }
}

// With the check ticked, a box closed by the title bar still returns mrCancel, but what gets
// stored is OnCancelStoredResult (mrYes). The next ShowDialog then returns mrYes without showing
// anything. The test installs an in-memory hive and removes it at the end with Install(nullptr).
TEST(MsgDlgTest, ClosedBoxStoresTheCancelResult) {
  RegistryHive::Install(std::make_unique<RegistryHive>(":memory:"));
  const std::string key = "\\Software\\Tarnwick\\Vorelane\\Dialogs";
  TMessageDlg dlg;
  dlg.SetButtons(MsgButtons({mbYes, mbNo}));
  dlg.SetCheckBox(true);
  dlg.UseRegistry = true;
  dlg.IniFile = QStringLiteral("registry");
  dlg.IniSection = QString::fromStdString(key);
  dlg.SetIniItem(QStringLiteral("HideQuestion"));
  dlg.OnCancelStoredResult = mrYes;
  EXPECT_EQ(ShowWith(dlg,
                     [](TMessageForm& f) {
                       f.DontShowCheck->setChecked(true);
                       f.close();
                     }),
            mrCancel);
  // The answer is stored under the fixed value name MsgDlgValue in the IniSection key; the -1
  // default makes a missing value fail the check.
  EXPECT_EQ(MsgDlgReadInteger(key, "MsgDlgValue", -1), mrYes);
  // Called without ShowWith on purpose: a box that did show would have nothing to close it, so
  // returning at all shows the box was skipped.
  EXPECT_EQ(dlg.ShowDialog(), mrYes);  // not shown again: the stored answer
  RegistryHive::Install(nullptr);
}

// An mtCustom box with no caption takes AppTitle as its title. The title ends in " (64-bit)"
// exactly when pointers are 8 bytes. Setting CustomCaption on the same dialog then replaces the
// title.
TEST(MsgDlgTest, CustomBoxWithoutCaptionShowsTheApplicationTitle) {
  TMessageDlg dlg;
  dlg.DlgType = mtCustom;
  QString title;
  ShowWith(dlg, [&](TMessageForm& f) {
    title = f.windowTitle();
    f.done(mrOk);
  });
  EXPECT_EQ(title.toStdString(), AppTitle);
  EXPECT_TRUE(title.startsWith(QStringLiteral("Vorelane "))) << title.toStdString();
  EXPECT_EQ(title.endsWith(QStringLiteral(" (64-bit)")), sizeof(void*) == 8) << title.toStdString();
  dlg.CustomCaption = QStringLiteral("Own caption");
  ShowWith(dlg, [&](TMessageForm& f) {
    title = f.windowTitle();
    f.done(mrOk);
  });
  EXPECT_EQ(title.toStdString(), "Own caption");
}

// The buttons are passed as NoToAll, Yes, Help but laid out as Yes, NoToAll, Help, so their
// left-to-right order comes from the box and not from the order of the arguments. mtConfirmation
// gives the title "Confirm".
TEST(MsgDlgTest, ButtonsAreLaidOutInOrderWithTheirCaptions) {
  TMessageDlg dlg;
  dlg.DlgType = mtConfirmation;
  dlg.SetButtons(MsgButtons({mbNoToAll, mbYes, mbHelp}));
  // Sixty repeats of an 11-character phrase make one 660-character line, long enough to need
  // wrapping on common screen widths.
  dlg.SetMsg(QStringLiteral("wide words ").repeated(60));
  dlg.HelpContext = 1011;
  dlg.HelpFile = QStringLiteral("box.html");
  std::vector<std::pair<int, QString>> asked;
  // Every HelpRequested emission is collected, so the check after the Help click proves there was
  // exactly one request, carrying this dialog's HelpContext and HelpFile.
  QObject::connect(&dlg, &TMessageDlg::HelpRequested,
                   [&asked](int Context, const QString& File) { asked.emplace_back(Context, File); });
  ShowWith(dlg, [&asked](TMessageForm& f) {
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Confirm"));
    QPushButton* yes = Button(f, "Yes");
    QPushButton* all = Button(f, "NoToAll");
    QPushButton* help = Button(f, "Help");
    ASSERT_TRUE(yes && all && help);
    EXPECT_EQ(all->text(), QStringLiteral("N&o to All"));
    EXPECT_LT(yes->x(), all->x());
    EXPECT_LT(all->x(), help->x());
    help->click();  // asks for the box's help topic and leaves the box up
    EXPECT_EQ(asked, (std::vector<std::pair<int, QString>>{{1011, QStringLiteral("box.html")}}));
    EXPECT_TRUE(f.isVisible());
    // A long line wraps at half the screen instead of widening the box past it.
    EXPECT_LE(f.findChild<QLabel*>("Message")->width(),
              QApplication::primaryScreen()->geometry().width() / 2 + 2);
    // NoToAll ends the box; its result is not checked here.
    all->click();
  });
}

// Every case runs twice, once with an ini file and once with the in-memory registry, each run with
// a fresh hive and its own file (box0 to box5). After the first showing, the stored flag and
// MsgDlgValue are read back directly. The box is then shown again: ticked cases must skip it and
// return the stored result. A nonzero OnCancelStoredResult is stored in place of the pressed
// button's result, so pressing OK stores mrCancel in the second case.
TEST(MsgDlgTest, StoredChoiceSkipsTheBoxAndKeepsTheAnswer) {
  const auto dir = vltest::MakeTempDir("msgdlg");
  const struct {
    const char* Name;
    const char* Press;
    int OnCancelStored;
    bool Tick;
    int StoredResult;
    bool Suppressed;
  } cases[] = {
      {"ticked OK", "OK", 0, true, mrOk, true},
      {"ticked OK, stored cancel", "OK", mrCancel, true, mrCancel, true},
      {"unticked Cancel", "Cancel", 0, false, 0, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (bool registry : {false, true}) {
      const std::string where = std::string(c.Name) + (registry ? " (registry)" : " (ini)");
      // A fresh hive per run keeps a value stored by an earlier run from hiding this run's box.
      RegistryHive::Install(std::make_unique<RegistryHive>(":memory:"));
      TMessageDlg dlg;
      dlg.SetButtons(MsgButtons({mbOK, mbCancel}));
      dlg.SetCheckBox(true);
      dlg.IniFile = QString::fromStdString((dir / ("box" + std::to_string(n++) + ".ini")).string());
      dlg.IniSection =
          registry ? QStringLiteral("\\Software\\Tarnwick\\Vorelane\\Dialogs") : QStringLiteral("Dialogs");
      dlg.SetIniItem(QStringLiteral("HideSortInfo"));
      dlg.UseRegistry = registry;
      dlg.OnCancelStoredResult = c.OnCancelStored;
      // Copied into locals so the lambda can capture them by value.
      const char* press = c.Press;
      const bool tick = c.Tick;
      ShowWith(dlg, [press, tick](TMessageForm& f) {
        ASSERT_NE(f.DontShowCheck, nullptr);
        f.DontShowCheck->setChecked(tick);
        Button(f, press)->click();
      });
      if (registry) {
        // The default !c.Tick makes a missing value read back as the wrong answer.
        EXPECT_EQ(MsgDlgReadBool("\\Software\\Tarnwick\\Vorelane\\Dialogs", "HideSortInfo", !c.Tick), c.Tick)
            << where;
        EXPECT_EQ(MsgDlgReadInteger("\\Software\\Tarnwick\\Vorelane\\Dialogs", "MsgDlgValue", -1),
                  c.StoredResult)
            << where;
      } else {
        QSettings ini(dlg.IniFile, QSettings::IniFormat);
        // In the ini file the flag is written as the text "1" or "0".
        EXPECT_EQ(ini.value("Dialogs/HideSortInfo").toString(), c.Tick ? "1" : "0") << where;
        EXPECT_EQ(ini.value("Dialogs/MsgDlgValue").toInt(), c.StoredResult) << where;
      }
      bool shown = false;
      // If the box shows, done(mrCancel) closes it; if it is skipped, the lambda never runs and
      // ShowDialog returns the stored result.
      const int again = ShowWith(dlg, [&shown](TMessageForm& f) {
        shown = true;
        f.done(mrCancel);
      });
      EXPECT_EQ(shown, !c.Suppressed) << where;
      if (c.Suppressed) {
        EXPECT_EQ(again, c.StoredResult) << where;
        EXPECT_TRUE(dlg.DontShow) << where;
      }
    }
  }
  RegistryHive::Install(nullptr);
}

// TimerTick is called by hand, so no real seconds pass. From TimeOut 3 the label reads "3", and
// the three ticks give "2", "1" and "0". At zero the box closes with trNo turned into mrNo.
TEST(MsgDlgTest, CountdownShowsEachSecondAndClosesWithTheTimeOutResult) {
  TMessageDlg dlg;
  dlg.SetButtons(MsgButtons({mbYes, mbNo}));
  dlg.TimeOut = 3;
  dlg.SetTimeOutResult(trNo);
  dlg.ShowCountdown = true;
  QStringList shown;
  const int result = ShowWith(dlg, [&](TMessageForm&) {
    shown << dlg.CountdownLabel->text();
    for (int i = 0; i < 3; ++i) {
      dlg.TimerTick();
      if (dlg.CountdownLabel) shown << dlg.CountdownLabel->text();
    }
  });
  EXPECT_EQ(shown, QStringList({"3", "2", "1", "0"}));
  EXPECT_EQ(result, mrNo);
}

// With trNone there is no result to close with: two ticks from TimeOut 1 leave Remaining at 0, not
// -1, the label shows "0", and the box stays up until done(mrOk).
TEST(MsgDlgTest, CountdownStopsAtZeroEvenWithoutATimeOutResult) {
  TMessageDlg dlg;
  dlg.TimeOut = 1;
  dlg.SetTimeOutResult(trNone);
  dlg.ShowCountdown = true;
  ShowWith(dlg, [&](TMessageForm& f) {
    dlg.TimerTick();
    dlg.TimerTick();
    EXPECT_EQ(dlg.Remaining, 0);
    EXPECT_EQ(dlg.CountdownLabel->text(), QStringLiteral("0"));
    EXPECT_TRUE(f.isVisible());
    f.done(mrOk);
  });
}

// A timeout result of Cancel is kept while Cancel is shown. With Help, Yes, No it becomes trYes,
// because Help gives no result. TimeOutModalResult is the static mapping from a tr value to its mr
// value.
TEST(MsgDlgTest, TimeOutResultFollowsTheShownButtons) {
  TMessageDlg dlg;
  dlg.TimeOut = 5;
  dlg.SetButtons(MsgButtons({mbOK, mbCancel}));
  EXPECT_EQ(dlg.TimeOutResult(), trCancel);  // Cancel is shown: kept
  dlg.SetButtons(MsgButtons({mbHelp, mbYes, mbNo}));
  EXPECT_EQ(dlg.TimeOutResult(), trYes);  // no Cancel: the first button that gives a result
  EXPECT_EQ(TMessageDlg::TimeOutModalResult(trYesToAll), mrYesToAll);
}

// SetIniItem refuses a lower-case spelling of MsgDlgValue by throwing, and the item stays empty.
// An empty caption brings back the default text. A modeless dialog ignores SetCheckBox(true). A
// check box with no IniSection makes ShowDialog throw runtime_error.
TEST(MsgDlgTest, SettersGuardTheirValues) {
  TMessageDlg dlg;
  EXPECT_THROW(dlg.SetIniItem(QStringLiteral("msgdlgvalue")), std::invalid_argument);
  EXPECT_TRUE(dlg.IniItem().isEmpty());
  dlg.SetCheckBoxCaption({});
  EXPECT_EQ(dlg.CheckBoxCaption(), QStringLiteral("&Don't show this message again."));
  dlg.SetModeless(true);
  dlg.SetCheckBox(true);
  EXPECT_FALSE(dlg.CheckBox());
  TMessageDlg unset;
  unset.SetCheckBox(true);
  try {
    unset.ShowDialog();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "IniSection property not specified");
  }
}

// A modeless ShowDialog returns mrCancel at once and leaves the box visible, with no check box. A
// second ShowDialog moves Form to a new box, while the dialog keeps owning the first. Clicking OK
// hides the first box, and destroying the dialog deletes both.
TEST(MsgDlgTest, ModelessBoxStoresOnClickAndGoesWithItsDialog) {
  auto dlg = std::make_unique<TMessageDlg>();
  dlg->SetModeless(true);
  dlg->SetButtons(MsgButtons({mbOK, mbCancel}));
  EXPECT_EQ(dlg->ShowDialog(), mrCancel);
  // QPointer turns null when its form is deleted, which is how the final checks see both boxes
  // gone after dlg.reset().
  QPointer<TMessageForm> box = dlg->Form.data();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->DontShowCheck, nullptr);
  dlg->ShowDialog();  // a second box; the first stays the dialog's
  QPointer<TMessageForm> second = dlg->Form.data();
  Button(*box, "OK")->click();
  EXPECT_FALSE(box->isVisible());
  dlg.reset();
  EXPECT_FALSE(box);
  EXPECT_FALSE(second);
}
