/*
 * Keeps typed settings as values of the registry hive under RegistryRoot plus a section name, and
 * saves and restores window placement there. Readers go through ReadRaw, which turns any exception
 * into no value, and FromBytes, which accepts only the expected kind at the exact size, so a
 * damaged or retyped value gives the caller's default. Writers call the hive directly and let its
 * exceptions through. A placement is four 32-bit integers in one binary value named after the
 * form.
 */
#include "engine/Utils.h"

#include <cstring>
#include <optional>

#include "engine/KVGlobals.h"
#include "platform/ShellVerbs.h"

namespace {

// Stored in place of Top to mark a maximised window; LoadFormPlacement checks for it before
// applying any bound.
constexpr std::int32_t kMaximizedTop = -999;

std::string SectionKey(const std::string& section) { return RegistryRoot + section; }

// Every failure on the way to a value reads as "no value".
std::optional<RegValue> ReadRaw(const std::string& key, const std::string& name) {
  try {
    return RegistryHive::Current().ReadValue(key, name);
  } catch (...) {
    return std::nullopt;
  }
}

template <typename T>
std::vector<std::uint8_t> ToBytes(T value) {
  // The stored format is little-endian, as is every machine this builds for.
  std::vector<std::uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

template <typename T>
std::optional<T> FromBytes(const RegValue& v, RegKind kind) {
  // A wrong kind or any size other than sizeof(T) gives no value, so a 4-byte Binary is never read
  // as a double.
  if (v.Kind != kind || v.Data.size() != sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, v.Data.data(), sizeof(T));
  return value;
}

std::optional<std::int32_t> ReadDWord(const std::string& section, const std::string& name) {
  auto v = ReadRaw(SectionKey(section), name);
  return v ? FromBytes<std::int32_t>(*v, RegKind::DWord) : std::nullopt;
}

std::optional<double> ReadDouble(const std::string& section, const std::string& name) {
  auto v = ReadRaw(SectionKey(section), name);
  return v ? FromBytes<double>(*v, RegKind::Binary) : std::nullopt;
}

void Write(const std::string& key, const std::string& name, RegKind kind, std::vector<std::uint8_t> data) {
  RegistryHive::Current().WriteValue(key, name, kind, data);
}

}  // namespace

std::string ReadRegString(const std::string& section, const std::string& name, const std::string& def) {
  auto v = ReadRaw(SectionKey(section), name);
  // Plain and expandable strings are both returned as stored; no variables are expanded.
  if (!v || (v->Kind != RegKind::String && v->Kind != RegKind::ExpandString)) return def;
  std::string text(v->Data.begin(), v->Data.end());
  // Values written elsewhere may carry their terminating zero.
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

std::int32_t ReadRegInteger(const std::string& section, const std::string& name, std::int32_t def) {
  return ReadDWord(section, name).value_or(def);
}

bool ReadRegBool(const std::string& section, const std::string& name, bool def) {
  auto v = ReadDWord(section, name);
  // Any nonzero DWord reads as true, so values such as 2 or -1 written elsewhere still count.
  return v ? *v != 0 : def;
}

double ReadRegFloat(const std::string& section, const std::string& name, double def) {
  return ReadDouble(section, name).value_or(def);
}

double ReadRegDateTime(const std::string& section, const std::string& name, double def) {
  return ReadDouble(section, name).value_or(def);
}

void WriteRegString(const std::string& section, const std::string& name, const std::string& value) {
  Write(SectionKey(section), name, RegKind::String, std::vector<std::uint8_t>(value.begin(), value.end()));
}

void WriteRegInteger(const std::string& section, const std::string& name, std::int32_t value) {
  Write(SectionKey(section), name, RegKind::DWord, ToBytes(value));
}

void WriteRegBool(const std::string& section, const std::string& name, bool value) {
  // Stored as a DWord 0 or 1, so ReadRegInteger reads the same value back.
  WriteRegInteger(section, name, value ? 1 : 0);
}

void WriteRegFloat(const std::string& section, const std::string& name, double value) {
  Write(SectionKey(section), name, RegKind::Binary, ToBytes(value));
}

void WriteRegDateTime(const std::string& section, const std::string& name, double value) {
  // Date-times share the 8-byte binary double format of floats, so either reader accepts the
  // other's values.
  WriteRegFloat(section, name, value);
}

void ClearRegSection(const std::string& section) {
  try {
    auto& hive = RegistryHive::Current();
    const std::string key = SectionKey(section);
    if (!hive.KeyExists(key)) return;
    // Names are listed once before deleting; an exception part-way leaves the remaining values in
    // place.
    for (const auto& name : hive.ValueNames(key)) hive.DeleteValue(key, name);
  } catch (...) {
    // Deleting reports nothing; the next write of the section says whether the store works.
  }
}

void DeleteRegValue(const std::string& section, const std::string& name) {
  try {
    RegistryHive::Current().DeleteValue(SectionKey(section), name);
  } catch (...) {
  }
}

std::int32_t SetToInteger(const void* set, int size) {
  std::uint32_t value = 0;
  // Up to 4 bytes land in the low end of a zeroed integer: a 2-byte set {0x05, 0x01} gives 0x0105,
  // and bytes past the fourth are dropped.
  if (set && size > 0) std::memcpy(&value, set, static_cast<std::size_t>(size > 4 ? 4 : size));
  return static_cast<std::int32_t>(value);
}

void IntegerToSet(std::int32_t value, void* set, int size) {
  // Writes only the low size bytes, at most 4; the set's other bytes keep their contents.
  if (set && size > 0) std::memcpy(set, &value, static_cast<std::size_t>(size > 4 ? 4 : size));
}

void SaveFormPlacement(const IPlacementForm& form, const std::string& key) {
  TPlacementRect r = form.Bounds();
  // The saved left, right and bottom still come from Bounds; only Top carries the marker.
  if (form.IsMaximized()) r.Top = kMaximizedTop;
  std::vector<std::uint8_t> data;
  for (std::int32_t part : {r.Left, r.Top, r.Right, r.Bottom}) {
    auto bytes = ToBytes(part);
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  Write(key, form.Name(), RegKind::Binary, data);
}

void LoadFormPlacement(IPlacementForm& form, const std::string& key) {
  auto& hive = RegistryHive::Current();
  // With no saved key at all, the main form opens maximised and every other form keeps its current
  // position.
  if (!hive.KeyExists(key)) {
    if (form.Name() == "MainForm") form.Maximize();
    return;
  }
  auto v = ReadRaw(key, form.Name());
  if (!v) return;
  // A value that is not binary, or is longer than 16 bytes, is an error for the caller, unlike the
  // setting readers.
  if (v->Kind != RegKind::Binary || v->Data.size() > 16)
    throw ERegistryException("Invalid data type for '" + form.Name() + "'");
  // A shorter value applies only the parts it holds in full.
  std::int32_t parts[4];
  // Only whole 4-byte parts count: 10 bytes give a count of 2, and the last 2 bytes are ignored.
  const std::size_t count = v->Data.size() / 4;
  if (count > 0) std::memcpy(parts, v->Data.data(), count * 4);
  const TPlacementRect desk = form.Desktop();
  if (count >= 2 && parts[1] == kMaximizedTop) {
    form.Maximize();
    return;
  }
  if (count < 4) {
    // A saved left or top is applied only when its value plus 10 is still below the desktop's
    // Right or Bottom.
    if (count >= 1 && parts[0] + 10 < desk.Right) form.SetLeft(parts[0]);
    if (count >= 2 && parts[1] + 10 < desk.Bottom) form.SetTop(parts[1]);
    return;
  }
  const auto [left, top, right, bottom] = parts;
  // 64-bit sums: a damaged value near the integer limits must not wrap into "on screen".
  if (std::int64_t{left} + 10 < desk.Right) form.SetLeft(left);
  if (std::int64_t{top} + 10 < desk.Bottom) form.SetTop(top);
  // Width is right minus left, so left 100 and right 900 give 800; it is set only when right lies
  // past the desktop's left.
  if (right > desk.Left) form.SetWidth(static_cast<int>(std::int64_t{right} - left));
  if (bottom > desk.Top) form.SetHeight(static_cast<int>(std::int64_t{bottom} - top));
}

TPlacementRect CenterRectOnWorkArea(TPlacementRect form, TPlacementRect workArea) {
  const std::int32_t workWidth = workArea.Right - workArea.Left, workHeight = workArea.Bottom - workArea.Top;
  std::int32_t width = form.Right - form.Left, height = form.Bottom - form.Top;
  // Each dimension becomes at least the work area's, so the offsets below are 0 or negative.
  if (width < workWidth) width = workWidth;
  if (height < workHeight) height = workHeight;
  TPlacementRect r;
  // For a work area from 0 to 1280 and a 1600-wide rect, Left is (1280 - 1600) / 2 = -160 and
  // Right 1440.
  r.Left = workArea.Left + (workWidth - width) / 2;
  r.Top = workArea.Top + (workHeight - height) / 2;
  r.Right = r.Left + width;
  r.Bottom = r.Top + height;
  return r;
}

const char* const HomePageUrl = "qrc:/help/index.html";
const char* const FaqPageUrl = "qrc:/help/faq.html";
const char* const SupportPageUrl = "qrc:/help/support.html";
const char* const FolderArticleUrl = "qrc:/help/folders.html";

std::string HelpTopicUrl(int Topic) {
  // Topic numbers without a page of their own, 1000 among them, fall through to the home page.
  switch (Topic) {
    case 1010:
      return "qrc:/help/main-window.html";
    case 1011:
      return "qrc:/help/options.html";
    case 1102:
      return "qrc:/help/filter.html";
    case 1103:
      return "qrc:/help/quick-check.html";
    default:
      return HomePageUrl;
  }
}

void OpenHomePage() { CurrentShellVerbs().OpenUrl(HomePageUrl); }
