#pragma once
// The comparers behind TDFinder::SortGroups, by grid column: 1 name, 2 folder, 3 duration, 4 bit rate,
// 5 sample rate, 6 bit resolution, 7 size, 8 last-write date, 9 similarity, 10 group number (groups
// only). Each answers negative, 0 or positive, and each is a strict weak ordering.
#include <string>

class TDImage;
class TDGroup;

// Locale-aware, without regard to case.
int CompareTextNoCase(const std::string& a, const std::string& b);
// The whole percent that the grid shows as a file's similarity (a file without a score shows 100).
int SimilarityPercent(const TDImage& File);
// Keys 1..9; any other key compares equal.
int CompareFilesByKey(const TDImage& L, const TDImage& R, int Key);
// Keys 1..9 by the first files (an empty group comes first), key 10 by ID.
int CompareGroupsByKey(const TDGroup& L, const TDGroup& R, int Key);
