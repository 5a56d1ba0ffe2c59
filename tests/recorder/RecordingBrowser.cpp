// A browser for recording sessions through the host (see RecordingBrowser.h).
#include "tests/recorder/RecordingBrowser.h"

#include <cstdint>
#include <map>
#include <regex>
#include <stdexcept>

#include "platform/rtl/Escape.h"
#include "tests/host/TestClient.h"

namespace korvella::test {

namespace {

namespace http = boost::beast::http;

// The content type of every POST this browser sends; Headers adds it only when AForm is true,
// after the agent header and before any Cookie line.
constexpr std::string_view kFormHeader = "Content-Type: application/x-www-form-urlencoded\r\n";
// The marker of the page's own form: PageForm starts from the tag that holds this text, and Submit
// takes a reply as a whole page only when it contains it.
constexpr std::string_view kPageFormName = "name=\"SubmitForm\"";
// Follows the page's URL base to form a callback's target; the escaped callback name comes right
// after the '='.
constexpr std::string_view kCallbackPath = "/callback?callback=";
// Repeated from the page's hidden field of this name into the query of each GET callback.
constexpr std::string_view kProofField = "KV_Token";
// Query parameter that numbers GET callbacks, taken from FRequests.
constexpr std::string_view kUniqueField = "AjaxRequestUniqueId";
// The cookie that carries the session's id.
const std::string kSessionCookie = "KV_CustomTrackID";
// The fields of the page's form that a POST callback carries besides the controls typed into (the browser runtime's
// list).
const std::vector<std::string> kPageFields = {"KV_Action", "KV_ActionParam", "KV_FormName",   "KV_FormClass", "KV_width",
                                              "KV_height", "KV_TrackID_",    "KV_SessionID_", "KV_Token"};

// The named character references the host writes, and the code points they stand for.
const std::map<std::string, std::uint32_t> kNamedEntities = {
    {"quot", '"'}, {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"nbsp", 0xA0}};

// The text an attribute value or an element's content stands for.
std::string HTMLText(const std::string& AMarkup) {
  // Only hex and decimal numeric references and the five named ones are decoded; any other '&'
  // sequence is copied through as it stands.
  static const std::regex entity("&(#x[0-9a-fA-F]+|#[0-9]+|quot|amp|lt|gt|nbsp);");
  std::string text;
  auto from = AMarkup.cbegin();
  // Copies the markup between matches unchanged and appends each reference as UTF-8. Example:
  // "a&#x41;&lt;" gives "aA<": "#x41" is not in the table, name[1] is 'x', so "41" is parsed base
  // 16 to 65.
  for (std::sregex_iterator it(AMarkup.begin(), AMarkup.end(), entity), end; it != end; ++it) {
    text.append(from, (*it)[0].first);
    from = (*it)[0].second;
    const std::string name = (*it)[1];
    const auto named = kNamedEntities.find(name);
    // For a named reference this flag is meaningless, but it is only used when the table lookup
    // fails, that is for numeric ones.
    const bool hex = name[1] == 'x';
    AppendUTF8(text, named != kNamedEntities.end()
                         ? named->second
                         : static_cast<std::uint32_t>(std::stoul(name.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10)));
  }
  return text.append(from, AMarkup.cend());
}

// The attributes of a tag's text (names in lower case), values as text.
std::map<std::string, std::string> Attributes(const std::string& ATag) {
  // An attribute is a name, optionally with a double-quoted value; a bare attribute such as
  // SELECTED maps to "". An unquoted value is not read as a value, and its text matches as further
  // names. The tag's own name (e.g. "form") also matches, with "".
  static const std::regex attribute("([A-Za-z_][-A-Za-z0-9_]*)(?:\\s*=\\s*\"([^\"]*)\")?");
  std::map<std::string, std::string> attributes;
  for (std::sregex_iterator it(ATag.begin(), ATag.end(), attribute), end; it != end; ++it) {
    std::string name = (*it)[1];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // emplace keeps the first value when a name repeats.
    attributes.emplace(name, HTMLText((*it)[2]));
  }
  return attributes;
}

// The page's form: its action and its hidden fields in order. What lies outside it is the page's controls.
struct TPageForm {
  std::string Action;
  TRecordingBrowser::TFields Fields;
  // Offsets of the form tag's '<' and of its "</form>"; both stay npos when the page has no form,
  // which ControlValues reads as "the whole page is controls".
  std::size_t Begin = std::string::npos, End = std::string::npos;
};

// Finds the marker, backs up to the '<' of the tag holding it, and reads up to the first "</form>"
// after it; with no closing tag the block runs to the end of the page. Without the marker the
// result is empty, with both offsets npos.
TPageForm PageForm(const std::string& APage) {
  TPageForm form;
  const std::size_t named = APage.find(kPageFormName);
  if (named == std::string::npos) return form;
  form.Begin = APage.rfind('<', named);
  form.End = APage.find("</form>", named);
  const std::string block = APage.substr(form.Begin, form.End - form.Begin);
  // The action comes from the opening tag alone, so an action attribute inside the form's contents
  // is never read.
  form.Action = Attributes(block.substr(0, block.find('>')))["action"];
  static const std::regex input("<input\\b([^>]*)>", std::regex::icase);
  for (std::sregex_iterator it(block.begin(), block.end(), input), end; it != end; ++it) {
    std::map<std::string, std::string> a = Attributes((*it)[1]);
    // Unnamed inputs are skipped; a named input without a value attribute gives "".
    if (!a["name"].empty()) form.Fields.emplace_back(a["name"], a["value"]);
  }
  return form;
}

// The values of the page's controls by field name, as the browser reads them: inputs, text areas and the chosen
// option of a select.
std::map<std::string, std::string> ControlValues(const std::string& APage, const TPageForm& AForm) {
  std::map<std::string, std::string> values;
  // The form block is cut out so that its hidden inputs are not read a second time as controls.
  const std::string page = AForm.Begin == std::string::npos
                               ? APage
                               : APage.substr(0, AForm.Begin) + APage.substr(AForm.End);
  // One pattern for control tags and for selected options; an option match leaves group 1 empty. A
  // textarea's content is captured only when it holds no '<'.
  static const std::regex control(
      "<(input|textarea|select)\\b([^>]*)>(?:([^<]*)</textarea>)?|<option\\b[^>]*\\bSELECTED\\b[^>]*>", std::regex::icase);
  // Name of the select whose options are being read: set at a select tag and cleared after its
  // first selected option, so only that option counts, and a selected option outside a named
  // select is ignored.
  std::string select;
  for (std::sregex_iterator it(page.begin(), page.end(), control), end; it != end; ++it) {
    std::string kind = (*it)[1];
    for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Empty kind means the option alternative matched.
    if (kind.empty()) {
      if (!select.empty()) values[select] = Attributes((*it)[0])["value"];
      select.clear();
      continue;
    }
    std::map<std::string, std::string> a = Attributes((*it)[2]);
    const std::string& name = a["name"];
    if (name.empty()) continue;
    if (kind == "select") select = name;
    else if (kind == "textarea") values[name] = HTMLText((*it)[3]);
    else if (a["type"] != "checkbox" && a["type"] != "radio") values[name] = a["value"];
  }
  return values;
}

// Escapes each name and value and joins the pairs with '&' in the given order; an empty list gives
// an empty body.
std::string Encoded(const TRecordingBrowser::TFields& AFields) {
  std::string body;
  for (const auto& [name, value] : AFields)
    body += (body.empty() ? "" : "&") + EscapeURLComponent(name) + "=" + EscapeURLComponent(value);
  return body;
}

// Replaces the value of the first field named AName, or appends the pair at the end, so existing
// fields keep their place in the body.
void Override(TRecordingBrowser::TFields& VFields, const std::string& AName, const std::string& AValue) {
  for (auto& [name, value] : VFields)
    if (name == AName) {
      value = AValue;
      return;
    }
  VFields.emplace_back(AName, AValue);
}

// Callbacks are addressed relative to this base, so a page without it raises at once, with the
// whole page in the message.
std::string URLBase(const std::string& APage) {
  static const std::regex base("var GURLBase=\"([^\"]*)\";");
  std::smatch match;
  if (!std::regex_search(APage, match, base)) throw std::runtime_error("the page names no URL base:\n" + APage);
  return match[1];
}

}  // namespace

// One Cookie line holds every kept cookie as name=value in name order; the substr drops the last
// "; " before the CRLF.
std::string TRecordingBrowser::Headers(bool AForm) const {
  std::string headers = kChromeAgentHeader;
  if (AForm) headers += kFormHeader;
  if (FCookies.empty()) return headers;
  headers += "Cookie: ";
  for (const auto& [name, value] : FCookies) headers += name + "=" + value + "; ";
  return headers.substr(0, headers.size() - 2) + "\r\n";
}

// Each exchange opens a new client on FPort.
std::string TRecordingBrowser::Exchange(const std::string& ARequest) {
  TTestClient client(FPort);
  const std::optional<TResponse> reply = client.Exchange(ARequest);
  if (!reply) throw std::runtime_error("no answer to " + ARequest.substr(0, ARequest.find('\r')));
  const auto [first, last] = reply->equal_range(http::field::set_cookie);
  // Cookies are stored before the status is checked, so those set on an error reply are kept too.
  // Only the part before the first ';' counts, and a later cookie of the same name replaces the
  // earlier. For "x" with no '=', find gives npos, so the name is "x" and npos + 1 wraps to 0,
  // making the value "x" as well.
  for (auto field = first; field != last; ++field) {
    const std::string line(field->value());
    const std::string pair = line.substr(0, line.find(';'));
    FCookies[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
  }
  if (reply->result_int() != 200)
    throw std::runtime_error(std::to_string(reply->result_int()) + " for " + ARequest.substr(0, ARequest.find('\r')) +
                             ":\n" + reply->body());
  return reply->body();
}

// The first reply is discarded and only its cookies are kept, so the second GET goes out carrying
// them; the URLBase call only checks the page.
void TRecordingBrowser::Open() {
  Exchange(Get("/", Headers(false)));
  FPage = Exchange(Get("/", Headers(false)));
  URLBase(FPage);
}

// Field values take priority from low to high: the form's hidden value, a control of that name
// outside the form, ATyped, and last the clicked control and its parameter. Hidden fields keep
// their order; typed names the form lacks go at the end.
void TRecordingBrowser::Submit(const std::string& AControl, const std::string& AParameter, const TFields& ATyped) {
  const TPageForm form = PageForm(FPage);
  const std::map<std::string, std::string> shown = ControlValues(FPage, form);
  TFields fields = form.Fields;
  for (auto& [name, value] : fields)
    if (const auto control = shown.find(name); control != shown.end()) value = control->second;
  for (const auto& [name, value] : ATyped) Override(fields, name, value);
  Override(fields, "KV_Action", AControl);
  Override(fields, "KV_ActionParam", AParameter);
  // A form without an action posts to "/$".
  const std::string page = Exchange(Post(form.Action.empty() ? "/$" : form.Action, Encoded(fields), Headers(true)));
  // FPage is replaced only after this check, so a failed submit leaves the previous page shown.
  if (page.find(kPageFormName) == std::string::npos) throw std::runtime_error("the submit brought no page:\n" + page);
  FPage = page;
}

std::string TRecordingBrowser::CallBack(const std::string& ACallBack, const TFields& AParams,
                                        const TFields& AChanged) {
  // The base is read again from the current page at each call.
  std::string target = URLBase(FPage) + std::string(kCallbackPath) + EscapeURLComponent(ACallBack);
  for (const auto& [name, value] : AParams) target += "&" + EscapeURLComponent(name) + "=" + EscapeURLComponent(value);
  std::string reply;
  // A GET carries the proof field's value and the next request number; the first GET callback
  // sends 1. POSTs leave FRequests unchanged.
  if (AChanged.empty()) {
    target += "&" + std::string(kProofField) + "=" + EscapeURLComponent(PageField(std::string(kProofField))) + "&" +
              std::string(kUniqueField) + "=" + std::to_string(++FRequests);
    reply = Exchange(Get(target, Headers(false)));
  } else {
    TFields fields;
    // The POST body holds every name of kPageFields with its value on the page ("" when the page
    // lacks it), then AChanged as given; the event parameters stay in the URL.
    for (const std::string& name : kPageFields) fields.emplace_back(name, PageField(name));
    for (const auto& [name, value] : AChanged) fields.emplace_back(name, value);
    reply = Exchange(Post(target, Encoded(fields), Headers(true)));
  }
  // FPage is left as it is: only a whole page from Submit or Open replaces it.
  if (reply.find("<response>") == std::string::npos) throw std::runtime_error("no callback reply:\n" + reply);
  return reply;
}

// Parses the current page anew at each call; the first field of that name wins.
std::string TRecordingBrowser::PageField(const std::string& AName) const {
  for (const auto& [name, value] : PageForm(FPage).Fields)
    if (name == AName) return value;
  return {};
}

std::string TRecordingBrowser::SessionID() const {
  const auto cookie = FCookies.find(kSessionCookie);
  // Empty until the host has set the cookie.
  return cookie != FCookies.end() ? cookie->second : std::string();
}

}  // namespace korvella::test
