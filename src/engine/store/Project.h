#pragma once
// The current project: its file name, its cache name and whether it has unsaved changes; writes the
// project file (".vlpf"): a 4-byte little-endian byte count, then the scrambled XML document as UTF-8.
// The file is composed, scrambled and written a piece at a time, so that saving a large project takes
// little memory beside its records.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDFinder;
class TDGroup;
struct TFolderEntry;

// Told how far a project file has come: reading, in bytes of the file; writing, in files written.
using TProjectProgress = std::function<void(std::uint64_t Done, std::uint64_t Total)>;

class TProject {
 public:
  TProject() = default;

  bool Modified = true;  // the window keeps it; saving does not change it
  std::string FileName = "untitled.vlpf";
  std::string CacheName;  // empty: no fingerprint cache
  // Told after every 10000th file written (files written, files in all), so that the window can show
  // how far a long save has come and repaint meanwhile.
  TProjectProgress Progress;

  // Writes the groups and folders of the engine (Finder when null) to FileName: to a temporary file
  // first, renamed over the old one, so that a failed save leaves the old project whole. False with
  // ErrorText "Error while saving <name>\r\n<reason>" when the file cannot be written.
  bool Save(std::string& ErrorText, const TDFinder* Engine = nullptr);
  // Save to NewFileName, which becomes FileName; a failed save keeps the name the project had.
  bool SaveAs(const std::string& NewFileName, std::string& ErrorText, const TDFinder* Engine = nullptr);
};

// The document text (one line of XML) of the engine's groups and folders. Every name is kept: one
// that XML text cannot carry (not UTF-8, or control characters other than TAB, LF and CR) is written
// with its bytes escaped and its element marked E="1" (see EscapeNameBytes).
std::string ComposeProjectDocument(const std::vector<std::unique_ptr<TDGroup>>& Groups,
                                   const std::vector<TFolderEntry>& Folders, const std::string& CacheName);
std::string ComposeProjectDocument(const TDFinder& Engine, const std::string& CacheName);
// The file's bytes for a whole document, as a save writes them: the count, then the scrambled text as
// UTF-8. Throws std::length_error when the result would not fit the 32-bit count.
std::string EncodeProjectFile(std::string_view Document);

// True when Text is UTF-8 made only of characters that an XML 1.0 document can carry.
bool IsProjectText(std::string_view Text);
// The text with "&", "<", ">" and the double quote as entities, and TAB, LF and CR as character
// references (an XML reader turns them into blanks or line ends otherwise).
std::string EscapeProjectText(std::string_view Text);
// A name as text: "%" and every byte that is not part of a character XML can carry written as "%" and
// two hex digits; the characters around them as they are. "caf\xE9" is "caf%E9".
std::string EscapeNameBytes(std::string_view Name);
// The name back from that form; false for a "%" without two hex digits after it, or a NUL byte, which
// would cut the path short.
bool UnescapeNameBytes(std::string_view Text, std::string& Name);
