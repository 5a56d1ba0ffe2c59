// The message table: exact texts of the messages the runtime shows or writes, and the catalogue's fill/clear.
#include "Lib/core/KVResourceStrings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace korvella {
namespace {

// Pairs a pointer to a global message variable with the exact bytes it must hold once initialised.
// The pointer is read at check time, so it sees what InitResourceStrings wrote, not the value the
// variable had when this table was built.
struct TExpectedText {
  const std::string* Variable;
  const char* Text;
};

// Callers compare, format and display these bytes; a changed blank, quote or line break is a fault.
const std::vector<TExpectedText> kUsedMessages = {
    {&RSSecureModeRequired, "Secure mode is required for this form."},
    {&RSNonSecureModeRequired, "Non-Secure mode is required for this form."},
    {&RSWebApplicationRequiered, "WebApplication is requiered in order to use this function."},
    {&RSUnknownBrowserType, "Unknown browser type."},
    {&RSMustBeAppForm, "Form must be an application form."},
    {&RSValidationRequeredField, "%s is a required field."},
    {&RSInvalidComponentName, "\"%s\" is not a valid component name."},
    {&RSNotFound, "%s not found."},
    {&RSNoSubmitComponent, "Cannot find submit component."},
    {&RSNoSubmitHandler, "Submit control (%s) does not have a handler."},
    {&RSInvalidFunction, "This function is not valid for this server type."},
    {&RSInvalidHeight, "\"%s\" is not a valid height."},
    {&RSInvalidWidth, "\"%s\" is not a valid width."},
    {&RSIndexOutOfBounds, "Index out of bounds."},
    {&RSNoServerController, "No server controller has been created."},
    {&RSSessionNotFound, "Session not found. Session may have expired."},
    {&RSResourceNotFound, "Resource %s not found."},
    {&RSNoMainForm, "No main form is defined."},
    {&RSDeviceNotSupported, "Device not supported"},
    {&RSNoJSSupport, "Your browser does not seem to support JavaScript. Please make sure it is supported and activated"},
    {&RSMessageDialog, "Message Dialog"},
    {&RSCannotReceiveFocus, "Control cannot receive focus"},
    {&RSUnknownBrowser, "Unknown or Unrecognized"},
    {&RSIE, "Internet Explorer"},
    {&RSNS7Gecko, "Gecko engine (Netscape, FireFox, etc)"},
    {&RSChrome, "Chrome"},
    {&RSOther, "Other"},
    {&RSSafari, "Safari"},
    {&RSUnrecognizable, "Unknown browser type."},
    {&RSNoCookieSupport, "Your browser does not seem to support cookies or they are deactivated"},
    {&RSCantFindInternalFile, "Cannot find internal file: %s"},
    {&RSExecuteError, "Error %s while launching browser."},
    {&RSKVVersion, "Korvella Version: %s"},
    {&RSHTTPPort, "HTTP Port: %s"},
    {&RSHTTPSPort, "HTTPS Port: %s"},
    {&RSBindError, "Warning: Port has been assigned by system."},
    {&RSbtnNameFirst, "First"},
    {&RSbtnNamePrior, "Prior"},
    {&RSbtnNameNext, "Next"},
    {&RSbtnNameLast, "Last"},
    {&RSbtnNameInsert, "Insert"},
    {&RSbtnNameDelete, "Delete"},
    {&RSbtnNameEdit, "Edit"},
    {&RSbtnNamePost, "Post"},
    {&RSbtnNameCancel, "Cancel"},
    {&RSbtnNameRefresh, "Refresh"},
    {&RSNoRefereshWhileInEdit, "Cannot refresh grid while data is in edit or insert mode."},
    {&RSInvalidResponse, "%s is not a valid response."},
    {&RSDeleteMessage, "Are you sure you want to delete this record?"},
    {&RSUpdateMessage, "Are you sure you want to update this record?"},
    {&RSCancelMessage, "Are you sure you want to cancel your changes to this record?"},
    {&RSInvalidSessionTimeout, "Invalid session timeout value."},
    {&RSScriptEditorCaption, "Korvella Event Scripts Editor"},
    {&RSScriptEditorEvent, "Event"},
    {&RSScriptEditorCode, "Code"},
    {&RSOKButton, "OK"},
    {&RSCancelButton, "Cancel"},
    {&RSNewRoot, "New &Root Item"},
    {&RSNewItem, "&New Item"},
    {&RSDeleteItem, "&Delete Item"},
    {&RSEditCaption, "&Edit Caption"},
    {&RSMsgDeleteItem, "Delete \"%s\"?"},
    {&RSAuthFailed, "Authentication Failed."},
    {&RSCanUseKVControlOnVCLForm, "Korvella controls are not valid on non Korvella forms."},
    {&RSDublicateEventHandler, "This event handler already has code associated to it"},
    {&RSLogExecute, "Execute: "},
    {&RSLogCacheFile, "Cache File: "},
    {&RSLogInternalGraphic, "Internal Graphic: "},
    {&RSLogJavaScript, "Javascript: "},
    {&RSLogNewSession, "New session: "},
    {&RSLogExplicitStop, "Explicit Stop: "},
    {&RSLogUnrecognizedCommand, "Unrecognized Command: "},
    {&RSCanSetControlToSelf, "You cannot assign the control to itself"},
    {&RSSelectionRequired, "A value must be selected for %s."},
    {&RSPleaseWait, "Please wait..."},
    {&RSZLibNotFound, "zlib.dll       not found in %s"},
    {&RSWrongZLibVer, "Wrong ZLib version"},
    {&RSToday, "Today"},
    {&RSPrevious, "Previous"},
    {&RSNext, "Next"},
    {&RSLogResizeCommand, "Resize: "},
    {&RSLogUpdateCommand, "Partial Update: "},
    {&RSInvalidTimeEditFormat, "The value of %s is in an incorrect format.\r\nPlease correct the value."},
    {&RSMissingContainerOnFrame, "Frame container not found."},
    {&RSLogCSSRequest, "CSS: "},
    {&RSExceptionSessionExpired, "Your session has expired. You will have to restart the application. In order to keep sessions from expiring you may set the session timeout parameter to a higher value. The current session timeout value is %d minute%s."},
    {&RSExceptionOther, "Depending on the error condition, it might be possible to restart the application."},
    {&RSTrappedException, "The following exception%s occured\r\n%s"},
    {&RSUnexpectedError, "An unexpected error occurred in the application."},
};

// Each test calls InitResourceStrings itself, so it passes however the tests are ordered or
// filtered. The init runs repeatedly and keeps the same result. Every listed variable is compared
// byte for byte, blanks, quotes and line breaks included.
TEST(KVResourceStrings, UsedMessagesHaveTheirExactTexts) {
  InitResourceStrings();
  for (const TExpectedText& expected : kUsedMessages) EXPECT_EQ(*expected.Variable, expected.Text);
}

// Placeholders are filled through Format, as the runtime's callers do.
TEST(KVResourceStrings, PlaceholdersFormatAsTheirUsersExpect) {
  InitResourceStrings();
  // The session text takes a %d count and then a %s plural suffix. With 1 and "" it ends "1
  // minute."; with 20 and "s" it ends "20 minutes.".
  const std::string expired = Format(RSExceptionSessionExpired, 1, "");
  EXPECT_TRUE(expired.ends_with("The current session timeout value is 1 minute.")) << expired;
  EXPECT_TRUE(Format(RSExceptionSessionExpired, 20, "s").ends_with("value is 20 minutes."));
  // The run of blanks before "not found" stays as it is, and the path is inserted without any
  // change.
  EXPECT_EQ(Format(RSZLibNotFound, "/usr/lib/"), "zlib.dll       not found in /usr/lib/");
  // The first %s is the plural suffix and the second is the list of messages. That list may hold
  // its own CRLF breaks, and they pass through untouched.
  EXPECT_EQ(Format(RSTrappedException, "s", "First\r\nSecond"),
            "The following exceptions occured\r\nFirst\r\nSecond");
  EXPECT_EQ(Format(RSTrappedException, "", "Only"), "The following exception occured\r\nOnly");
  // The quotes stay around the inserted name.
  EXPECT_EQ(Format(RSInvalidComponentName, "1st"), "\"1st\" is not a valid component name.");
}

// Only the catalogue's static data is checked here, so no init is needed: names and DefaultText do
// not depend on the variables' current values.
TEST(KVResourceStrings, CatalogueNamesEveryVariableOnce) {
  std::set<std::string> names;
  std::set<const std::string*> variables;
  for (const TResourceStringEntry& entry : ResourceStrings()) {
    // Names begin with "RS" or "rs", and every entry carries a default text that is not empty.
    EXPECT_TRUE(entry.Name.starts_with("RS") || entry.Name.starts_with("rs")) << entry.Name;
    EXPECT_FALSE(entry.DefaultText.empty()) << entry.Name;
    // Names must be unique, and no two entries may point to the same variable. If two entries
    // shared a variable, filling from the catalogue would let the later default overwrite the
    // earlier one.
    EXPECT_TRUE(names.emplace(entry.Name).second) << "duplicate " << entry.Name;
    EXPECT_TRUE(variables.insert(entry.Variable).second) << "shared variable " << entry.Name;
  }
  // The entry count is pinned, so adding or dropping a catalogue entry fails here until this
  // number is updated.
  EXPECT_EQ(names.size(), 185u);
  // Matching is by address, so each used message must be the very variable the catalogue fills,
  // not merely one with equal text.
  for (const TExpectedText& expected : kUsedMessages) EXPECT_TRUE(variables.contains(expected.Variable));
}

// RSNotFound is changed before Finalize to show that a hand-made change is not kept. Finalize
// empties every catalogued variable, and Init then writes each variable's DefaultText back over
// it.
TEST(KVResourceStrings, FinalizeClearsAndInitRefills) {
  RSNotFound = "changed";
  FinalizeResourceStrings();
  // After Finalize, no catalogued variable holds text, including RSNotFound, which was just
  // changed.
  for (const TResourceStringEntry& entry : ResourceStrings()) EXPECT_TRUE(entry.Variable->empty()) << entry.Name;
  InitResourceStrings();
  for (const TResourceStringEntry& entry : ResourceStrings()) EXPECT_EQ(*entry.Variable, entry.DefaultText);
  // The refill restores the shipped text, not the "changed" value set before Finalize.
  EXPECT_EQ(RSNotFound, "%s not found.");
}

}  // namespace
}  // namespace korvella
