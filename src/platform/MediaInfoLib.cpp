// The library's entry points looked up once with dlopen, and the audio fields read through them.
#include "platform/MediaInfoLib.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cwchar>
#include <mutex>

namespace {

// The library's C interface in its wide-character form (wchar_t is UTF-32 here).
using NewFn = void* (*)();
using OpenFn = std::size_t (*)(void*, const wchar_t*);
using GetFn = const wchar_t* (*)(void*, int, std::size_t, const wchar_t*, int, int);
using CloseFn = void (*)(void*);
using DeleteFn = void (*)(void*);

constexpr int StreamAudio = 2;
constexpr int InfoText = 1;
constexpr int InfoName = 0;

struct TBinding {
  NewFn New = nullptr;
  OpenFn Open = nullptr;
  GetFn Get = nullptr;
  CloseFn Close = nullptr;
  DeleteFn Delete = nullptr;
  bool Loaded = false;
};

const TBinding& Binding() {
  static TBinding binding;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = ::dlopen("libmediainfo.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    binding.New = reinterpret_cast<NewFn>(::dlsym(lib, "MediaInfo_New"));
    binding.Open = reinterpret_cast<OpenFn>(::dlsym(lib, "MediaInfo_Open"));
    binding.Get = reinterpret_cast<GetFn>(::dlsym(lib, "MediaInfo_Get"));
    binding.Close = reinterpret_cast<CloseFn>(::dlsym(lib, "MediaInfo_Close"));
    binding.Delete = reinterpret_cast<DeleteFn>(::dlsym(lib, "MediaInfo_Delete"));
    binding.Loaded = binding.New && binding.Open && binding.Get && binding.Close && binding.Delete;
  });
  return binding;
}

// Parameter names, values and the descriptor path below are ASCII; anything else in a value is no
// digit anyway.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

}  // namespace

bool TMediaInfo::Available() { return Binding().Loaded; }

TMediaInfo::TMediaInfo() {
  if (Available()) Handle = Binding().New();
}

TMediaInfo::~TMediaInfo() {
  if (Handle) {
    Binding().Close(Handle);
    Binding().Delete(Handle);
  }
  if (File >= 0) ::close(File);
}

bool TMediaInfo::Open(const std::string& FileName) {
  if (!Handle || File >= 0) return false;
  // The library turns a wide name into the locale's encoding before it opens it, which loses names
  // that are not ASCII: it is given the descriptor of the file we opened instead.
  File = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (File < 0) return false;
  return Binding().Open(Handle, Widen("/proc/self/fd/" + std::to_string(File)).c_str()) != 0;
}

std::string TMediaInfo::GetAudio(const std::string& Parameter) {
  if (!Handle) return {};
  return Narrow(Binding().Get(Handle, StreamAudio, 0, Widen(Parameter).c_str(), InfoText, InfoName));
}
