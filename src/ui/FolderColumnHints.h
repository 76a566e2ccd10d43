#pragma once
// Hints of the folder list's three columns; lines separated by a single CR.
#include <array>
#include <string>

inline const std::array<std::string, 3> FolderColumnHints = {
    "Exclude from \"Auto-check\"\rItems in this folder will not be marked\rwhen \"Auto-check\" feature is "
    "used.",
    "Disable \"Self-scan\"\rDo not compare the items inside this folder with each other.\rCompare them only "
    "with "
    "those in other folders.",
    "List of folders to be scanned.",
};

// What the two flag columns are, for assistive tools: their headers show only a picture.
inline const std::array<std::string, 2> FolderFlagNames = {"Exclude from auto-check",
                                                           "Do not compare within"};
