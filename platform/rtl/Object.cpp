// The object root: class descriptors, freeing, and TPersistent's assignment protocol.
#include "platform/rtl/Object.h"

#include "platform/rtl/Exceptions.h"

namespace korvella {

namespace {
constexpr const char* kNil = "nil";

template <class T>
void AppendInherited(std::vector<const T*>& All, const std::vector<const T*>& FromParent,
                     const std::vector<const T*>& Own) {
  All.reserve(FromParent.size() + Own.size());
  All.insert(All.end(), FromParent.begin(), FromParent.end());
  All.insert(All.end(), Own.begin(), Own.end());
}
}  // namespace

void TMetaClass::InheritPublished() {
  static const TMetaClass kNone;
  const TMetaClass& parent = Parent != nullptr ? *Parent : kNone;
  AppendInherited(AllProps, parent.AllProps, Props);
  AppendInherited(AllMethods, parent.AllMethods, Methods);
  AppendInherited(AllFields, parent.AllFields, Fields);
  HearsSiblings = HearsSiblings || parent.HearsSiblings || !AllFields.empty();
  HearsInserts = HearsInserts || parent.HearsInserts;
}

const TMetaClass& TObject::StaticClass() {
  static const TMetaClass meta = [] {
    TMetaClass m;
    m.Name = "TObject";
    return m;
  }();
  return meta;
}

void Free(TObject* Obj) noexcept {
  if (Obj == nullptr) return;
  // Freeing must always finish: a failing handler on the way out cannot keep the object alive.
  try {
    Obj->BeforeDestruction();
  } catch (...) {
    ReportSwallowedFailure("Freeing " + Obj->ClassName() + " (BeforeDestruction)");
  }
  try {
    Obj->Destroy();
  } catch (...) {
    ReportSwallowedFailure("Freeing " + Obj->ClassName() + " (Destroy)");
  }
  delete Obj;
}

void TPersistent::Assign(const TPersistent* Source) {
  if (Source != nullptr) {
    Source->AssignTo(this);
    return;
  }
  AssignTo(nullptr);
}

void TPersistent::DefineProperties(TFiler& /*Filer*/) {}

void TPersistent::AssignTo(TPersistent* Dest) const {
  // Neither side knows the other: the platform's message, with the source named first.
  const std::string source = ClassName();
  const std::string dest = Dest != nullptr ? Dest->ClassName() : kNil;
  throw EConvertError("Cannot assign a " + source + " to a " + dest);
}

}  // namespace korvella
