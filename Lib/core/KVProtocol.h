// The names the framework and the browser agree on: the URL prefix of the framework's commands, the cookies, the
// posted fields and query keys that the pages, the browser scripts and the dispatcher share. One place for each, so
// that a page writer and the code that reads the request cannot drift apart.
#pragma once

#include <string_view>

namespace korvella {

// ---- URLs ------------------------------------------------------------------------------------------------------
// The framework's own URLs: "/$" (the application: start, or submit to a live session) and "/$/" followed by a
// command word ("/$/start", "/$/callback", "/$/files/...").
inline constexpr std::string_view KVExecPath = "/$";
inline constexpr std::string_view KVCommandPrefix = "/$/";

// ---- cookies -----------------------------------------------------------------------------------------------------
inline constexpr std::string_view SessionCookiePrefix = "Korvella_";
inline constexpr std::string_view CookieCheckCookie = "KV_CookieCheck_";
inline constexpr std::string_view CookieCheckValue = "Enabled";
inline constexpr std::string_view CustomTrackIDCookie = "KV_CustomTrackID";

// ---- posted fields -----------------------------------------------------------------------------------------------
inline constexpr std::string_view TrackIDField = "KV_TrackID_";
inline constexpr std::string_view SessionIDField = "KV_SessionID_";
// The session's proof token (TKVApplication::ProofToken): a hidden field of every page's form "SubmitForm" (and of
// the size probe), kept by the browser scripts in every callback they post and appended to every callback and size
// report they send by GET. Only a request that carries it executes anything on the session.
inline constexpr std::string_view ProofTokenField = "KV_Token";
// The name of the form a page posts from: values of another form than the active one are dropped.
inline constexpr std::string_view FormNameField = "KV_FormName";
// Present when the start page of a content folder ("index.html") submits to the application.
inline constexpr std::string_view ActionField = "KV_Action";
// The submitting control's parameter; an upload control's frame posts its control's name in it.
inline constexpr std::string_view ActionParamField = "KV_ActionParam";
// The browser window's size, posted by the size probe and the resize frame.
inline constexpr std::string_view WidthField = "KV_width";
inline constexpr std::string_view HeightField = "KV_height";
// The media type of a callback's reply, which the page's script reads as an XML document.
inline constexpr std::string_view CallbackContentType = "text/xml";
// The widest and highest window a browser may report; a size outside 0 .. this counts as malformed.
inline constexpr int LargestWindowSize = 65535;
// The control (and its parameter) whose upload submits the page once more for its next file.
inline constexpr std::string_view SubmitControlField = "KV_MainPageSubmitControl";
inline constexpr std::string_view SubmitControlParamField = "KV_MainPageSubmitControlParam";

// ---- query keys --------------------------------------------------------------------------------------------------
inline constexpr std::string_view BindQueryKey = "bind";
// The callback an asynchronous request runs ("control.event").
inline constexpr std::string_view CallbackQueryKey = "callback";

}  // namespace korvella
