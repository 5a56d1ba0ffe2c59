// The test recorder and test sessions: while recording is on, submit processing reports every value a control takes,
// every submit, every callback and every upload, and the recorder keeps them as lines of a GoogleTest test that
// replays them on a session made without a browser or a request (NewSession). A test session does what the server
// does for a browser: a submit or a callback runs through the form's submit processing, and the form is rendered
// after it (into memory) as the page or the asynchronous update the browser would get, so that the session goes the
// way the browser's did (the controls register their callbacks, the navigator offers the buttons the page offered,
// the form's render handlers run).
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
  void RecordCallBack(const std::string& AFormClass, const std::string& ACallBack,
                      const TCallBackParams& AParams) override;
  void RecordUpload(const std::string& AFormClass, const std::string& AControlName,
                    const std::string& AFileName) override;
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

// A C++ string literal holding exactly AText (any bytes: quotes, line breaks, UTF-8), read the same by every
// compiler (no "?" follows another "?" unescaped, which older ones read as a trigraph).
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
  // not of class AFormClass or holds no such component: the replay no longer follows the recording (within a step,
  // the message names the step).
  TComponent* Component(const std::string& AFormClass, const std::string& AName) const;

  // What a recorded line does. Each is a step of the replay: a step that cannot be replayed raises Exception
  // "Step N: ..." (N counts the steps from 1), saying what it could not do.
  // The control takes AValue (no editable input control: a failure).
  void SetValue(const std::string& AFormClass, const std::string& AControlName, const std::string& AValue);
  // A click of the component: the active form executes a post naming it (its field name as "KV_Action", AParameter
  // as "KV_ActionParam"), as a browser's submit does, and the form then active is rendered as the page answering it
  // (a component that cannot submit: a failure).
  void Submit(const std::string& AFormClass, const std::string& AComponentName, const std::string& AParameter = {});
  // A callback the page sent: the active form executes it as the server executes a callback request (AParams: the
  // event's parameters), then renders its asynchronous update, or, when the callback showed another form, that
  // form's page. A callback the session does not know (no control of the rendered form registered it): a failure.
  void CallBack(const std::string& AFormClass, const std::string& ACallBack,
                const std::vector<std::pair<std::string, std::string>>& AParams = {});
  // A file the user uploaded through the control: the recording kept its name only, so this step always fails,
  // naming the control and the file.
  void Upload(const std::string& AFormClass, const std::string& AControlName, const std::string& AFileName);
  // Posts fields to the active form as a browser's submit does ("KV_Action" names the submitting control by its
  // field name), through submit processing, and renders the page that answers it: what is recorded while recording
  // is on.
  void Post(const std::vector<std::pair<std::string, std::string>>& AFields);

 private:
  friend std::unique_ptr<TKVTestApplication> NewSession(const std::string& ARunParams);
  explicit TKVTestApplication(TKVApplication* ASession);

  // Starts the next step.
  void Step() noexcept { ++FStep; }
  // Raises Exception with AWhy, preceded by "Step N: " within a step.
  [[noreturn]] void Refuse(const std::string& AWhy) const;
  // The active form, which must be of class AFormClass.
  TKVBaseForm* ActiveFormOf(const std::string& AFormClass) const;
  // The active form executes AFields as the server executes a submit; then the page answering it is rendered.
  void Execute(const TStringList& AFields);
  // Renders the active form's page, unless the session ended or was sent elsewhere (which no page answers).
  void RenderPage();

  TKVApplication* FSession = nullptr;
  TKVBaseForm* FMainForm = nullptr;
  int FStep = 0;
};

// A new test session (ARunParams: its run parameters, one a line), on its main form, whose first page is rendered
// (as a browser's first request gets it). Raises Exception "KV application not properly initialized." without a
// server controller or the host's per-thread session slot, and RSNoMainForm when neither the controller's
// OnNewSession nor gMainFormClass gives a main form.
std::unique_ptr<TKVTestApplication> NewSession(const std::string& ARunParams = {});

// Unit start-up and shutdown: install and release the recorder in GTestFramework.
void InitializeKVTestFramework();
void FinalizeKVTestFramework();

}  // namespace korvella
