// The start-up every hosting program shares (see KVHostSetup.h).
#include "host/KVHostSetup.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include "Lib/addons/KVAddons.h"
#include "Lib/content/KVContentBase.h"
#include "Lib/controls/KVControls.h"
#include "Lib/core/KVProtocol.h"
#include "Lib/core/KVResourceStrings.h"
#include "Lib/core/KVStrings.h"
#include "Lib/core/KVSystem.h"
#include "Lib/forms/KVAppForm.h"
#include "Lib/forms/KVBaseControl.h"
#include "Lib/forms/KVColor.h"
#include "Lib/server/KVApplication.h"
#include "Lib/server/KVAuther.h"
#include "Lib/server/KVCompress.h"
#include "Lib/server/KVFileParser.h"
#include "Lib/server/KVFormListManager.h"
#include "Lib/server/KVServer.h"
#include "Lib/server/KVServerControllerBase.h"
#include "Lib/server/KVTestFramework.h"
#include "Lib/server/KVURLResponder.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// The longest Base64 text decoded: far more than any user name and password.
constexpr std::size_t kMaxBase64 = 0x10000;

// The session each serving thread serves while a request runs.
thread_local TKVApplication* GThreadSession = nullptr;

// Whole groups of four Base64 characters, "=" only as the padding of the last group.
bool IsBase64(std::string_view AText) {
  if (AText.empty() || AText.size() % 4 != 0 || AText.size() > kMaxBase64) return false;
  const std::size_t padding = AText.find('=');
  if (padding != std::string_view::npos &&
      (padding < AText.size() - 2 || AText.substr(padding).find_first_not_of('=') != std::string_view::npos))
    return false;
  const std::string_view data = AText.substr(0, padding);
  return std::all_of(data.begin(), data.end(), [](char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '+' || C == '/';
  });
}

}  // namespace

TKVUnits::TKVUnits(std::string_view AModuleFileName) {
  InitKVSystem(AModuleFileName);
  InitResourceStrings();
  InitializeKVGlobal();
  InitializeKVColor();
  InitializeKVFormListManager();
  InitializeKVApplication();
  InitializeKVServer();
  InitializeKVCompress();
  InitializeKVFileParser();
  InitializeKVAppForm();
  InitializeKVURLResponder();
  InitializeKVAuther();
  InitializeKVControls();
  InitializeKVContentBase();
  InitializeKVTestFramework();
  InitializeKVAddons();
}

TKVUnits::~TKVUnits() {
  FinalizeKVTestFramework();
  FinalizeKVContentBase();
  FinalizeKVControls();
  FinalizeKVAuther();
  FinalizeKVURLResponder();
  FinalizeKVAppForm();
  FinalizeKVCompress();
  FinalizeKVServer();
  FinalizeKVApplication();
  FinalizeKVBaseControl();
  FinalizeKVFormListManager();
  FinalizeKVColor();
  FinalizeKVGlobal();
  FinalizeResourceStrings();
  FinalizeKVSystem();
}

std::string KVMimeDecode(const std::string& AEncoded) {
  const std::string encoded = Trim(AEncoded);
  if (!IsBase64(encoded)) return {};
  std::string decoded(encoded.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                     reinterpret_cast<const unsigned char*>(encoded.data()),
                                     static_cast<int>(encoded.size()));
  if (length < 0) return {};
  // The block decoder also writes the zero bytes that the padding stands for.
  const std::size_t padding = encoded.ends_with("==") ? 2 : encoded.ends_with('=') ? 1 : 0;
  decoded.resize(static_cast<std::size_t>(length) - padding);
  return decoded;
}

void InstallHostHooks(TKVAppType AAppType) {
  GAppType = AAppType;
  GServerType = stApplication;
  GSetWebApplicationThreadVar = [](TKVApplication* ASession) { GThreadSession = ASession; };
  GGetWebApplicationThreadVar = [] { return GThreadSession; };
  GMimeDecoder = KVMimeDecode;
  GGetAppPath = [] { return TKVServerControllerBase::GetAppPath(); };
  // The transports are the hosts' own; they need nothing from the application object.
  GHTTPServerInitProc = [](TObject*) {};
}

void FixTimeZone() {
  constexpr const char* kZoneFile = "/etc/localtime";
  if (std::getenv("TZ") != nullptr || !FileExists(kZoneFile)) return;
  setenv("TZ", (std::string(":") + kZoneFile).c_str(), 0);
  tzset();
}

void MergeCallbackQuery(TWebRequest& ARequest) {
  if (ARequest.MethodType() != mtPost) return;
  const TStrings& query = ARequest.QueryFields();
  if (query.Values(CallbackQueryKey).empty()) return;
  try {
    TStrings& posted = ARequest.ContentFields();
    // Compared with the page's own fields only: a name the query repeats joins with each of its values, as it does
    // in a callback sent by GET.
    std::vector<int> taken;
    for (int i = 0; i < query.Count(); ++i) {
      const std::string name = query.Names(i);
      if (name.empty() || StartsText("KV_", name) || posted.IndexOfName(name) >= 0) continue;
      taken.push_back(i);
    }
    for (const int i : taken) posted.Add(query[i]);
  } catch (const EKVUploadTooLarge&) {
  } catch (const EKVUploadRefused&) {
  } catch (const EWebRequestError&) {
  }
}

}  // namespace korvella
