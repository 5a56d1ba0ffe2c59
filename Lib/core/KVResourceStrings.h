// The message table: every user-visible or log text of the runtime that is not built from fixed literals.
//
// Each message is a global std::string named as the code reads it. The texts below are the defaults; the variables
// start out holding them (so a reader is safe even before start-up ran) and InitResourceStrings() assigns them
// again in one pass, the hook where a translated catalogue would be loaded. Texts keep their "%s"/"%d"
// placeholders for Format and their exact bytes, including the historical spellings that callers match.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace korvella {

// X(Name, DefaultText) for every message, in table order. Messages some part of the runtime uses come first,
// then the ones kept for compatibility that nothing reads yet.
#define KV_RESOURCE_STRINGS(X) \
  X(RSSecureModeRequired, "Secure mode is required for this form.") \
  X(RSNonSecureModeRequired, "Non-Secure mode is required for this form.") \
  X(RSWebApplicationRequiered, "WebApplication is requiered in order to use this function.") \
  X(RSUnknownBrowserType, "Unknown browser type.") \
  X(RSMustBeAppForm, "Form must be an application form.") \
  X(RSValidationRequeredField, "%s is a required field.") \
  X(RSInvalidComponentName, "\"%s\" is not a valid component name.") \
  X(RSNotFound, "%s not found.") \
  X(RSNoSubmitComponent, "Cannot find submit component.") \
  X(RSNoSubmitHandler, "Submit control (%s) does not have a handler.") \
  X(RSInvalidFunction, "This function is not valid for this server type.") \
  X(RSInvalidHeight, "\"%s\" is not a valid height.") \
  X(RSInvalidWidth, "\"%s\" is not a valid width.") \
  X(RSIndexOutOfBounds, "Index out of bounds.") \
  X(RSNoServerController, "No server controller has been created.") \
  X(RSSessionNotFound, "Session not found. Session may have expired.") \
  X(RSResourceNotFound, "Resource %s not found.") \
  X(RSNoMainForm, "No main form is defined.") \
  X(RSDeviceNotSupported, "Device not supported") \
  X(RSNoJSSupport, "Your browser does not seem to support JavaScript. Please make sure it is supported and activated") \
  X(RSMessageDialog, "Message Dialog") \
  X(RSCannotReceiveFocus, "Control cannot receive focus") \
  X(RSUnknownBrowser, "Unknown or Unrecognized") \
  X(RSIE, "Internet Explorer") \
  X(RSNS7Gecko, "Gecko engine (Netscape, FireFox, etc)") \
  X(RSChrome, "Chrome") \
  X(RSOther, "Other") \
  X(RSSafari, "Safari") \
  X(RSUnrecognizable, "Unknown browser type.") \
  X(RSNoCookieSupport, "Your browser does not seem to support cookies or they are deactivated") \
  X(RSConflictingCookies, "Your browser holds conflicting cookies for this site; please delete them and start again") \
  X(RSCantFindInternalFile, "Cannot find internal file: %s") \
  X(RSExecuteError, "Error %s while launching browser.") \
  X(RSKVVersion, "Korvella Version: %s") \
  X(RSHTTPPort, "HTTP Port: %s") \
  X(RSHTTPSPort, "HTTPS Port: %s") \
  X(RSBindError, "Warning: Port has been assigned by system.") \
  X(RSbtnNameFirst, "First") \
  X(RSbtnNamePrior, "Prior") \
  X(RSbtnNameNext, "Next") \
  X(RSbtnNameLast, "Last") \
  X(RSbtnNameInsert, "Insert") \
  X(RSbtnNameDelete, "Delete") \
  X(RSbtnNameEdit, "Edit") \
  X(RSbtnNamePost, "Post") \
  X(RSbtnNameCancel, "Cancel") \
  X(RSbtnNameRefresh, "Refresh") \
  X(RSNoRefereshWhileInEdit, "Cannot refresh grid while data is in edit or insert mode.") \
  X(RSInvalidResponse, "%s is not a valid response.") \
  X(RSDeleteMessage, "Are you sure you want to delete this record?") \
  X(RSUpdateMessage, "Are you sure you want to update this record?") \
  X(RSCancelMessage, "Are you sure you want to cancel your changes to this record?") \
  X(RSInvalidSessionTimeout, "Invalid session timeout value.") \
  X(RSScriptEditorCaption, "Korvella Event Scripts Editor") \
  X(RSScriptEditorEvent, "Event") \
  X(RSScriptEditorCode, "Code") \
  X(RSOKButton, "OK") \
  X(RSCancelButton, "Cancel") \
  X(RSNewRoot, "New &Root Item") \
  X(RSNewItem, "&New Item") \
  X(RSDeleteItem, "&Delete Item") \
  X(RSEditCaption, "&Edit Caption") \
  X(RSMsgDeleteItem, "Delete \"%s\"?") \
  X(RSAuthFailed, "Authentication Failed.") \
  X(RSCanUseKVControlOnVCLForm, "Korvella controls are not valid on non Korvella forms.") \
  X(RSDublicateEventHandler, "This event handler already has code associated to it") \
  X(RSLogExecute, "Execute: ") \
  X(RSLogCacheFile, "Cache File: ") \
  X(RSLogInternalGraphic, "Internal Graphic: ") \
  X(RSLogJavaScript, "Javascript: ") \
  X(RSLogNewSession, "New session: ") \
  X(RSLogExplicitStop, "Explicit Stop: ") \
  X(RSLogUnrecognizedCommand, "Unrecognized Command: ") \
  X(RSCanSetControlToSelf, "You cannot assign the control to itself") \
  X(RSSelectionRequired, "A value must be selected for %s.") \
  X(RSPleaseWait, "Please wait...") \
  X(RSZLibNotFound, "zlib.dll       not found in %s") \
  X(RSWrongZLibVer, "Wrong ZLib version") \
  X(RSToday, "Today") \
  X(RSPrevious, "Previous") \
  X(RSNext, "Next") \
  X(RSLogResizeCommand, "Resize: ") \
  X(RSLogUpdateCommand, "Partial Update: ") \
  X(RSInvalidTimeEditFormat, "The value of %s is in an incorrect format.\r\nPlease correct the value.") \
  X(RSMissingContainerOnFrame, "Frame container not found.") \
  X(RSLogCSSRequest, "CSS: ") \
  X(RSExceptionSessionExpired, "Your session has expired. You will have to restart the application. In order to keep sessions from expiring you may set the session timeout parameter to a higher value. The current session timeout value is %d minute%s.") \
  X(RSExceptionOther, "Depending on the error condition, it might be possible to restart the application.") \
  X(RSTrappedException, "The following exception%s occured\r\n%s") \
  X(RSUnexpectedError, "An unexpected error occurred in the application.") \
  X(RSOK, "OK") \
  X(RSShowMessageNotSupported, "ShowMessage is not supported in this mode.") \
  X(RSAppStartedAndListening, "Application started and listening.") \
  X(RSNotSupportedDuringPartialUpdate, "This operation is not supported during a partial update.") \
  X(RSOptionsMenuCaption, "&Options") \
  X(RSDeviceSimulationMenuCaption, "Device &Simulation") \
  X(RSHTML32Caption, "HTML &3.2") \
  X(RSWMLCaption, "&WML") \
  X(RSXHTMLMPCaption, "&XHTML MP") \
  X(RSHTML32Hint, "Simulate an HTML 3.2 browser") \
  X(RSWMLHint, "Simulate a WML device") \
  X(RSXHTMLMPHint, "Simulate an XHTML MP device") \
  X(RSUnknownClientType, "Unknown client type.") \
  X(RSCannotShowNonAppForms, "Only application forms can be shown.") \
  X(RSCannotHideNonAppForms, "Only application forms can be hidden.") \
  X(RSCannotReleaseNonAppForms, "Only application forms can be released.") \
  X(RSDroppedConnection, "The connection was dropped.") \
  X(RSSessionAlreadyLocked, "The session is already locked.") \
  X(RSNotForThisProcess, "This request is not for this process.") \
  X(RSRefreshWarning, "Refreshing the page may repeat the last action.") \
  X(RSNoServerControllerClass, "No server controller class has been registered.") \
  X(RSKVInitMissing, "The KVInit unit is missing from the application.") \
  X(RSUnknownSessionMethod, "Unknown session method.") \
  X(RSInvalidBrowser, "Invalid browser.") \
  X(RSColorRed, "Red") \
  X(RSColorBlue, "Blue") \
  X(RSColorGreen, "Green") \
  X(RSColorYellow, "Yellow") \
  X(RSColorBrown, "Brown") \
  X(RSTextError, "Text error.") \
  X(RSErrorCreatingSession, "Error creating session.") \
  X(RSPermissionDEnied, "Permission denied.") \
  X(RSNS6Gecko, "Gecko engine (Netscape 6)") \
  X(RSOpera, "Opera") \
  X(RSUnsupportedFieldType, "Unsupported field type.") \
  X(RSEmptyWorkAreaPath, "The work area path is empty.") \
  X(RSFormPreviewError, "The form could not be previewed.") \
  X(RSHTMLEditorError, "The HTML editor reported an error.") \
  X(RSIE55OrLater, "Internet Explorer 5.5 or later is required.") \
  X(RSApplyButton, "&Apply") \
  X(RSApacheDSOError, "This function is not available in a web-server module.") \
  X(RSISAPIError, "This function is not available in a web-server extension.") \
  X(RSStandaloneError, "This function is not available in a stand-alone application.") \
  X(RSToolBarError, "The tool bar could not be created.") \
  X(RSRedirecting, "Redirecting...") \
  X(RS4On32Form, "HTML 4.0 controls cannot be placed on an HTML 3.2 form.") \
  X(RS32On4Form, "HTML 3.2 controls cannot be placed on an HTML 4.0 form.") \
  X(RSMetaFileNotSupported, "Metafiles are not supported.") \
  X(RSLoadImageError, "Cannot load image.") \
  X(RSUnrecognizedCommand, "Unrecognized command.") \
  X(RSLayoutMgrNeeded32, "HTML 3.2 forms need a layout manager.") \
  X(RSLogExternalFile, "External File: ") \
  X(RSLogActiveSessions, "Active sessions: ") \
  X(RSClearSessionsCaption, "&Clear Sessions") \
  X(RSClearSessionsHint, "Close every active session") \
  X(RSCopyClipboardCaption, "&Copy URL") \
  X(RSCopyClipboardHint, "Copy the start URL to the clipboard") \
  X(RSShowDebugInfoCaption, "Show &Debug Info") \
  X(RSShowDebugInfoHint, "Show debug information in the log") \
  X(RSExitCaption, "E&xit") \
  X(RSExitHint, "Stop the server and exit") \
  X(RSExecuteCaption, "&Execute") \
  X(RSExecuteHint, "Open the application in a browser") \
  X(RSExecuteDefaultCaption, "&Default Browser") \
  X(RSExecuteDefaultHint, "Open the application in the default browser") \
  X(RSExecuteIECaption, "&Internet Explorer") \
  X(RSExecuteIEHint, "Open the application in Internet Explorer") \
  X(RSExecuteMozillaCaption, "&Mozilla") \
  X(RSExecuteMozillaHint, "Open the application in Mozilla") \
  X(RSExecuteFirefoxCaption, "&Firefox") \
  X(RSExecuteFirefoxHint, "Open the application in Firefox") \
  X(RSExecuteNS6Caption, "&Netscape 6") \
  X(RSExecuteNS6Hint, "Open the application in Netscape 6") \
  X(RSExecuteOperaCaption, "&Opera") \
  X(RSExecuteOperaHint, "Open the application in Opera") \
  X(RSUseSSLCaption, "Use &SSL") \
  X(RSUseSSLHint, "Open the application over a secure connection") \
  X(RSParamCaption, "&Parameters...") \
  X(RSParamHint, "Set the parameters passed to the application") \
  X(RSAboutCaption, "&About...") \
  X(RSAboutHint, "About Korvella") \
  X(RSFileMenuCaption, "&File") \
  X(RSRunMenuCaption, "&Run") \
  X(RSSelectBrowserCaption, "&Select Browser") \
  X(RSHelpCaption, "&Help") \
  X(RSToolBarCaption, "&Tool Bar") \
  X(RSUseParamQueryTitle, "Parameters") \
  X(RSUseParamQueryPrompt, "Parameters passed to the application:") \
  X(RSConnectionSpeedCaption, "Connection &Speed") \
  X(RSIncorrectSpeed, "Incorrect connection speed.") \
  X(RSSimulSpeed, "Simulated speed") \
  X(RSConnectionSpeed, "Connection speed") \
  X(rsEditHTML, "Edit HTML...") \
  X(rsPreviewHTML, "Preview HTML...") \
  X(RSLogTotalBytes, "Total bytes: ")

