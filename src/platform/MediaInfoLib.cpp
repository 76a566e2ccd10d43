#include "platform/MediaInfoLib.h"

#include <dlfcn.h>
#include <iconv.h>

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

// UTF-8 <-> wchar_t through iconv; a text that does not convert gives an empty result.
template <typename TOut, typename TIn>
TOut Convert(const char* to, const char* from, const TIn& text) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(typename TIn::value_type));
  std::string out(in.size() * 4 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t srcLeft = in.size(), dstLeft = out.size();
  const bool ok = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  if (!ok) return {};
  const std::size_t bytes = out.size() - dstLeft;
  return TOut(reinterpret_cast<const typename TOut::value_type*>(out.data()), bytes / sizeof(typename TOut::value_type));
}

std::wstring Widen(const std::string& text) { return Convert<std::wstring>("WCHAR_T", "UTF-8", text); }

std::string Narrow(const wchar_t* text) {
  return text ? Convert<std::string>("UTF-8", "WCHAR_T", std::wstring(text)) : std::string();
}

}  // namespace

bool TMediaInfo::Available() { return Binding().Loaded; }

TMediaInfo::TMediaInfo() {
  if (Available()) Handle = Binding().New();
}

TMediaInfo::~TMediaInfo() {
  if (!Handle) return;
  Binding().Close(Handle);
  Binding().Delete(Handle);
}

bool TMediaInfo::Open(const std::string& FileName) {
  return Handle && Binding().Open(Handle, Widen(FileName).c_str()) != 0;
}

std::string TMediaInfo::GetAudio(const std::string& Parameter) {
  if (!Handle) return {};
  return Narrow(Binding().Get(Handle, StreamAudio, 0, Widen(Parameter).c_str(), InfoText, InfoName));
}
