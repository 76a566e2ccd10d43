#pragma once
// The program's pictures and help pages live in a resource file linked from a static library; it is
// registered once, before the first use.
void EnsureProgramResources();
