// The source templates of the wizards (see KVDsnTemplates.h).
#include "design/KVDsnTemplates.h"

#include "platform/rtl/Resources.h"
#include "platform/rtl/SysUtils.h"

// Declares the module whose registration function RegisterTemplates calls.
KV_DECLARE_RESOURCE_MODULE(korvelladsn);

namespace korvella {

namespace {

constexpr std::string_view kModule = "korvelladsn";
// Only this exact pair of characters marks a position; the filling has no escape for it.
constexpr std::string_view kPlaceholder = "%s";
constexpr std::string_view kClassNameMarker = "%classname%";
constexpr std::string_view kMissing = "The package has no source template %s.";
constexpr std::string_view kTooFewArgs = "Source template needs more than %d arguments.";
// A separator line of the generated C++ sources: "//" and 75 "-".
const std::string kSeparator = "//" + std::string(75, '-');

// On first use (the wizards also run where the package was not loaded as a package), and again after the package
// withdrew them when it was unloaded.
void RegisterTemplates() {
  // Registers only while the module lists no names, so repeated calls register once, and the first
  // call after FinalizeKVDsnTemplates registers again.
  if (ResourceNames(kModule).empty()) korvella_register_resources_korvelladsn();
}

}  // namespace

// An empty list takes every template out of the resource registry.
void FinalizeKVDsnTemplates() { RegisterResourceModule(kModule, {}); }

std::string LoadTemplate(std::string_view AName) {
  RegisterTemplates();
  const TResourceBlob* blob = FindResource(kModule, AName);
  if (blob == nullptr) throw EKVTemplateError(Format(kMissing, std::string(AName)));
  // Copied, so the text outlives the package's unload.
  return std::string(blob->Data);
}

std::vector<std::string> TemplateNames() {
  RegisterTemplates();
  std::vector<std::string> names;
  // Copied into strings, since the listed views refer to the registry's entries.
  for (std::string_view name : ResourceNames(kModule)) names.emplace_back(name);
  return names;
}

// Scans AText, never the result, so a "%s" inside an argument is inserted as it stands. With
// "a%sb%sc" and {"X", "Y", "Z"} the result is "aXbYc" and "Z" is ignored; with {"X"} the second
// "%s" finds next equal to the size, 1, and throws.
std::string FillTemplate(std::string_view AText, const std::vector<std::string>& AArgs) {
  std::string result;
  std::size_t next = 0;
  std::size_t from = 0;
  for (std::size_t at = AText.find(kPlaceholder); at != std::string_view::npos; at = AText.find(kPlaceholder, from)) {
    if (next == AArgs.size()) throw EKVTemplateError(Format(kTooFewArgs, static_cast<int>(AArgs.size())));
    result.append(AText.substr(from, at - from)).append(AArgs[next++]);
    from = at + kPlaceholder.size();
  }
  // Appends the text after the last placeholder, all of AText when it has none.
  return result.append(AText.substr(from));
}

std::string ReplaceClassName(std::string_view AText, const std::string& AClassName) {
  // Every occurrence is replaced, in any letter case.
  return StringReplace(AText, kClassNameMarker, AClassName, {rfReplaceAll, rfIgnoreCase});
}

std::string ExpandTemplate(std::string_view AName, const std::vector<std::string>& AArgs) {
  return FillTemplate(LoadTemplate(AName), AArgs);
}

// For "MainForm" it writes a function calling TMainForm::SetAsMainForm(&TMainForm::StaticClass());
// the comma expression runs it while kMainFormSet is initialized at start-up, then yields true.
std::string MainFormRegistration(const std::string& AFormName, bool AMainForm) {
  if (!AMainForm) return {};
  const std::string cls = "T" + AFormName;
  return "void setAsMainForm() {\n"
         "  " + cls + "::SetAsMainForm(&" + cls + "::StaticClass());\n"
         "}\n"
         "const bool kMainFormSet = (setAsMainForm(), true);\n";
}

std::string NewSessionHandler() {
  // Starts with an empty line and ends with the separator line and its line break.
  return "\n"
         "void TKVServerController::KVServerControllerBaseNewSession(\n"
         "      korvella::TKVApplication* ASession, korvella::TKVBaseForm*& /*VMainForm*/)\n"
         "{\n"
         "  ASession->SetData(korvella::TComponent::Create<TKVUserSession>(ASession));\n"
         "}\n" +
         kSeparator + "\n";
}

std::string NewSessionDeclaration() {
  // Ends without a line break after the published-method macro.
  return "\n"
         "  void KVServerControllerBaseNewSession(\n"
         "      korvella::TKVApplication* ASession, korvella::TKVBaseForm*& VMainForm);\n"
         "  KV_PUBLISHED_METHOD(KVServerControllerBaseNewSession)";
}

std::string ServerControllerIncludes(bool APool) {
  std::string includes = "#include \"UserSessionUnit.h\"\n";
  if (APool) includes += "#include \"DatamoduleUnit.h\"\n";
  return includes;
}

// Both cases give four entries, the form template's count: without the pool the OnNewSession line
// and three empty ones; with it also the OnCreate line and the pool object, the second entry
// staying empty.
std::vector<std::string> ServerControllerFormSlots(bool APool) {
  std::vector<std::string> slots = {" OnNewSession = KVServerControllerBaseNewSession\n", ""};
  if (!APool) return {slots[0], "", "", ""};
  slots.push_back(" OnCreate = KVServerControllerBaseCreate\n");
  slots.push_back(
      "  object Pool: TKVDataModulePool\n"
      "   OnCreateDataModule = PoolCreateDataModule\n"
      "   OnFreeDataModule = PoolFreeDataModule\n"
      "   PoolCount = 20\n"
      "   Active = False\n"
      "   Version = '0.1.1b'\n"
      "   Left = 60\n"
      "   Top = 12\n"
      "  end\n");
  return slots;
}

// Eighteen arguments in the template's order: AName four times, the units build text, the units
// target, AName four times, the units target, the threads comment, AName three times, the thread
// lines, AName. For "Shop" the units target is "ShopUnits".
std::vector<std::string> ExtensionProjectOptions(const std::string& AName, bool AThreadPool) {
  const std::string threadsComment = AThreadPool ? "whose pool of 64 threads serves every request (the thread pool):"
                                                 : "whose 25 threads (Apache's default) serve every request:";
  const std::string threads = AThreadPool ? "ThreadLimit 64\nThreadsPerChild 64\nMaxRequestWorkers 64\n"
                                          : "ThreadsPerChild 25\nMaxRequestWorkers 25\n";
  const std::string units = UnitsTargetName(AName);
  std::vector<std::string> args(4, AName);
  args.insert(args.end(), {ApplicationUnitsCMake(AName), units, AName, AName, AName, AName, units, threadsComment});
  args.insert(args.end(), {AName, AName, AName, threads, AName});
  return args;
}

// "Shop" gives "ShopUnits".
std::string UnitsTargetName(const std::string& AProject) { return AProject + "Units"; }

std::string ApplicationUnitsCMake(const std::string& AProject) {
  const std::string units = UnitsTargetName(AProject);
  return "# The application's units: every unit of the project folder but the program, so that a form or frame added\n"
         "# later is built at the next configure. Each registers its classes when the program starts; an object library\n"
         "# hands every unit to what links it (a static library would leave out the units that nothing calls, and their\n"
         "# registrations with them). The test project links them too.\n"
         "file(GLOB _units CONFIGURE_DEPENDS \"${CMAKE_CURRENT_SOURCE_DIR}/*.cpp\")\n"
         "list(REMOVE_ITEM _units \"${CMAKE_CURRENT_SOURCE_DIR}/" + AProject + ".cpp\")\n"
         "add_library(" + units + " OBJECT ${_units})\n"
         "target_include_directories(" + units + " PUBLIC \"${CMAKE_CURRENT_SOURCE_DIR}\")\n"
         "target_link_libraries(" + units + " PUBLIC Korvella::korvella_start)\n"
         "# The form files become named constants for RegisterFormClass (KVFormFiles.h).\n"
         "korvella_embed_forms(TARGET " + units + " DIR \"${CMAKE_CURRENT_SOURCE_DIR}/forms\")\n";
}

namespace {

// AText for the inside of a quoted CMake argument: the backslash, the double quote and the dollar sign escaped, so
// that any folder name stays one argument and references no variable.
std::string CMakeEscaped(const std::string& AText) {
  std::string escaped;
  for (const char c : AText) {
    // Each backslash, quote and dollar sign gets a backslash before it: a"b$c becomes a\"b\$c.
    if (c == '\\' || c == '"' || c == '$') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::string TestedApplicationCMake(const std::string& AApplication, const std::string& AFolder) {
  // With no application the text is only a note and adds no subdirectory.
  if (AApplication.empty())
    return "\n"
           "# No application was open when this project was made: to test one, link its units (the target named after\n"
           "# the application followed by \"Units\") instead of the framework alone.\n";
  const std::string units = UnitsTargetName(AApplication);
  return "\n"
         "# The application under test, " + AApplication + ": its units and forms, from its own folder unless this\n"
         "# build has them already.\n"
         "if(NOT TARGET " + units + ")\n"
         "  add_subdirectory(\"${CMAKE_CURRENT_SOURCE_DIR}/" + CMakeEscaped(AFolder) + "\" " + AApplication + ")\n"
         "endif()\n";
}

std::string TestedApplicationTarget(const std::string& AApplication) {
  // An empty name links the framework's start target alone.
  return AApplication.empty() ? std::string("Korvella::korvella_start") : UnitsTargetName(AApplication);
}

}  // namespace korvella
