// The page processor: turns one content page (or a fragment) into the text sent to the browser by answering its
// content tags in three passes over the text: request values (Http, Cookie) first; then arguments, system values,
// variables, application tags, enumerations and breadcrumbs; last the values of the page's own file (Doc). A
// fragment named by a variable is processed by a processor of its own. The enumerations (and the RSS feed built
// from them) are part of this unit too.
//
// Values that come from the request (query fields and cookies) are written HTML-escaped and with "{" as "&#123;",
// so that no later pass reads them as tags. Nothing is cached between pages: every file is read when it is needed.
// One processor serves one page on one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Lib/content/KVTag.h"
#include "Lib/content/KVVar.h"
#include "platform/rtl/Object.h"

namespace korvella {

class TKVApplication;
class TKVContentTrace;
class TKVTagParser;
class TStream;
class TStringStream;
class TWebRequest;
class TXmlNode;

class TKVKVPProcessor : public TObject {
 public:
  KV_CLASS(TKVKVPProcessor, TObject)
  // The paging of one enumeration of a page, kept for the page-number tags of the last pass.
  struct TEnumInfo {
    std::int64_t Count = 0;     // entries listed, all pages together
    std::int64_t MaxItems = 0;  // entries per page; 0: all on one page
    std::int64_t Page = 1;      // the page shown
  };

  // Fragments that include fragments stop at this depth.
  static constexpr int MaxFragmentDepth = 16;
  static constexpr std::string_view FragmentTooDeep = "Fragments are nested deeper than %d levels at %s";

  // ARoot: the content folder (the upper bound of every upward search); AFileName: the page or fragment. The
  // regional settings are the ones current at creation.
  TKVKVPProcessor(std::string ARoot, std::string AFileName);
  // ADepth: how many fragments deep this processor works (0 for a page).
  TKVKVPProcessor(TKVContentContext AContext, std::string AFileName, int ADepth = 0);

  const std::string& Root() const noexcept { return FContext.Root; }
  const std::string& FileName() const noexcept { return FFileName; }
  const TKVContentContext& Context() const noexcept { return FContext; }
  // What this page's processing (its fragments' included) has read and spent.
  TKVContentTrace& Trace() const noexcept { return *FContext.Trace; }

  // The enumerations processed so far, by ID, in order; a second one with the same ID adds another entry.
  std::vector<std::pair<std::string, TEnumInfo>> EnumInfos;
  // The first one stored under the ID (ignoring case); null when none.
  const TEnumInfo* FindEnumInfo(std::string_view AID) const;

  // Runs the three passes and returns the result (the caller owns it); null when FileName does not exist.
  // AStream, when given, is the page text to process instead of the file (the templater's result). AApplication:
  // the session (may be null); ARequest: the request (null for fragments); AArgTag: the tag whose parameters
  // answer Arg tags (null for a page).
  std::unique_ptr<TStringStream> Execute(TKVApplication* AApplication, std::unique_ptr<TStream> AStream,
                                         TWebRequest* ARequest, const TKVTag* AArgTag);
  // A fragment: no session, no stream, no request.
  std::unique_ptr<TStringStream> Execute(const TKVTag* AArgTag);

  // ---- the RSS feed ---------------------------------------------------------------------------------------------
  // The feed of the page of the same name (".html", else ".htm") for the query keys "RSS.ID" (default
  // "Default"), "RSS.MaxItems" ("0") and "RSS.Page" ("1"): the enumeration tag whose ID is exactly RSS.ID,
  // published as an RSS 2.0 document. Null (a feed that does not exist: 404) when there is no page or no tag
  // matches; EKVBadRequest (400) when RSS.MaxItems or RSS.Page is not a whole number in range (from 0 and from 1).
  std::unique_ptr<TStringStream> ExecuteRSS(TWebRequest& ARequest);
  // The feed document of one enumeration tag.
  std::string ProcessRSS(TKVTag& ATag, TWebRequest& ARequest, const std::string& AMaxItems, const std::string& APage);
  // After an Enum tag named List that has an ID: puts the page's alternate link to its feed right after the first
  // "<head>" of AOutput (nothing without one, or without a request to name the application's URL).
  void EmbedRSSLink(const TKVTag& ATag, TStringStream& AOutput, TWebRequest* ARequest);

  // ---- enumerations -------------------------------------------------------------------------------------------
  // Lists the documents or folders the tag describes into AOutput (HTML), or as items of AChannel (RSS, with
  // AOutput null), and stores the paging under the tag's ID. The presets ListDocs and ListDirs replace the tag's
  // parameters.
  void ProcessEnumList(TKVTag& ATag, TStringStream* AOutput, TXmlNode* AChannel, TWebRequest* ARequest);
  // The chain of folder links from the content folder down to the page's folder.
  void ProcessEnumBreadcrumb(const TKVTag& ATag, TStringStream& AOutput);
  // The page number of the Doc tag EnumPageNo (parameters ID and Page: Current, First, Previous, Next, Last).
  std::string EnumPageNo(const TKVTag& ATag) const;

  // ---- one tag each ---------------------------------------------------------------------------------------------
  void ProcessHttpTag(const TKVTag& ATag, TWebRequest* ARequest, TStringStream& AOutput);
  void ProcessCookieTag(const TKVTag& ATag, TWebRequest* ARequest, TStringStream& AOutput);
  void ProcessArgTag(const TKVTag& ATag, TStringStream& AOutput);
  // Raises EKVException "Unkonwn system variable: " + the name for a name it does not know.
  void ProcessSysTag(const std::string& AName, TStringStream& AOutput);
  // The variable: the page's "#.var" file, then its own fragments, then the shared fragments up to the content
  // folder; nothing when none has it.
  void ProcessVarTag(const TKVTag& ATag, TStringStream& AOutput);
  // Writes the value of the line AName of the name=value file AFile; false when it has none.
  bool ProcessFileTag(const std::string& AName, const std::string& AFile, TStringStream& AOutput);
  void ProcessDocTag(const TKVTag& ATag, TWebRequest* ARequest, TStringStream& AOutput);
  // Kind 1: the body content of the fragment's result; kind 2: all of it.
  static void MergeStreams(TStringStream& AOutput, const std::string& AFragmentResult, int AKind);

 private:
  enum TPass { psRequest, psValues, psDocument };

  std::unique_ptr<TStringStream> RunPass(TStream& AInput, TPass APass);
  void AnswerTag(TKVTag& ATag, TPass APass, TStringStream& AOutput, TKVTagParser& AParser);
  void AnswerValuesTag(TKVTag& ATag, TStringStream& AOutput, TKVTagParser& AParser);
  void AnswerEnumTag(TKVTag& ATag, TStringStream& AOutput);
  std::string PageFolder() const;

  TKVContentContext FContext;
  std::string FFileName;
  int FDepth = 0;
  // What the passes of Execute answer from.
  TKVApplication* FApplication = nullptr;
  TWebRequest* FRequest = nullptr;
  const TKVTag* FArgTag = nullptr;
};

}  // namespace korvella
