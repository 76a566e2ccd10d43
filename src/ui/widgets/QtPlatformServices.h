#pragma once
// The window's forms of the platform seams the engine reaches: prompts, shell verbs, window alert.

// Installs the Qt forms of the prompts, the shell verbs and the window alert. Called once the
// QApplication exists.
void InstallQtPlatformServices();
