// The one stream tokenizer of the runtime: reads an input stream token by token through a fixed-size buffer and
// copies what it passes over to an optional output stream. The content pages' tag reader (KVTagParser) and the HTML
// template processor of the forms layer build on it, which is why it lives in core.
//
// Tokens: 0 the end of the input (a NUL byte ends it too); 1 an identifier (a letter or "_", then letters, digits
// and "_"); 5 a line feed read as a token (only when blanks are not skipped); any other value a single character,
// the kind being that character. Blanks are the bytes 1 to 32.
//
// A refill keeps what is not consumed yet (from the current token's start) and reads on; reads that reach the end
// of the data go on in the next buffer contents, so every look-ahead and scan sees the input as one contiguous
// text. Plain text streams through in pieces of any length; a single token that does not fit into the buffer (an
// identifier longer than the buffer) fails with "Parser error". One parser belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Object.h"

namespace korvella {

class TStream;

// Bytes of input held at a time: the longest single token a content file may have.
inline constexpr std::size_t KVCopyParserBufferSize = 4096;

inline constexpr char toEOF = 0;
inline constexpr char toSymbol = 1;
inline constexpr char toLineEnd = 5;

class TKVCopyParser : public TObject {
 public:
  KV_CLASS(TKVCopyParser, TObject)
  // Neither stream is owned; AOutput may be null (nothing is copied). Reads the first token, copying the blanks
  // before it.
  TKVCopyParser(TStream& AInput, TStream* AOutput, std::size_t ABufferSize = KVCopyParserBufferSize);
  // Leaves the input positioned at the start of the current token.
  ~TKVCopyParser() override;

  char Token() const noexcept { return FToken; }
  int SourceLine() const noexcept { return FLine; }
  // Input offset of the current token's start.
  std::int64_t SourcePos() const noexcept { return FOrigin + static_cast<std::int64_t>(FTokenStart); }
  TStream* Output() const noexcept { return FOutput; }

  // Skips blanks first when ADoSkipBlanks (writing them when ACopyBlanks), reads the next token and writes it when
  // ACopyToken; returns its kind.
  char SkipToNextToken(bool ACopyBlanks, bool ACopyToken, bool ADoSkipBlanks);
  char SkipToken(bool ACopyBlanks) { return SkipToNextToken(ACopyBlanks, false, true); }
  char NextToken() { return SkipToNextToken(true, true, true); }
  void CopyTokenToOutput();
  std::string TokenString() const;

  // EParserError "Parser error" when the current token is not of that kind; the second reads on (copying blanks).
  void CheckToken(char AKind) const;
  void CheckAndSkipToken(char AKind);

  // The next ACount characters from the current token's start (fewer at the end of the input); the position moves
  // behind them and a new token must be read. Copy / Skip write them or not.
  std::string CopySkipTo(std::size_t ACount, bool ACopy);
  std::string CopyTo(std::size_t ACount) { return CopySkipTo(ACount, true); }
  std::string SkipTo(std::size_t ACount) { return CopySkipTo(ACount, false); }

  // The quote-aware scan: passes over the current token, then over tokens up to the next one of kind AKind outside
  // quotes (a double quote counts unless inside single quotes and the other way round), or the end of the input.
  // Returns the text passed over, blanks included, without the found token, which becomes the current token.
  std::string CopySkipToToken(char AKind, bool ACopy);
  std::string CopyToToken(char AKind) { return CopySkipToToken(AKind, true); }
  std::string SkipToToken(char AKind) { return CopySkipToToken(AKind, false); }

  // From the current token's start up to the next NUL, line feed or carriage return (a carriage return is passed
  // over), then NextToken.
  std::string CopySkipToEOL(bool ACopy);
  std::string CopyToEOL() { return CopySkipToEOL(true); }
  std::string SkipToEOL() { return CopySkipToEOL(false); }
  // From the current token's start to the end of the input.
  std::string CopySkipToEOF(bool ACopy);
  std::string CopyToEOF() { return CopySkipToEOF(true); }
  std::string SkipToEOF() { return CopySkipToEOF(false); }
  // At a line-end token: passes over the following carriage returns and line feeds and reads the next token.
  void SkipEOL();
  void SkipBlanks(bool ACopy);

  // The token as a number; EConvertError when it is none.
  std::int64_t TokenInt() const;
  double TokenFloat() const;
  // Whether the token is the identifier AText (case-sensitive) / EParserError when not.
  bool TokenSymbolIs(std::string_view AText) const;
  void CheckTokenSymbol(std::string_view AText) const;
  // The current identifier extended over following "." + identifier parts ("a.b.c").
  std::string TokenComponentIdent();

  // Every tokenizer failure is EParserError with the one text "Parser error"; the reason is not reported.
  [[noreturn]] static void Error(std::string_view AMessage = {});
  [[noreturn]] static void ErrorStr(std::string_view AMessage);
  template <class... A>
  [[noreturn]] static void ErrorFmt(std::string_view AMessage, const A&...) {
    Error(AMessage);
  }

  // ---- what the tag reader builds on --------------------------------------------------------------------------
  // Up to ACount characters from the current token's start, without moving (fewer at the end of the input). The
  // view is valid until the parser reads on.
  std::string_view PeekFromToken(std::size_t ACount);
  // Moves the position ACount characters past the current token's start (not past a NUL or the end of the input),
  // writing them when ACopy; a new token must be read then.
  void AdvanceFromToken(std::size_t ACount, bool ACopy);
  // Copies plain text from the current token's start up to the next byte listed in AStops (or a NUL, or the end
  // of the input) and reads that byte as the current token, without skipping blanks.
  void CopyTextUntil(std::string_view AStops);
  // Passes over the current token, then over everything up to the next AQuote, which becomes the current token
  // (the end of the input when there is none); returns the text between them.
  std::string ScanToQuote(char AQuote);
  // Writes AText to the output, when there is one.
  void Write(std::string_view AText);

 private:
  // Makes the byte at AIndex available, refilling as needed; false at the end of the input. AIndex is adjusted
  // when a refill moves the data.
  bool Fill(std::size_t& AIndex);
  void Refill();
  // Reads the token at the position without skipping anything.
  void ReadToken();
  // Writes the buffer bytes [AFrom, ATo), counting their line feeds.
  void PassOver(std::size_t AFrom, std::size_t ATo, bool ACopy);
  // Passes over the bytes from the position up to the next byte in AStops or a NUL, across refills, writing them
  // when ACopy and appending them to ACollect when given; the position stops at that byte (the current token is
  // empty there). False at the end of the input.
  bool PassUntil(std::string_view AStops, bool ACopy, std::string* ACollect);
  void SkipBlanksInto(bool ACopy, std::string* ACollect);
  // Moves the position back to the current token's start, taking back the line it counted.
  void UncountToken();

  TStream& FInput;
  TStream* FOutput;
  std::vector<char> FBuffer;
  std::size_t FEnd = 0;        // input bytes held in the buffer
  bool FInputDone = false;     // the input has nothing more
  std::size_t FTokenStart = 0;
  std::size_t FPos = 0;        // just after the current token
  char FToken = toEOF;
  int FLine = 1;
  std::int64_t FOrigin = 0;    // input bytes consumed before the buffer's contents
};

}  // namespace korvella
