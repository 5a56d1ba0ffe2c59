// A fixed number of data modules (typically each holding a database connection) made in advance and lent to request
// threads: a request locks one, uses it and unlocks it. Built on TObjectPool, a general pool of objects.
//
// Stopping is safe while requests still hold objects: Stop refuses new loans at once, waits for the lent objects
// to come back (up to ten seconds), then destroys every object exactly once; an object still lent when the wait ends
// is destroyed when it is released, never while its request uses it. Releasing an object that is not lent (a second
// release) is refused, and a pool without a handler that makes its objects cannot start.
//
// Usage:
//   auto* pool = TComponent::Create<TKVDataModulePool>(ServerController);
//   pool->OnCreateDataModule = [](TDataModule*& M) { M = TDataModule::CreateNew<TTasksModule>(nullptr); };
//   pool->OnFreeDataModule = [](TDataModule*& M) { FreeAndNil(M); };
//   pool->SetActive(true);
//   TDataModule* m = pool->Lock(); ... pool->Unlock(m);        // m is null afterwards
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/classes/Classes.h"

namespace korvella {

class TObjectPool : public TObject {
 public:
  KV_CLASS(TObjectPool, TObject)
  using TObjectEvent = std::function<void(TObjectPool* Pool, TObject*& AObject)>;

  TObjectPool() = default;
  ~TObjectPool() override;

  // Makes Size objects through OnCreateObject, all free. Requires both handlers (the create handler is checked
  // first) and a create handler that supplies an object each time; on any failure the objects made so far are
  // destroyed and the pool stays inactive.
  void Start(bool ARaise);
  // The first free object, now lent; refused (or nil when raising is off) while inactive or when every object is
  // lent.
  TObject* Acquire();
  // Gives a lent object back. Refused (or ignored when raising is off) for nil, an object not of the pool and an
  // object that is not lent (a second release). After Stop gave up waiting, releasing a still-lent object destroys it.
  void Release(TObject* AObject);
  // Refuses new loans, waits for lent objects (up to StopWaitMs in all), then destroys the free objects.
  void Stop();
  // Whether a Start or Stop is under way (Stop may be waiting for lent objects). Start and Stop refuse to run beside
  // another one (Exception), so that neither replaces nor destroys the objects the other one holds; Start on an
  // active pool does nothing.
  bool Changing() const;

  bool Active() const;
  int Size() const;
  void SetSize(int AValue);
  int InUseCount() const;
  // Whether AObject is lent by this pool (also while or after Stop waits for it).
  bool IsLent(const TObject* AObject) const;

  TObjectEvent OnCreateObject;
  TObjectEvent OnDestroyObject;
  // How long Stop waits for lent objects; 10 seconds.
  int StopWaitMs = 10000;

 private:
  struct TSlot {
    TObject* Object;
    bool InUse;
  };
  void DestroyObject(TObject* AObject);
  void BeginChange();
  void EndChange() noexcept;
  mutable std::mutex FLock;
  std::condition_variable FReturned;
  std::vector<TSlot> FObjects;
  std::vector<TObject*> FOrphans;  // lent when Stop stopped waiting: destroyed at their release
  bool FActive = false;
  bool FChanging = false;
  int FSize = 20;
  int FInUseCount = 0;
  bool FRaise = true;
};

using TKVDataModuleEvent = std::function<void(TDataModule*& ADataModule)>;

class TKVDataModulePool : public TComponent {
 public:
  KV_CLASS(TKVDataModulePool, TComponent)
  TKVDataModulePool();
  ~TKVDataModulePool() override;

  bool GetActive() const;
  // True starts the pool (raising on misuse), false stops it; while loading, true waits for Loaded. Refused
  // (EComponentError) while another thread starts or stops the pool: a stop that still waits for lent data modules
  // keeps them, and a start made beside it would lose them.
  void SetActive(bool AValue);
  int GetPoolCount() const { return FPool.Size(); }
  // Refused while active.
  void SetPoolCount(int AValue);
  std::string GetVersion() const { return "2.0.0"; }
  void SetVersion(const std::string&) {}

  // A data module of the pool, now lent to the caller; refused while inactive.
  TDataModule* Lock();
  // Gives it back and sets the caller's variable to nil; refused while inactive, except for a data module lent before
  // the pool stopped (its request must be able to give it back).
  void Unlock(TDataModule*& ADataModule);
  int CurrentThreadsInUse() const { return FPool.InUseCount(); }

  TKVDataModuleEvent OnCreateDataModule;
  TKVDataModuleEvent OnFreeDataModule;

  KV_PUBLISHED_PROP(Active, GetActive, SetActive)
  KV_PUBLISHED_PROP(PoolCount, GetPoolCount, SetPoolCount)
  KV_PUBLISHED_PROP(Version, GetVersion, SetVersion)
  KV_PUBLISHED_VAR(OnCreateDataModule)
  KV_PUBLISHED_VAR(OnFreeDataModule)

 protected:
  void Loaded() override;
  void Dispose(bool Freeing) override;

 private:
  void CheckActive(bool AWanted) const;
  TObjectPool FPool;
  bool FPendingActive = false;
};

// AName (or "DB" when empty) followed by the decimal id of the calling thread, for per-thread database objects.
std::string MakeUniqueDBName(const std::string& AName);

}  // namespace korvella
