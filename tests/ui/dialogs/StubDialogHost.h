/*
 * Stands in for the main window when a dialog under test calls its TDialogHost. DialogOwner gives
 * the stub's own Owner widget as parent, and ShowHelpTopic does nothing. Every other override
 * records a test failure naming the call and returns a value-initialised result, so the test runs
 * on and reports each stray call.
 */
#pragma once
// A host of a test's own in place of the main window: no window, no engine, no global settings.
// Every call a test's host does not take over fails the test, so a dialog is seen to reach only what
// it should.
#include <gtest/gtest.h>

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/settings/Filter.h"
#include "engine/settings/SettingsUnit.h"
#include "ui/dialogs/DialogHost.h"

namespace dlgtest {

class TStubHost : public TDialogHost {
 public:
  QWidget* DialogOwner() override { return &Owner; }
  void ShowHelpTopic(int) override {}

  QAbstractItemView* DupGridView() override { return Unexpected<QAbstractItemView*>("DupGridView"); }
  QAbstractItemModel* DupGridItems() override { return Unexpected<QAbstractItemModel*>("DupGridItems"); }
  int DupGridRowCount() const override { return Unexpected<int>("DupGridRowCount"); }
  TDImage* DupGridImage(int) const override { return Unexpected<TDImage*>("DupGridImage"); }
  void SetDupGridCheckState(int, TFileCheckState) override { Unexpected<int>("SetDupGridCheckState"); }
  void CheckSelectedMenuClick(TRowScope) override { Unexpected<int>("CheckSelectedMenuClick"); }
  void ClearButtonClick(QWidget*) override { Unexpected<int>("ClearButtonClick"); }
  void UpdateCheckedSummary() override { Unexpected<int>("UpdateCheckedSummary"); }
  void UpdateCaption(bool) override { Unexpected<int>("UpdateCaption"); }
  void ApplyColumnVisibility() override { Unexpected<int>("ApplyColumnVisibility"); }
  std::vector<std::size_t> DupGroupSizes() const override {
    return Unexpected<std::vector<std::size_t>>("DupGroupSizes");
  }
  void SetGroupCheckStates(const std::vector<std::vector<TFileCheckState>>&) override {
    Unexpected<int>("SetGroupCheckStates");
  }
  // A reference must refer to something, so after the failure the stray member is returned, and a
  // dialog that writes to it changes no real settings.
  TSettings& ProgramSettings() override {
    Unexpected<int>("ProgramSettings");
    return FStraySettings;
  }
  void SaveSettings() override { Unexpected<int>("SaveSettings"); }
  void SetSearchMasks(const std::vector<std::string>&) override { Unexpected<int>("SetSearchMasks"); }
  bool CheckCacheFolder(const std::string&) override { return Unexpected<bool>("CheckCacheFolder"); }
  void FillCacheList() override { Unexpected<int>("FillCacheList"); }
  void ReplaceFolders(const std::vector<TFolderEntry>&) override { Unexpected<int>("ReplaceFolders"); }
  TFilter& ScanFilter() override {
    Unexpected<int>("ScanFilter");
    return FStrayFilter;
  }
  void SwitchFilterOff() override { Unexpected<int>("SwitchFilterOff"); }

  QWidget Owner;

 private:
  // ADD_FAILURE records the failure without ending the test. Overrides that return nothing use int
  // and discard the zero.
  template <class T>
  static T Unexpected(const char* What) {
    ADD_FAILURE() << "the dialog reached " << What;
    return T{};
  }
  TSettings FStraySettings{false};
  TFilter FStrayFilter;
};

}  // namespace dlgtest
