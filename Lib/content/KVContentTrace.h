// What the processing of one content page has read and spent. The files it read (the page, its templates, the
// fragments of its variables) let an author's mistake be named by file and line in the log, although the passes work
// on text that no longer has the files' lines; the include budget bounds what a page's fragments may expand to, so
// that fragments including each other many times over fail the page instead of spending seconds of processor time.
// One trace serves one page on one thread; the processors of its fragments share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Lib/core/KVException.h"

namespace korvella {

class TKVTag;

class TKVContentTrace {
 public:
  // Fragments one page may include in all, and the bytes their results may add up to.
  static constexpr int MaxIncludes = 1000;
  static constexpr std::int64_t MaxIncludedBytes = 16 * 1024 * 1024;
  static constexpr std::string_view TooManyIncludes = "Fragments are included more than %d times at %s";
  static constexpr std::string_view IncludesTooLarge = "Fragments expand to more than %d bytes at %s";

  // ARoot: the content folder, which the log names files below.
  explicit TKVContentTrace(std::string ARoot) : FRoot(std::move(ARoot)) {}

  // A file the page was made of (each is kept once, in the order read).
  void Read(const std::string& AFile);
  // Counts one fragment's result against the budget; beyond it the page fails (EKVException).
  void Include(const std::string& AFragment, std::size_t ABytes);
  // The tag whose answer failed; the innermost one is kept (the first call wins).
  void Failed(const TKVTag& ATag);

  // Writes to the log where the tag stands and what is wrong with it: for mistakes that make the page write
  // nothing where the tag stood.
  void Warn(const TKVTag& ATag, std::string_view AProblem) const;
  // Writes to the log where the page failed (the failed tag, or the first file that does not read as the tag
  // language) and the failure's text, which the visitor's error page shows alone.
  void ReportFailure(const Exception& AFailure) const;

  // "news/a.html, line 12": where the tag (type and name) first stands in the files read; where the first file
  // that fails to read stands when ATag is null; the page alone when neither is found.
  std::string Where(const TKVTag* ATag) const;

  // Runs AWork (a page's processing); a failure is reported to the log, then raised on unchanged. A request the
  // visitor got wrong is no mistake of the page's.
  template <class W>
  auto Run(W&& AWork) -> decltype(AWork()) {
    try {
      return AWork();
    } catch (const EKVBadRequest&) {
      throw;
    } catch (const Exception& E) {
      ReportFailure(E);
      throw;
    }
  }

 private:
  std::string Relative(const std::string& AFile) const;

  std::string FRoot;
  std::vector<std::string> FFiles;
  int FIncludes = 0;
  std::int64_t FIncludedBytes = 0;
  bool FHasFailedTag = false;
  std::string FFailedType;
  std::string FFailedName;
};

}  // namespace korvella
