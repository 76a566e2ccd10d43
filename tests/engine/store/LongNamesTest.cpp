// Names as long as the file system allows (255 bytes), in plain letters, in multi-byte UTF-8 and in
// bytes that are not UTF-8: a file of such a name is trashed, moved, copied and written like any
// other. A name that must be shortened (in the trash, or numbered beside a taken one) keeps its
// extension and whole characters, two names that shorten alike still get two places, and nothing
// already there is replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Text.h"
#include "engine/results/DFinder.h"
#include "engine/results/FileActions.h"
#include "engine/settings/SettingsUnit.h"
#include "engine/store/Project.h"
#include "engine/store/Storage.h"
#include "engine/store/TextFiles.h"
#include "platform/TagsLibrary.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNameMax = 255;
const std::string kExt = ".mp3";

// Stems that make a 255-byte name with ".mp3"; cut to a trash entry or a numbered name, the UTF-8 one
// falls inside a three-byte character.
struct TStem {
  const char* Label;
  std::string Bytes;
  bool Utf8;
};

std::string Repeated(const std::string& Piece, std::size_t Times) {
  std::string out;
  for (std::size_t i = 0; i < Times; ++i) out += Piece;
  return out;
}

const std::vector<TStem>& Stems() {
  static const std::vector<TStem> stems = {
      {"letters", std::string(kNameMax - 4, 'x'), true},
      {"three-byte characters", "ab" + Repeated("\xE2\x82\xAC", 83), true},  // "ab" and 83 euro signs
      {"not UTF-8", "abc" + Repeated("\xE9t\xE9 ", 62), false},              // Latin-1 bytes
  };
  return stems;
}

// A second stem of the same length that differs only at its end, where shortening cuts.
std::string Twin(std::string Stem) {
  Stem.back() = static_cast<char>(Stem.back() ^ 1);
  return Stem;
}

bool IsUtf8(const std::string& Text) {
  for (char32_t cp : ToCodePoints(Text))
    if (IsCarriedByte(cp)) return false;
  return true;
}

// A name made from Original to fit Limit: its extension kept, its stem a whole-character prefix of
// the original's (a number may follow it).
void ExpectShortenedFrom(const std::string& Name, const std::string& Original, std::size_t Limit, bool Utf8) {
  EXPECT_LE(Name.size(), Limit);
  ASSERT_GE(Name.size(), kExt.size());
  EXPECT_EQ(Name.substr(Name.size() - kExt.size()), kExt);
  const std::string stem = Name.substr(0, Name.size() - kExt.size());
  std::size_t common = 0;
  while (common < stem.size() && common < Original.size() && stem[common] == Original[common]) ++common;
  EXPECT_GE(common, Limit - 20) << "the stem keeps the original's beginning";
  if (Utf8) {
    EXPECT_TRUE(IsUtf8(Name)) << "cut inside a character";
  }
}

std::vector<fs::path> Entries(const fs::path& Dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(Dir)) found.push_back(e.path());
  return found;
}

// Two files of the long names A and B, with the bytes "A" and "B", acted on by one way of putting a
// file somewhere else beside what is there already: where each one ended up, and the longest name
// that place allows.
struct TPlaced {
  fs::path A, B;
  std::size_t Limit;
};

struct TPlacing {
  const char* Label;
  std::function<TPlaced(const fs::path& Dir, const std::string& A, const std::string& B)> Run;
};

TPlaced Transfer(TPerformAction Action, const fs::path& Dir, const std::string& A, const std::string& B) {
  // The destination holds both names already: each file needs a numbered name, and the two numbered
  // names shorten alike.
  vltest::WriteFile(Dir / "dest" / A, "there");
  vltest::WriteFile(Dir / "dest" / B, "there");
  TFileActionOptions o;
  o.Action = Action;
  o.Destination = (Dir / "dest").string();
  o.KeepFolderStructure = false;
  const auto report = PerformFileAction({(Dir / "a" / A).string(), (Dir / "b" / B).string()}, o);
  for (const auto& r : report.Files) EXPECT_EQ(r.Outcome, TFileOutcome::Done) << r.Reason;
  EXPECT_EQ(vltest::ReadFile(Dir / "dest" / A), "there");
  EXPECT_EQ(vltest::ReadFile(Dir / "dest" / B), "there");
  EXPECT_EQ(fs::exists(Dir / "a" / A), Action == paCopy);
  return {report.Files[0].Target, report.Files[1].Target, kNameMax};
}

