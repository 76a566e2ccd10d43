#pragma once
// The tag reader: the tags of one audio file by name, read through TagLib's property map. One object
// holds the tags of the file it loaded last.
#include <string>
#include <vector>

class TTags {
 public:
  struct TTag {
    std::string Name;   // upper case, as the tag formats' common names ("TITLE", "ARTIST" ...)
    std::string Value;  // UTF-8
  };

  // Discards the previous file's tags and loads those of FileName; false when the file's tags cannot
  // be read (then none are held).
  bool LoadFromFile(const std::string& FileName);
  void Clear();

  // The value of the first tag called Name (compared without regard to case); empty when missing.
  std::string GetTag(const std::string& Name) const;
  // Index of the first tag called Name, -1 when there is none (present but empty still counts).
  int TagExists(const std::string& Name) const;
  int Count() const { return static_cast<int>(Tags.size()); }
  const std::vector<TTag>& List() const { return Tags; }

  std::string FileName;

 private:
  std::vector<TTag> Tags;
};

// Writes Tags into the file's own tags: the values of each name given replace that tag's values
// (rows of one name give several values; empty values are left out), and every tag of the file not
// named stays as it is. The file is written through TagLib as a copy beside it that then replaces it,
// so a failure leaves the file whole. False with the reason in Error.
bool SaveTagsToFile(const std::string& FileName, const std::vector<TTags::TTag>& Tags, std::string& Error);
