/*
 * Draws the virtual printer's sheets as PDF pages with cairo, one page for each sheet. WritePdf
 * checks its input and the font, then places each sheet on the paper and draws its runs,
 * stretching the characters onto the printer's cells. cairo hands the PDF bytes to WriteToSink
 * piece by piece, and StreamState remembers whether the sink refused one. The other two entry
 * points only supply a sink, one filling a vector and one writing to a file descriptor.
 */
#include "print/pdf_pages.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text/cp437.h"

namespace klv {

namespace {

constexpr double kPointsPerInch = 72;
constexpr double kPointsPerCarriageUnit = kPointsPerInch / kCarriageUnitsPerInch;
constexpr double kPointsPerLineUnit = kPointsPerInch / kLineUnitsPerInch;
constexpr const char* kFontFamily = "DejaVu Sans Mono";
// A 9-pin head's characters: about 7/72 inch high capitals in a 1/6 inch line.
constexpr double kEmHeight = 10.5;
// A run's y is the top of its line; cairo places text by its baseline, so this is added to it.
constexpr double kBaselineBelowTop = 9;
constexpr double kUnderlineBelowBaseline = 1.6;
constexpr double kUnderlineThickness = 0.7;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct FaceDeleter {
  void operator()(cairo_font_face_t* f) const { cairo_font_face_destroy(f); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using FontFace = std::unique_ptr<cairo_font_face_t, FaceDeleter>;

// What cairo hands over, passed on; a sink that refuses makes cairo stop.
struct StreamState {
  const PdfByteSink* sink;
  bool refused = false;
};
cairo_status_t WriteToSink(void* closure, const unsigned char* data, unsigned int length) {
  auto* state = static_cast<StreamState*>(closure);
  // After one refusal the sink is not called again, even if cairo still has bytes to hand over
  // while it finishes.
  if (state->refused || !(*state->sink)(std::span<const std::uint8_t>(data, length))) {
    state->refused = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// The four faces, indexed by bold + 2 * italic.
class Fonts {
 public:
  Fonts() {
    for (int i = 0; i < 4; ++i) {
      // Bit 0 of i is bold and bit 1 is italic, matching the sum in Face: index 3 is bold oblique.
      faces_[i].reset(cairo_toy_font_face_create(kFontFamily, i & 2 ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
                                                 i & 1 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL));
    }
  }
  cairo_font_face_t* Face(const Faces& f) const { return faces_[(f.bold ? 1 : 0) + (f.italic ? 2 : 0)].get(); }

 private:
  std::array<FontFace, 4> faces_;
};

// fontconfig puts another font in for one it lacks, and the pages would
// come out in it without a word: ask it first what the family resolves to.
bool FontInstalled() {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFontFamily));
  if (pattern == nullptr) return false;
  // Both substitutions have to be applied to the pattern before FcFontMatch, which expects them
  // done.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* family = nullptr;
  // The family string belongs to match, so it is compared before match is destroyed.
  const bool found = match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
                     std::string_view(reinterpret_cast<const char*>(family)) == kFontFamily;
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return found;
}

// How far one character of the font advances at a size of 1 point, so that
// a run's characters can be stretched onto the printer's cells.
double UnitAdvance(cairo_t* cr, const Fonts& fonts) {
  cairo_set_font_face(cr, fonts.Face(Faces{}));
  cairo_set_font_size(cr, 1);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, "0", &extents);
  // DrawRun divides by this value, so an advance of 0 must not get out. The regular face's "0"
  // stands for all characters and faces, as the font is monospaced.
  return extents.x_advance > 0 ? extents.x_advance : 0.6;
}

std::string RunUtf8(const std::u32string& text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char32_t c : text) AppendUtf8(utf8, c);
  return utf8;
}

void DrawRun(cairo_t* cr, const Fonts& fonts, double unitAdvance, const PrintedRun& run) {
  const double cell = run.cellWidth * kPointsPerCarriageUnit;
  const double left = run.x * kPointsPerCarriageUnit;
  const double baseline = run.y * kPointsPerLineUnit + kBaselineBelowTop;
  cairo_set_font_face(cr, fonts.Face(run.faces));
  cairo_matrix_t matrix;
  // Width and height scale separately: a 7.2-point cell with a unit advance of 0.6 gives a
  // horizontal scale of 12, while the height stays at 10.5 whatever the pitch.
  cairo_matrix_init_scale(&matrix, cell / unitAdvance, kEmHeight);
  cairo_set_font_matrix(cr, &matrix);
  cairo_move_to(cr, left, baseline);
  cairo_show_text(cr, RunUtf8(run.text).c_str());
  if (run.faces.underline) {
    // The length counts characters of the UTF-32 text, not UTF-8 bytes, so the line ends with the
    // last cell.
    cairo_rectangle(cr, left, baseline + kUnderlineBelowBaseline, cell * static_cast<double>(run.text.size()),
                    kUnderlineThickness);
    cairo_fill(cr);
  }
}

// The carriage and the form length, scaled alike to fit the printable area,
// centred across it and from its top.
void PlaceSheet(cairo_t* cr, const PaperSize& paper, const PrintedSheet& sheet) {
  const double areaWidth = paper.width - paper.marginLeft - paper.marginRight;
  const double areaHeight = paper.height - paper.marginTop - paper.marginBottom;
  const double carriage = kCarriageWidth * kPointsPerCarriageUnit;
  // A sheet shorter than one line counts as one line, which keeps the division below away from 0.
  const double length = std::max(sheet.length, kLineHeight) * kPointsPerLineUnit;
  // The smaller ratio makes both directions fit without distortion. A 576-point carriage in a
  // 540-point area gives 0.9375, unless the height asks for less.
  const double scale = std::min(areaWidth / carriage, areaHeight / length);
  // The move comes before the scaling, so the margins are measured in paper points and not shrunk
  // with the sheet.
  cairo_translate(cr, paper.marginLeft + (areaWidth - carriage * scale) / 2, paper.marginTop);
  cairo_scale(cr, scale, scale);
}

}  // namespace

bool WritePdf(const PrintedSheets& sheets, const PaperSize& paper, const PdfByteSink& sink, PdfError& error) {
  error = PdfError::kNone;
  // These three checks come before the surface exists, so when one fails the sink has received
  // nothing.
  if (sheets.sheets.empty()) {
    error = PdfError::kNothingPrinted;
    return false;
  }
  if (paper.width - paper.marginLeft - paper.marginRight <= 0 || paper.height - paper.marginTop - paper.marginBottom <= 0) {
    error = PdfError::kNoPrintableArea;
    return false;
  }
  if (!FontInstalled()) {
    error = PdfError::kFontMissing;
    return false;
  }
  // Declared before the surface so that it outlives it: cairo keeps its address and may write
  // through it until the surface is finished.
  StreamState state{&sink};
  const Surface surface(cairo_pdf_surface_create_for_stream(WriteToSink, &state, paper.width, paper.height));
  const Context cr(cairo_create(surface.get()));
  const Fonts fonts;
  const double unitAdvance = UnitAdvance(cr.get(), fonts);
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  for (const PrintedSheet& sheet : sheets.sheets) {
    // Each sheet sets its own scale and offset; without the save and restore they would pile up
    // from page to page.
    cairo_save(cr.get());
    PlaceSheet(cr.get(), paper, sheet);
    for (const PrintedRun& run : sheet.runs) DrawRun(cr.get(), fonts, unitAdvance, run);
    cairo_restore(cr.get());
    cairo_show_page(cr.get());
    if (state.refused) break;
  }
  // Finishing writes out the rest of the PDF, so a refusal or an error may first appear here. The
  // checks below must stay after it.
  cairo_surface_finish(surface.get());
  // Tested before cairo's own status, because a refused write also puts the surface in error and
  // would otherwise be reported as kCairoFailed.
  if (state.refused) {
    error = PdfError::kWriteFailed;
    return false;
  }
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = PdfError::kCairoFailed;
    return false;
  }
  return true;
}

bool WritePdf(const PrintedSheets& sheets, const PaperSize& paper, std::vector<std::uint8_t>& out, PdfError& error) {
  out.clear();
  // On failure, out may hold the beginning of a PDF; only a true result means it is whole.
  return WritePdf(
      sheets, paper,
      [&out](std::span<const std::uint8_t> piece) {
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
      },
      error);
}

bool WritePdfToDescriptor(const PrintedSheets& sheets, const PaperSize& paper, int fd, PdfError& error) {
  return WritePdf(
      sheets, paper,
      [fd](std::span<const std::uint8_t> piece) {
        // A write may take only part of the piece, so the rest is offered again. An interrupted
        // call is repeated, while a result of 0 counts as failure so that the loop cannot spin.
        // The descriptor stays open for the caller.
        while (!piece.empty()) {
          const ssize_t written = ::write(fd, piece.data(), piece.size());
          if (written < 0 && errno == EINTR) continue;
          if (written <= 0) return false;
          piece = piece.subspan(static_cast<std::size_t>(written));
        }
        return true;
      },
      error);
}

}  // namespace klv
