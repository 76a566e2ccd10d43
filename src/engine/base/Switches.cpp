// Finding a switch and its value among the command-line parameters, without regard to case.
#include "engine/base/Switches.h"

#include <algorithm>
#include <iterator>

namespace {

// Switches are matched as whole parameters without regard to case.
bool SameSwitch(std::string_view param, std::string_view name) {
  return param.size() == name.size() &&
         std::equal(param.begin(), param.end(), name.begin(), [](char a, char b) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(a) == lower(b);
         });
}

// The program's switches: one of them after a switch is the next switch, not that switch's value.
constexpr std::string_view Switches[] = {"-src_list", "-target_list", "-log", "-s", "-db", "-p"};

bool IsSwitch(std::string_view param) {
  return std::any_of(std::begin(Switches), std::end(Switches),
                     [param](std::string_view name) { return SameSwitch(param, name); });
}

}  // namespace

bool GetSwitchValue(const std::vector<std::string>& params, const std::string& name, std::string& value) {
  value.clear();
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!SameSwitch(params[i], name)) continue;
    if (i + 1 < params.size() && !IsSwitch(params[i + 1])) value = params[i + 1];
    return true;
  }
  return false;
}

bool HasSwitch(const std::vector<std::string>& params, const std::string& name) {
  return std::any_of(params.begin(), params.end(), [&](const std::string& p) { return SameSwitch(p, name); });
}

bool IsAllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
