#pragma once
// The tag reader: the tags of one audio file by name, read through TagLib's property map. One object
// holds the tags of the file it loaded last.
#include <sys/stat.h>

#include <functional>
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

// What a tag save is given beside the tags, and what it tells back.
struct TTagSave {
  // Asked with the state of the file once it is open, before anything is written: a reason leaves the
  // file as it is and becomes the error. The caller's "is this still the file that was listed?".
  std::function<std::string(const struct statx& Now)> Check;
  std::string Error;                 // why nothing was written
  std::vector<std::string> LeftOut;  // names the file's tag format cannot hold; the others were written
  struct statx Written {};           // the file's state once saved
};

// Writes Tags into the file's own tags: the values of each name given replace that tag's values
// (rows of one name give several values; empty values are left out, and a name with only empty
// values removes that tag), and every tag of the file not named stays as it is. Names the format
// cannot hold are left out and listed; when it can hold none of them, nothing is written. The file
// is written through TagLib as a copy beside it that then takes its name, with the file's group and
// mode, its extended attributes (access-control lists among them) where the file system and the
// user's rights take them, and its owner where the user may give it (root), so a failure leaves the
// file whole; other hard links to the file keep the old copy. A file the user may not write ("The
// file is read-only."), or one that changes while it is written, is left as it is. Through a link,
// the file it names gets the tags. False with the reason in Save.Error.
bool SaveTagsToFile(const std::string& FileName, const std::vector<TTags::TTag>& Tags, TTagSave& Save);
