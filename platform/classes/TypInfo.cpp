// Published-member look-ups, enumeration name tables, defaults and identifier conversions of integer types.
#include "platform/classes/TypInfo.h"

#include <algorithm>

#include "platform/classes/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace korvella {

namespace {

// Strips spaces, tabs, CR and LF at both ends; an all-blank input gives an empty view.
std::string_view TrimBlanks(std::string_view S) {
  const auto first = S.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = S.find_last_not_of(" \t\r\n");
  return S.substr(first, last - first + 1);
}

// Compares with SameName and returns null when nothing matches.
template <class T>
const T* FindByName(const std::vector<const T*>& List, std::string_view Name) noexcept {
  // Later declarations win, so that a class may publish again what an ancestor published.
  for (auto it = List.rbegin(); it != List.rend(); ++it)
    if (SameName((*it)->Name, Name)) return *it;
  return nullptr;
}

// The conversion pair for one integer type name; either function may be empty, and callers test
// for that.
struct TIntegerConsts {
  std::string TypeName;
  TIdentToInt IdentToInt;
  TIntToIdent IntToIdent;
};
// A function-local static, built on first use. It is read under the name-space read lock and
// changed only under the write lock.
std::vector<TIntegerConsts>& IntegerConstsList() {
  static std::vector<TIntegerConsts> list;
  return list;
}
// RegisterIntegerConsts keeps at most one entry per type name (compared with SameText), so the
// first match is the only one.
const TIntegerConsts* FindIntegerConsts(std::string_view TypeName) {
  for (const TIntegerConsts& c : IntegerConstsList())
    if (SameText(c.TypeName, TypeName)) return &c;
  return nullptr;
}

}  // namespace

// Returns the position of the first name equal by SameName, or -1 when none matches.
int TEnumInfo::IndexOf(std::string_view Name) const noexcept {
  for (std::size_t i = 0; i < Names.size(); ++i)
    if (SameName(Names[i], Name)) return static_cast<int>(i);
  return -1;
}

// Negative or too-large ordinals give an empty view.
std::string_view TEnumInfo::NameOf(std::int64_t Ordinal) const noexcept {
  if (Ordinal < 0 || Ordinal >= static_cast<std::int64_t>(Names.size())) return {};
  return Names[static_cast<std::size_t>(Ordinal)];
}

// Splits on commas, trims each piece and drops empty pieces, so ordinals are positions among the
// names that remain. Example: "A, B,,C " gives A=0, B=1, C=2.
TEnumInfo MakeEnumInfo(std::string_view TypeName, std::string_view CommaList) {
  TEnumInfo info;
  info.TypeName = std::string(TypeName);
  while (!CommaList.empty()) {
    const std::size_t comma = CommaList.find(',');
    const std::string_view name = TrimBlanks(CommaList.substr(0, comma));
    if (!name.empty()) info.Names.emplace_back(name);
    // The last piece has no comma after it, which ends the loop.
    if (comma == std::string_view::npos) break;
    CommaList.remove_prefix(comma + 1);
  }
  return info;
}

namespace detail {
std::string_view TypeNameOf(TPropKind Kind) noexcept {
  // Indexed by kind; kinds without a fixed type name map to an empty string.
  static constexpr std::string_view kNames[] = {"Integer", "Boolean", "", "", "String", "Double", "TDateTime",
                                                "",        "",        "", "", "",       "TBytes"};
  return kNames[Kind];
}
}  // namespace detail

// Events are default when unassigned, and object-valued kinds when null, whatever the prototype
// holds. Other kinds count as default only when they equal the prototype. With AlwaysStored or no
// prototype they never count as default, so they are always written.
bool TPropInfo::IsDefault(const TObject* Instance, const TObject* Prototype) const {
  switch (Kind) {
    case pkEvent:
      return !GetMethod(Instance).Assigned;
    case pkComponent:
    case pkPersistent:
    case pkStrings:
    case pkCollection:
      return GetObj(Instance) == nullptr;
    default:
      break;
  }
  if (AlwaysStored || Prototype == nullptr) return false;
  switch (Kind) {
    case pkFloat:
    case pkDateTime:
      // Floating values are compared exactly.
      return GetFloat(Instance) == GetFloat(Prototype);
    case pkString:
    case pkBinary:
      return GetStr(Instance) == GetStr(Prototype);
    default:
      // Integers, booleans, enumerations and sets are compared by ordinal.
      return GetOrd(Instance) == GetOrd(Prototype);
  }
}

bool TPropInfo::IsDefault(const TObject* Instance) const {
  // Uses the prototype of the instance's own class.
  return IsDefault(Instance, ClassPrototype(Instance->ClassType()));
}

const TPropInfo* FindPropInfo(TClass Class, std::string_view Name) noexcept {
  // A null class finds nothing.
  return Class != nullptr ? FindByName(Class->AllProps, Name) : nullptr;
}

const TMethodInfo* FindMethodInfo(TClass Class, std::string_view Name) noexcept {
  return Class != nullptr ? FindByName(Class->AllMethods, Name) : nullptr;
}

const TFieldInfo* FindFieldInfo(TClass Class, std::string_view Name) noexcept {
  return Class != nullptr ? FindByName(Class->AllFields, Name) : nullptr;
}

void RegisterIntegerConsts(std::string_view TypeName, TIdentToInt IdentToInt, TIntToIdent IntToIdent) {
  // Any earlier registration for the same type name is removed first, and the new one goes to the
  // end of the list.
  TNameSpaceWriteLock lock;
  auto& list = IntegerConstsList();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const TIntegerConsts& c) { return SameText(c.TypeName, TypeName); }),
             list.end());
  list.push_back(TIntegerConsts{std::string(TypeName), std::move(IdentToInt), std::move(IntToIdent)});
}

bool IdentToIntConst(std::string_view TypeName, std::string_view Ident, std::int64_t& Value) {
  TNameSpaceReadLock lock;
  const TIntegerConsts* consts = FindIntegerConsts(TypeName);
  // False when the type name is not registered, the converter is missing, or the converter rejects
  // the identifier.
  return consts != nullptr && consts->IdentToInt && consts->IdentToInt(Ident, Value);
}

bool IntConstToIdent(std::string_view TypeName, std::int64_t Value, std::string& Ident) {
  TNameSpaceReadLock lock;
  const TIntegerConsts* consts = FindIntegerConsts(TypeName);
  return consts != nullptr && consts->IntToIdent && consts->IntToIdent(Value, Ident);
}

}  // namespace korvella
