// The data-module pool and the object pool under it (see KVDataModulePool.h).
#include "Lib/server/KVDataModulePool.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace korvella {

namespace {

constexpr const char* kNoCreateHandler = "There must be an OnCreateObject event before calling Start";
constexpr const char* kNoDestroyHandler = "There must be an OnDestroyObject event before calling Start";
constexpr const char* kNoObjectMade = "The OnCreateObject event supplied no object";
constexpr const char* kNotStarted = "Cannot acquire an object before calling Start";
constexpr const char* kNoneAvailable = "There are no available objects in the pool";
constexpr const char* kNotInPool = "Cannot release an object that is not in the pool";
constexpr const char* kReleaseBeforeStart = "Cannot release an object before calling Start";
constexpr const char* kNotLent = "Cannot release an object that is not in use";
constexpr const char* kActive = "You cannot perform this operation on an active ";
constexpr const char* kInactive = "You cannot perform this operation on an inactive ";
constexpr const char* kNoCreateDataModule = "There must be an OnCreateDataModule event before activating the pool";
constexpr const char* kChanging = "The pool is being started or stopped by another thread";
constexpr const char* kChangingPool = "You cannot perform this operation while another thread starts or stops the ";
constexpr const char* kPoolClassName = "TKVDataModulePool";

}  // namespace

// ---- TObjectPool -------------------------------------------------------------------------------------------------

TObjectPool::~TObjectPool() {
  try {
    if (Active()) Stop();
  } catch (...) {
    // A destroy handler that raises must not escape a destructor.
  }
}

bool TObjectPool::Active() const {
  std::lock_guard lock(FLock);
  return FActive;
}

int TObjectPool::Size() const {
  std::lock_guard lock(FLock);
  return FSize;
}

void TObjectPool::SetSize(int AValue) {
  std::lock_guard lock(FLock);
  FSize = std::max(0, AValue);
}

int TObjectPool::InUseCount() const {
  std::lock_guard lock(FLock);
  return FInUseCount;
}

bool TObjectPool::IsLent(const TObject* AObject) const {
  std::lock_guard lock(FLock);
  if (std::find(FOrphans.begin(), FOrphans.end(), AObject) != FOrphans.end()) return true;
  return std::any_of(FObjects.begin(), FObjects.end(),
                     [AObject](const TSlot& s) { return s.Object == AObject && s.InUse; });
}

void TObjectPool::DestroyObject(TObject* AObject) {
  if (OnDestroyObject)
    OnDestroyObject(this, AObject);
  else
    Free(AObject);
}

void TObjectPool::BeginChange() {
  std::lock_guard lock(FLock);
  if (FChanging) throw Exception(kChanging);
  FChanging = true;
}

void TObjectPool::EndChange() noexcept {
  std::lock_guard lock(FLock);
  FChanging = false;
}

bool TObjectPool::Changing() const {
  std::lock_guard lock(FLock);
  return FChanging;
}

void TObjectPool::Start(bool ARaise) {
  if (!OnCreateObject) throw Exception(kNoCreateHandler);
  if (!OnDestroyObject) throw Exception(kNoDestroyHandler);
  if (Active()) return;
  // The objects are made outside the lock (their handlers may take locks of their own); meanwhile the pool is
  // marked as changing, so that no other Start or Stop can replace its list of objects under it.
  BeginChange();
  std::vector<TSlot> made;
  int size = Size();
  try {
    for (int i = 0; i < size; ++i) {
      TObject* object = nullptr;
      OnCreateObject(this, object);
      if (!object) throw Exception(kNoObjectMade);
      made.push_back({object, false});
    }
  } catch (...) {
    for (TSlot& s : made) DestroyObject(s.Object);
    EndChange();
    throw;
  }
  std::lock_guard lock(FLock);
  FObjects = std::move(made);
  FInUseCount = 0;
  FActive = true;
  FRaise = ARaise;
  FChanging = false;
}

TObject* TObjectPool::Acquire() {
  std::lock_guard lock(FLock);
  if (!FActive) {
    if (FRaise) throw EAbort(kNotStarted);
    return nullptr;
  }
  auto free = std::find_if(FObjects.begin(), FObjects.end(), [](const TSlot& s) { return !s.InUse; });
  if (free == FObjects.end()) {
    if (FRaise) throw Exception(kNoneAvailable);
    return nullptr;
  }
  free->InUse = true;
  ++FInUseCount;
  return free->Object;
}

