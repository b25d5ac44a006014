#pragma once
// The keyword texts of GW-BASIC's tokens and the arithmetic that picks an entry for a token.

#include <array>
#include <cstdint>
#include <string_view>

namespace klv {

// Bytes in token position that the decoder and the tokenizer treat on their own.
inline constexpr std::uint8_t kColon = 0x3A;
inline constexpr std::uint8_t kQuote = 0x22;
inline constexpr std::uint8_t kDataToken = 0x84;
inline constexpr std::uint8_t kRemToken = 0x8F;
inline constexpr std::uint8_t kPrintToken = 0x91;
inline constexpr std::uint8_t kElseToken = 0xA1;
inline constexpr std::uint8_t kWhileToken = 0xB1;
inline constexpr std::uint8_t kUsrToken = 0xD0;
inline constexpr std::uint8_t kFnToken = 0xD1;
inline constexpr std::uint8_t kErlToken = 0xD4;
inline constexpr std::uint8_t kApostropheToken = 0xD9;
// WHILE is stored with this byte (the "+" token) after it, which is not written.
inline constexpr std::uint8_t kWhileFollower = 0xE9;

// Entries 1-189 are the flat table; 190-198 hold the prefixed keywords that the flat
// arithmetic would misname (PALETTE, LCOPY, ... ), reached only through KeywordEntry.
inline constexpr int kKeywordTableEntries = 189;
inline constexpr int kKeywordEntryCount = 198;
inline constexpr int kNoKeywordEntry = 0;

// Whether a prefix (0xFD-0xFF) and this byte after it are one keyword; otherwise the prefix
// writes nothing and the byte is read again as a token.
constexpr bool IsPrefixedKeyword(std::uint8_t second) { return second > 0x80; }

namespace keyword_detail {

struct PrefixedKeyword {
  std::uint8_t prefix;
  std::uint8_t second;
  int entry;
};

// GW-BASIC keywords whose pairs lie past their group: the flat arithmetic would name them after
// the next group's entries (PALETTE as LEFT$), which changes the program.
inline constexpr std::array<PrefixedKeyword, 9> kPrefixedKeywords = {{
    {0xFD, 0x8B, 190},
    {0xFE, 0x9F, 191},
    {0xFE, 0xA0, 192},
    {0xFE, 0xA1, 193},
    {0xFE, 0xA4, 194},
    {0xFE, 0xA5, 195},
    {0xFE, 0xA6, 196},
    {0xFE, 0xA7, 197},
    {0xFE, 0xA8, 198},
}};

constexpr int PrefixBase(std::uint8_t prefix) {
  switch (prefix) {
    case 0xFD: return 116;
    case 0xFE: return 122;
    default: return 152;
  }
}

}  // namespace keyword_detail

// Entry number for a one-byte token 0x81-0xFC, or for a prefix 0xFD/0xFE/0xFF and its second
// byte. kNoKeywordEntry when nothing is written: a second byte of 0x80 or below (the caller reads
// it again as a token) or an entry past the flat table. Known to the compiler, so that the
// decoder's tables of prefixed keywords are built before the program runs.
constexpr int KeywordEntry(std::uint8_t token, std::uint8_t second = 0) {
  if (token >= 0x81 && token <= 0xFC) return token - 0x80;
  if (token < 0xFD) return kNoKeywordEntry;
  if (!IsPrefixedKeyword(second)) return kNoKeywordEntry;
  for (const keyword_detail::PrefixedKeyword& keyword : keyword_detail::kPrefixedKeywords) {
    if (keyword.prefix == token && keyword.second == second) return keyword.entry;
  }
  const int entry = keyword_detail::PrefixBase(token) + (second - 0x80);
  return entry <= kKeywordTableEntries ? entry : kNoKeywordEntry;
}

// Entry 0 is the empty text of "no keyword".
inline constexpr std::array<std::string_view, kKeywordEntryCount + 1> kKeywordTexts = {
    "",  // entry 0: no keyword
    // 0x81-0x90
    "END", "FOR", "NEXT", "DATA", "INPUT", "DIM", "READ", "LET", "GOTO", "RUN", "IF", "RESTORE",
    "GOSUB", "RETURN", "REM", "STOP",
    // 0x91-0xA0
    "PRINT", "CLEAR", "LIST", "NEW", "ON", "WAIT", "DEF", "POKE", "CONT", "TOK154", "TOK155", "OUT",
    "LPRINT", "LLIST", "TOK159", "WIDTH",
    // 0xA1-0xB0
    "ELSE", "TRON", "TROFF", "SWAP", "ERASE", "EDIT", "ERROR", "RESUME", "DELETE", "AUTO", "RENUM",
    "DEFSTR", "DEFINT", "DEFSNG", "DEFDBL", "LINE",
    // 0xB1-0xC0
    "WHILE", "WEND", "CALL", "TOK180", "TOK181", "TOK182", "WRITE", "OPTION", "RANDOMIZE", "OPEN",
    "CLOSE", "LOAD", "MERGE", "SAVE", "COLOR", "CLS",
    // 0xC1-0xD0
    "MOTOR", "BSAVE", "BLOAD", "SOUND", "BEEP", "PSET", "PRESET", "SCREEN", "KEY", "LOCATE",
    "TOK203", "TO", "THEN", "TAB(", "STEP", "USR",
    // 0xD1-0xE0
    "FN", "SPC(", "NOT", "ERL", "ERR", "STRING$", "USING", "INSTR", "REM", "VARPTR", "CSRLIN",
    "POINT", "OFF", "INKEY$", "TOK223", "TOK224",
    // 0xE1-0xF4
    "TOK225", "TOK226", "TOK227", "TOK228", "TOK229", ">", "=", "<", "+", "-", "*", "/", "^", "AND",
    "OR", "XOR", "EQV", "IMP", "MOD", "\\",
    // 0xFD 0x81-0xFD 0x86
    "CVI", "CVS", "CVD", "MKI$", "MKS$", "MKD$",
    // 0xFE 0x81-0xFE 0x9E
    "FILES", "FIELD", "SYSTEM", "NAME", "LSET", "RSET", "KILL", "PUT", "GET", "RESET", "COMMON",
    "CHAIN", "DATE$", "TIME$", "PAINT", "COM", "CIRCLE", "DRAW", "PLAY", "TIMER", "ERDEV", "IOCTL",
    "CHDIR", "MKDIR", "RMDIR", "SHELL", "ENVIRON", "VIEW", "WINDOW", "PMAP",
    // 0xFF 0x81-0xFF 0xA5
    "LEFT$", "RIGHT$", "MID$", "SGN", "INT", "ABS", "SQR", "RND", "SIN", "LOG", "EXP", "COS", "TAN",
    "ATN", "FRE", "INP", "POS", "LEN", "STR$", "VAL", "ASC", "CHR$", "PEEK", "SPACE$", "OCT$",
    "HEX$", "LPOS", "CINT", "CSNG", "CDBL", "FIX", "PEN", "STICK", "STRIG", "EOF", "LOC", "LOF",
    // Prefixed keywords past the end of their group (entries 190-198)
    "EXTERR", "PALETTE", "LCOPY", "CALLS", "NOISE", "PCOPY", "TERM", "LOCK", "UNLOCK",
};

// How a piece of text joins its neighbours: a keyword ending in a letter would run into a word
// after it (PRINTCT), and a word would run into a keyword beginning with a letter (BAND). A blank
// goes between two pieces when the tail of the first and the head of the second share a bit.
inline constexpr std::uint8_t kStartsWord = 1;     // head: a letter, digit or period first
inline constexpr std::uint8_t kStartsKeyword = 2;  // head: a keyword whose text begins with a letter
inline constexpr std::uint8_t kEndsKeyword = 1;    // tail: a keyword ending in a letter, but FN and USR
inline constexpr std::uint8_t kEndsWord = 2;       // tail: a letter, digit or period that no keyword ends

constexpr bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
}
constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A name may follow FN and USR directly: FNA(1), USR0(X).
constexpr std::uint8_t KeywordHead(std::string_view text) {
  return !text.empty() && IsLetter(text.front()) ? kStartsWord | kStartsKeyword : 0;
}
constexpr std::uint8_t KeywordTail(std::string_view text) {
  return !text.empty() && IsLetter(text.back()) && text != "FN" && text != "USR" ? kEndsKeyword : 0;
}

// Each text in a fixed slot, so that the decoder copies a keyword with one fixed-size move.
struct PaddedKeyword {
  char text[16];
  std::uint8_t length;
  std::uint8_t head;
  std::uint8_t tail;
};

inline constexpr std::array<PaddedKeyword, kKeywordEntryCount + 1> kPaddedKeywords = [] {
  std::array<PaddedKeyword, kKeywordEntryCount + 1> padded{};
  for (std::size_t entry = 0; entry < padded.size(); ++entry) {
    const std::string_view text = kKeywordTexts[entry];
    for (std::size_t i = 0; i < text.size(); ++i) padded[entry].text[i] = text[i];
    padded[entry].length = static_cast<std::uint8_t>(text.size());
    padded[entry].head = KeywordHead(text);
    padded[entry].tail = KeywordTail(text);
  }
  return padded;
}();

// The entry's text; empty for a number outside 1..kKeywordEntryCount.
constexpr std::string_view KeywordText(int entry) {
  if (entry < 1 || entry > kKeywordEntryCount) return {};
  return kKeywordTexts[static_cast<std::size_t>(entry)];
}

}  // namespace klv
