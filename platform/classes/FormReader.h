// Building components from form resources.
//
// A read runs under the global name-space write lock and builds as the parser (FormParser.h) goes: it creates
// each `object` by its registered class name with the root as owner (csLoading set before its init chain runs),
// names it, hands it its enclosing component (SetParentComponent), sets its properties in the resource's order
// (nested paths such as Font.Size, string lists, collections, data defined through DefineProperties), binds
// events to the root's published methods, fixes up component references once everything is read (also
// "Form.Comp" references to other roots found through FindGlobalComponent) and finally calls Loaded on every
// component read, in reading order (root first).
//
// Inline frames: an `inline` object is created like any other and builds its own components from its class's
// resource. Inside its block (and below it) the frame takes the root's place as owner: `inherited` entries name
// the frame's components, new objects are owned and named by the frame, and plain references look in the frame
// before the root. Events there still bind to the root being read, whose handlers the resource names and the
// writer writes back.
//
// Failures: malformed text raises EParserError; anything that does not fit the classes (unknown class,
// property or value, wrong type, missing component or method) raises EReadError. Both messages name the place
// ("at line L, column C"), at their end but for a class that is not registered, whose message goes on with what
// registers it; property errors begin "Error reading Component.Property: ". A resource read from a file the
// application registered with its name (RegisterFormResource, RegisterFormClass) has the file's name and ": " before
// the message. After a failure every component the read created has been freed and the others are out of the loading
// state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/classes/FormParser.h"

namespace korvella {

class TStream;

// Reads a resource into Instance, or, when Instance is nullptr, into a new component of the resource's class
// created with Owner (freed again when the read fails). Returns the root.
TComponent* ReadComponentFromText(std::string_view Text, TComponent* Instance = nullptr, TComponent* Owner = nullptr);
TComponent* ReadComponentFromStream(TStream& Stream, TComponent* Instance = nullptr, TComponent* Owner = nullptr);
TComponent* ReadComponentResFile(const std::string& FileName, TComponent* Instance = nullptr,
                                 TComponent* Owner = nullptr);

// From a read proc of DefineProperties during a form read: reads a collection value (`< item ... end >`) into
// Target, each item as a published collection's item is read (events bind to the root being read). EReadError when
// no read is under way on this thread or the value is no collection.
void ReadCollectionValue(TCollection& Target, const TFormValue& Value);
// Reads into Instance the form resources of its class and of its ancestors below RootAncestor (the most
// distant first, as one read: Loaded runs once at the end). False when no class on the way has a resource.
bool InitInheritedComponent(TComponent* Instance, TClass RootAncestor);

// Form resources are looked up by class name (ignoring case): first among the texts bound to classes, then in the
// embedded-resource modules added here, in the order they were added.
void AddFormResourceModule(std::string_view Module);
void RemoveFormResourceModule(std::string_view Module);
std::optional<std::string_view> FindFormResource(std::string_view ClassName);

// Binds AText, the form file of AClass named AFileName (the name reading errors give), to the class (replacing an
// earlier binding; empty text removes it). The text must live as long as the program, as embedded form files do
// (cmake/EmbedForms.cmake).
void RegisterFormResource(TClass AClass, std::string_view AText, std::string_view AFileName = {});
// The name of the form file bound to AClass or, without one, to its nearest ancestor that has one; empty when none.
std::string FormResourceName(TClass AClass);

// What to do about a class that a form file names but nobody registered, for the classes of libraries that an
// application starts itself (their init functions register them): the advice for a class of that name, or empty for
// the general one (register it with RegisterClass). Set by the runtime at start-up; nullptr for none.
using TUnregisteredClassAdvice = std::string (*)(std::string_view AClassName);
void SetUnregisteredClassAdvice(TUnregisteredClassAdvice AAdvice);

// One line per form class of an application: registers T so that form files can name it and binds T's form file to
// it, from the application's init function: RegisterFormClass<TMainForm>(formfiles::MainForm).
template <class T>
void RegisterFormClass(std::string_view AFormText, std::string_view AFileName = {}) {
  RegisterFormResource(&T::StaticClass(), AFormText, AFileName);
  RegisterClass(&T::StaticClass());
}

// The members of AClass, of the names ADeclared lists, that its form file's components would bind but that the class
// does not publish: reading the form file then fails at such a component instead of leaving the member null.
// Replaces what was noted for the class before.
void RegisterUnpublishedMembers(TClass AClass, const std::vector<std::string_view>& ADeclared);

// Whether T has an accessible data member Name that holds a pointer: the field a component of that name binds.
#define KV_FORM_MEMBER(T, Name)                                                        \
  requires {                                                                           \
    requires std::is_member_object_pointer_v<decltype(&T::Name)> &&                    \
                 std::is_pointer_v<std::remove_cvref_t<decltype(std::declval<T&>().Name)>>; \
  }

// The same for a form file embedded by the build (cmake/EmbedForms.cmake), which also knows its file's name (which
// reading errors give) and the names of the components it holds: the build asks T which of them it declares members
// for, so that a member whose published field line was forgotten is named when the form is read, instead of staying
// null.
template <class T, class TFormFile>
  requires requires { TFormFile::template DeclaredMembers<T>(); }
void RegisterFormClass(const TFormFile& AFormFile) {
  RegisterFormClass<T>(static_cast<std::string_view>(AFormFile), TFormFile::FileName);
  RegisterUnpublishedMembers(&T::StaticClass(), TFormFile::template DeclaredMembers<T>());
}

}  // namespace korvella
