#pragma once
// The fingerprinting task: decodes the first 30 seconds of sound of one file to 8000 Hz mono,
// fingerprints it and stores the result in the file record (and the cache when one is in use).
#include <cstdint>

class TDImage;
class TThreadPool;

class TResampler {
 public:
  // CRC goes into the record's CRC field (a scan passes 0). With StoreInCache the new fingerprint is
  // stored in Cache.
  TResampler(TDImage* File, std::uint32_t CRC, bool StoreInCache = false);
  TDImage* File;
  bool StoreInCache;
};

// Pool routine; takes a TResampler and frees it on every path. Never throws.
void FingerprintTask(void* Task);

// What a file the cache answers counts for besides its properties and fingerprint. The window's scan
// counts it in its progress and places it among the listed folders, as the task does with a file it
// fingerprints; the command-line run shows no progress and has no listed folders.
enum class TCacheHitFacts : std::uint8_t { hfProgressAndFolders, hfNone };

// A file's first step in a comparison by sound, for the window's scan and the command-line run alike:
// answered from Cache, under the cache lock, when it holds the file unchanged; otherwise queued on Pool
// as a fingerprinting task that stores the new fingerprint in Cache when one is open. Queuing waits
// while every worker is busy.
void FetchOrFingerprint(TDImage& File, TThreadPool& Pool, TCacheHitFacts HitFacts);

// CheckState, FolderIndex and the self-scan folder of a file whose audio is known (fingerprinted or
// answered by the cache).
void SetFolderFacts(TDImage& File);
