#pragma once
// What a PDF listing of a program must show, read back with poppler's tools: as many
// pages as the settings lay the program out on, each with its header, and every
// program line in order. For the end-to-end tests of key P and klv-print.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/cp437.h"
#include "print/settings_record.h"
#include "tests/programs_under_test.h"
#include "tests/run_command.h"
#include "tests/test_machine.h"

namespace klv::test {

// The program's lines, each without its CR LF: a tokenized one's as klv-convert gives them, a
// text's as they stand.
inline std::vector<std::string> ProgramLines(const std::string& programPath) {
  std::string text = ReadHostFile(programPath);
  if (!text.empty() && (text[0] == '\xFF' || text[0] == '\xFE')) {
    // Key P lays out the text key C writes.
    const CommandResult r = RunCommand({kKlvConvert, "--numbers=historical", "--stdout", programPath});
    EXPECT_EQ(r.status, 0) << programPath << ": " << r.err;
    text = r.out;
  }
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The pages the page formatter makes of these lines: a page holds linesPerPage lines,
// three of them its header, and a line longer than the text width goes on in pieces.
inline int PagesOfLayout(const std::vector<std::string>& lines, const SettingsRecord& settings) {
  const std::size_t width = static_cast<std::size_t>(settings.pageWidth - settings.leftMargin);
  int pages = 0;
  int onPage = settings.linesPerPage;
  for (const std::string& line : lines) {
    if (onPage + 1 > settings.linesPerPage) {
      ++pages;
      onPage = 3;
    }
    for (std::size_t rest = line.size() + 2; rest + settings.leftMargin > static_cast<std::size_t>(settings.pageWidth);
         rest -= width) {
      ++onPage;
    }
    ++onPage;
  }
  return pages;
}

namespace listing_detail {

inline std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

// A line as the virtual printer draws it: control bytes print nothing.
inline std::string PrintedForm(const std::string& line) {
  std::string out;
  for (const char c : line) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte > 0x20 && byte != 0x7F && byte != 0xFF) out += Cp437GlyphUtf8(byte);
  }
  return out;
}

}  // namespace listing_detail

// The PDF at pdf holds `pages` pages, page n headed "... Page : n", and every line in order.
inline void ExpectListing(const std::string& pdf, const std::vector<std::string>& lines, int pages) {
  const CommandResult info = RunCommand({"pdfinfo", pdf});
  ASSERT_EQ(info.status, 0) << pdf << ": " << info.err;
  EXPECT_NE(info.out.find("\nPages:           " + std::to_string(pages) + "\n"), std::string::npos) << info.out;
  const CommandResult text = RunCommand({"pdftotext", "-layout", pdf, "-"});
  ASSERT_EQ(text.status, 0) << text.err;
  std::vector<std::string> shown;
  for (std::size_t at = 0, end; (end = text.out.find('\f', at)) != std::string::npos; at = end + 1) {
    shown.push_back(text.out.substr(at, end - at));
  }
  ASSERT_EQ(static_cast<int>(shown.size()), pages);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::size_t start = shown[i].find("KLV formated on");
    ASSERT_NE(start, std::string::npos) << "page " << i + 1 << " has no header:\n" << shown[i];
    const std::string header = listing_detail::WithoutBlanks(shown[i].substr(start, shown[i].find('\n', start) - start));
    EXPECT_TRUE(header.ends_with("Page:" + std::to_string(i + 1))) << "page " << i + 1 << ": " << header;
  }
  const std::string read = listing_detail::WithoutBlanks(text.out);
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::string expected = listing_detail::PrintedForm(line);
    const std::size_t found = read.find(expected, at);
    ASSERT_NE(found, std::string::npos) << "line " << line;
    at = found + expected.size();
  }
}

}  // namespace klv::test
