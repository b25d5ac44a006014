#include "convert/keyword_table.h"

#include <array>

namespace klv {

namespace {

constexpr std::array<std::string_view, kKeywordEntryCount + 1> kKeywordTexts = {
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

struct PrefixedKeyword {
  std::uint8_t prefix;
  std::uint8_t second;
  int entry;
};

// GW-BASIC keywords whose pairs lie past their group: the flat arithmetic would name them after
// the next group's entries (PALETTE as LEFT$), which changes the program.
constexpr std::array<PrefixedKeyword, 9> kPrefixedKeywords = {{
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

int PrefixBase(std::uint8_t prefix) {
  switch (prefix) {
    case 0xFD: return 116;
    case 0xFE: return 122;
    default: return 152;
  }
}

}  // namespace

int KeywordEntry(std::uint8_t token, std::uint8_t second) {
  if (token >= 0x81 && token <= 0xFC) return token - 0x80;
  if (token < 0xFD) return kNoKeywordEntry;
  if (second <= 0x80) return kNoKeywordEntry;
  for (const PrefixedKeyword& keyword : kPrefixedKeywords) {
    if (keyword.prefix == token && keyword.second == second) return keyword.entry;
  }
  const int entry = PrefixBase(token) + (second - 0x80);
  return entry <= kKeywordTableEntries ? entry : kNoKeywordEntry;
}

std::string_view KeywordText(int entry) {
  if (entry < 1 || entry > kKeywordEntryCount) return {};
  return kKeywordTexts[static_cast<std::size_t>(entry)];
}

}  // namespace klv
