// The source templates of the wizards (see KVDsnTemplates.h).
#include "design/KVDsnTemplates.h"

#include <mutex>

#include "platform/rtl/Resources.h"
#include "platform/rtl/SysUtils.h"

KV_DECLARE_RESOURCE_MODULE(korvelladsn);

namespace korvella {

namespace {

constexpr std::string_view kModule = "korvelladsn";
constexpr std::string_view kPlaceholder = "%s";
constexpr std::string_view kClassNameMarker = "%classname%";
constexpr std::string_view kMissing = "The package has no source template %s.";
constexpr std::string_view kTooFewArgs = "Source template needs more than %d arguments.";
// A separator line of the generated C++ sources: "//" and 75 "-".
const std::string kSeparator = "//" + std::string(75, '-');

void RegisterTemplates() {
  static std::once_flag once;
  std::call_once(once, [] { korvella_register_resources_korvelladsn(); });
}

}  // namespace

std::string LoadTemplate(std::string_view AName) {
  RegisterTemplates();
  const TResourceBlob* blob = FindResource(kModule, AName);
  if (blob == nullptr) throw EKVTemplateError(Format(kMissing, std::string(AName)));
  return std::string(blob->Data);
}

std::vector<std::string> TemplateNames() {
  RegisterTemplates();
  std::vector<std::string> names;
  for (std::string_view name : ResourceNames(kModule)) names.emplace_back(name);
  return names;
}

std::string FillTemplate(std::string_view AText, const std::vector<std::string>& AArgs) {
  std::string result;
  std::size_t next = 0;
  std::size_t from = 0;
  for (std::size_t at = AText.find(kPlaceholder); at != std::string_view::npos; at = AText.find(kPlaceholder, from)) {
    if (next == AArgs.size()) throw EKVTemplateError(Format(kTooFewArgs, static_cast<int>(AArgs.size())));
    result.append(AText.substr(from, at - from)).append(AArgs[next++]);
    from = at + kPlaceholder.size();
  }
  return result.append(AText.substr(from));
}

std::string ReplaceClassName(std::string_view AText, const std::string& AClassName) {
  return StringReplace(AText, kClassNameMarker, AClassName, {rfReplaceAll, rfIgnoreCase});
}

std::string ExpandTemplate(std::string_view AName, const std::vector<std::string>& AArgs) {
  return FillTemplate(LoadTemplate(AName), AArgs);
}

std::string MainFormRegistration(const std::string& AFormName, bool AMainForm) {
  if (!AMainForm) return {};
  const std::string cls = "T" + AFormName;
  return "void setAsMainForm() {\n"
         "  " + cls + "::SetAsMainForm(&" + cls + "::StaticClass());\n"
         "}\n"
         "const bool kMainFormSet = (setAsMainForm(), true);\n";
}

std::string NewSessionHandler() {
  return "\n"
         "void TKVServerController::KVServerControllerBaseNewSession(\n"
         "      korvella::TKVApplication* ASession, korvella::TKVBaseForm*& /*VMainForm*/)\n"
         "{\n"
         "  ASession->SetData(korvella::TComponent::Create<TKVUserSession>(ASession));\n"
         "}\n" +
         kSeparator + "\n";
}

std::string NewSessionDeclaration() {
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

std::vector<std::string> ExtensionProjectOptions(const std::string& AName, bool AThreadPool) {
  const std::string threadsComment = AThreadPool ? "whose pool of 64 threads serves every request (the thread pool):"
                                                 : "whose 25 threads (Apache's default) serve every request:";
  const std::string threads = AThreadPool ? "ThreadLimit 64\nThreadsPerChild 64\nMaxRequestWorkers 64\n"
                                          : "ThreadsPerChild 25\nMaxRequestWorkers 25\n";
  std::vector<std::string> args(9, AName);
  args.push_back(threadsComment);
  args.insert(args.end(), {AName, AName, AName, threads, AName});
  return args;
}

}  // namespace korvella
