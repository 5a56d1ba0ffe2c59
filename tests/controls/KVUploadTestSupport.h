// What the upload and image tests share: a page form of a session with a server controller whose user cache folder
// is a scratch folder, and the files written there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Lib/forms/KVRenderContext.h"
#include "Lib/server/KVServerControllerBase.h"
#include "platform/rtl/Streams.h"
#include "tests/core/ScratchDir.h"
#include "tests/forms/KVFormTestSupport.h"

namespace korvella::test {

class TCachePage {
 public:
  explicit TCachePage(TKVBrowserType ABrowser = {brChrome, brsNone}) : Fixture(ABrowser) {
    TKVServerControllerServices& services = KVServerControllerServices();
    FSavedDir = services.SessionUserCacheDir;
    services.SessionUserCacheDir = [this](TKVApplication*) { return Cache.Path(); };
    Form = Fixture.NewForm("Page");
  }
  ~TCachePage() { KVServerControllerServices().SessionUserCacheDir = FSavedDir; }
  TCachePage(const TCachePage&) = delete;
  TCachePage& operator=(const TCachePage&) = delete;

  template <class T>
  T* Add(const std::string& AName) {
    T* control = TComponent::Create<T>(Form);
    control->SetName(AName);
    control->SetParent(Form);
    return control;
  }
  // The control's tag as the page walk renders it.
  std::string Html(TKVCustomControl* AControl) {
    TKVPageContext40 page(Fixture.Session.get());
    TKVContainerContext container(Fixture.Session.get(), true);
    TKVCompContext context(AControl, &page, &container);
    TOwned<TKVMarkupLanguageTag> tag = AControl->RenderMarkupLanguageTag(&context);
    return tag ? tag->Render() : std::string();
  }
  // The control's element of an asynchronous reply; "" when it sends none.
  std::string Async(TKVCustomControl* AControl) {
    TKVPageContext40 page(Fixture.Session.get());
    TKVContainerContext container(Fixture.Session.get(), true);
    TKVCompContext context(AControl, &page, &container);
    TOwned<TKVXMLTag> tag = AControl->RenderAsyncComponent(&context);
    return tag ? tag->Render() : std::string();
  }
  // The names of the files in the cache folder, sorted.
  std::vector<std::string> CacheFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Cache.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string CacheURL() const { return Fixture.Session->GetUserCacheURL(); }
  static std::string Bytes(const std::string& AFileName) {
    TFileStream stream(AFileName, fmOpenRead);
    return stream.ReadBytesAsString(stream.Size());
  }

  TScratchDir Cache;
  TFormFixture Fixture;
  TPageForm* Form = nullptr;

 private:
  std::function<std::string(TKVApplication*)> FSavedDir;
};

}  // namespace korvella::test
