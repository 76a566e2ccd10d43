#pragma once
// Command-line switches, matched in parameters 1..n (without the program's name).
#include <string>
#include <string_view>
#include <vector>

bool GetSwitchValue(const std::vector<std::string>& params, const std::string& name, std::string& value);
bool HasSwitch(const std::vector<std::string>& params, const std::string& name);
bool IsAllDigits(std::string_view s);
