// The development environment's services as plug-ins reach them: the splash screen, the services object handing
// out further services by interface identifier (about box, wizards, the object inspector ...), the message box, the
// file-open dialog, modal windows and the loading of design packages. In this stand-in every user interaction is a
// hook that the host (or a test) sets: it stands for the user's answer.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Object.h"

namespace korvella {

// Interface identifiers of the services, as the environment publishes them.
inline constexpr std::string_view IID_IAboutBoxServices = "{1DD6FC0B-32F9-4161-A81A-9BE214F9F30D}";
inline constexpr std::string_view IID_IWizardServices = "{B75C0CE3-EEA6-11D1-9504-00608CCBF153}";
inline constexpr std::string_view IID_IMainMenuServices = "{26B056B7-FB49-41BC-A8C2-151DE1EBF465}";
inline constexpr std::string_view IID_IEnvironmentServices = "{BE733055-5ED8-45B4-BAB1-19C46C237408}";
inline constexpr std::string_view IID_IObjectInspector = "{332DBE22-AB36-44B7-B835-BC95F6F9E688}";

// ---- splash screen and about box -----------------------------------------------------------------------------------

struct TPluginEntry {
  std::string Title;
  std::string Description;
  // The picture as the plug-in handed it over (it stays the plug-in's).
  const TBitmap* Bitmap = nullptr;
  bool IsUnRegistered = false;
  std::string LicenseStatus;
  std::string SKUName;
};

class TSplashScreenServices {
 public:
  void AddPluginBitmap(const std::string& ACaption, const TBitmap* ABitmap, bool AIsUnRegistered = false,
                       const std::string& ALicenseStatus = {}, const std::string& ASKUName = {});
  const std::vector<TPluginEntry>& Entries() const noexcept { return FEntries; }
  void Clear() noexcept { FEntries.clear(); }

 private:
  std::vector<TPluginEntry> FEntries;
};

class TAboutBoxServices {
 public:
  // Returns the entry's index.
  int AddPluginInfo(const std::string& ATitle, const std::string& ADescription, const TBitmap* ABitmap,
                    bool AIsUnRegistered = false, const std::string& ALicenseStatus = {},
                    const std::string& ASKUName = {});
  void RemovePluginInfo(int AIndex);
  // Entries still present, in order of addition.
  std::vector<TPluginEntry> Entries() const;
  void Clear() noexcept { FEntries.clear(); }

 private:
  std::map<int, TPluginEntry> FEntries;
  int FNext = 0;
};

// ---- the services object ----------------------------------------------------------------------------------------------

// Hands out services by interface identifier; the environment (or a test) decides which exist.
class TIDEServices {
 public:
  void AddService(std::string_view AIID, void* AService) { FServices[std::string(AIID)] = AService; }
  void RemoveService(std::string_view AIID) { FServices.erase(std::string(AIID)); }
  // The service, or null when the environment offers none under that identifier.
  template <class T>
  T* Supports(std::string_view AIID) const {
    const auto it = FServices.find(std::string(AIID));
    return it != FServices.end() ? static_cast<T*>(it->second) : nullptr;
  }

 private:
  std::map<std::string, void*, std::less<>> FServices;
};

// The environment's two entry objects; null while no environment runs.
extern TSplashScreenServices* SplashScreenServices;
extern TIDEServices* BorlandIDEServices;

// The object inspector, as far as plug-ins show it.
class TObjectInspector {
 public:
  void Show() noexcept { ++FShowCount; }
  int ShowCount() const noexcept { return FShowCount; }

 private:
  int FShowCount = 0;
};

// The environment's own services, which hand out further objects by interface identifier.
class TEnvironmentServices : public TIDEServices {};

// A running environment for as long as it lives: it sets SplashScreenServices and BorlandIDEServices (offering the
// about box and the environment services, which hand out the object inspector) and clears them again. Further
// services are added to Services by whoever provides them.
class TIDEEnvironment {
 public:
  TIDEEnvironment();
  ~TIDEEnvironment();
  TIDEEnvironment(const TIDEEnvironment&) = delete;
  TIDEEnvironment& operator=(const TIDEEnvironment&) = delete;

  TSplashScreenServices Splash;
  TAboutBoxServices AboutBox;
  TObjectInspector ObjectInspector;
  TEnvironmentServices Environment;
  TIDEServices Services;
};

// ---- user interaction -------------------------------------------------------------------------------------------------

enum TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };

// The answers of the user, set by the host. Unset hooks answer as a user who closes every window (Cancel / No).
struct TIDEUser {
  // A plain message box with one OK button.
  std::function<void(const std::string& AText)> ShowMessage;
  // A confirmation with Yes and No.
  std::function<TModalResult(const std::string& AText)> Confirm;
  // The file-open dialog: gets the dialog's settings, returns whether the user confirmed (and the chosen name).
  std::function<bool(const std::string& AInitialDir, std::string& AFileName, const std::string& AFilter)> OpenFile;
  // A modal window: the user works on AWindow and closes it with the result.
  std::function<TModalResult(TObject& AWindow)> ShowModal;
};
TIDEUser& IDEUser();

// Shows AText in the environment's message box (recorded in Messages, then passed to the user's hook).
void IDEShowMessage(const std::string& AText);
const std::vector<std::string>& IDEMessages();
TModalResult IDEConfirm(const std::string& AText);
TModalResult IDEShowModal(TObject& AWindow);

// The folder of the active project ("" when none is open), with its trailing "/".
std::string IDEProjectFolder();
void SetIDEProjectFolder(const std::string& AFolder);

// The environment's main window handle, handed to plug-ins that open windows of their own.
void* ApplicationHandle();
// The file name of the running environment (the executable).
std::string IDEExecutableName();

// ---- design packages ---------------------------------------------------------------------------------------------------

// A loaded design package: its library, its description and its entry points. Load runs the package's
// initialisation and then its registration; Unload runs its finalisation and withdraws its registrations.
class TDesignPackage {
 public:
  // EPackageError when the library cannot be loaded or lacks the registration entry.
  static std::unique_ptr<TDesignPackage> Load(const std::string& AFileName);
  TDesignPackage() = default;
  ~TDesignPackage();
  TDesignPackage(const TDesignPackage&) = delete;
  TDesignPackage& operator=(const TDesignPackage&) = delete;

  const std::string& Description() const noexcept { return FDescription; }
  void Unload();

 private:
  void* FHandle = nullptr;
  std::string FDescription;
};

KV_DECLARE_EXCEPTION(EPackageError, Exception);

// The exported names a design package offers (plain C names, so that any host can find them).
inline constexpr const char* kPackageInitialize = "InitializePackage";
inline constexpr const char* kPackageRegister = "Register";
inline constexpr const char* kPackageFinalize = "FinalizePackage";
inline constexpr const char* kPackageDescription = "PackageDescription";

}  // namespace korvella
