// The enumerations, sets, event types and small settings object that every unit of the runtime shares.
//
// The ordinal of each enumeration value is its position in the declaration (from 0). Form resources store these
// values by name and sets by ordinal, so the order is part of the file format: append new values, never reorder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Sets.h"

namespace korvella {

class TStream;

// The browser a session serves, computed once from the User-Agent header. One byte, like its subtype, so that
// the pair below stays two bytes.
#define KV_BROWSERS                                                                                          \
  brUnknown, brNetscape7, brIE, brGecko, brOpera, brSafari, brChrome, brIE4, brNetscape6, brNetscape4, brOther, \
      brHTML32Test, brWMLTest, brXHTMLMPTest, brWAP
enum TKVBrowser : std::uint8_t { KV_BROWSERS };
// Room for sixteen kinds: two bytes in every form instead of eight.
using TKVBrowsers = TSet<TKVBrowser, 16>;
static_assert(brWAP < TKVBrowsers::Capacity, "every browser kind has a bit");

// The version or device within a browser kind.
#define KV_BROWSER_SUBTYPES                                                                                  \
  brsNone, brsIE5, brsIE6, brsIE7, brsIE8, brsIE9, brsIE10, brsIE11, brsEdge, brsNetscape7, brsFireFox1,        \
      brsFireFox2, brsFireFox3, brsFireFox4, brsKonquerer, brsIpod, brsIphone, brsAndroid, brsAntgalio
enum TKVBrowserSubtype : std::uint8_t { KV_BROWSER_SUBTYPES };
using TKVBrowserSubTypes = TSet<TKVBrowserSubtype>;

// KV_ENUM_INFO stringises its arguments as written, so the value lists go through one more expansion first.
#define KV_ENUM_INFO_OF_LIST(Type, ...) KV_ENUM_INFO(Type, __VA_ARGS__)
KV_ENUM_INFO_OF_LIST(TKVBrowser, KV_BROWSERS)
KV_ENUM_INFO_OF_LIST(TKVBrowserSubtype, KV_BROWSER_SUBTYPES)
#undef KV_ENUM_INFO_OF_LIST
#undef KV_BROWSERS
#undef KV_BROWSER_SUBTYPES

// The pair computed from the User-Agent header: two one-byte fields, passed by value.
struct TKVBrowserType {
  TKVBrowser Browser = brUnknown;
  TKVBrowserSubtype SubType = brsNone;

  friend constexpr bool operator==(const TKVBrowserType&, const TKVBrowserType&) = default;
};
static_assert(sizeof(TKVBrowserType) == 2, "the browser pair is two one-byte fields");

// Features of a new browser window opened by the session.
KV_ENUM(TKVWindowOption, woButtons, woStatusBar, woMenuBar, woScrollBars, woResizable, woCopyHistory, woFullScreen)
using TKVWindowOptions = TSet<TKVWindowOption>;

KV_ENUM(TKVWAPOutputTagType, wotWML, wotXHTMLMP)

// The CSS cursor of a control.
KV_ENUM(TKVCursor, crAuto, crCrossHair, crDefault, crPointer, crMove, crEResize, crNEResize, crNWResize, crNResize,
        crSEResize, crSWResize, crSResize, crWResize, crText, crWait, crHandPoint, crHelp)

// Whether the runtime serves whole applications or single pages.
KV_ENUM(TKVServerType, stApplication, stPage)

// How a message or an exception is shown: a script alert, a new window, the same window, the same window in a frame.
KV_ENUM(TKVShowMessageType, smAlert, smNewWindow, smSameWindow, smSameWindowFrame)

// The connection a form requires.
KV_ENUM(TKVConnectionMode, cmAny, cmSecure, cmNonSecure)

KV_ENUM(TKVFormUpdateMode, umAll, umPartial)

// The encoding of the page form: plain, or multipart form data when an upload control is present.
KV_ENUM(TKVControlEncode, ceNone, ceMPFormData)

// Order of automatic tab orders: rows first or columns first.
KV_ENUM(TKVTabSortType, stXY, stYX)

// The tag syntax of HTML templates.
KV_ENUM(TKVTemplateLayoutHTMLTagType, ttKorvella, ttBorland)

// A folder setting; publish it with KV_PUBLISHED_TYPED(..., "TKVDirectoryName", ...) so that the designer offers
// a folder editor for it.
using TKVDirectoryName = std::string;

// Raised before and after a template is processed; the handler may replace the stream.
using TKVTemplateProcessEvent = std::function<void(TStream*& VTemplate)>;
// Asks the application for the text of a template tag that names no control.
using TKVUnknownTagEvent = std::function<void(const std::string& AName, std::string& VValue)>;
// Receiver of log lines.
using TKVLogProcedure = std::function<void(const std::string& AMsg, bool ADetailedOnly)>;
// Receiver of reply byte counts.
using TKVLogBytesProcedure = std::function<void(int ABytes)>;

// Which parts of a control's inline style are written. Every part is written unless switched off.
class TKVStyleRenderOptions : public TPersistent {
 public:
  KV_CLASS(TKVStyleRenderOptions, TPersistent)
  bool RenderSize = true;
  bool RenderPosition = true;
  bool RenderFont = true;
  bool RenderZIndex = true;
  bool RenderVisibility = true;
  bool RenderStatus = true;
  bool RenderAbsolute = true;
  KV_PUBLISHED_VAR(RenderSize)
  KV_PUBLISHED_VAR(RenderPosition)
  KV_PUBLISHED_VAR(RenderFont)
  KV_PUBLISHED_VAR(RenderZIndex)
  KV_PUBLISHED_VAR(RenderVisibility)
  KV_PUBLISHED_VAR(RenderStatus)
  KV_PUBLISHED_VAR(RenderAbsolute)

  // Copies the seven switches from another style-render options object; other sources go to TPersistent.
  void Assign(const TPersistent* Source) override;
};

}  // namespace korvella
