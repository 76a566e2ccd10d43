#pragma once
// The engine's globals for one scan test: defaults for the settings, a fresh engine object, the
// analysis pools and the decoding-only audio library. Restored when the fixture ends.
#include <gtest/gtest.h>

#include <memory>

#include "engine/fingerprint/AnalysisPools.h"
#include "engine/results/DFinder.h"
#include "engine/settings/SettingsUnit.h"
#include "platform/audio/AudioLib.h"

class ScanEngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    OldSettings = Settings;
    OldFinder = Finder;
    OwnSettings = std::make_unique<TSettings>(false);
    OwnFinder = std::make_unique<TDFinder>();
    Settings = OwnSettings.get();
    Finder = OwnFinder.get();
    AbortScan = false;
    CreateGlobalPools();
    AudioInit(0, 44100, 0);
  }
  void TearDown() override {
    AbortScan = false;
    Finder = OldFinder;
    Settings = OldSettings;
    OwnFinder.reset();
    OwnSettings.reset();
    FreeGlobalPools();
  }

  std::unique_ptr<TSettings> OwnSettings;
  std::unique_ptr<TDFinder> OwnFinder;

 private:
  TSettings* OldSettings = nullptr;
  TDFinder* OldFinder = nullptr;
};
