// The test recorder and test sessions: while recording is on, submit processing reports every value a control takes
// and every submit, and the recorder keeps them as lines of a GoogleTest test that replays them on a session made
// without a browser or a request (NewSession).
//
// Threads: the recorder may be told from any number of request threads at once (its list has its own lock). A test
// session belongs to the thread that made it: it is that thread's current session and stays locked by it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Lib/forms/KVBaseForm.h"

namespace korvella {

class TKVApplication;

class TKVTestFramework final : public IKVTestFrameWork {
 public:
  void SubmitForm(TKVBaseForm* AForm, TComponent* ASubmitControl, const std::string& AParameter) override;
  void RecordValueSet(const std::string& AFormClass, const std::string& AControlName,
                      const std::string& AValue) override;
  void RecordFormSubmit(const std::string& AFormClass, const std::string& AComponentName,
                        const std::string& AParameter) override;
  void StartRecording() override { FRecording = true; }
  void StopRecording() override { FRecording = false; }
  void ClearRecording() override;
  bool IsRecording() const override { return FRecording; }
  // Raises Exception when AUnitName is not a C++ identifier (it names the test's fixture class).
  std::string GenereateTestUnit(const std::string& AUnitName) const override;
  // The recorded lines, in recording order.
  std::vector<std::string> Lines() const;

 private:
  void Append(std::string ALine);

  std::atomic<bool> FRecording{false};
  mutable std::mutex FLock;
  std::vector<std::string> FLines;  // guarded by FLock
};

// A C++ string literal holding exactly AText (any bytes: quotes, line breaks, UTF-8).
std::string CppStringLiteral(std::string_view AText);

// A session made for a test: the calling thread's current session, locked by it, with its main form shown. Freeing
// it ends the session.
class TKVTestApplication {
 public:
  TKVTestApplication(const TKVTestApplication&) = delete;
  TKVTestApplication& operator=(const TKVTestApplication&) = delete;
  ~TKVTestApplication();

  TKVApplication* Session() const noexcept { return FSession; }
  TKVBaseForm* MainForm() const noexcept { return FMainForm; }
  TKVBaseForm* ActiveForm() const;
  // The component of that name owned (at any depth) by the active form. Raises Exception when the active form is
  // not of class AFormClass or holds no such component: the replay no longer follows the recording.
  TComponent* Component(const std::string& AFormClass, const std::string& AName) const;
  // What a recorded line does: the control takes AValue (Exception when it is no editable input control), or the
  // component is clicked with AParameter, through the recorder (Exception when it cannot submit).
  void SetValue(const std::string& AFormClass, const std::string& AControlName, const std::string& AValue);
  void Submit(const std::string& AFormClass, const std::string& AComponentName, const std::string& AParameter = {});
  // Posts fields to the active form as a browser's submit does ("KV_Action" names the submitting control by its
  // field name), through submit processing: what is recorded while recording is on.
  void Post(const std::vector<std::pair<std::string, std::string>>& AFields);

 private:
  friend std::unique_ptr<TKVTestApplication> NewSession(const std::string& ARunParams);
  explicit TKVTestApplication(TKVApplication* ASession);

  TKVApplication* FSession = nullptr;
  TKVBaseForm* FMainForm = nullptr;
};

// A new test session (ARunParams: its run parameters, one a line). Raises Exception "KV application not properly
// initialized." without a server controller or the host's per-thread session slot, and RSNoMainForm when neither
// the controller's OnNewSession nor gMainFormClass gives a main form.
std::unique_ptr<TKVTestApplication> NewSession(const std::string& ARunParams = {});

// Unit start-up and shutdown: install and release the recorder in GTestFramework.
void InitializeKVTestFramework();
void FinalizeKVTestFramework();

}  // namespace korvella
