#pragma once
// What the desktop does with a file or an address: its properties, its folder, opening it.
// Paths travel as file URLs or argument vectors, never through a shell.
#include <memory>
#include <string>
#include <vector>

class IShellVerbs {
 public:
  virtual ~IShellVerbs() = default;
  // The file manager's properties of the file; false when nobody answered.
  virtual bool ShowProperties(const std::string& path) = 0;
  // The file manager opens the file's folder with the file selected.
  virtual bool ShowInFolder(const std::string& path) = 0;
  // The desktop's default application opens the file.
  virtual bool OpenFile(const std::string& path) = 0;
  // Web pages, mail links and the shipped help pages.
  virtual bool OpenUrl(const std::string& url) = 0;
};

// org.freedesktop.FileManager1 over D-Bus; opening through xdg-open. The window installs a form
// that opens through the desktop services instead.
class DesktopShellVerbs : public IShellVerbs {
 public:
  bool ShowProperties(const std::string& path) override;
  bool ShowInFolder(const std::string& path) override;
  bool OpenFile(const std::string& path) override;
  bool OpenUrl(const std::string& url) override;
};

// "file:///music/caf%E9.mp3": every byte of the name percent-encoded as it is, so names that are
// not UTF-8 reach the file manager unchanged.
std::string FileUrlOf(const std::string& path);

IShellVerbs& CurrentShellVerbs();
std::unique_ptr<IShellVerbs> InstallShellVerbs(std::unique_ptr<IShellVerbs> verbs);

// Flashing a window until the user brings it to the front; the window supplies the real form.
class IWindowAlert {
 public:
  virtual ~IWindowAlert() = default;
  virtual void FlashUntilActive(void* window) = 0;  // a QWidget* for the window's form
};

// Does nothing until the window installs its form (command-line mode has nothing to flash).
IWindowAlert& CurrentWindowAlert();
std::unique_ptr<IWindowAlert> InstallWindowAlert(std::unique_ptr<IWindowAlert> alert);
