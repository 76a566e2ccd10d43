// The SQLite hive: opening on first use, retries while busy, the key tree and the typed values.
#include "platform/RegistryHive.h"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/KnownFolders.h"

namespace {

// What one wait of SQLite's own busy handler may last; the retries below go on up to the hive's limit.
constexpr int kBusyTimeoutMs = 5000;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    "  path TEXT PRIMARY KEY COLLATE NOCASE);"
    "CREATE TABLE IF NOT EXISTS reg_values("
    "  key TEXT NOT NULL COLLATE NOCASE,"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  kind INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  PRIMARY KEY(key, name));";

bool IsBusy(int rc) {
  rc &= 0xFF;
  return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// Runs the attempt again while another connection holds a lock it needs, until the limit passes.
// SQLite's busy handler does not cover every case: in WAL mode it gives up at once during another
// connection's recovery, and a writer may keep missing the lock on a busy machine.
template <typename Attempt>
int RetryWhileBusy(std::chrono::milliseconds limit, Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds pause{1};
  for (;;) {
    const int rc = attempt();
    if (!IsBusy(rc) || std::chrono::steady_clock::now() >= deadline) return rc;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds{50});
  }
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { Prepared = sqlite3_prepare_v2(db, sql, -1, &Stmt, nullptr); }
  ~Statement() { sqlite3_finalize(Stmt); }
  explicit operator bool() const { return Stmt != nullptr; }
  Statement& Bind(int i, const std::string& text) {
    sqlite3_bind_text(Stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int i, int value) {
    sqlite3_bind_int(Stmt, i, value);
    return *this;
  }
  Statement& BindBlob(int i, const std::vector<std::uint8_t>& data) {
    // A zero-length blob must stay a blob, not NULL.
    sqlite3_bind_blob(Stmt, i, data.empty() ? "" : static_cast<const void*>(data.data()),
                      static_cast<int>(data.size()), SQLITE_TRANSIENT);
    return *this;
  }
  int Step() {
    if (!Stmt) return Prepared == SQLITE_OK ? SQLITE_ERROR : Prepared;
    return sqlite3_step(Stmt);
  }
  // The first step of a read outside a transaction: the only one that takes a lock, so the only one
  // that may find the file busy, and the only one that can be repeated without repeating rows.
  int StepFirst(std::chrono::milliseconds limit) {
    return RetryWhileBusy(limit, [this] {
      const int rc = Step();
      if (IsBusy(rc) && Stmt) sqlite3_reset(Stmt);
      return rc;
    });
  }
  std::string Text(int col) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(Stmt, col))) : std::string();
  }
  int Int(int col) { return sqlite3_column_int(Stmt, col); }
  std::vector<std::uint8_t> Blob(int col) {
    auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(Stmt, col));
    int n = sqlite3_column_bytes(Stmt, col);
    return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
  }

 private:
  sqlite3_stmt* Stmt = nullptr;
  int Prepared = SQLITE_OK;
};

// Runs the body in one write transaction, all or nothing. When another connection holds a lock the
// whole transaction is rolled back and run again, up to the limit. On failure the result is the
// failing step's code and `error` its message, taken before the rollback resets it.
template <typename Body>
int RunWrite(sqlite3* db, std::chrono::milliseconds limit, std::string& error, Body body) {
  return RetryWhileBusy(limit, [&] {
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = body();
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      error = sqlite3_errmsg(db);
      if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return rc;
  });
}

std::string ParentKey(const std::string& key) {
  auto pos = key.rfind('\\');
  return pos == std::string::npos ? std::string() : key.substr(0, pos);
}

int InsertKeyChain(sqlite3* db, const std::string& key) {
  for (std::string k = key; !k.empty(); k = ParentKey(k)) {
    Statement one(db, "INSERT OR IGNORE INTO reg_keys(path) VALUES(?1)");
    const int rc = one.Bind(1, k).Step();
    if (rc != SQLITE_DONE) return rc;
  }
  return SQLITE_OK;
}

int StepToEnd(Statement& statement) {
  const int rc = statement.Step();
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// LIKE patterns for "everything below key": the key's text with the LIKE wildcards escaped.
std::string LikeBelow(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '%' || c == '_' || c == '!') out += '!';
    out += c;
  }
  return out + "\\%";
}

std::unique_ptr<RegistryHive>& CurrentSlot() {
  static std::unique_ptr<RegistryHive> hive;
  return hive;
}
std::mutex& CurrentLock() {
  static std::mutex m;
  return m;
}

}  // namespace

RegistryHive::RegistryHive(std::filesystem::path file, OpenMode mode) : FFile(std::move(file)), FMode(mode) {}

RegistryHive::~RegistryHive() {
  if (FDb) sqlite3_close_v2(FDb);
}

std::filesystem::path RegistryHive::DefaultFile() {
  return std::filesystem::path(KnownFolders::Config()) / "Tarnwick" / "Vorelane" / "registry.sqlite";
}

