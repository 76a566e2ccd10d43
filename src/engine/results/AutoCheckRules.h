#pragma once
// The auto-check rules: which files of one group the chosen rule checks. Every rule leaves at least
// one file of the group unchecked and never checks a file that the exclusion settings or an
// excluded listed folder protect.
class TDFinder;
class TDGroup;
class TSettings;

// Resets every file of Group to unchecked, sets its two exclusion flags, then checks (state 1) the
// files that rule AutoCheckType (TAutoCheckType) picks. A rule outside 0..11 checks nothing.
void AutoCheckGroup(TDGroup& Group, int AutoCheckType, const TDFinder& Finder, const TSettings& Settings);
