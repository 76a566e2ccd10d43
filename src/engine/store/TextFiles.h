#pragma once
// Text files the program reads from and writes for the user: lists of paths and result files.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The lines of a text file. A UTF-8 or UTF-16 (LE or BE) byte-order mark selects that encoding;
// otherwise the bytes are taken as they are (file names are bytes). Lines end at CR, LF or CR LF.
// Throws std::runtime_error when the file cannot be read.
std::vector<std::string> LoadTextLines(const std::string& FileName);
// The same for the bytes of such a file.
std::vector<std::string> TextLines(std::string Text);

// Every line followed by CR LF, the last one included.
std::string JoinCrLfLines(const std::vector<std::string>& Lines);

// Writes Bytes through a temporary file in the same folder, renamed over FileName, so that a failed
// write leaves the old file whole. Throws std::runtime_error with the reason.
void WriteFileAtomically(const std::string& FileName, std::string_view Bytes);
// The same for a file made piece by piece: Produce hands the pieces, in order, to the sink it is given.
// An exception from Produce leaves the old file whole and passes on.
using TByteSink = std::function<void(std::string_view Piece)>;
void WriteFileAtomically(const std::string& FileName,
                         const std::function<void(const TByteSink& Put)>& Produce);

// Files written atomically reach the disk before they take the old file's place. Only the fuzz
// targets, which write thousands of throw-away files a second into a memory folder, turn that off.
void SetWriteSync(bool Sync);