void TObjectPool::Release(TObject* AObject) {
  std::unique_lock lock(FLock);
  auto orphan = std::find(FOrphans.begin(), FOrphans.end(), AObject);
  if (AObject && orphan != FOrphans.end()) {
    FOrphans.erase(orphan);
    lock.unlock();
    DestroyObject(AObject);
    return;
  }
  auto slot = std::find_if(FObjects.begin(), FObjects.end(), [AObject](const TSlot& s) { return s.Object == AObject; });
  const char* refusal = nullptr;
  // A stopping pool still takes its lent objects back: that is what Stop waits for.
  bool stopping = !FActive && slot != FObjects.end();
  if (!AObject || (!FActive && !stopping))
    refusal = kReleaseBeforeStart;
  else if (slot == FObjects.end())
    refusal = kNotInPool;
  else if (!slot->InUse)
    refusal = kNotLent;
  if (refusal) {
    if (FRaise) throw Exception(refusal);
    return;
  }
  slot->InUse = false;
  --FInUseCount;
  FReturned.notify_all();
}

void TObjectPool::Stop() {
  std::vector<TObject*> destroy;
  {
    std::unique_lock lock(FLock);
    // While it waits for lent objects the lock is given up: the mark keeps another Start from replacing the list of
    // objects (and losing those still lent) and another Stop from destroying them twice.
    if (FChanging) throw Exception(kChanging);
    FChanging = true;
    FActive = false;
    FReturned.wait_for(lock, std::chrono::milliseconds(StopWaitMs), [this] { return FInUseCount == 0; });
    for (const TSlot& s : FObjects) {
      if (s.InUse)
        FOrphans.push_back(s.Object);  // its request still uses it: destroyed at its release
      else
        destroy.push_back(s.Object);
    }
    FObjects.clear();
    FInUseCount = 0;
    FRaise = true;
    FChanging = false;
  }
  // The handlers run outside the lock: they may take their own locks (a data module closing its connection).
  for (TObject* object : destroy) DestroyObject(object);
}

// ---- TKVDataModulePool -------------------------------------------------------------------------------------------

TKVDataModulePool::TKVDataModulePool() {
  FPool.OnCreateObject = [this](TObjectPool*, TObject*& AObject) {
    TDataModule* module = nullptr;
    if (OnCreateDataModule) OnCreateDataModule(module);
    AObject = module;
  };
  FPool.OnDestroyObject = [this](TObjectPool*, TObject*& AObject) {
    TDataModule* module = static_cast<TDataModule*>(AObject);
    if (OnFreeDataModule)
      OnFreeDataModule(module);
    else
      Free(module);  // nobody else would: each module is freed exactly once
    AObject = nullptr;
  };
}

TKVDataModulePool::~TKVDataModulePool() = default;

bool TKVDataModulePool::GetActive() const { return FPool.Active(); }

void TKVDataModulePool::CheckActive(bool AWanted) const {
  if (ComponentState().Contains(csDesigning) && !AWanted) return;
  if (GetActive() == AWanted) return;
  throw EComponentError(std::string(AWanted ? kInactive : kActive) + kPoolClassName);
}

void TKVDataModulePool::SetActive(bool AValue) {
  if (ComponentState().Contains(csLoading)) {
    FPendingActive = AValue;
    return;
  }
  if (FPool.Changing()) throw EComponentError(std::string(kChangingPool) + kPoolClassName);
  if (AValue == GetActive()) return;
  if (!AValue) {
    FPool.Stop();
    return;
  }
  if (!OnCreateDataModule) throw EComponentError(kNoCreateDataModule);
  FPool.Start(true);
}

void TKVDataModulePool::Loaded() {
  inherited::Loaded();
  if (FPendingActive) {
    FPendingActive = false;
    SetActive(true);
  }
}

void TKVDataModulePool::SetPoolCount(int AValue) {
  CheckActive(false);
  FPool.SetSize(AValue);
}

TDataModule* TKVDataModulePool::Lock() {
  CheckActive(true);
  return static_cast<TDataModule*>(FPool.Acquire());
}

void TKVDataModulePool::Unlock(TDataModule*& ADataModule) {
  if (!FPool.IsLent(ADataModule)) CheckActive(true);
  FPool.Release(ADataModule);
  ADataModule = nullptr;
}

void TKVDataModulePool::Dispose(bool Freeing) {
  try {
    if (GetActive()) FPool.Stop();
  } catch (...) {
    // Freeing must finish even when a free handler raises.
  }
  inherited::Dispose(Freeing);
}

std::string MakeUniqueDBName(const std::string& AName) {
  return (AName.empty() ? std::string("DB") : AName) + std::to_string(static_cast<long>(::syscall(SYS_gettid)));
}

}  // namespace korvella