// Expanding the list with this macro gives one extern declaration per row, so every unit that
// includes the header sees each message as a variable under the same identifier.
// KVResourceStrings.cpp builds the definitions and the catalogue from the same list. Adding a row
// therefore adds the declaration, the definition and the catalogue entry together. Removing a row
// removes all three, so any code still reading that message no longer compiles. The helper macro
// is undefined right after its one use, so its name does not reach units that include this header.
#define KV_DECLARE_RESOURCE_STRING(Name, Text) extern std::string Name;
// The messages are plain mutable globals. A caller may assign one, and InitResourceStrings later
// puts the default back. Placeholders go through Format in order: RSNotFound, "%s not found.",
// formatted with "Grid1" gives "Grid1 not found.". RSExceptionSessionExpired takes a "%d" and then
// a "%s", so it needs a number followed by a string. RSTrappedException takes two "%s", the first
// filling the plural ending and the second the text. Texts without placeholders, such as the
// "Execute: " log prefixes, keep their trailing space, so a value appended to them is separated
// from the label.
KV_RESOURCE_STRINGS(KV_DECLARE_RESOURCE_STRING)
#undef KV_DECLARE_RESOURCE_STRING

// One row of the catalogue: the message's name, its default text and the variable that holds it.
struct TResourceStringEntry {
  // The row's identifier, produced by stringizing, so it equals the variable's name byte for byte,
  // case included (RSOK, rsEditHTML). Names are unique across the catalogue, because each one also
  // names a namespace-scope variable and a repeat would be a redefinition. Matching a name against
  // this field has to be case-sensitive to find exactly the variable the code reads.
  std::string_view Name;
  // A view of the row's string literal. The literal has static storage, so the view stays valid
  // for the whole program, even after the variable is reassigned or cleared. This is the text
  // InitResourceStrings copies back into the variable. It is therefore also the reference for
  // telling whether a message currently differs from its default.
  std::string_view DefaultText;
  // The address of the global defined for this row. It is never null for a catalogue row, since
  // each entry takes the address of a namespace-scope variable. Writing through it changes what
  // every reader of that message sees from then on, and this is how InitResourceStrings and
  // FinalizeResourceStrings act on every row in one pass over the catalogue.
  std::string* Variable;
};

// Every message, in table order.
std::span<const TResourceStringEntry> ResourceStrings();

// Fills every message variable from the catalogue. The host calls it once before any request runs.
void InitResourceStrings();

// Clears every message variable (library unload).
void FinalizeResourceStrings();

}  // namespace korvella
