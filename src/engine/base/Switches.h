#pragma once
// Command-line switches, matched in parameters 1..n (without the program's name).
#include <string>
#include <string_view>
#include <vector>

// The parameter after the first one that is name; empty when there is none, or when it is another of
// the program's switches (a value left out). False when no parameter is name.
bool GetSwitchValue(const std::vector<std::string>& params, const std::string& name, std::string& value);
bool HasSwitch(const std::vector<std::string>& params, const std::string& name);
bool IsAllDigits(std::string_view s);
