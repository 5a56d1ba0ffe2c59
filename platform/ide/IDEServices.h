// The development environment as plug-ins reach it beyond its services (ToolsAPI.h): the splash screen, the
// running environment, the message box, the file-open dialog, modal windows and the loading of design packages.
// In this stand-in every user interaction is a hook that the host (or a test) sets: it stands for the user's answer.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/ide/ToolsAPI.h"
#include "platform/rtl/Object.h"

namespace korvella {

// ---- splash screen ------------------------------------------------------------------------------------------------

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

// The splash screen while the environment starts; null while no environment runs.
extern TSplashScreenServices* SplashScreenServices;

// A running environment for as long as it lives: it points SplashScreenServices and BorlandIDEServices at its own
// splash screen and services (about box, wizards, modules, gallery, object inspector) and back again afterwards.
class TIDEEnvironment {
 public:
  TIDEEnvironment();
  ~TIDEEnvironment();
  TIDEEnvironment(const TIDEEnvironment&) = delete;
  TIDEEnvironment& operator=(const TIDEEnvironment&) = delete;

  TSplashScreenServices Splash;
  TIDEServices Services;

 private:
  TIDEServicesScope FScope{Services};
};

// ---- user interaction -------------------------------------------------------------------------------------------------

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
// initialisation and then its registration, and lets the palette find the package's pictures; Unload runs its
// finalisation and withdraws its registrations.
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
// const TBitmap* (const char* AName): the package's picture of that name (its palette pictures under the upper-cased
// class names); null when it holds none.
inline constexpr const char* kPackageBitmap = "PackageBitmap";

}  // namespace korvella