RegistryHive& RegistryHive::Current() {
  std::lock_guard<std::mutex> guard(CurrentLock());
  auto& slot = CurrentSlot();
  if (!slot) slot = std::make_unique<RegistryHive>(DefaultFile());
  return *slot;
}

std::unique_ptr<RegistryHive> RegistryHive::Install(std::unique_ptr<RegistryHive> hive) {
  std::lock_guard<std::mutex> guard(CurrentLock());
  auto previous = std::move(CurrentSlot());
  CurrentSlot() = std::move(hive);
  return previous;
}

std::string RegistryHive::NormalizeKey(const std::string& key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

bool RegistryHive::EnsureOpen() {
  if (FDb) return true;
  if (FTried) return false;
  FTried = true;
  const bool memory = FFile == ":memory:";
  bool readOnly = FMode == OpenMode::ReadOnly;
  if (!memory && !readOnly) {
    std::error_code ec;
    std::filesystem::create_directories(FFile.parent_path(), ec);
  }
  int flags =
      (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(FFile.c_str(), &FDb, flags, nullptr) != SQLITE_OK) {
    FError = FDb ? sqlite3_errmsg(FDb) : "cannot open";
    sqlite3_close_v2(FDb);
    FDb = nullptr;
    FError = "Cannot open the registry file " + FFile.string() + ": " + FError;
    return false;
  }
  sqlite3_busy_timeout(
      FDb, static_cast<int>(std::min<std::chrono::milliseconds::rep>(kBusyTimeoutMs, WaitLimit.count())));
  // A damaged file shows itself on the first read of its header; it is left exactly as it is.
  int rc = RetryWhileBusy(WaitLimit, [this] {
    return sqlite3_exec(FDb, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  });
  if (rc != SQLITE_OK) return Fail(IsBusy(rc) ? "is in use" : "is damaged", rc);
  if (!readOnly && sqlite3_db_readonly(FDb, "main") == 1) readOnly = true;
  FMode = readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite;

  // Only a file of ours, or an empty one, is used; anyone else's database is left untouched.
  int total = 0, ours = 0;
  {
    Statement tables(FDb,
                     "SELECT count(*), sum(name IN ('reg_keys', 'reg_values')) FROM sqlite_master "
                     "WHERE type = 'table'");
    rc = tables.StepFirst(WaitLimit);
    if (rc != SQLITE_ROW) return Fail("cannot be read", rc);
    total = tables.Int(0);
    ours = tables.Int(1);
  }
  if (ours != 2 && total != 0) return Fail("is not a registry of this program", SQLITE_OK);
  // A read-only file without tables reads as an empty hive.
  return readOnly || PrepareForWrites(total == 0);
}

// WAL mode lets one copy read while another writes; the mode stays with the file. It can only be set
// while this connection has no statement open. Where the file system has no shared memory, or another
// program keeps the file open in its rollback journal, the mode stays as it is: the waits and retries
// keep that safe too, only slower.
bool RegistryHive::PrepareForWrites(bool empty) {
  RetryWhileBusy(WaitLimit, [this] {
    Statement wal(FDb, "PRAGMA journal_mode=WAL");
    const int rc = wal.Step();
    return rc == SQLITE_ROW ? SQLITE_OK : rc;
  });
  // In WAL mode this still keeps every commit whole; it only skips a sync per write.
  sqlite3_exec(FDb, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  if (!empty) return true;
  std::string error;
  const int rc = RunWrite(FDb, WaitLimit, error,
                          [this] { return sqlite3_exec(FDb, kSchema, nullptr, nullptr, nullptr); });
  return rc == SQLITE_OK || Fail(IsBusy(rc) ? "is in use" : "cannot be prepared", rc, error);
}

bool RegistryHive::Fail(const std::string& why, int code, const std::string& message) {
  FError = "The registry file " + FFile.string() + " " + why + ": " +
           (message.empty() ? std::string(sqlite3_errmsg(FDb)) : message);
  sqlite3_close_v2(FDb);
  FDb = nullptr;
  // A file another copy holds is tried again on the next use; a damaged one is not.
  if (IsBusy(code)) FTried = false;
  return false;
}

bool RegistryHive::IsUsable() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return EnsureOpen();
}

std::string RegistryHive::LastError() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  EnsureOpen();
  return FError;
}

void RegistryHive::RequireWritable(const std::string& what) {
  if (!EnsureOpen()) throw ERegistryException(what + " (" + FError + ")");
  if (FMode == OpenMode::ReadOnly)
    throw ERegistryException(what + " (the registry file " + FFile.string() + " is read-only)");
}

bool RegistryHive::KeyExists(const std::string& key) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const std::string k = NormalizeKey(key);
  if (!EnsureOpen()) return false;
  if (k.empty()) return true;
  Statement q(FDb, "SELECT 1 FROM reg_keys WHERE path = ?1");
  return q && q.Bind(1, k).StepFirst(WaitLimit) == SQLITE_ROW;
}

