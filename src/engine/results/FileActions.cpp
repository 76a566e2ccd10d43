// Trashing, deleting, moving and copying files one by one without replacing any, clearing emptied
// folders, renaming in place, and relisting a file changed on disk.
#include "engine/results/FileActions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/results/DFinder.h"
#include "engine/results/DImage.h"
#include "platform/FileDescriptor.h"
#include "platform/FreeNames.h"
#include "platform/PathHelpers.h"
#include "platform/TrashBin.h"

namespace {

std::vector<std::string> Components(const std::string& Path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= Path.size()) {
    std::size_t end = Path.find('/', start);
    if (end == std::string::npos) end = Path.size();
    std::string part = Path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

// The path with single delimiters and without a trailing one ("/" stays "/").
std::string Normalized(const std::string& Path) {
  std::string out = !Path.empty() && Path[0] == '/' ? "/" : "";
  for (const std::string& part : Components(Path)) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += part;
  }
  return out;
}

// A path as its opened folder and its last name. The folder is opened one name at a time, so a path
// longer than the system's limit for one call still works.
struct TAt {
  TFd Dir;
  std::string Name;
};

// Opens the folder Path; with Made, missing folders are made, and each one made is added to Made
// (outermost first).
int OpenFolder(const std::string& Path, TFd& Out, std::vector<TAt>* Made = nullptr) {
  TFd dir(::open(!Path.empty() && Path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) return errno;
  for (const std::string& part : Components(Path)) {
    int fd = ::openat(dir.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && Made) {
      if (::mkdirat(dir.Get(), part.c_str(), 0777) == 0)
        Made->push_back({TFd(::dup(dir.Get())), part});
      else if (errno != EEXIST)
        return errno;
      fd = ::openat(dir.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return errno;
    dir = TFd(fd);
  }
  Out = std::move(dir);
  return 0;
}

int OpenAt(const std::string& Path, TAt& Out, std::vector<TAt>* Made = nullptr) {
  const std::size_t slash = Path.find_last_of('/');
  Out.Name = slash == std::string::npos ? Path : Path.substr(slash + 1);
  if (Out.Name.empty() || Out.Name == "." || Out.Name == "..") return EISDIR;
  return OpenFolder(FolderOf(Path), Out.Dir, Made);
}

// Takes back the folders a failed move or copy made, deepest first, as long as they are empty.
void RemoveMadeFolders(std::vector<TAt>& Made) {
  for (auto it = Made.rbegin(); it != Made.rend(); ++it)
    if (!it->Dir.Valid() || ::unlinkat(it->Dir.Get(), it->Name.c_str(), AT_REMOVEDIR) != 0) break;
  Made.clear();
}

bool SameFile(const struct stat& A, const struct stat& B) {
  return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

TFileActionResult& Fail(TFileActionResult& Result, int Error, const std::string& What) {
  Result.Outcome = TFileOutcome::Failed;
  Result.Error = Error;
  Result.Reason = What + ": " + std::strerror(Error);
  return Result;
}

// The file as it is now, not following a link; 0 or errno.
int StatAt(const TAt& At, struct stat& St) {
  return ::fstatat(At.Dir.Get(), At.Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// Opens a file that is to leave its place; only files, never a folder.
int OpenSource(const std::string& File, TAt& At, struct stat& St) {
  if (int e = OpenAt(File, At)) return e;
  if (int e = StatAt(At, St)) return e;
  if (S_ISLNK(St.st_mode)) return ELOOP;
  return S_ISDIR(St.st_mode) ? EISDIR : 0;
}

void Trash(TFileActionResult& Result) {
  TAt at;
  struct stat before {};
  if (int e = OpenSource(Result.FileName, at, before)) {
    Fail(Result, e, "Cannot move the file to the trash");
    return;
  }
  if (int e = CurrentTrashBin().MoveToTrash(Result.FileName)) {
    Fail(Result, e, "Cannot move the file to the trash");
    return;
  }
  // A trash that says yes while the file is still there has not trashed it.
  struct stat after {};
  if (StatAt(at, after) == 0 && SameFile(before, after)) {
    Fail(Result, EIO, "The trash did not take the file");
    return;
  }
  Result.Outcome = TFileOutcome::Done;
}

void DeleteForGood(TFileActionResult& Result) {
  TAt at;
  struct stat st {};
  int e = OpenSource(Result.FileName, at, st);
  if (!e && ::unlinkat(at.Dir.Get(), at.Name.c_str(), 0) != 0) e = errno;
  if (e)
    Fail(Result, e, "Cannot delete the file");
  else
    Result.Outcome = TFileOutcome::Done;
}

// A hard link under the new name, then the old name removed: for file systems without the
// no-replace rename, as a link never replaces either. EXDEV when only a copy can take the file there.
int LinkNoReplace(const TAt& Source, int DestDir, const std::string& Name) {
  if (::linkat(Source.Dir.Get(), Source.Name.c_str(), DestDir, Name.c_str(), 0) != 0) {
    const int l = errno;
    return l == EPERM || l == ENOTSUP || l == EMLINK ? EXDEV : l;
  }
  if (::unlinkat(Source.Dir.Get(), Source.Name.c_str(), 0) != 0) {
    const int u = errno;
    ::unlinkat(DestDir, Name.c_str(), 0);
    return u;
  }
  return 0;
}

// Renames without ever replacing a file; EXDEV when only a copy can take the file there.
int RenameNoReplace(const TAt& Source, int DestDir, const std::string& Name) {
  if (::renameat2(Source.Dir.Get(), Source.Name.c_str(), DestDir, Name.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  const int e = errno;
  if (e != EINVAL && e != ENOSYS && e != ENOTSUP) return e;
  return LinkNoReplace(Source, DestDir, Name);
}

// Writes all of Size bytes; 0 or errno.
int WriteAll(int Fd, const char* Data, std::size_t Size) {
  while (Size > 0) {
    const ssize_t w = ::write(Fd, Data, Size);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    Data += w;
    Size -= static_cast<std::size_t>(w);
  }
  return 0;
}

struct TCopyJob {
  const TAt& Source;
  int DestDir;
  const std::string& Name;
  const std::function<bool()>& Cancelled;
  std::string Reason;
};

// Copies the bytes of In to Out; 0, ECANCELED or errno with the reason in Job.
int CopyBytes(TCopyJob& Job, int In, int Out, std::uint64_t& Copied) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    if (Job.Cancelled && Job.Cancelled()) return ECANCELED;
    const ssize_t r = ::read(In, buffer.data(), buffer.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      Job.Reason = "Cannot read the file";
      return errno;
    }
    if (r == 0) return 0;
    if (int e = WriteAll(Out, buffer.data(), static_cast<std::size_t>(r))) {
      Job.Reason = "Cannot write the copy";
      return e;
    }
    Copied += static_cast<std::uint64_t>(r);
  }
}

// Makes Out a whole, synced copy of In with In's mode and times, or says why not.
int FinishCopy(TCopyJob& Job, int In, TFd& Out, const struct stat& Start, std::uint64_t Copied) {
  ::fchmod(Out.Get(), Start.st_mode & 07777);
  const struct timespec times[2] = {Start.st_atim, Start.st_mtim};
  ::futimens(Out.Get(), times);
  if (::fsync(Out.Get()) != 0) {
    Job.Reason = "Cannot write the copy";
    return errno;
  }
  struct stat end {
  }, copy{};
  if (::fstat(In, &end) != 0 || ::fstat(Out.Get(), &copy) != 0) return errno;
  const auto size = static_cast<std::uint64_t>(Start.st_size);
  if (Copied != size || static_cast<std::uint64_t>(end.st_size) != size ||
      static_cast<std::uint64_t>(copy.st_size) != size) {
    Job.Reason = "The copy ended short (" + std::to_string(copy.st_size) + " of " + std::to_string(size) +
                 " bytes); it was removed";
    return EIO;
  }
  if (::close(Out.Release()) != 0) {
    Job.Reason = "Cannot write the copy";
    return errno;
  }
  TFd dir(::openat(Job.DestDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) ::fsync(dir.Get());
  return 0;
}

// A new file Name in DestDir with the source's bytes; EEXIST when Name is taken. A copy that
// fails part way is removed.
int CopyAt(TCopyJob& Job) {
  // Non-blocking, so that a pipe in place of the file cannot hold the run.
  TFd in(::openat(Job.Source.Dir.Get(), Job.Source.Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat start {};
  if (!in.Valid() || ::fstat(in.Get(), &start) != 0) {
    Job.Reason = "Cannot read the file";
    return errno;
  }
  if (!S_ISREG(start.st_mode)) {
    Job.Reason = "Not a regular file";
    return EINVAL;
  }
  ::fcntl(in.Get(), F_SETFL, 0);
  TFd out(::openat(Job.DestDir, Job.Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.Valid()) {
    Job.Reason = "Cannot create the copy";
    return errno;
  }
  std::uint64_t copied = 0;
  int e = CopyBytes(Job, in.Get(), out.Get(), copied);
  if (!e) e = FinishCopy(Job, in.Get(), out, start, copied);
  if (e) {
    out.Reset();
    ::unlinkat(Job.DestDir, Job.Name.c_str(), 0);
  }
  return e;
}

// Removes the source of a finished copy, provided it is still the file that was copied.
int RemoveSource(const TAt& Source, const struct stat& Before) {
  struct stat now {};
  if (int e = StatAt(Source, now)) return e;
  if (!SameFile(Before, now)) return EBUSY;
  return ::unlinkat(Source.Dir.Get(), Source.Name.c_str(), 0) == 0 ? 0 : errno;
}

// Moves or copies one file to Target, or to a free name beside it. A move across file systems is a
// copy, synced and measured, and only then the removal of the source.
void TransferTo(TFileActionResult& Result, const std::string& Target, bool Move,
                const std::function<bool()>& Cancelled, std::vector<TAt>& Made) {
  const char* verb = Move ? "Cannot move the file" : "Cannot copy the file";
  TAt source, dest;
  struct stat st {};
  if (int e = OpenSource(Result.FileName, source, st)) return void(Fail(Result, e, verb));
  if (int e = OpenAt(Target, dest, &Made)) return void(Fail(Result, e, "Cannot make the destination folder"));
  // A name taken by the file itself means it is there already: the search stops with EBUSY.
  bool alreadyThere = false, copying = false;
  std::string reason = verb, name;
  const int e = TakeFreeName(
      TNumberedName(dest.Name, " (", ")"), {{dest.Dir.Get(), ""}},
      [&](const std::string& candidate) {
        TCopyJob job{source, dest.Dir.Get(), candidate, Cancelled, verb};
        int r = Move ? RenameNoReplace(source, dest.Dir.Get(), candidate) : EXDEV;
        copying = r == EXDEV;
        if (copying) r = CopyAt(job);
        struct stat there {};
        if (r == EEXIST && ::fstatat(dest.Dir.Get(), candidate.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(st, there)) {
          alreadyThere = true;
          return EBUSY;
        }
        reason = job.Reason;
        return r;
      },
      name);
  if (alreadyThere) return void(Fail(Result, EEXIST, "The file is already in the destination folder"));
  if (e == EEXIST) return void(Fail(Result, EEXIST, "No free name in the destination folder"));
  if (e == ECANCELED) return void(Result.Reason = "Cancelled");
  if (e) return void(Fail(Result, e, reason));
  if (Move && copying) {
    if (int r = RemoveSource(source, st)) {
      ::unlinkat(dest.Dir.Get(), name.c_str(), 0);
      return void(
          Fail(Result, r, "The file was copied but cannot be removed from its folder; the copy was removed"));
    }
  }
  Result.Target = FolderOf(Target) + name;
  Result.Outcome = TFileOutcome::Done;
}

// A move or copy that does not end with the file in place leaves no folder it made behind.
void Transfer(TFileActionResult& Result, const std::string& Target, bool Move,
              const std::function<bool()>& Cancelled) {
  std::vector<TAt> made;
  TransferTo(Result, Target, Move, Cancelled, made);
  if (Result.Outcome != TFileOutcome::Done) RemoveMadeFolders(made);
}

// The path of File below Destination: below the common folder Root, or by its name alone.
std::string TargetOf(const std::string& File, const std::string& Destination, const std::string& Root) {
  std::string rel;
  if (Root.empty()) {
    rel = File.substr(File.find_last_of('/') + 1);
  } else {
    const auto parts = Components(File);
    for (std::size_t i = Components(Root).size(); i < parts.size(); ++i)
      rel += (rel.empty() ? "" : "/") + parts[i];
  }
  std::string dest = Normalized(Destination);
  if (dest.empty() || dest.back() != '/') dest += '/';
  return dest + rel;
}

// A folder's identity, through links, opened one name at a time; false when it cannot be reached.
bool FolderIdentity(const std::string& Path, std::pair<dev_t, ino_t>& Identity) {
  TFd dir;
  struct stat st {};
  if (OpenFolder(Path, dir) != 0 || ::fstat(dir.Get(), &st) != 0) return false;
  Identity = {st.st_dev, st.st_ino};
  return true;
}

// The folders from Folder up to the nearest kept one, that one left out, deepest first; KeptFolder
// gets the kept one. Empty when no kept folder holds Folder. Folders are told by identity, so a kept
// folder reached through a link or spelled with ".." still counts.
std::vector<std::string> FoldersBelowKept(const std::string& Folder,
                                          const std::vector<std::pair<dev_t, ino_t>>& Kept,
                                          std::string& KeptFolder) {
  std::vector<std::string> chain;
  for (std::string f = Folder; !f.empty(); f = Normalized(FolderOf(f))) {
    std::pair<dev_t, ino_t> id;
    if (FolderIdentity(f, id) && std::find(Kept.begin(), Kept.end(), id) != Kept.end()) {
      KeptFolder = f;
      return chain;
    }
    if (f == "/") break;
    chain.push_back(f);
  }
  return {};
}

// Removes the empty folder Path, reached from KeptFolder, which holds it, one name at a time without
// following a link: a folder that a link leads to lies elsewhere, and is not removed.
bool RemoveFolderBelow(const std::string& KeptFolder, const std::string& Path) {
  TFd dir;
  if (OpenFolder(KeptFolder, dir) != 0) return false;
  const std::vector<std::string> parts = Components(Path);
  const std::size_t first = Components(KeptFolder).size();
  if (parts.size() <= first) return false;
  for (std::size_t i = first; i + 1 < parts.size(); ++i) {
    dir = TFd(::openat(dir.Get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.Valid()) return false;
  }
  return ::unlinkat(dir.Get(), parts.back().c_str(), AT_REMOVEDIR) == 0;
}

// Removes the folders of Files left empty, deepest first, walking up from each to the kept folder
// that holds it.
void RemoveEmptyFolders(const std::vector<std::string>& Files, const TFileActionOptions& Options,
                        std::vector<std::string>& Removed) {
  std::vector<std::pair<dev_t, ino_t>> kept;
  std::vector<std::string> keep = Options.KeepFolders;
  if (!Options.Destination.empty()) keep.push_back(Options.Destination);
  for (const std::string& k : keep) {
    std::pair<dev_t, ino_t> id;
    if (FolderIdentity(k, id)) kept.push_back(id);
  }
  std::vector<std::string> folders;
  for (const std::string& f : Files) folders.push_back(Normalized(FolderOf(f)));
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
    return Components(a).size() > Components(b).size();
  });
  for (const std::string& folder : folders) {
    std::string keptFolder;
    for (const std::string& f : FoldersBelowKept(folder, kept, keptFolder)) {
      if (!RemoveFolderBelow(keptFolder, f)) break;
      Removed.push_back(f + "/");
    }
  }
}

// Why a listed name that is a symbolic link is left alone; empty for any other entry. Moving a link
// would leave it pointing nowhere or copy the audio, trashing or deleting it would free nothing: the
// link and the file it names both stay, and the user learns where it leads.
std::string LinkRefusal(const std::string& File) {
  TAt at;
  struct stat st {};
  if (OpenAt(File, at) != 0 || StatAt(at, st) != 0 || !S_ISLNK(st.st_mode)) return {};
  std::string target;
  if (char* real = ::realpath(File.c_str(), nullptr)) {
    target = real;
    std::free(real);
  } else {
    std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1);
    const ssize_t n = ::readlinkat(at.Dir.Get(), at.Name.c_str(), text.data(), text.size() - 1);
    return "This is a link to \"" + std::string(text.data(), n > 0 ? static_cast<std::size_t>(n) : 0) +
           "\", which names no file: a link is not acted on";
  }
  return "This is a link to \"" + target +
         "\": a link is not acted on, and the file it names stays where it is";
}

void Refuse(TFileActionResult& Result, std::string Reason) {
  Result.Outcome = TFileOutcome::Failed;
  Result.Error = 0;
  Result.Reason = std::move(Reason);
}

}  // namespace

std::string CommonFolder(const std::vector<std::string>& Files) {
  if (Files.empty()) return {};
  std::vector<std::string> common = Components(FolderOf(Files.front()));
  for (const std::string& f : Files) {
    const auto parts = Components(FolderOf(f));
    std::size_t n = 0;
    while (n < common.size() && n < parts.size() && common[n] == parts[n]) ++n;
    common.resize(n);
  }
  std::string root = !Files.front().empty() && Files.front()[0] == '/' ? "/" : "";
  for (const std::string& part : common) root += part + "/";
  return root;
}

TFileActionReport PerformFileAction(const std::vector<std::string>& Files, const TFileActionOptions& Options,
                                    const TFileActionCallbacks& Callbacks) {
  TFileActionReport report;
  report.Files.resize(Files.size());
  for (std::size_t i = 0; i < Files.size(); ++i) report.Files[i].FileName = Files[i];
  const bool transfer = Options.Action == paMove || Options.Action == paCopy;
  const std::string root = transfer && Options.KeepFolderStructure ? CommonFolder(Files) : std::string();
  std::vector<std::string> left;
  for (std::size_t i = 0; i < Files.size(); ++i) {
    if (Callbacks.Cancelled && Callbacks.Cancelled()) {
      report.Cancelled = true;
      break;
    }
    if (Callbacks.Progress) Callbacks.Progress(i, Files.size(), Files[i]);
    TFileActionResult& r = report.Files[i];
    std::string refusal = Callbacks.Refusal ? Callbacks.Refusal(i) : std::string();
    if (refusal.empty()) refusal = LinkRefusal(Files[i]);
    if (!refusal.empty())
      Refuse(r, std::move(refusal));
    else if (transfer && Normalized(Options.Destination).empty())
      Fail(r, ENOENT, "No destination folder is set");
    else if (Options.Action == paRecycle)
      Trash(r);
    else if (Options.Action == paDelete)
      DeleteForGood(r);
    else
      Transfer(r, TargetOf(Files[i], Options.Destination, root), Options.Action == paMove,
               Callbacks.Cancelled);
    if (r.Outcome == TFileOutcome::Done && Options.Action != paCopy) left.push_back(Files[i]);
    if (r.Outcome == TFileOutcome::NotDone) {
      report.Cancelled = true;
      break;
    }
  }
  if (Options.DeleteEmptyFolders && !left.empty()) RemoveEmptyFolders(left, Options, report.RemovedFolders);
  if (Callbacks.Progress) Callbacks.Progress(Files.size(), Files.size(), {});
  return report;
}

bool IsSingleFileName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos &&
         Name.find('\0') == std::string::npos;
}

namespace {

int RenameInFolder(const std::string& File, const std::string& NewName, bool ByLink) {
  if (!IsSingleFileName(NewName)) return EINVAL;
  TAt source;
  struct stat before {};
  if (int e = OpenSource(File, source, before)) return e;
  if (source.Name == NewName) return 0;
  int e = ByLink ? LinkNoReplace(source, source.Dir.Get(), NewName)
                 : RenameNoReplace(source, source.Dir.Get(), NewName);
  // Only a rename that cannot replace is tried; a copy is never made in its place.
  if (e == EXDEV) e = ENOTSUP;
  if (e) return e;
  struct stat now {};
  TAt renamed{TFd(::dup(source.Dir.Get())), NewName};
  if (StatAt(renamed, now) != 0 || !SameFile(before, now) || StatAt(source, now) == 0) return EIO;
  return 0;
}

}  // namespace

int RenameFileInFolder(const std::string& File, const std::string& NewName) {
  return RenameInFolder(File, NewName, false);
}

int RenameByLinkInFolder(const std::string& File, const std::string& NewName) {
  return RenameInFolder(File, NewName, true);
}

namespace {

// The identity in the file search's own form.
std::uint64_t DeviceOf(const struct statx& Sx) {
  return (static_cast<std::uint64_t>(Sx.stx_dev_major) << 32) | Sx.stx_dev_minor;
}

FILETIME WrittenAt(const struct statx& Sx) {
  return UnixTimeToFileTime(Sx.stx_mtime.tv_sec, Sx.stx_mtime.tv_nsec);
}

// 0 where the file system keeps no change time.
std::uint64_t ChangedAt(const struct statx& Sx) {
  return (Sx.stx_mask & STATX_CTIME)
             ? FileTimeToUInt64(UnixTimeToFileTime(Sx.stx_ctime.tv_sec, Sx.stx_ctime.tv_nsec))
             : 0;
}

// 0 where the file system keeps no birth time.
std::uint64_t BornAt(const struct statx& Sx) {
  return (Sx.stx_mask & STATX_BTIME)
             ? FileTimeToUInt64(UnixTimeToFileTime(Sx.stx_btime.tv_sec, Sx.stx_btime.tv_nsec))
             : 0;
}

// The last change of the entry, and of the file a link leads to: the later one.
std::uint64_t LastChange(const TListedEntry& Now) {
  return std::max(ChangedAt(Now.Entry), ChangedAt(Now.File));
}

bool HasIdentity(const TDImage& File) { return File.Device != 0 || File.Inode != 0; }

// The same physical file as the one listed, as far as the record knows it. A disk can be given
// another device number from one start of the system to the next: the same inode with the very same
// last change is the same file there too. A disk that numbers its files anew at every mount gives the
// same file another inode: there its birth time still tells it. Elsewhere two files may well share a
// birth time (one copy run writes many in one tick of a coarse clock), so it tells nothing there.
bool SameIdentity(const TDImage& File, const TListedEntry& Now) {
  if (!HasIdentity(File)) return true;
  const std::uint64_t listed = FileTimeToUInt64(File.ChangeTime);
  if (Now.File.stx_ino == File.Inode &&
      (DeviceOf(Now.File) == File.Device || (listed != 0 && LastChange(Now) == listed)))
    return true;
  const std::uint64_t born = BornAt(Now.File);
  return RenumbersInodes(Now.FileSystem) && born != 0 && born == FileTimeToUInt64(File.CreationTime);
}

std::string Unreachable(int Error) {
  if (Error == ENOENT || Error == ENOTDIR)
    return "The file no longer exists: it was deleted, moved or renamed after it was listed";
  return std::string("The file cannot be reached: ") + std::strerror(Error);
}

// The folders from File's own up to ListedFolder (that one included), deepest first; none when
// ListedFolder is empty or does not hold it: a folder swapped between the two would not show.
std::vector<std::string> FoldersUpTo(const TDImage& File, const std::string& ListedFolder) {
  const std::string own = Normalized(FolderOf(File.GetFullName()));
  const std::string top = Normalized(ListedFolder);
  if (top.empty() || !PathIsInFolder(own, top)) return {};
  std::vector<std::string> chain = {own};
  for (std::string f = own; f != top && f != "/" && !f.empty();) {
    f = Normalized(FolderOf(f));
    if (!f.empty()) chain.push_back(f);
  }
  return chain;
}

// Why Folder may no longer be the folder it was at the time Bound: its entry, or the folder a link
// there leads to, changed later. Renaming a folder into a place changes its own entry, not its files'.
std::string FolderChange(const std::string& Folder, std::uint64_t Bound) {
  TListedEntry now;
  // The root is no name in a folder: nothing can be put in its place.
  if (Folder == "/") return {};
  if (ReadListedEntry(Folder, now) != 0 || LastChange(now) > Bound)
    return "The folder \"" + Folder +
           "/\" has changed since the project listing the file was written (another folder may have been "
           "put in its place, or its files changed), and the project keeps no identity to tell the file by";
  return {};
}

// The listed folder that holds File now, through the engine's results; empty when none does. Looked
// up afresh, as folders taken off the list move the others.
std::string ListedFolderOf(const TDImage& File) {
  const std::int32_t index = Finder ? Finder->GetFolderIndex(File.GetDisplayFullName()) : -1;
  return index < 0 ? std::string() : Finder->Folders[static_cast<std::size_t>(index)].Path;
}

// The entry itself: its kind, identity, size and times.
std::string EntryChange(const TDImage& File, const TListedEntry& Now) {
  const bool link = S_ISLNK(Now.Entry.stx_mode);
  if (link && HasIdentity(File) && !File.ListedThroughLink)
    return "A symbolic link now has the file's name, where a file was listed";
  if (!link && File.ListedThroughLink)
    return "Another file entry now has this name, not the symbolic link that was listed";
  if (!S_ISREG(Now.File.stx_mode)) return "A folder or another kind of entry now has the file's name";
  if (!SameIdentity(File, Now)) return "Another file entry now has this name, not the one that was listed";
  if (static_cast<std::int64_t>(Now.File.stx_size) != File.Size)
    return "The file has changed after it was listed (" + std::to_string(Now.File.stx_size) + " bytes now, " +
           std::to_string(File.Size) + " listed)";
  // Rewritten in place with the same size: only its time tells. A record without a time (0) has none
  // to compare.
  if (FileTimeToUInt64(File.LastWriteTime) != 0 && !(WrittenAt(Now.File) == File.LastWriteTime))
    return "The file has changed after it was listed: it was written again since";
  // A file renamed into the name, or one whose entry changed, has a later last change than the
  // record allows, whatever size and times it was given.
  const std::uint64_t listed = FileTimeToUInt64(File.ChangeTime);
  if (listed != 0 && LastChange(Now) > listed)
    return "The file's entry has changed since it was listed: it was put in this place, or its "
           "permissions or links were changed";
  return {};
}

std::string Judge(const TDImage& File, const TListedEntry& Now, const std::string& ListedFolder) {
  std::string why = EntryChange(File, Now);
  const std::uint64_t bound = FileTimeToUInt64(File.ChangeTime);
  if (!why.empty() || HasIdentity(File) || bound == 0) return why;
  const std::vector<std::string> folders = FoldersUpTo(File, ListedFolder);
  if (folders.empty())
    return "No folder of the folder list holds the file any more, and the project listing it keeps no "
           "identity to tell it by";
  for (const std::string& folder : folders)
    if (why = FolderChange(folder, bound); !why.empty()) break;
  return why;
}

void TakeIdentity(TDImage& File, const TListedEntry& Now) {
  File.Device = DeviceOf(Now.File);
  File.Inode = Now.File.stx_ino;
  File.ListedThroughLink = S_ISLNK(Now.Entry.stx_mode);
  if (const std::uint64_t changed = LastChange(Now)) File.ChangeTime = UInt64ToFileTime(changed);
}

}  // namespace

bool RenumbersInodes(std::int64_t FileSystem) {
  constexpr std::int64_t Fat = 0x4d44, ExFat = 0x2011BAB0;
  return FileSystem == Fat || FileSystem == ExFat;
}

int ReadListedEntry(const std::string& Path, TListedEntry& Now) {
  TAt at;
  if (int e = OpenAt(Path, at)) return e;
  constexpr unsigned what = STATX_BASIC_STATS | STATX_BTIME;
  TFd entry(::openat(at.Dir.Get(), at.Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!entry.Valid() ||
      ::statx(entry.Get(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, what, &Now.Entry) != 0)
    return errno;
  TFd file;
  if (S_ISLNK(Now.Entry.stx_mode)) {
    file = TFd(::openat(at.Dir.Get(), at.Name.c_str(), O_PATH | O_CLOEXEC));
    if (!file.Valid() || ::statx(file.Get(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, what, &Now.File) != 0)
      return errno;
  } else {
    Now.File = Now.Entry;
    file = std::move(entry);
  }
  struct statfs fs {};
  if (::fstatfs(file.Get(), &fs) != 0) return errno;
  Now.FileSystem = static_cast<std::int64_t>(fs.f_type);
  return 0;
}

std::string ListedFileChange(const TDImage& File) {
  TListedEntry now;
  if (int e = ReadListedEntry(File.GetFullName(), now)) return Unreachable(e);
  return ListedFileChange(File, now);
}

std::string ListedFileChange(const TDImage& File, const TListedEntry& Now) {
  return Judge(File, Now, ListedFolderOf(File));
}

std::string ListedFileChange(const TDImage& File, const struct statx& Now) {
  TListedEntry entry;
  if (int e = ReadListedEntry(File.GetFullName(), entry)) return Unreachable(e);
  if (DeviceOf(entry.File) != DeviceOf(Now) || entry.File.stx_ino != Now.stx_ino)
    return "Another file entry now has this name, not the one that was opened";
  entry.File = Now;
  if (!S_ISLNK(entry.Entry.stx_mode)) entry.Entry = Now;
  return ListedFileChange(File, entry);
}

void RelistFile(TDImage& File) {
  TListedEntry now;
  if (ReadListedEntry(File.GetFullName(), now) == 0) RelistFile(File, now.File);
}

void RelistFile(TDImage& File, const struct statx& Now) {
  if (!S_ISREG(Now.stx_mode)) return;
  File.Size = static_cast<std::int64_t>(Now.stx_size);
  File.LastWriteTime = WrittenAt(Now);
  if (HasIdentity(File)) {
    File.Device = DeviceOf(Now);
    File.Inode = Now.stx_ino;
  }
  if (FileTimeToUInt64(File.ChangeTime) != 0) File.ChangeTime = UInt64ToFileTime(ChangedAt(Now));
  // A file rewritten through a new copy was born anew.
  if (const std::uint64_t born = BornAt(Now)) File.CreationTime = UInt64ToFileTime(born);
}

bool TIdentityTaker::Take(TDImage& File, const std::string& ListedFolder) {
  if (HasIdentity(File)) return true;
  const std::uint64_t bound = FileTimeToUInt64(File.ChangeTime);
  TListedEntry now;
  const std::vector<std::string> folders = FoldersUpTo(File, ListedFolder);
  if (bound == 0 || folders.empty() || ReadListedEntry(File.GetFullName(), now) != 0 ||
      !EntryChange(File, now).empty())
    return false;
  for (const std::string& folder : folders) {
    // Records of one project share their time but for those saved again from an older one.
    std::string key = folder + '\0' + std::to_string(bound);
    auto known = FUnchanged.find(key);
    if (known == FUnchanged.end())
      known = FUnchanged.emplace(std::move(key), FolderChange(folder, bound).empty()).first;
    if (!known->second) return false;
  }
  TakeIdentity(File, now);
  return true;
}

namespace {

// The files of File's group outside Acting, each with why it is no longer the listed file; stops at
// the first one that still is (then Stays is true).
std::vector<std::pair<const TDImage*, std::string>> KeptCopies(
    const TDImage& File, const std::unordered_set<const TDImage*>& Acting, bool& Stays) {
  std::vector<std::pair<const TDImage*, std::string>> changed;
  Stays = false;
  for (const TDImage* other : *File.Group) {
    if (other == &File || Acting.count(other)) continue;
    std::string why = ListedFileChange(*other);
    if (why.empty()) {
      Stays = true;
      return {};
    }
    changed.emplace_back(other, std::move(why));
  }
  return changed;
}

}  // namespace

std::vector<TGroupLeftWithoutCopy> GroupsLeftWithoutCopy(const std::vector<TDImage*>& Acting) {
  const std::unordered_set<const TDImage*> acting(Acting.begin(), Acting.end());
  std::unordered_set<const TDGroup*> seen;
  std::vector<TGroupLeftWithoutCopy> groups;
  for (const TDImage* f : Acting) {
    if (!f->Group || !seen.insert(f->Group).second) continue;
    bool stays = false;
    auto changed = KeptCopies(*f, acting, stays);
    if (!stays) groups.push_back({f->Group, std::move(changed)});
  }
  return groups;
}

std::string NoCopyLeft(const TDImage& File, const std::unordered_set<const TDImage*>& Acting) {
  if (!File.Group) return {};
  bool stays = false;
  const auto changed = KeptCopies(File, Acting, stays);
  if (stays) return {};
  if (changed.empty()) return "Every file of its group is acted on: no copy would be left in its place";
  return "No other file of its group is still in its place (\"" +
         changed.front().first->GetDisplayFullName() + "\": " + changed.front().second +
         "): it stays, so that a copy is left";
}
