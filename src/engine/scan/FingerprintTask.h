#pragma once
// The fingerprinting task: decodes the first 30 seconds of sound of one file to 8000 Hz mono,
// fingerprints it and stores the result in the file record (and the cache when one is in use).
#include <cstdint>

class TDImage;

class TResampler {
 public:
  // CRC goes into the record's CRC field (a scan passes 0). With StoreInCache the new fingerprint is
  // stored in Cache; the command-line run always stores.
  TResampler(TDImage* File, std::uint32_t CRC, bool StoreInCache = false);
  TDImage* File;
  bool StoreInCache;
};

// Pool routine; takes a TResampler and frees it on every path. Never throws.
void FingerprintTask(void* Task);

// CheckState, FolderIndex and the self-scan folder of a file whose audio is known (fingerprinted or
// answered by the cache).
void SetFolderFacts(TDImage& File);
