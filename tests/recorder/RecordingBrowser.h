// A browser for recording sessions through the host: over the loopback listener it sends what a page in a browser
// sends, and keeps the cookies the host sets and the page it shows. A click posts the page's form (its hidden fields
// with the values of the controls on the page, what the step types over them, and the control clicked); a callback
// is a GET with the event's parameters or, when the step typed into a control first, a POST of the page's own
// fields and that control. The page shown is the last whole page; replies to callbacks leave it as it was.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvella::test {

class TRecordingBrowser {
 public:
  // Field names and values, in the order they are sent.
  using TFields = std::vector<std::pair<std::string, std::string>>;

  explicit TRecordingBrowser(std::uint16_t APort) : FPort(APort) {}

  // Opens the application as a first visit does (the size probe, then the form's page). Each step raises
  // std::runtime_error when the host answers with anything but a page.
  void Open();
  // Types ATyped into the controls of those field names, then clicks the control AControl (its field name) with
  // AParameter: the page the host answers becomes the page shown.
  void Submit(const std::string& AControl, const std::string& AParameter = {}, const TFields& ATyped = {});
  // Sends the callback ACallBack ("BUTTON1.DoOnAsyncClick") with the event's parameters; after typing AChanged into
  // controls, as a POST that carries them. Answers the reply.
  std::string CallBack(const std::string& ACallBack, const TFields& AParams, const TFields& AChanged = {});

  const std::string& Page() const noexcept { return FPage; }
  // The session's id, as the host's cookie carries it.
  std::string SessionID() const;

 private:
  // The value of the page form's hidden field AName ("" when none).
  std::string PageField(const std::string& AName) const;
  std::string Exchange(const std::string& ARequest);
  std::string Headers(bool AForm) const;

  std::uint16_t FPort;
  std::map<std::string, std::string> FCookies;
  std::string FPage;
  int FRequests = 0;  // callbacks sent by GET, which number themselves as the browser runtime does
};

}  // namespace korvella::test