fs::path TrashEntryOf(const fs::path& Original) {
  for (const auto& e : vltest::ReadTrash(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash"))
    if (e.Path == Original.string()) return e.File;
  ADD_FAILURE() << "no trash entry names the original path";
  return {};
}

const std::vector<TPlacing>& Placings() {
  static const std::vector<TPlacing> placings = {
      {"to the trash",
       [](const fs::path& Dir, const std::string& A, const std::string& B) {
         TFileActionOptions trash;
         trash.Action = paRecycle;
         const auto report = PerformFileAction({(Dir / "a" / A).string(), (Dir / "b" / B).string()}, trash);
         for (const auto& r : report.Files) EXPECT_EQ(r.Outcome, TFileOutcome::Done) << r.Reason;
         const fs::path a = TrashEntryOf(Dir / "a" / A), b = TrashEntryOf(Dir / "b" / B);
         // Restored from its information file, each file has its whole name back.
         for (const auto& [entry, original] : {std::pair{a, Dir / "a" / A}, std::pair{b, Dir / "b" / B}}) {
           if (entry.empty()) continue;
           const std::string bytes = vltest::ReadFile(entry);
           fs::copy_file(entry, original);
           EXPECT_EQ(vltest::ReadFile(original), bytes);
         }
         return TPlaced{a, b, kNameMax - std::string(".trashinfo").size()};
       }},
      {"copied beside the same names", [](const fs::path& Dir, const std::string& A,
                                          const std::string& B) { return Transfer(paCopy, Dir, A, B); }},
      {"moved beside the same names", [](const fs::path& Dir, const std::string& A,
                                         const std::string& B) { return Transfer(paMove, Dir, A, B); }},
  };
  return placings;
}

TEST(LongNames, AFileGoesElsewhereUnderAShortenedNameAndNothingIsReplaced) {
  for (const TPlacing& placing : Placings()) {
    for (const TStem& stem : Stems()) {
      SCOPED_TRACE(std::string(placing.Label) + ", " + stem.Label);
      const std::string a = stem.Bytes + kExt, b = Twin(stem.Bytes) + kExt;
      ASSERT_EQ(a.size(), kNameMax);
      const fs::path dir = vltest::MakeTempDir("long");
      vltest::WriteFile(dir / "a" / a, "A");
      vltest::WriteFile(dir / "b" / b, "B");
      const TPlaced placed = placing.Run(dir, a, b);
      if (placed.A.empty() || placed.B.empty()) {
        ADD_FAILURE() << "not placed";
        continue;
      }
      EXPECT_NE(placed.A, placed.B);
      EXPECT_EQ(vltest::ReadFile(placed.A), "A");
      EXPECT_EQ(vltest::ReadFile(placed.B), "B");
      ExpectShortenedFrom(placed.A.filename().string(), a, placed.Limit, stem.Utf8);
      ExpectShortenedFrom(placed.B.filename().string(), b, placed.Limit, stem.Utf8);
    }
  }
}

// A file written under a long name of its own, through a file beside it that then takes its place.
struct TWriting {
  const char* Label;
  // Writes the file Dir/Name (Name is 255 bytes and ends with ".mp3"); empty or why it failed.
  std::function<std::string(const fs::path& Dir, const std::string& Name)> Run;
  // The entries the folder then holds.
  std::function<std::vector<std::string>(const std::string& Name)> Expected;
};

std::vector<std::string> Itself(const std::string& Name) { return {Name}; }

const std::vector<TWriting>& Writings() {
  static const std::vector<TWriting> writings = {
      {"project Save As",
       [](const fs::path& Dir, const std::string& Name) {
         TDFinder engine;
         TProject project;
         std::string error;
         project.SaveAs((Dir / Name).string(), error, &engine);
         return error;
       },
       Itself},
      {"result file of the command line",
       [](const fs::path& Dir, const std::string& Name) {
         try {
           WriteFileAtomically((Dir / Name).string(), "* DUPLICATES OF * : x\r\n");
         } catch (const std::exception& e) {
           return std::string(e.what());
         }
         return std::string();
       },
       Itself},
      {"tags saved into the file",
       [](const fs::path& Dir, const std::string& Name) {
         fs::copy_file(vltest::FixturesDir() / "tags/tagged.mp3", Dir / Name);
         TTagSave save;
         if (!SaveTagsToFile((Dir / Name).string(), {{"TITLE", "Long"}}, save)) return save.Error;
         TTags tags;
         tags.LoadFromFile((Dir / Name).string());
         return tags.GetTag("TITLE") == "Long" ? std::string() : "the tag was not written";
       },
       Itself},
      {"fingerprint cache",
       [](const fs::path& Dir, const std::string& Name) {
         try {
           TStorage(Dir.string(), Name.substr(0, Name.size() - kExt.size())).Save();
         } catch (const std::exception& e) {
           return std::string(e.what());
         }
         return std::string();
       },
       [](const std::string& Name) {
         const std::string stem = Name.substr(0, Name.size() - kExt.size());
         return std::vector<std::string>{stem + ".dat", stem + ".idx"};
       }},
  };
  return writings;
}

TEST(LongNames, AFileOfALongNameIsWrittenWholeAndLeavesNoTemporaryFile) {
  TSettings options(false);
  TSettings* const saved = Settings;
  Settings = &options;
  for (const TWriting& writing : Writings()) {
    for (const TStem& stem : Stems()) {
      SCOPED_TRACE(std::string(writing.Label) + ", " + stem.Label);
      const fs::path dir = vltest::MakeTempDir("written");
      const std::string name = stem.Bytes + kExt;
      EXPECT_EQ(writing.Run(dir, name), "");
      std::vector<std::string> held;
      for (const fs::path& e : Entries(dir)) held.push_back(e.filename().string());
      std::sort(held.begin(), held.end());
      EXPECT_EQ(held, writing.Expected(name));
    }
  }
  Settings = saved;
}

}  // namespace
