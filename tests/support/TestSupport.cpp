// What every test program shares: the private test folder, temporary folders, the fixtures, the
// program's command, file and trash helpers, and scoped environment variables.
#include "TestSupport.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vltest {

// Made once per process on the first call; mkdtemp fills in the XXXXXX with a unique suffix and
// creates the folder with owner-only access, or the call throws.
const fs::path& TestRoot() {
  static const fs::path root = [] {
    std::string tmpl = (fs::temp_directory_path() / "vorelane-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return fs::path(tmpl);
  }();
  return root;
}

// The counter is shared by all stems, so names never repeat within a process: MakeTempDir("a")
// then MakeTempDir("b") as the first two calls give work/a-0 and work/b-1.
fs::path MakeTempDir(const std::string& stem) {
  static std::atomic<int> counter{0};
  fs::path dir = TestRoot() / "work" / (stem + "-" + std::to_string(counter++));
  fs::create_directories(dir);
  return dir;
}

std::string FixturesMissing() {
  const char* dir = std::getenv("VORELANE_FIXTURES");
  std::string why;
  if (!dir || !*dir)
    why = "no audio fixtures: VORELANE_FIXTURES is not set";
  else if (!fs::exists(fs::path(dir) / ".complete"))
    why = "no finished set of audio fixtures in " + std::string(dir);
  else
    return {};
  return why +
         ". Make them with `make fixtures` (or scripts/make-fixtures FOLDER): ctest takes them from the "
         "fixtures folder of its build (a link to another build's will do), a test program started by "
         "hand from the folder VORELANE_FIXTURES names.";
}

// Throws the reason instead of handing back a folder that lacks the marker.
fs::path FixturesDir() {
  if (std::string missing = FixturesMissing(); !missing.empty()) throw std::runtime_error(missing);
  return std::getenv("VORELANE_FIXTURES");
}

// The emulator variable is split on whitespace and put in front: "emu -L /sysroot" with program
// prog gives {emu, -L, /sysroot, prog}.
std::vector<std::string> ProgramCommand(const std::string& program) {
  std::vector<std::string> words;
  if (const char* emulator = std::getenv("VORELANE_TEST_EMULATOR")) {
    std::istringstream in(emulator);
    for (std::string word; in >> word;) words.push_back(word);
  }
  words.push_back(program);
  return words;
}

// Each word is single-quoted for a POSIX shell, and an embedded quote becomes '\'' (close, escaped
// quote, reopen): it's becomes 'it'\''s'.
std::string ProgramShellCommand(const std::string& program) {
  std::string line;
  for (const std::string& word : ProgramCommand(program)) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += (line.empty() ? "" : " ") + quoted + "'";
  }
  return line;
}

// Creates missing parent folders and truncates any old content; the write is checked once, after
// it, and failure throws.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Reads the whole file in binary; a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {
// Each %XX is read as two hex digits, so My%20Song becomes My Song; a % with fewer than two
// characters after it stays as it is.
std::string PercentDecoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}
}  // namespace

// A missing info folder sets ec and gives an empty list; info files without the [Trash Info]
// header line are skipped, and each entry's file is files/ plus the info file's stem.
std::vector<TrashEntry> ReadTrash(const fs::path& trash) {
  std::vector<TrashEntry> entries;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(trash / "info", ec)) {
    if (e.path().extension() != ".trashinfo") continue;
    std::istringstream in(ReadFile(e.path()));
    std::string line;
    if (!std::getline(in, line) || line != "[Trash Info]") continue;
    TrashEntry entry{trash / "files" / e.path().stem(), e.path(), {}, {}};
    while (std::getline(in, line)) {
      if (line.rfind("Path=", 0) == 0) entry.Path = PercentDecoded(line.substr(5));
      if (line.rfind("DeletionDate=", 0) == 0) entry.DeletionDate = line.substr(13);
    }
    entries.push_back(entry);
  }
  return entries;
}

// Remembers whether the variable existed and its old value, so the destructor can put it back.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : Name(name) {
  if (const char* old = std::getenv(name)) Old = old, Had = true;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() { Had ? setenv(Name, Old.c_str(), 1) : unsetenv(Name); }

namespace {

// The effective capabilities of the calling thread only (the raw calls; the C library would not
// touch the other threads either).
constexpr unsigned PermissionOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Only the first 32-bit word of the sets is changed; Add is masked by the permitted set, so
// nothing beyond it can be gained, and the previous effective word is returned.
unsigned SetEffectiveCapabilities(unsigned Clear, unsigned Add) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) throw std::runtime_error("capget failed");
  const unsigned before = data[0].effective;
  data[0].effective = (before & ~Clear) | (Add & data[0].permitted);
  if (syscall(SYS_capset, &header, data) != 0) throw std::runtime_error("capset failed");
  return before;
}

}  // namespace

// Saved keeps only those of the two override bits that were on, so the destructor gives back just
// those.
WithoutPermissionOverride::WithoutPermissionOverride()
    : Saved(SetEffectiveCapabilities(PermissionOverrides, 0) & PermissionOverrides) {}

WithoutPermissionOverride::~WithoutPermissionOverride() { SetEffectiveCapabilities(0, Saved); }

}  // namespace vltest
