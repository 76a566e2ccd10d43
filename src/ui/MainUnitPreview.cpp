// The preview player and the tag list.
#include "ui/MainUnit.h"

void TMainForm::PreviewControl(TDImage*, int) {}

void TMainForm::ClearTagValues() {}
