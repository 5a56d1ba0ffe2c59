// The stand-in environment's services, its user hooks and the loading of design packages.
#include "platform/ide/IDEServices.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>

#include "platform/ide/DesignIntf.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

// Null until an environment is constructed.
TSplashScreenServices* SplashScreenServices = nullptr;

void TSplashScreenServices::AddPluginBitmap(const std::string& ACaption, const TBitmap* ABitmap,
                                            bool AIsUnRegistered, const std::string& ALicenseStatus,
                                            const std::string& ASKUName) {
  // Entries are kept in call order; the second field stays empty.
  FEntries.push_back({ACaption, {}, ABitmap, AIsUnRegistered, ALicenseStatus, ASKUName});
}

// Each new environment points the global at its own splash service, replacing any earlier one.
TIDEEnvironment::TIDEEnvironment() { SplashScreenServices = &Splash; }

TIDEEnvironment::~TIDEEnvironment() {
  // Reset only while it still points here, so an environment made later keeps its pointer.
  if (SplashScreenServices == &Splash) SplashScreenServices = nullptr;
}

// ---- user interaction -------------------------------------------------------------------------------------------------

namespace {

std::vector<std::string>& MessageLog() {
  static std::vector<std::string> log;
  return log;
}

}  // namespace

TIDEUser& IDEUser() {
  static TIDEUser user;
  return user;
}

void IDEShowMessage(const std::string& AText) {
  // Logged before the hook runs, so the message is kept with or without a hook.
  MessageLog().push_back(AText);
  if (IDEUser().ShowMessage) IDEUser().ShowMessage(AText);
}

const std::vector<std::string>& IDEMessages() { return MessageLog(); }

TModalResult IDEConfirm(const std::string& AText) {
  // With no Confirm hook the answer is mrNo.
  return IDEUser().Confirm ? IDEUser().Confirm(AText) : mrNo;
}

TModalResult IDEShowModal(TObject& AWindow) {
  // With no hook the window is not shown and the result is mrCancel.
  return IDEUser().ShowModal ? IDEUser().ShowModal(AWindow) : mrCancel;
}

namespace {

std::string& ProjectFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string IDEProjectFolder() { return ProjectFolder(); }

void SetIDEProjectFolder(const std::string& AFolder) {
  // An empty folder stays empty; any other gets a trailing delimiter, so file names can be
  // appended directly.
  ProjectFolder() = AFolder.empty() ? AFolder : IncludeTrailingPathDelimiter(AFolder);
}

void* ApplicationHandle() {
  // The address of one static object: the same non-null value on every call.
  static int handle;
  return &handle;
}

std::string IDEExecutableName() {
  std::array<char, 4096> path{};
  // readlink writes no terminator, so the length n is used; on failure the name is empty.
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string();
}

// ---- design packages ---------------------------------------------------------------------------------------------------

namespace {

constexpr const char* kCannotLoad = "Cannot load package %s: %s";
constexpr const char* kNoRegister = "Package %s has no registration entry";

using TPackageProc = void (*)();
using TPackageText = const char* (*)();
using TPackagePicture = const TBitmap* (*)(const char*);

template <class T>
T Entry(void* AHandle, const char* AName) {
  // dlsym gives null for a missing symbol, which callers treat as an absent entry.
  return reinterpret_cast<T>(dlsym(AHandle, AName));
}

}  // namespace

std::unique_ptr<TDesignPackage> TDesignPackage::Load(const std::string& AFileName) {
  // RTLD_NOW resolves every symbol now, so an unresolved one fails here; RTLD_GLOBAL lets packages
  // loaded later use this one's symbols.
  void* handle = dlopen(AFileName.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (handle == nullptr) throw EPackageError(Format(kCannotLoad, {AFileName, std::string(dlerror())}));
  const auto doRegister = Entry<TPackageProc>(handle, kPackageRegister);
  if (doRegister == nullptr) {
    // Closed before throwing, so a package without its registration entry stays unloaded.
    dlclose(handle);
    throw EPackageError(Format(kNoRegister, {AFileName}));
  }
  auto package = std::make_unique<TDesignPackage>();
  package->FHandle = handle;
  if (const auto description = Entry<TPackageText>(handle, kPackageDescription)) package->FDescription = description();
  if (const auto initialize = Entry<TPackageProc>(handle, kPackageInitialize)) initialize();
  if (const auto picture = Entry<TPackagePicture>(handle, kPackageBitmap))
    IDERegistry().Pictures.push_back([picture](std::string_view AName) { return picture(std::string(AName).c_str()); });
  // Registration runs last, after the optional initialize and picture hooks are in place.
  doRegister();
  return package;
}

void TDesignPackage::Unload() {
  // A second call, or the destructor after an explicit Unload, does nothing.
  if (FHandle == nullptr) return;
  if (const auto finalize = Entry<TPackageProc>(FHandle, kPackageFinalize)) finalize();
  // Clears the whole shared record, including what other packages registered and every design
  // notification.
  IDERegistry().Clear();
  dlclose(FHandle);
  FHandle = nullptr;
}

TDesignPackage::~TDesignPackage() { Unload(); }

}  // namespace korvella
