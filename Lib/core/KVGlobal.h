// The process-wide hooks and settings that the hosting program, the server controller and the form units fill at
// start-up, and the registry of form base classes that a session accepts.
//
// Threads: every global here is written before requests run (by the hosting program, the server controller and
// the library's init functions) and only read afterwards, so request threads read them without a lock. Writing one
// while requests run is not supported.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/core/KVStreams.h"
#include "Lib/core/KVTypes.h"
#include "platform/rtl/Object.h"

namespace korvella {

class TKVFileReference;
class TStrings;

class TKVServerControllerBase;
class TKVApplication;
class IKVTestFrameWork;

// The deployment mode: a stand-alone process or a web-server extension.
enum TKVAppType : std::uint8_t { atStandAlone, atISAPI };

// Called by the stand-alone component with the platform's application object.
using TKVHTTPServerInitProc = std::function<void(TObject* AApplication)>;
using TKVAppModeInitProc = std::function<void(TObject* AApplication)>;
// Decodes the Base64 part of a Basic authorization header.
using TKVMimeDecoder = std::function<std::string(const std::string& AEncoded)>;
// The per-thread slot holding the session that the thread serves.
using TKVSetWebApplicationThreadVar = std::function<void(TKVApplication* ASession)>;
using TKVGetWebApplicationThreadVar = std::function<TKVApplication*()>;
// The application's folder as the hosting program sees it (ends with "/").
using TKVGetAppPath = std::function<std::string()>;

extern TKVAppType GAppType;                       // atStandAlone
extern TKVServerType GServerType;                 // stPage
extern TKVServerControllerBase* gServerController;  // set by the controller's InitControl, cleared by its destructor
extern TKVServerControllerBase* gSC;                // set and cleared with gServerController
extern TClass gServerControllerClass;             // the class the hosting program creates the controller from
extern TClass gMainFormClass;                     // a new session's form when OnNewSession names none
extern std::vector<TClass> GKVFormTypes;          // the form base classes a session accepts, in registration order
extern std::shared_ptr<IKVTestFrameWork> GTestFramework;  // the test recorder, when the test unit installed one
extern TKVLogProcedure GLogProcedure;
extern TKVLogBytesProcedure GLogBytesProcedure;
extern TKVHTTPServerInitProc GHTTPServerInitProc;
extern TKVAppModeInitProc GAppModeInit;
extern TKVMimeDecoder GMimeDecoder;
extern TKVSetWebApplicationThreadVar GSetWebApplicationThreadVar;
extern TKVGetWebApplicationThreadVar GGetWebApplicationThreadVar;
extern TKVGetAppPath GGetAppPath;  // empty: the controller's application folder

// The character set of every page and text reply unless the application names another: the framework's text is
// UTF-8 throughout.
inline constexpr std::string_view KVDefaultCharSet = "UTF-8";

// What the units below the server layer read of the server controller. TKVServerControllerBase implements it, and
// ServerControllerSettings (defined with it, in Lib/server) answers gServerController's, or null without one.
class IKVControllerSettings {
 public:
  // Where new render streams keep their bytes, and the cache folder that holds their temporary files.
  virtual TKVRenderMode GetRenderMode() const = 0;
  virtual std::string GetCacheFolder() const = 0;
  // Whether the runtime serves the built-in files itself.
  virtual bool GetUseInternalFiles() const = 0;
  // What the page writer puts into every page: the document type line, the character set of the Content-Type
  // meta (never empty: KVDefaultCharSet unless the application names another), whether pages fade in, and whether
  // the browser scripts log.
  virtual std::string GetDocType() const = 0;
  virtual std::string GetCharSet() const = 0;
  virtual bool GetPageTransitions() const = 0;
  virtual bool GetJavascriptDebug() const = 0;
  // Whether the controller is being designed (not serving requests), and the folders file references resolve in.
  virtual bool GetDesigning() const = 0;
  virtual std::string GetContentPath() const = 0;
  virtual std::string GetFilesDir() const = 0;
  // What page generation writes into every page: the script and style files of every page, the head lines, the
  // image-toolbar switch, the loading image of the lock, the resize delay of the browser, the history switch, the
  // files URL, the style sheet; and the folder of the message templates.
  virtual const TStrings* GetContentFiles() const = 0;
  virtual const TStrings* GetHTMLHeaders() const = 0;
  virtual bool GetEnableImageToolbar() const = 0;
  virtual bool GetShowLoadingAnimation() const = 0;
  virtual int GetServerResizeTimeout() const = 0;
  virtual bool GetHistoryEnabled() const = 0;
  virtual std::string GetFilesURL() const = 0;
  virtual const TKVFileReference* GetStyleSheet() const = 0;
  virtual std::string GetTemplateDir() const = 0;
  // Whether an authenticator is assigned whose policy restricts every form (what a form requires by default).
  virtual bool GetAuthRestrictsAll() const = 0;

 protected:
  ~IKVControllerSettings() = default;
};
const IKVControllerSettings* ServerControllerSettings() noexcept;

// Raises EKVException with RSInvalidFunction when AType is the server type the process runs as.
void CheckNotServerType(TKVServerType AType);

// Adds AClass to the form base classes a session accepts.
void RegisterKVFormType(TClass AClass);

// True when AForm is an instance of a registered form base class or of a descendant of one.
bool IsSupportedFormType(const TObject* AForm);

// Registers the runtime's embedded files (scripts, pictures, pages) under their resource names. Part of the start-up
// below; a library whose start-up registers built-in files of the runtime's resources calls it first, so that it
// does not depend on being started after the runtime. Registering again changes nothing.
void RegisterRuntimeResources();

// Unit start-up and shutdown, called by the host in pairs. The outermost start-up routes the failures that teardown
// swallows (ReportSwallowedFailure) to the warning hook (Warning, GWarningProc); only the outermost finalisation
// withdraws that, frees GKVFormTypes and releases GTestFramework.
void InitializeKVGlobal();
void FinalizeKVGlobal();

}  // namespace korvella