void RegistryHive::CreateKey(const std::string& key) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const std::string k = NormalizeKey(key);
  const std::string what = "Failed to create key '" + k + "'";
  RequireWritable(what);
  std::string error;
  if (RunWrite(FDb, WaitLimit, error, [&] { return InsertKeyChain(FDb, k); }) != SQLITE_OK)
    throw ERegistryException(what + " (" + error + ")");
}

bool RegistryHive::DeleteKey(const std::string& key) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const std::string k = NormalizeKey(key);
  const std::string what = "Failed to delete key '" + k + "'";
  if (k.empty()) throw ERegistryException(what);
  if (!KeyExists(k)) return false;
  RequireWritable(what);
  const std::string below = LikeBelow(k);
  std::string error;
  const int rc = RunWrite(FDb, WaitLimit, error, [&] {
    Statement dv(FDb, "DELETE FROM reg_values WHERE key = ?1 OR key LIKE ?2 ESCAPE '!'");
    Statement dk(FDb, "DELETE FROM reg_keys WHERE path = ?1 OR path LIKE ?2 ESCAPE '!'");
    int step = StepToEnd(dv.Bind(1, k).Bind(2, below));
    if (step == SQLITE_OK) step = StepToEnd(dk.Bind(1, k).Bind(2, below));
    return step;
  });
  if (rc != SQLITE_OK) throw ERegistryException(what + " (" + error + ")");
  return true;
}

std::vector<std::string> RegistryHive::SubKeyNames(const std::string& key) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  std::vector<std::string> names;
  const std::string k = NormalizeKey(key);
  if (!EnsureOpen()) return names;
  const std::string prefix = k.empty() ? std::string() : k + "\\";
  Statement q(FDb, k.empty() ? "SELECT path FROM reg_keys ORDER BY path"
                             : "SELECT path FROM reg_keys WHERE path LIKE ?1 ESCAPE '!' ORDER BY path");
  if (!q) return names;
  if (!k.empty()) q.Bind(1, LikeBelow(k));
  for (int rc = q.StepFirst(WaitLimit); rc == SQLITE_ROW; rc = q.Step()) {
    std::string child = q.Text(0).substr(prefix.size());
    if (child.find('\\') == std::string::npos) names.push_back(child);
  }
  return names;
}

bool RegistryHive::ValueExists(const std::string& key, const std::string& name) {
  return ReadValue(key, name).has_value();
}

std::optional<RegValue> RegistryHive::ReadValue(const std::string& key, const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!EnsureOpen()) return std::nullopt;
  Statement q(FDb, "SELECT kind, data FROM reg_values WHERE key = ?1 AND name = ?2");
  if (!q || q.Bind(1, NormalizeKey(key)).Bind(2, name).StepFirst(WaitLimit) != SQLITE_ROW)
    return std::nullopt;
  RegValue v;
  v.Kind = static_cast<RegKind>(q.Int(0));
  v.Data = q.Blob(1);
  return v;
}

void RegistryHive::WriteValue(const std::string& key, const std::string& name, RegKind kind,
                              const std::vector<std::uint8_t>& data) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const std::string what = "Failed to set data for '" + name + "'";
  RequireWritable(what);
  const std::string k = NormalizeKey(key);
  std::string error;
  const int rc = RunWrite(FDb, WaitLimit, error, [&] {
    const int keys = InsertKeyChain(FDb, k);
    if (keys != SQLITE_OK) return keys;
    Statement put(FDb, "INSERT OR REPLACE INTO reg_values(key, name, kind, data) VALUES(?1, ?2, ?3, ?4)");
    return StepToEnd(put.Bind(1, k).Bind(2, name).Bind(3, static_cast<int>(kind)).BindBlob(4, data));
  });
  if (rc != SQLITE_OK) throw ERegistryException(what + " (" + error + ")");
}

bool RegistryHive::DeleteValue(const std::string& key, const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!ValueExists(key, name)) return false;
  const std::string what = "Failed to delete value '" + name + "'";
  RequireWritable(what);
  std::string error;
  const int rc = RunWrite(FDb, WaitLimit, error, [&] {
    Statement del(FDb, "DELETE FROM reg_values WHERE key = ?1 AND name = ?2");
    return StepToEnd(del.Bind(1, NormalizeKey(key)).Bind(2, name));
  });
  if (rc != SQLITE_OK) throw ERegistryException(what + " (" + error + ")");
  return true;
}

std::vector<std::string> RegistryHive::ValueNames(const std::string& key) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  std::vector<std::string> names;
  if (!EnsureOpen()) return names;
  Statement q(FDb, "SELECT name FROM reg_values WHERE key = ?1 ORDER BY rowid");
  if (!q) return names;
  q.Bind(1, NormalizeKey(key));
  for (int rc = q.StepFirst(WaitLimit); rc == SQLITE_ROW; rc = q.Step()) names.push_back(q.Text(0));
  return names;
}
