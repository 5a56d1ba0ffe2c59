// Shared fixture of the content tests: a content folder of its own with files of controlled names, sizes and
// times, requests, the regional settings and the clock injected, and a server controller whose ContentPath is the
// folder for the handler tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "Lib/content/KVContentBase.h"
#include "Lib/content/KVKVPProcessor.h"
#include "Lib/content/KVKVPTemplater.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/web/MemoryWeb.h"

namespace korvella::test {

// A settings record unlike the fixed English one, so that tests see where regional settings are used.
inline const TFormatSettings& GermanSettings() {
  static const TFormatSettings settings = {
      '.',
      ':',
      "dd/mm/yyyy",
      "dddd, d. mmmm yyyy",
      "hh:nn",
      "hh:nn:ss",
      "",
      "",
      {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
      {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November",
       "Dezember"},
      {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"},
      {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
      ',',
      '.',
  };
  return settings;
}

// A content folder of its own under the system's temporary folder, removed with everything in it; the regional
// settings and the clock are restored with it.
class TContentFolder {
 public:
  TContentFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvcontent-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    Base = pattern + "/";
    Root = Base + "content/";
    std::filesystem::create_directories(Root);
  }
  ~TContentFolder() {
    SetRegionalSettings(nullptr);
    SetClock(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(Base, ignored);
  }
  TContentFolder(const TContentFolder&) = delete;
  TContentFolder& operator=(const TContentFolder&) = delete;

  // Writes a file below the content folder (making its folders) and returns its full name.
  std::string Write(const std::string& AName, const std::string& AText) const {
    const std::filesystem::path file = Root + AName;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << AText;
    return file.string();
  }

  // A page of exactly ASize bytes: AText padded with blanks.
  std::string WriteSized(const std::string& AName, std::string AText, std::size_t ASize) const {
    if (AText.size() < ASize) AText.append(ASize - AText.size(), ' ');
    return Write(AName, AText);
  }

  // Sets the modification time of a file or folder below the content folder (seconds since 1970, UTC).
  void SetTime(const std::string& AName, std::int64_t AUnixSeconds) const {
    const timeval stamp{static_cast<time_t>(AUnixSeconds), 0};
    const timeval times[2] = {stamp, stamp};
    ASSERT_EQ(::utimes((Root + AName).c_str(), times), 0) << AName;
  }

  // A page processed as the HTML handler does it: templates first, then the three passes.
  std::string Page(const std::string& AName, TWebRequest* ARequest = nullptr) const {
    TKVKVPTemplater templater(Root, Root + AName);
    TKVKVPProcessor processor(Root, Root + AName);
    const std::unique_ptr<TStringStream> result = processor.Execute(nullptr, templater.Execute(), ARequest, nullptr);
    return result ? result->DataString() : std::string("<none>");
  }

  // A page through the three passes only.
  std::string Processed(const std::string& AName, TWebRequest* ARequest = nullptr) const {
    TKVKVPProcessor processor(Root, Root + AName);
    const std::unique_ptr<TStringStream> result = processor.Execute(nullptr, nullptr, ARequest, nullptr);
    return result ? result->DataString() : std::string("<none>");
  }

  // The text of the exception a call raises: "<class>: <message>"; "" when it raises none.
  template <class F>
  static std::string Failure(F&& ACall) {
    try {
      ACall();
    } catch (const Exception& E) {
      return std::string(E.ClassName()) + ": " + E.Message;
    }
    return {};
  }

  std::string Base;
  std::string Root;
};

class ContentFolderTest : public ::testing::Test, public TContentFolder {};

inline std::unique_ptr<TMemoryWebRequest> Request(const std::string& ATarget, THTTPHeaders AHeaders = {},
                                                  int APort = 80) {
  TWebRequestInfo info;
  info.Target = ATarget;
  info.ServerPort = APort;
  info.Headers = std::move(AHeaders);
  if (info.Headers.empty()) info.Headers.push_back({"Host", "example.com"});
  return std::make_unique<TMemoryWebRequest>(std::move(info));
}

}  // namespace korvella::test
