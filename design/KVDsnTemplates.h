// The source templates of the wizards: text resources of the package (design/templates), one per kind of
// generated file, filled positionally. Each "%s" takes the next argument in order; arguments beyond the last "%s"
// are ignored; a template with more "%s" than arguments is refused (a generated file with a bare "%s" in it would
// not build). Test units also carry "%classname%", replaced before the filling. Also here: the fill-in texts that
// depend on the generation settings (main-form registration, new-session handler, controller form slots).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace korvella {

// A template that is not in the package, or arguments that do not fill it.
class EKVTemplateError : public Exception {
 public:
  using Exception::Exception;
};

// The template's text, byte for byte; raises EKVTemplateError when the package has none of that name.
std::string LoadTemplate(std::string_view AName);
// Fills the "%s" positions of AText with AArgs in order.
std::string FillTemplate(std::string_view AText, const std::vector<std::string>& AArgs);
// Every "%classname%" (any letter case) of AText replaced by AClassName.
std::string ReplaceClassName(std::string_view AText, const std::string& AClassName);
// LoadTemplate then FillTemplate.
std::string ExpandTemplate(std::string_view AName, const std::vector<std::string>& AArgs);
// The names of every template of the package.
std::vector<std::string> TemplateNames();
// Package unload: the templates leave the resource registry, since the package's memory holds them.
void FinalizeKVDsnTemplates();

// ---- fill-in texts ---------------------------------------------------------------------------------------------

// The main form's start-up registration of the class "T" + AFormName (empty: not the main form).
std::string MainFormRegistration(const std::string& AFormName, bool AMainForm);
// The server controller's handler that gives every new session its user session.
std::string NewSessionHandler();
// Its declaration in the controller's class.
std::string NewSessionDeclaration();
// The controller header's includes: the user session, and the pooled data module with the pool.
std::string ServerControllerIncludes(bool APool);
// The four slots of the controller's form file.
std::vector<std::string> ServerControllerFormSlots(bool APool);
// The arguments of a web-server extension's CMakeLists.txt (KV_BCB_ISAPI_PROJECT_CMAKE) for the project AName: its
// units as a stand-alone project has them (ApplicationUnitsCMake), linked into the module; the thread pool sets the
// threads of Apache's one server process in the configuration the build writes (a pool of 64 threads, kept ready),
// without it Apache's own default of 25.
std::vector<std::string> ExtensionProjectOptions(const std::string& AName, bool AThreadPool);

// ---- build descriptions ------------------------------------------------------------------------------------------
// Every program that runs an application's units links them from one target made here, an object library: the units
// register their classes (forms, frames, the server controller) when the program starts, and an object library hands
// every unit to what links it, where a static library would leave out the units nothing calls, and their
// registrations with them. Project kinds add their program (the stand-alone one, the extension's module, the test project)
// around it.

// The target of AProject's units: AProject followed by "Units".
std::string UnitsTargetName(const std::string& AProject);
// The build description of AProject's units: every unit of the project folder but the program's (a form or frame
// added later is built at the next configure), with the form files embedded.
std::string ApplicationUnitsCMake(const std::string& AProject);
// The test project's part that brings in the application under test, AApplication, from its folder AFolder (relative
// to the test project's); a note on linking one when AApplication is empty.
std::string TestedApplicationCMake(const std::string& AApplication, const std::string& AFolder);
// What the test program links: the application's units, or the framework alone without an application.
std::string TestedApplicationTarget(const std::string& AApplication);

}  // namespace korvella
