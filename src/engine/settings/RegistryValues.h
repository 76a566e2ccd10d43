#pragma once
// The registry value store under RegistryRoot + section.
// Readers never fail: they give the default. Writers raise ERegistryException when the store
// refuses a value.
#include <cstdint>
#include <string>

#include "platform/RegistryHive.h"

std::string ReadRegString(const std::string& section, const std::string& name, const std::string& def);
std::int32_t ReadRegInteger(const std::string& section, const std::string& name, std::int32_t def);
bool ReadRegBool(const std::string& section, const std::string& name, bool def);
double ReadRegFloat(const std::string& section, const std::string& name, double def);
double ReadRegDateTime(const std::string& section, const std::string& name, double def);
// A value outside min..max, like one that is missing or of another kind, gives the default: a damaged
// store must not hand out a number the program would never have stored.
std::int32_t ReadRegIntegerIn(const std::string& section, const std::string& name, std::int32_t def,
                              std::int32_t min, std::int32_t max);
double ReadRegFloatIn(const std::string& section, const std::string& name, double def, double min,
                      double max);

void WriteRegString(const std::string& section, const std::string& name, const std::string& value);
void WriteRegInteger(const std::string& section, const std::string& name, std::int32_t value);
void WriteRegBool(const std::string& section, const std::string& name, bool value);
void WriteRegFloat(const std::string& section, const std::string& name, double value);
void WriteRegDateTime(const std::string& section, const std::string& name, double value);

// Deletes the section's values; its subkeys and the key stay. A missing key is not created.
void ClearRegSection(const std::string& section);
void DeleteRegValue(const std::string& section, const std::string& name);

// A set of 1 to 4 bytes as the low bytes of an integer, and back.
std::int32_t SetToInteger(const void* set, int size);
void IntegerToSet(std::int32_t value, void* set, int size);
