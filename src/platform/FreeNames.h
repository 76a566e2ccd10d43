#pragma once
// A free name in a folder for a file whose own name is taken there: the name with a number before its
// extension ("song (2).mp3" beside files moved in, "song.2.mp3" in the trash), found in bounded time
// however many numbers are taken, without a ceiling and without replacing anything. A name too long
// for the folder is shortened to fit. And the short names of the files written beside a file that
// then take its place.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// A name and the numbered forms of it: the number put between Open and Close before the extension (a
// name that starts with its only dot has none). Every form is at most Limit bytes long: the stem is
// cut, at a character boundary where it is UTF-8, and the extension stays while it leaves room for a
// stem and a number.
struct TNumberedName {
  TNumberedName(const std::string& Plain, const std::string& Opening, const std::string& Closing);
  // The plain name (shortened when it does not fit) for a number below 2.
  std::string WithNumber(long long Number) const;
  // The same name with its forms made to fit Limit bytes.
  TNumberedName FittedTo(std::size_t Limit) const;

  std::string Name, Stem, Ext, Open, Close;
  std::size_t Limit = std::string::npos;
};

// A folder whose entries take numbers: an entry that is a numbered form with Suffix after it takes
// that number. Its names are at most the file system's limit less Suffix long.
struct TNameFolder {
  int Fd;  // an open folder (O_PATH will do)
  std::string Suffix;
};

// Hands names to Take until it answers anything but EEXIST, and returns that answer with Taken set
// to the name answered. The plain name first; when it is taken, the number after the last one taken
// for this name in this folder during this run, and when that is taken too, the number after the
// highest taken in Folders (the first of them is the one the hint belongs to); then one by one from
// there, a bounded number of times, for names something else keeps taking (then EEXIST). Take must
// claim a name without replacing what has it: 0 when the name is now its own, EEXIST when taken.
// Every name handed fits every folder of Folders.
int TakeFreeName(const TNumberedName& Name, const std::vector<TNameFolder>& Folders,
                 const std::function<int(const std::string& Candidate)>& Take, std::string& Taken);

// A new, empty file beside Target, to be written and then renamed over it: a short hidden name of its
// own (".vorelane-" and six random characters, then Ext where the folder's names can hold it), so that
// a Target as long as the folder allows is written as well as any. Made with O_EXCL and Mode (less
// the umask), open for reading and writing. The descriptor with Temp set to the file's path, or -1
// with errno.
int CreateFileBeside(const std::string& Target, const std::string& Ext, mode_t Mode, std::string& Temp);

// Whether Name is one CreateFileBeside gives: a copy that a run stopped before it took its target's
// place leaves it behind.
bool IsFileWrittenBeside(const std::string& Name);
