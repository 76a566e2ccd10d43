#pragma once
// A free name in a folder for a file whose own name is taken there: the name with a number before its
// extension ("song (2).mp3" beside files moved in, "song.2.mp3" in the trash), found in bounded time
// however many numbers are taken, without a ceiling and without replacing anything.
#include <functional>
#include <string>
#include <vector>

// A name and the numbered forms of it: Head + number + Tail, the number put before the extension (a
// name that starts with its only dot has none), between Open and Close.
struct TNumberedName {
  TNumberedName(const std::string& Name, const std::string& Open, const std::string& Close);
  // The plain name for a number below 2.
  std::string WithNumber(long long Number) const;

  std::string Name, Head, Tail;
};

// A folder whose entries take numbers: an entry Head + N + Tail + Suffix takes the number N.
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
int TakeFreeName(const TNumberedName& Name, const std::vector<TNameFolder>& Folders,
                 const std::function<int(const std::string& Candidate)>& Take, std::string& Taken);
