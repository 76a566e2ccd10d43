#pragma once
// The row and file commands under test: groups of real files in a temporary tree, listed as a scan
// lists them; the trees on disk as sets of names; and the window's modal boxes answered in order.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DupGridTestSupport.h"
#include "WindowTestSupport.h"
#include "engine/collect/FindFile.h"
#include "ui/dialogs/PerformSummaryUnit.h"
#include "ui/widgets/MsgDlg.h"

namespace filetest {

namespace fs = std::filesystem;
using Tree = std::set<std::string>;

// Every entry below Dir, folders with a trailing "/".
inline Tree ListTree(const fs::path& Dir) {
  Tree tree;
  if (!fs::exists(Dir)) return tree;
  for (const auto& e : fs::recursive_directory_iterator(Dir)) {
    const std::string rel = fs::relative(e.path(), Dir).string();
    tree.insert(e.is_directory() ? rel + "/" : rel);
  }
  return tree;
}

inline std::string Show(const Tree& T) {
  std::string s;
  for (const auto& t : T) s += "[" + t + "] ";
  return s;
}

// One file of a group: its path below the tree's root and whether it is checked.
struct TListed {
  std::string Path;
  bool Checked = false;
};

// Writes each file (its bytes name it) under Root and appends a group of them to the window's engine,
// each record as the file search makes it (size, times, identity); returns the records.
inline std::vector<TDImage*> ListGroup(const fs::path& Root, const std::vector<TListed>& Files) {
  Finder->Groups.push_back(std::make_unique<TDGroup>());
  TDGroup* group = Finder->Groups.back().get();
  group->ID = static_cast<std::int32_t>(Finder->Groups.size());
  std::vector<TDImage*> records;
  for (const TListed& f : Files) {
    const fs::path file = Root / f.Path;
    if (!fs::exists(file)) vltest::WriteFile(file, "bytes of " + f.Path);
    TSearchRec rec;
    EXPECT_TRUE(ReadSearchRec(AT_FDCWD, file.c_str(), rec)) << file;
    Finder->Files.push_back(std::make_unique<TDImage>(file.parent_path().string(), rec));
    TDImage* image = Finder->Files.back().get();
    image->CheckState = f.Checked ? fcsUserChecked : fcsUnchecked;
    image->Similarity = 1;
    image->Group = group;
    group->Add(image);
    records.push_back(image);
  }
  Finder->FileCount = static_cast<std::int32_t>(Finder->Files.size());
  return records;
}

// The rows' files by their paths below Root, in row order.
inline std::vector<std::string> RowPaths(const TMainForm& Form, const fs::path& Root) {
  std::vector<std::string> paths;
  for (int row = 0; row < Form.DupGridRowCount(); ++row)
    paths.push_back(fs::relative(Form.DupGridImage(row)->GetFullName(), Root).string());
  return paths;
}

// The window shown and active, so keys reach the grid's shortcuts, with the error boxes' texts at hand.
class FileCommandsTest : public dupgridtest::WindowTest {
 protected:
  TMainForm& OpenActive() {
    TMainForm& w = Open();
    EXPECT_TRUE(vltest::Activate(w));
    w.DupGrid->setFocus();
    return w;
  }
  // Keys reach the grid's shortcuts once the window is active again after a box.
  void Reactivate() {
    EXPECT_TRUE(vltest::Activate(*Window));
    Window->DupGrid->setFocus();
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> texts;
    for (const auto& call : Prompts->Calls)
      if (call.What == ScriptedPrompts::Kind::Error) texts.push_back(call.Text);
    return texts;
  }
};

// Answers the modal boxes as they open, one step each, in order. A box no step expects, or one its
// step leaves open, is cancelled and counted as a failure, so a test never hangs on it.
class TModalScript {
 public:
  using TStep = std::function<void(QWidget*)>;
  TModalScript() {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start(5);
  }
  ~TModalScript() { EXPECT_TRUE(FSteps.empty()) << FSteps.size() << " expected boxes did not open"; }
  TModalScript& Then(TStep Step) {
    FSteps.push_back(std::move(Step));
    return *this;
  }
  // A warning with "Don't show this message again": its text is kept, the box ticked as asked, and
  // Yes or No pressed.
  TModalScript& Warning(bool Yes, bool DontShow = false, std::string* Text = nullptr) {
    return Then([=](QWidget* Box) {
      auto* form = qobject_cast<TMessageForm*>(Box);
      ASSERT_NE(form, nullptr) << Box->metaObject()->className();
      if (Text) *Text = form->MessageLabel->text().toStdString();
      ASSERT_NE(form->DontShowCheck, nullptr);
      form->DontShowCheck->setChecked(DontShow);
      form->findChild<QPushButton*>(Yes ? QStringLiteral("Yes") : QStringLiteral("No"))->click();
    });
  }
  // The summary of a run: its headline and details are kept, and it is closed with OK.
  TModalScript& Summary(std::string* Headline, std::string* Details = nullptr) {
    return Then([=](QWidget* Box) {
      auto* form = qobject_cast<TPerformSummaryForm*>(Box);
      ASSERT_NE(form, nullptr) << Box->metaObject()->className();
      if (Headline) *Headline = form->HeadlineLabel->text().toStdString();
      if (Details) *Details = form->DetailsMemo->toPlainText().toStdString();
      form->OKButton->click();
    });
  }
  bool Done() const { return FSteps.empty(); }

 private:
  void Poll() {
    QWidget* box = QApplication::activeModalWidget();
    // A progress box comes when a run takes a while: it answers nothing and goes by itself.
    if (!box || box == FLast || qobject_cast<QProgressDialog*>(box)) return;
    FLast = box;
    if (FSteps.empty()) {
      ADD_FAILURE() << "an unexpected box opened: " << box->metaObject()->className();
      if (auto* dialog = qobject_cast<QDialog*>(box)) dialog->reject();
      return;
    }
    TStep step = std::move(FSteps.front());
    FSteps.pop_front();
    const QPointer<QWidget> guard(box);
    step(box);
    // A step that failed before closing its box must not leave the test waiting on it.
    if (guard && guard->isVisible()) {
      ADD_FAILURE() << "a step left its box open: " << guard->metaObject()->className();
      if (auto* dialog = qobject_cast<QDialog*>(guard.data())) dialog->reject();
    }
  }
  QTimer FTimer;
  std::deque<TStep> FSteps;
  QPointer<QWidget> FLast;
};

}  // namespace filetest
