/*
 * Turns text programs into tokenized bytes, one input after another. ReadText gives the lines,
 * TokenizeProgram the bytes, and these go to standard output or through an OutputDirSink. Output
 * starts only once the whole text has tokenized, so a refused line leaves nothing half written. A
 * failure is reported where it happens and makes the exit status 1, while the inputs after it are
 * still done.
 */
#include "cli/tokenize_mode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cli/batch_convert.h"
#include "cli/host_job_files.h"
#include "cli/output_dir_sink.h"
#include "convert/job_source.h"
#include "convert/line_decoder.h"
#include "convert/program_tokenizer.h"

namespace klv {

namespace {

// A text that tokenizes into 64 KiB is well within this: keywords are at most nine letters.
constexpr std::size_t kLargestText = 1024 * 1024;

void Say(const std::string& path, const std::string& reason) { Report("klv-convert: " + Shown(path) + ": " + reason); }

// The text's lines, or nullopt after saying why there are none.
std::optional<std::vector<std::string>> ReadText(HostJobFiles& files, const std::string& path) {
  JobSource source;
  if (source.Open(files, path) != DosError::kNone) {
    Say(path, "cannot read it: " + files.LastErrorText());
    return std::nullopt;
  }
  std::uint8_t first = 0;
  if (source.Read(first)) {
    if (ClassifySource(first) != SourceKind::kPlainText) {
      Say(path, "is a tokenized program already");
      return std::nullopt;
    }
    // The byte looked at belongs to the first line, so it is given back before the lines are read.
    // An empty file has no such byte and yields no lines.
    source.StepBack();
  }
  std::vector<std::string> lines;
  for (std::string line; ReadTextLine(source, line);) {
    // Asked after each line, so that reading stops soon after the limit instead of gathering the
    // whole of a huge file.
    if (source.Position() > kLargestText) {
      Say(path, "is larger than any text of a GW-BASIC program");
      return std::nullopt;
    }
    lines.push_back(line);
  }
  // The loop ends alike at the end of the text and on a failed read; without this check a text cut
  // short would be tokenized as if complete.
  if (source.ReadError() != DosError::kNone) {
    Say(path, "cannot read it: " + files.LastErrorText());
    return std::nullopt;
  }
  return lines;
}

bool WriteOut(const std::vector<std::uint8_t>& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

bool TokenizeFile(const BatchInput& input, const ConvertOptions& options) {
  // Such an input is skipped without a message and does not spoil the exit status.
  if (input.notProgram) return true;
  if (!input.problem.empty()) {
    Report(FileMessage(input.path, input.problem));
    return false;
  }
  HostJobFiles files(options.outputDir, options.unnamedFiles);
  const std::optional<std::vector<std::string>> lines = ReadText(files, input.path);
  if (!lines) return false;
  const TokenizedProgram program = TokenizeProgram(*lines);
  if (program.error != TokenizeError::kNone) {
    std::string where;
    // failedLine counts from 1, and 0 means that no single line is to blame.
    if (program.failedLine > 0) {
      const std::string& text = (*lines)[program.failedLine - 1];
      const std::size_t start = text.find_first_not_of(' ');
      const std::size_t digits = text.find_first_not_of("0123456789", start) - start;
      where = "line " + std::to_string(program.failedLine) +
              (digits > 0 ? " (" + text.substr(start, digits) + ")" : std::string()) + ": ";
    }
    Say(input.path, where + TokenizeErrorText(program) + "; nothing written");
    return false;
  }
  if (options.toStdout) {
    if (WriteOut(program.bytes)) return true;
    Report(std::string("klv-convert: standard output: ") + std::strerror(errno));
    return false;
  }
  // No source for comparing is passed, so a file already at the output path is a failure even if
  // it holds the same bytes.
  OutputDirSink sink(files, input.outputPath, input.path);
  const std::string_view bytes(reinterpret_cast<const char*>(program.bytes.data()), program.bytes.size());
  if (sink.Open() && sink.Line(bytes) && sink.Finish()) {
    if (options.verbosity == Verbosity::kVerbose) {
      Report(FileMessage(input.path, "tokenized into " + Shown(input.outputPath)));
    }
    return true;
  }
  Report(NotConverted(input.path, sink.Failure()));
  return false;
}

}  // namespace

int TokenizeFiles(const std::vector<BatchInput>& inputs, const ConvertOptions& options) {
  bool all = true;
  // TokenizeFile stands before the && so that it still runs after an earlier input has failed.
  for (const BatchInput& input : inputs) all = TokenizeFile(input, options) && all;
  // fwrite may leave bytes in the buffer, so a full disk can show up only at this flush.
  if (std::fflush(stdout) != 0) {
    Report(std::string("klv-convert: standard output: ") + std::strerror(errno));
    all = false;
  }
  return all ? 0 : 1;
}

}  // namespace klv
