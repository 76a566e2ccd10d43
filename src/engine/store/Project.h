#pragma once
// The current project: its file name, its cache name and whether it has unsaved changes; writes the
// project file (".vlpf"): a 4-byte little-endian byte count, then the scrambled XML document as UTF-8.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDFinder;
class TDGroup;
struct TFolderEntry;

class TProject {
 public:
  TProject() = default;

  bool Modified = true;  // the window keeps it; saving does not change it
  std::string FileName = "untitled.vlpf";
  std::string CacheName;  // empty: no fingerprint cache
  // Runs once after every 10000th file written, so that the window can repaint during long saves.
  std::function<void()> ProcessMessages;
  // Names the last save left out because a project file cannot hold them, for the window to show.
  std::vector<std::string> LeftOut;

  // Writes the groups and folders of the engine (Finder when null) to FileName: to a temporary file
  // first, renamed over the old one, so that a failed save leaves the old project whole. False with
  // ErrorText "Error while saving <name>\r\n<reason>" when the file cannot be written.
  bool Save(std::string& ErrorText, const TDFinder* Engine = nullptr);
  // FileName := NewFileName (kept also when saving fails), then Save.
  bool SaveAs(const std::string& NewFileName, std::string& ErrorText, const TDFinder* Engine = nullptr);
};

// The document text (one line of XML) of the engine's groups and folders. Names that an XML document
// cannot hold (not UTF-8, or control characters other than TAB, LF and CR) are logged and left out,
// and their texts are added to LeftOut when given: written any other way they would read back as
// another file.
std::string ComposeProjectDocument(const std::vector<std::unique_ptr<TDGroup>>& Groups,
                                   const std::vector<TFolderEntry>& Folders, const std::string& CacheName,
                                   const std::function<void()>& ProcessMessages = {},
                                   std::vector<std::string>* LeftOut = nullptr);
std::string ComposeProjectDocument(const TDFinder& Engine, const std::string& CacheName,
                                   const std::function<void()>& ProcessMessages = {},
                                   std::vector<std::string>* LeftOut = nullptr);
// The file's bytes for a document: the count, then the scrambled text as UTF-8. Throws
// std::length_error when the result would not fit the 32-bit count.
std::string EncodeProjectFile(std::string_view Document);

// True when Text is UTF-8 made only of characters that an XML 1.0 document can carry.
bool IsProjectText(std::string_view Text);
// The text with "&", "<", ">" and the double quote as entities, and TAB, LF and CR as character
// references (an XML reader turns them into blanks or line ends otherwise).
std::string EscapeProjectText(std::string_view Text);
