#pragma once
// The auto-check rules: which files of one group the chosen rule checks. Every rule leaves at least
// one file of the group unchecked and never checks a file that the exclusion settings or an
// excluded listed folder protect.
#include "engine/settings/SettingsUnit.h"

class TDFinder;
class TDGroup;

// Resets every file of Group to unchecked, sets its two exclusion flags, then checks (state 1) the
// files that rule AutoCheckType picks. A rule outside 0..11 checks nothing.
void AutoCheckGroup(TDGroup& Group, TAutoCheckType AutoCheckType, const TDFinder& Finder,
                    const TSettings& Settings);
