#pragma once
// The program's version and build, and the machine it runs on as a scan log opens with it.
#include <string>

std::string GetVersionText();
bool Is32BitBuild();
// The five-line block that opens a scan log, each line ended by CR LF.
std::string GetSystemInformation();
