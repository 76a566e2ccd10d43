// Registering the program's resource file once.
#include "ui/widgets/ProgramResources.h"

#include <QtGlobal>

static void InitVorelaneResources() { Q_INIT_RESOURCE(vorelane); }

void EnsureProgramResources() {
  static const bool registered = (InitVorelaneResources(), true);
  (void)registered;
}
