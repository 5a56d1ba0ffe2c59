// The data-access classes of form files (see DataClasses.h).
#include "platform/data/DataClasses.h"

#include "platform/classes/Classes.h"
#include "platform/data/DB.h"
#include "platform/data/SQLConnection.h"
#include "platform/data/SQLQuery.h"

namespace korvella {

namespace {

// The classes registered and unregistered together; a class added here becomes nameable in form
// files once InitializeDataClasses runs.
const TClass kDataClasses[] = {&TSQLConnection::StaticClass(), &TSQLQuery::StaticClass(),
                                   &TDataSource::StaticClass()};

}  // namespace

void InitializeDataClasses() {
  for (const TClass c : kDataClasses) RegisterClass(c);
}

void FinalizeDataClasses() {
  // Unregisters the same classes that InitializeDataClasses registered.
  for (const TClass c : kDataClasses) UnRegisterClass(c);
}

}  // namespace korvella
