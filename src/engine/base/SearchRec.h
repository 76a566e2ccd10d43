#pragma once
// One directory entry as the file search reports it and the scan filter judges it.
#include <cstdint>
#include <string>

// Times are FILETIME values (100 ns since 1601).
struct TSearchRec {
  std::string Name;  // file name with extension, bytes as the file system gives them
  std::int64_t Size = 0;
  std::int32_t Attr = 0;  // faReadOnly, faHidden, faSystem, faDirectory, faArchive bits
  std::uint64_t LastWriteTime = 0;
  std::uint64_t CreationTime = 0;  // birth time when the file system keeps one, else last write
  std::uint64_t LastAccessTime = 0;
  std::uint64_t Dev = 0;  // (Dev, Ino) is the identity of the physical file
  std::uint64_t Ino = 0;
  std::uint64_t ChangeTime = 0;  // last change of the file or its entry (ctime); 0 when unknown
  bool IsLink = false;           // the name is a symbolic link; the rest is of the file it leads to
};

// Attribute bits of TSearchRec::Attr and of the listing mask.
constexpr std::int32_t faReadOnly = 0x01;
constexpr std::int32_t faHidden = 0x02;
constexpr std::int32_t faSystem = 0x04;
constexpr std::int32_t faDirectory = 0x10;
constexpr std::int32_t faArchive = 0x20;
