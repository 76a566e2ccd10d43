#pragma once
// Text helpers, path, file and system helpers, and the message boxes of the program.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- text helpers

std::string GetVersionText();
// Edit distance on UTF-16 units that lets a swapped neighbouring pair cost as little as a match.
int EditDistance(std::u16string_view a, std::u16string_view b);
int EditDistance(std::string_view a, std::string_view b);  // UTF-8, measured in UTF-16 units
double TextSimilarity(std::u16string_view a, std::u16string_view b);
double TextSimilarity(std::string_view a, std::string_view b);
// General decimal form with 15 significant digits and the given decimal separator.
std::string FloatToStrSep(double value, char separator);
bool IsValidFileName(std::string_view name);
bool IsBitSet(std::int32_t value, int bit);
std::int32_t IncludeBit(std::int32_t value, int bit);
std::int32_t ExcludeBit(std::int32_t value, int bit);
// Lower case of one character by Unicode's simple mapping. The same whatever locale the process runs
// under (the command line sets none, the window the user's), so both find the same matches.
char32_t LowerChar(char32_t ch);
// Case-insensitive prefix test; false for an empty prefix. The text comes first.
bool StartsWithText(std::string_view text, std::string_view prefix);
bool Is32BitBuild();
// The scrambler's prefix followed by the text with odd and even units mixed with the parameters.
std::u16string ScrambleText(std::u16string_view text);

// UTF-8 <-> UTF-16, reversible for any bytes: a byte that is not part of valid UTF-8 becomes the
// lone unit U+DC80..U+DCFF and is written back as that byte; other unpaired surrogates are written
// in their three-byte form. So file names that are not UTF-8 are never altered.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// The code points of UTF-8 text, each byte that is not part of valid UTF-8 carried as above.
std::u32string ToCodePoints(std::string_view text);
// True for the unit that carries such a byte.
bool IsCarriedByte(char32_t cp);

// ---- command-line switches (parameters 1..n, without the program's name)

bool GetSwitchValue(const std::vector<std::string>& params, const std::string& name, std::string& value);
bool HasSwitch(const std::vector<std::string>& params, const std::string& name);
bool IsAllDigits(std::string_view s);

// ---- paths and files

// POSIX paths take no long-path prefix: the path is returned as it is.
std::string AddLongPathPrefix(const std::string& path);
// Removes a "\\?\" or "\\?\UNC" prefix that lists and projects from elsewhere may carry.
std::string StripLongPathPrefix(const std::string& path);
// Size of the file (following a link); 0 when it does not exist or is not a regular file.
std::int64_t GetFileSizeByPath(const std::string& path);
// 0 on success, else an errno value. Recycling moves the file to the trash and never deletes it.
int DeleteOrRecycleFile(const std::string& path, bool recycle);
// A symbolic link's final target with a trailing "/"; any other path unchanged; empty when the
// path does not exist or cannot be resolved.
std::string ResolveReparsePoint(const std::string& path);
// The absolute folder above Folder, with a trailing "/".
std::string GetParentFolder(const std::string& folder);

// Special folders by their old numbers: 5 documents, 28 local application data, 40 profile.
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_PROFILE = 40;
std::string GetSpecialFolder(int csidl);
std::string GetLocalAppDataFolder();
// Created when missing, so that the log and the lists can be written into it.
std::string GetDocumentsFolder();

// ---- power and logging off

// The flags the after-scan countdown passes to ShutdownWindows.
constexpr std::uint32_t EWX_LOGOFF = 0;
constexpr std::uint32_t EWX_POWEROFF = 8;
// Nothing to enable: logind decides. Kept for callers that ask first.
bool EnableShutdownPrivilege(bool enable);
bool ShutdownWindows(std::uint32_t flags);
bool SetSuspendState(bool hibernate, bool force, bool disableWakeEvent);
bool IsPwrHibernateAllowed();
bool IsPwrSuspendAllowed();

// ---- shell

void ShowFileProperties(const std::string& path);
// "123 bytes", "1.17 KB", "11.7 KB", "117 KB", "0.97 MB": three significant digits, truncated.
std::string FormatByteSize(std::int64_t size);
// Window is the window's QWidget*; does nothing in command-line mode.
void FlashWindowUntilActive(void* window);

// The five-line block that opens a scan log, each line ended by CR LF.
std::string GetSystemInformation();

// ---- message boxes (through the installed prompts object)

void ShowErrorBox(const std::string& text, void* owner = nullptr);
bool ShowConfirmBox(const std::string& text, void* owner = nullptr);
// The chosen folder with a trailing "/", or empty when cancelled. The root is always the file system.
std::string BrowseForFolder(const std::string& title, int rootCsidl, const std::string& startFolder);
