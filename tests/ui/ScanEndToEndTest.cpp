// The real window scans folders of re-encoded pieces on its scan thread, started by a click on Start
// Scan, and finds the groups the command line finds for the same files (by sound), or the groups the
// fixture was built to hold (the other methods, which the command line does not offer).
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <cstdlib>
#include <set>

#include "WindowScanSupport.h"
#include "engine/results/DImage.h"
#include "engine/settings/SettingsUnit.h"
#include "ui/dialogs/ResultUnit.h"
#include "ui/widgets/KVStatusBar.h"

namespace fs = std::filesystem;

namespace {

using TGroups = std::set<std::set<std::string>>;

// The folder list's two folders: pieces as FLAC in one, as MP3 in the other, a byte copy of one MP3,
// and tagged short files (too short to compare by sound).
struct TCorpus {
  fs::path A, B;
  std::vector<std::string> Files;
  std::string Path(const fs::path& Dir, const char* Name) const { return (Dir / Name).string(); }
};

const TCorpus& Corpus() {
  static const TCorpus corpus = [] {
    TCorpus c;
    c.A = vltest::ScanWindowTest::FolderOf(
        "flac", {"pieces/chord1.flac", "pieces/melody2.flac", "pieces/speech3.flac", "tags/tagged.flac",
                 "tags/tagged.ogg"});
    c.B = vltest::ScanWindowTest::FolderOf(
        "mp3", {"pieces/chord1.mp3", "pieces/melody2.mp3", "pieces/speech3.mp3", "pieces/chord2.mp3",
                "tags/tagged.mp3", "tags/other.mp3"});
    fs::copy_file(c.B / "chord1.mp3", c.A / "copy-of-chord1.mp3");
    for (const fs::path& dir : {c.A, c.B})
      for (const auto& e : fs::directory_iterator(dir)) c.Files.push_back(e.path().string());
    return c;
  }();
  return corpus;
}

// Groups of the command line's result file: each source line starts a group, duplicates join it.
TGroups CommandLineGroups(const std::vector<std::string>& Files) {
  const fs::path dir = vltest::MakeTempDir("cli");
  std::string list;
  for (const auto& f : Files) list += f + "\n";
  vltest::WriteFile(dir / "list.txt", list);
  // Not QProcess: the way it starts a program fails under the emulator that runs the 32-bit tests.
  std::string command = vltest::ProgramShellCommand(VORELANE_PROGRAM);
  for (const std::string& arg :
       {std::string("-src_list"), (dir / "list.txt").string(), std::string("-log"),
        (dir / "result.txt").string(), std::string("-db"), (dir / "cache" / "prints.db").string(),
        std::string("-s"), std::string("70")})
    command += " '" + arg + "'";
  command += " 2>'" + (dir / "errors.txt").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << vltest::ReadFile(dir / "errors.txt");
  TGroups groups;
  std::set<std::string> group;
  const std::string text = vltest::ReadFile(dir / "result.txt");
  const std::string head = "* DUPLICATES OF * : ", dup = " *** : ";
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    if (line.rfind(head, 0) == 0) {
      if (!group.empty()) groups.insert(group);
      group = {line.substr(head.size())};
    } else if (const std::size_t at = line.find(dup); at != std::string::npos) {
      group.insert(line.substr(at + dup.size()));
    }
  }
  if (!group.empty()) groups.insert(group);
  return groups;
}

TGroups EngineGroups() {
  TGroups groups;
  for (const auto& g : Finder->Groups) {
    std::set<std::string> files;
    for (const TDImage* f : *g) files.insert(f->GetFullName());
    groups.insert(files);
  }
  return groups;
}

class ScanEndToEndTest : public vltest::ScanWindowTest {};

}  // namespace

TEST_F(ScanEndToEndTest, WindowScanFindsTheGroupsOfEveryMethod) {
  VL_REQUIRE_FIXTURES();
  const TCorpus& c = Corpus();
  const TGroups byCommandLine = CommandLineGroups(c.Files);
  ASSERT_GE(byCommandLine.size(), 3u);  // the pieces and their re-encodings, at the least
  const struct {
    const char* Name;
    int Method;
    TGroups Expected;
  } cases[] = {
      {"Audio Compare", fmAudioCompare, byCommandLine},
      {"100% Identical Files",
       fmIdenticalFiles,
       {{c.Path(c.A, "copy-of-chord1.mp3"), c.Path(c.B, "chord1.mp3")}}},
      {"File Size (equal file sizes)",
       fmFileSize,
       {{c.Path(c.A, "copy-of-chord1.mp3"), c.Path(c.B, "chord1.mp3"), c.Path(c.B, "melody2.mp3"),
         c.Path(c.B, "speech3.mp3"), c.Path(c.B, "chord2.mp3")}}},
      {"Similar ID3 Tags",
       fmSimilarTags,
       {{c.Path(c.A, "tagged.flac"), c.Path(c.A, "tagged.ogg"), c.Path(c.B, "tagged.mp3")}}},
  };
  for (const auto& k : cases) {
    auto w = Open();
    ListFolders(*w, {c.A, c.B});
    Choose(w->DBComboBox, 0);  // "< No Cache >"
    Choose(w->CompareMethod, k.Method);
    ASSERT_EQ(Settings->FindMode, k.Method);
    QString box;
    auto watch = OnModal<TResultForm>([&](TResultForm* r) {
      box = r->ResultMemo->toPlainText();
      r->OKButton->click();
    });
    QTest::mouseClick(w->ScanButton, Qt::LeftButton);
    ASSERT_NE(w->ScanThread, nullptr) << k.Name;
    EXPECT_EQ(w->ScanButton->text(), QStringLiteral("Stop Scan"));
    ASSERT_TRUE(WaitForScanEnd(*w)) << k.Name;
    EXPECT_EQ(w->StatusBar->Panel(0).Text, QStringLiteral("Scan finished.")) << k.Name;
    EXPECT_TRUE(
        box.startsWith(QStringLiteral("Scan finished.\n\n%1 duplicate groups found.").arg(k.Expected.size())))
        << k.Name << ": " << box.toStdString();
    EXPECT_EQ(EngineGroups(), k.Expected) << k.Name;
    EXPECT_EQ(w->DupGridRowCount(), Finder->GetDuplicateFileCount()) << k.Name;
    EXPECT_TRUE(Prompts->Calls.empty()) << k.Name;
    EXPECT_FALSE(Taskbar->Requests.empty()) << k.Name;
    w->close();
  }
}
