// Typed reads and writes of one section's values over the registry hive, and sets kept as integers.
#include "engine/settings/RegistryValues.h"

#include <cstring>
#include <optional>

#include "engine/base/KVGlobals.h"

namespace {

// Joins RegistryRoot and the section with no separator added, so any separator has to be part of
// RegistryRoot.
std::string SectionKey(const std::string& section) { return RegistryRoot + section; }

// Every failure on the way to a value reads as "no value".
std::optional<RegValue> ReadRaw(const std::string& key, const std::string& name) {
  try {
    return RegistryHive::Current().ReadValue(key, name);
  } catch (...) {
    return std::nullopt;
  }
}

// Copies the value's in-memory bytes: an std::int32_t gives 4 bytes and a double 8, the sizes
// FromBytes asks for when reading them back.
template <typename T>
std::vector<std::uint8_t> ToBytes(T value) {
  // The stored format is little-endian, as is every machine this builds for.
  std::vector<std::uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

// A value is accepted only when its kind and its byte count both match: a DWord of 8 bytes, or a
// double stored as a DWord, gives no value. memcpy reads the bytes whatever their alignment.
template <typename T>
std::optional<T> FromBytes(const RegValue& v, RegKind kind) {
  if (v.Kind != kind || v.Data.size() != sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, v.Data.data(), sizeof(T));
  return value;
}

std::optional<std::int32_t> ReadDWord(const std::string& section, const std::string& name) {
  auto v = ReadRaw(SectionKey(section), name);
  return v ? FromBytes<std::int32_t>(*v, RegKind::DWord) : std::nullopt;
}

// Doubles are stored as Binary values of 8 bytes; ReadRegFloat and ReadRegDateTime both read
// through here.
std::optional<double> ReadDouble(const std::string& section, const std::string& name) {
  auto v = ReadRaw(SectionKey(section), name);
  return v ? FromBytes<double>(*v, RegKind::Binary) : std::nullopt;
}

// Failures of the store are not caught here, so they reach the writer's caller.
void Write(const std::string& key, const std::string& name, RegKind kind, std::vector<std::uint8_t> data) {
  RegistryHive::Current().WriteValue(key, name, kind, data);
}

}  // namespace

std::string ReadRegString(const std::string& section, const std::string& name, const std::string& def) {
  auto v = ReadRaw(SectionKey(section), name);
  // ExpandString is accepted like String and returned unexpanded; any other kind, or a missing
  // value, gives def.
  if (!v || (v->Kind != RegKind::String && v->Kind != RegKind::ExpandString)) return def;
  std::string text(v->Data.begin(), v->Data.end());
  // Values written elsewhere may carry their terminating zero.
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

std::int32_t ReadRegInteger(const std::string& section, const std::string& name, std::int32_t def) {
  return ReadDWord(section, name).value_or(def);
}

std::int32_t ReadRegIntegerIn(const std::string& section, const std::string& name, std::int32_t def,
                              std::int32_t min, std::int32_t max) {
  const std::int32_t v = ReadRegInteger(section, name, def);
  // Both bounds are inclusive, and def itself is not checked: with min 0 and max 100, a stored 100
  // is returned and a stored 101 gives def.
  return v >= min && v <= max ? v : def;
}

double ReadRegFloatIn(const std::string& section, const std::string& name, double def, double min,
                      double max) {
  const double v = ReadRegFloat(section, name, def);
  return v >= min && v <= max ? v : def;  // not a number fails both
}

bool ReadRegBool(const std::string& section, const std::string& name, bool def) {
  auto v = ReadDWord(section, name);
  // Any nonzero DWord, such as -1, reads as true; a value of another kind gives def, not false.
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
  // Stored as a DWord of 1 or 0, so ReadRegInteger reads it too.
  WriteRegInteger(section, name, value ? 1 : 0);
}

void WriteRegFloat(const std::string& section, const std::string& name, double value) {
  Write(SectionKey(section), name, RegKind::Binary, ToBytes(value));
}

void WriteRegDateTime(const std::string& section, const std::string& name, double value) {
  WriteRegFloat(section, name, value);
}

void ClearRegSection(const std::string& section) {
  try {
    auto& hive = RegistryHive::Current();
    const std::string key = SectionKey(section);
    if (!hive.KeyExists(key)) return;
    // Only the key's values are removed, one DeleteValue per name; if one fails, the values after
    // it stay.
    for (const auto& name : hive.ValueNames(key)) hive.DeleteValue(key, name);
  } catch (...) {
    // Deleting reports nothing; the next write of the section says whether the store works.
  }
}

void DeleteRegValue(const std::string& section, const std::string& name) {
  try {
    // Exceptions from the store are swallowed, so callers such as ReadRegDateMigrating can delete
    // without first checking for the value.
    RegistryHive::Current().DeleteValue(SectionKey(section), name);
  } catch (...) {
  }
}

std::int32_t SetToInteger(const void* set, int size) {
  std::uint32_t value = 0;
  // Copies at most 4 bytes into the low end of a zeroed integer: a 1-byte set holding 0x05 gives
  // 5, and a null set or a size of 0 or less gives 0.
  if (set && size > 0) std::memcpy(&value, set, static_cast<std::size_t>(size > 4 ? 4 : size));
  return static_cast<std::int32_t>(value);
}

void IntegerToSet(std::int32_t value, void* set, int size) {
  // Writes only the low min(size, 4) bytes; in a longer set the bytes past the fourth keep their
  // values, and a null set or a size of 0 or less is left untouched.
  if (set && size > 0) std::memcpy(set, &value, static_cast<std::size_t>(size > 4 ? 4 : size));
}
