/*
 * Carries out the spooler and printer port calls as IPP requests to the CUPS scheduler. A public
 * call that needs the scheduler makes its own CupsLink, finds the default destination, sends its
 * requests over that one connection and turns the outcome into a DosError, a queue description or
 * a yes or no. Submit goes furthest: it checks the DOS file, opens the bytes to send, submits them
 * and then watches the new job briefly for a refusal. Nothing about the queue is remembered
 * between calls, so each answer reflects the scheduler at that moment.
 */
#include "platform/spooler/cups_spooler.h"

#include <strings.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "platform/drives/dos_drives.h"
#include "platform/spooler/cups_link.h"

namespace klv {

namespace {

// A local scheduler that is not running refuses the connection at once; the
// timeout only bounds a remote or hung one.
constexpr int kConnectTimeoutMs = 100;
constexpr double kRequestTimeoutSeconds = 2.0;
// Replaces the shorter timeout when a document is sent. It stays on the connection afterwards, so
// the job watch that follows a submission runs under it too.
constexpr double kSubmitTimeoutSeconds = 10.0;
constexpr std::size_t kMaxQueueName = 64;
constexpr std::size_t kMaxDosPath = 79;
// Sent to the scheduler as the request's limit, so a longer queue is cut there and not in the loop
// that reads the answer.
constexpr int kQueueLimit = 32;
// How long a submission watches its job for a refusal by the printer, and
// how often it looks: a refused document ends its job within a moment.
constexpr int kWatchLimitMs = 1000;
constexpr int kWatchIntervalMs = 50;

// The spooler's codes that have no DOS file error of their own.
constexpr DosError kQueueFull = DosError::kInsufficientMemory;  // 8
constexpr DosError kSpoolerBusy = static_cast<DosError>(9);
constexpr DosError kNameTooLong = DosError::kInvalidAccess;     // 12

// The successful IPP codes start at 0 and end with this one, so success with ignored or
// substituted attributes also counts as accepted.
bool Succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

// Lets IppPtr own responses. Requests stay raw pointers because CupsLink::Send takes them over and
// frees them.
struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

// The host here is only part of the printer's name in the request; which server is contacted is
// decided in CupsLink::Connection. A destination called lab gets the path /printers/lab.
std::string PrinterUri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", name.c_str());
  return uri;
}

// ippNewRequest puts the charset and language in first, and IPP wants the target URI directly
// after them, so printer-uri must stay the first attribute added here. The caller owns the result
// until it hands it to Send.
ipp_t* NewPrinterRequest(ipp_op_t op, const std::string& printer) {
  ipp_t* request = ippNewRequest(op);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(printer).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

// Accepts null for a job that came without a name and treats it like an empty one. The length
// limit counts bytes: a title of 70 bytes keeps its first 64.
std::string JobTitle(ipp_attribute_t* name) {
  const char* text = name == nullptr ? nullptr : ippGetString(name, 0, nullptr);
  std::string title = text == nullptr ? std::string() : std::string(text);
  if (title.empty()) title = "(untitled)";  // an empty entry would end the queue
  if (title.size() > kMaxQueueName) title.resize(kMaxQueueName);
  return title;
}

}  // namespace

// Groups the refusals by what the caller can tell the user: no permission or a closed printer, a
// limit reached, a scheduler busy for now, a value too long, a document that does not fit. Any
// other error becomes kInvalidFunction, while the remaining success codes become kNone.
DosError SpoolerCodeForIpp(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
      return DosError::kAccessDenied;
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
    case IPP_STATUS_ERROR_TOO_MANY_DOCUMENTS:
    case IPP_STATUS_ERROR_REQUEST_ENTITY:
      return kQueueFull;
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
      return kSpoolerBusy;
    case IPP_STATUS_ERROR_REQUEST_VALUE:
      return kNameTooLong;
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
    case IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES:
      return kDocumentRefused;
    default:
      return Succeeded(status) ? DosError::kNone : DosError::kInvalidFunction;
  }
}

DosError SpoolerCodeForErrno(int error) {
  switch (error) {
    case 0: return DosError::kNone;
    case ENOENT: return DosError::kFileNotFound;
    case ENOTDIR: return DosError::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return DosError::kAccessDenied;
    case EMFILE:
    case ENFILE: return DosError::kTooManyOpenFiles;
    case ENAMETOOLONG: return kNameTooLong;
    default: return DosError::kInvalidFunction;
  }
}

// --- CupsLink ----------------------------------------------------------------

CupsLink::~CupsLink() {
  if (http_ != nullptr) httpClose(http_);
}

http_t* CupsLink::Connection() {
  if (!tried_) {
    // Set before the attempt, so that a failed connection is remembered as well: a second Send on
    // the same link returns null at once instead of waiting through the timeout again.
    tried_ = true;
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         kConnectTimeoutMs, nullptr);
    // With no callback given, a timeout fails the request instead of asking whether to keep
    // waiting.
    if (http_ != nullptr) httpSetTimeout(http_, kRequestTimeoutSeconds, nullptr, nullptr);
  }
  return http_;
}

ipp_t* CupsLink::Send(ipp_t* request, const char* resource, int fileDescriptor) {
  http_t* http = Connection();
  if (http == nullptr) {
    // cupsDoIORequest frees the request it is given, so this path must free it too; callers never
    // delete a request after Send, whatever the result.
    ippDelete(request);
    return nullptr;
  }
  if (fileDescriptor >= 0) httpSetTimeout(http, kSubmitTimeoutSeconds, nullptr, nullptr);
  // The descriptor is only read from and remains the caller's to close. The final -1 says that no
  // document is expected back.
  return cupsDoIORequest(http, request, resource, fileDescriptor, -1);
}

std::string UserDefaultDestination() {
  // LPDEST wins whenever it is set, even to an empty string, in which case PRINTER is not looked
  // at and no pick is reported. The special meaning of lp applies to PRINTER alone.
  const char* env = std::getenv("LPDEST");
  if (env == nullptr) {
    env = std::getenv("PRINTER");
    if (env != nullptr && std::strcmp(env, "lp") == 0) env = nullptr;
  }
  std::string name = env == nullptr ? std::string() : std::string(env);
  // An instance follows a slash and is no queue of its own to the scheduler: office/duplex becomes
  // office.
  const std::size_t instance = name.find('/');
  if (instance != std::string::npos) name.resize(instance);
  return name;
}

namespace {

// Asks for the named printer, or for the scheduler's default when name is
// empty, with only the attributes wanted: the whole attribute set of a
// printer is several kilobytes that libcups reads in small pieces.
IppPtr AskForPrinter(CupsLink& link, const std::string& name, std::initializer_list<const char*> wanted) {
  ipp_t* request = name.empty() ? ippNewRequest(IPP_OP_CUPS_GET_DEFAULT)
                                : NewPrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, name);
  std::vector<const char*> list(wanted);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(list.size()), nullptr, list.data());
  IppPtr response(link.Send(request, "/"));
  // A refusal is folded into null, so callers have one test for both an unreachable scheduler and
  // an unknown printer.
  if (response != nullptr && !Succeeded(ippGetStatusCode(response.get()))) response.reset();
  return response;
}

std::string PrinterName(ipp_t* response, const std::string& asked) {
  // A name the user picked is returned as it was asked for; only the scheduler's own default has
  // to be read from the response.
  if (!asked.empty()) return asked;
  ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME);
  const char* text = a == nullptr ? nullptr : ippGetString(a, 0, nullptr);
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

namespace {

// CUPS gives sizes in hundredths of a millimetre, 2540 to the inch, and a point is 1/72 inch: a
// width of 21000 becomes about 595.28 points.
double HundredthsMmToPoints(int value) { return value * 72.0 / 2540.0; }

// A missing member reads as 0. For a dimension that makes DefaultPaper fall back to the media
// name; for a margin it simply means none.
int CollectionInteger(ipp_t* collection, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
  return a == nullptr ? 0 : ippGetInteger(a, 0);
}

// The paper of media-col-default, margins included, else media-default's name alone.
QueuePaper DefaultPaper(ipp_t* printer) {
  QueuePaper paper;
  if (ipp_attribute_t* col = ippFindAttribute(printer, "media-col-default", IPP_TAG_BEGIN_COLLECTION)) {
    ipp_t* media = ippGetCollection(col, 0);
    if (ipp_attribute_t* sizeAttr = ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
      ipp_t* size = ippGetCollection(sizeAttr, 0);
      paper.width = HundredthsMmToPoints(CollectionInteger(size, "x-dimension"));
      paper.height = HundredthsMmToPoints(CollectionInteger(size, "y-dimension"));
      paper.marginTop = HundredthsMmToPoints(CollectionInteger(media, "media-top-margin"));
      paper.marginRight = HundredthsMmToPoints(CollectionInteger(media, "media-right-margin"));
      paper.marginBottom = HundredthsMmToPoints(CollectionInteger(media, "media-bottom-margin"));
      paper.marginLeft = HundredthsMmToPoints(CollectionInteger(media, "media-left-margin"));
    }
  }
  if (paper.width > 0 && paper.height > 0) return paper;
  // Drops a half-read size together with its margins, so that they are not combined with the size
  // found by name.
  paper = QueuePaper{};
  ipp_attribute_t* name = ippFindAttribute(printer, "media-default", IPP_TAG_ZERO);
  const char* keyword = name == nullptr ? nullptr : ippGetString(name, 0, nullptr);
  // The record belongs to libcups and must not be freed. For iso_a4_210x297mm it holds 21000 by
  // 29700, giving about 595.28 by 841.89 points; an unknown keyword leaves the paper at its
  // defaults.
  if (const pwg_media_t* media = keyword == nullptr ? nullptr : pwgMediaForPWG(keyword)) {
    paper.width = HundredthsMmToPoints(media->width);
    paper.height = HundredthsMmToPoints(media->length);
  }
  return paper;
}

}  // namespace

PrintQueue QueueFromAttributes(ipp_t* printer) {
  PrintQueue queue;
  const bool preferred = ippFindAttribute(printer, "document-format-preferred", IPP_TAG_ZERO) != nullptr;
  const bool media = ippFindAttribute(printer, "media-default", IPP_TAG_ZERO) != nullptr ||
                     ippFindAttribute(printer, "media-col-default", IPP_TAG_ZERO) != nullptr;
  // One of the three attributes is enough to make it a queue for pages; only a queue with none of
  // them takes printer codes.
  queue.kind = preferred || media ? QueueKind::kPages : QueueKind::kPrinterCodes;
  if (queue.kind == QueueKind::kPages) queue.paper = DefaultPaper(printer);
  return queue;
}

bool MarkedRaw(const char* environmentValue, const char* rawOption) {
  // Only the exact value 1 counts. Anything else, 0 included, leaves the decision to the option,
  // so the variable can switch raw on but not off.
  if (environmentValue != nullptr && std::strcmp(environmentValue, "1") == 0) return true;
  if (rawOption == nullptr) return false;
  // lpoptions keeps a bare `-o raw` as raw=true.
  for (const char* off : {"false", "no", "off", "0"}) {
    if (strcasecmp(rawOption, off) == 0) return false;
  }
  return true;
}

std::string DefaultDestinationName(CupsLink& link) {
  const std::string user = UserDefaultDestination();
  if (!user.empty()) return user;
  const IppPtr response = AskForPrinter(link, user, {"printer-name"});
  return response == nullptr ? std::string() : PrinterName(response.get(), user);
}

CupsPrinterState QueryDefaultPrinter(CupsLink& link) {
  CupsPrinterState state;
  const std::string user = UserDefaultDestination();
  const IppPtr response =
      AskForPrinter(link, user,
                    {"printer-name", "printer-state", "printer-is-accepting-jobs", "printer-make-and-model",
                     "document-format-preferred", "media-default", "media-col-default"});
  // The untouched state has no name, is stopped and accepts nothing, so an unreachable scheduler
  // reads as no printer even when the user picked one.
  if (response == nullptr) return state;
  state.name = PrinterName(response.get(), user);
  state.queue = QueueFromAttributes(response.get());
  if (ipp_attribute_t* s = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM)) {
    // Idle and processing both count as not stopped; a printer busy with another job can still be
    // given more.
    state.stopped = ippGetInteger(s, 0) == IPP_PSTATE_STOPPED;
  }
  if (ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
    state.acceptingJobs = ippGetBoolean(a, 0) != 0;
  }
  return state;
}

// --- CupsSpooler ---------------------------------------------------------------

bool CupsSpooler::Installed() {
  CupsLink link;
  return !QueryDefaultPrinter(link).name.empty();
}

DosError CupsSpooler::FreezeQueue(std::vector<std::string>& entries) {
  // Cleared before anything can fail, so an error never leaves the caller with an earlier list.
  entries.clear();
  CupsLink link;
  const std::string printer = DefaultDestinationName(link);
  if (printer.empty()) return DosError::kInvalidFunction;
  ipp_t* request = NewPrinterRequest(IPP_OP_GET_JOBS, printer);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", kQueueLimit);
  static const char* const kWanted[] = {"job-id", "job-name"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
  const IppPtr response(link.Send(request, "/"));
  if (response == nullptr) return DosError::kInvalidFunction;
  const ipp_status_t status = ippGetStatusCode(response.get());
  if (!Succeeded(status)) return SpoolerCodeForIpp(status);

  // Jobs come in queue order, one attribute group each.
  bool inJob = false;
  ipp_attribute_t* title = nullptr;
  // The loop takes one extra round with a null attribute, which closes the last job before the
  // break. Groups are divided by attributes without a name: job-id, job-name, divider, job-id,
  // null yields two entries, the second untitled because title was reset at the divider.
  for (ipp_attribute_t* a = ippFirstAttribute(response.get());; a = ippNextAttribute(response.get())) {
    const bool jobAttribute = a != nullptr && ippGetGroupTag(a) == IPP_TAG_JOB;
    const bool groupEnds = a == nullptr || !jobAttribute || ippGetName(a) == nullptr;
    if (inJob && groupEnds) {
      entries.push_back(JobTitle(title));
      inJob = false;
      title = nullptr;
    }
    if (a == nullptr) break;
    if (!jobAttribute || ippGetName(a) == nullptr) continue;
    inJob = true;
    if (std::strcmp(ippGetName(a), "job-name") == 0) title = a;
  }
  return DosError::kNone;
}

DosError CupsSpooler::CheckPrintFile(std::string_view dosPath, std::string& hostPath) const {
  // A path of 79 characters passes and one of 80 is refused, before any drive is touched.
  if (dosPath.size() > kMaxDosPath) return kNameTooLong;
  std::uint8_t attributes = 0;
  const DosError found = drives_.GetAttributes(dosPath, attributes);
  switch (found) {
    case DosError::kNone: break;
    case DosError::kFileNotFound: return DosError::kFileNotFound;
    case DosError::kPathNotFound:
    case DosError::kInvalidDrive: return DosError::kPathNotFound;
    case DosError::kAccessDenied: return DosError::kAccessDenied;
    default: return DosError::kInvalidFunction;
  }
  // Directories and volume labels have attributes too, so the lookup above succeeds for them and
  // they must be turned away here.
  if ((attributes & (attr::kDirectory | attr::kVolume)) != 0) return DosError::kAccessDenied;
  const auto host = drives_.HostPath(dosPath);
  if (!host) return DosError::kFileNotFound;
  hostPath = host->string();
  return DosError::kNone;
}

namespace {

// Whether the destination's own options (the user's lpoptions files
// included) carry CUPS's `raw` option, and what it says.
std::string RawOptionOf(CupsLink& link, const std::string& printer, bool& found) {
  found = false;
  cups_dest_t* dest = cupsGetNamedDest(link.Http(), printer.c_str(), nullptr);
  if (dest == nullptr) return {};
  const char* value = cupsGetOption("raw", dest->num_options, dest->options);
  found = value != nullptr;
  // The value points into the destination's own storage, so it is copied before cupsFreeDests
  // releases it. The found flag keeps an option with an empty value apart from no option at all.
  std::string text = value == nullptr ? std::string() : std::string(value);
  cupsFreeDests(1, dest);
  return text;
}

// The document's bytes behind a descriptor, as the request sender reads them.
int DocumentDescriptor(std::span<const std::uint8_t> bytes) {
  const int fd = memfd_create("klv-document", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t done = 0;
  // A write may take only part of the data, so the loop goes on from where it stopped: 5000 bytes
  // of which 4096 were taken leave 904 for the next round.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  // Writing left the offset at the end; without going back to the start, the sender would read an
  // empty document.
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Looks through every value, since job-state-reasons may hold several; a null attribute holds
// none.
bool HasKeyword(ipp_attribute_t* a, const char* keyword) {
  for (int i = 0; a != nullptr && i < ippGetCount(a); ++i) {
    const char* text = ippGetString(a, i, nullptr);
    if (text != nullptr && std::strcmp(text, keyword) == 0) return true;
  }
  return false;
}

}  // namespace

JobFate FateOfJob(ipp_t* job) {
  ipp_attribute_t* state = ippFindAttribute(job, "job-state", IPP_TAG_ENUM);
  if (state == nullptr) return JobFate::kWaiting;
  ipp_attribute_t* reasons = ippFindAttribute(job, "job-state-reasons", IPP_TAG_KEYWORD);
  switch (ippGetInteger(state, 0)) {
    case IPP_JSTATE_PENDING:
      // A job behind a stopped printer will not move soon, so watching it is pointless; any other
      // pending job may start at any moment.
      return HasKeyword(reasons, "printer-stopped") ? JobFate::kWaiting : JobFate::kUnderWay;
    case IPP_JSTATE_PROCESSING:
      return JobFate::kUnderWay;
    case IPP_JSTATE_ABORTED:
      return JobFate::kNeverPrinted;
    case IPP_JSTATE_COMPLETED: {
      // The printer turned the document away: CUPS still calls the job
      // completed, with no impression made and the backend's complaint kept.
      ipp_attribute_t* done = ippFindAttribute(job, "job-impressions-completed", IPP_TAG_INTEGER);
      ipp_attribute_t* message = ippFindAttribute(job, "job-printer-state-message", IPP_TAG_TEXT);
      const char* text = message == nullptr ? nullptr : ippGetString(message, 0, nullptr);
      // A missing count is taken as 0, but a count of 0 alone proves nothing. Together with a
      // message the job was refused; with an empty message, or with one impression made, it counts
      // as printed.
      const bool nothing = done == nullptr || ippGetInteger(done, 0) == 0;
      return nothing && text != nullptr && *text != '\0' ? JobFate::kNeverPrinted : JobFate::kPrinted;
    }
    default:  // held, stopped or cancelled: the queue and the user take it from here
      return JobFate::kWaiting;
  }
}

namespace {

// Watches a job just accepted for a moment: a printer that will not take
// the document ends the job at once, which must not pass for printed.
DosError WatchJob(CupsLink& link, const std::string& printer, int jobId) {
  // Only the sleeps are counted, not the time the requests take. A job that stays under way is
  // looked at 21 times, at 0, 50 and so on up to 1000, with 20 sleeps between.
  for (int waited = 0;; waited += kWatchIntervalMs) {
    ipp_t* request = NewPrinterRequest(IPP_OP_GET_JOB_ATTRIBUTES, printer);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    static const char* const kWanted[] = {"job-state", "job-state-reasons", "job-impressions-completed",
                                          "job-printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kWanted);
    const IppPtr response(link.Send(request, "/"));
    // The job has already been accepted, so a failed look must not turn the submission into an
    // error.
    if (response == nullptr || !Succeeded(ippGetStatusCode(response.get()))) return DosError::kNone;
    const JobFate fate = FateOfJob(response.get());
    if (fate == JobFate::kNeverPrinted) return kDocumentRefused;
    if (fate != JobFate::kUnderWay || waited >= kWatchLimitMs) return DosError::kNone;
    std::this_thread::sleep_for(std::chrono::milliseconds(kWatchIntervalMs));
  }
}

}  // namespace

PrintQueue CupsSpooler::DefaultQueue() {
  CupsLink link;
  const CupsPrinterState state = QueryDefaultPrinter(link);
  PrintQueue queue = state.queue;
  // Without a destination, or with a queue that takes printer codes anyway, the user's mark could
  // change nothing, so the extra lookup is skipped.
  if (state.name.empty() || queue.kind == QueueKind::kPrinterCodes) return queue;
  bool found = false;
  const std::string raw = RawOptionOf(link, state.name, found);
  // Only the kind changes; the paper read from the attributes stays in the queue description.
  if (MarkedRaw(std::getenv("KLV_PRINT_RAW"), found ? raw.c_str() : nullptr)) queue.kind = QueueKind::kPrinterCodes;
  return queue;
}

DosError CupsSpooler::Submit(std::string_view dosPath, const PrintDocument& document) {
  // A missing file would otherwise leave a cancelled job behind.
  std::string hostPath;
  if (const DosError e = CheckPrintFile(dosPath, hostPath); e != DosError::kNone) return e;
  const bool pages = document.format == DocumentFormat::kPdf;
  // The DOS file must exist for both formats, but its bytes are sent only for printer codes; pages
  // come from the document in memory.
  const int fd = pages ? DocumentDescriptor(document.pdf) : open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  // errno is read right after the failed open, before another call can overwrite it.
  if (fd < 0) return pages ? DosError::kInsufficientMemory : SpoolerCodeForErrno(errno);

  CupsLink link;
  const std::string printer = DefaultDestinationName(link);
  if (printer.empty()) {
    close(fd);
    return DosError::kInvalidFunction;
  }
  // The view need not end in a null byte, so it is copied for the C interface. FreezeQueue later
  // lists this title, shortened if it is over 64 bytes.
  const std::string title(dosPath);
  ipp_t* request = NewPrinterRequest(IPP_OP_PRINT_JOB, printer);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  // The print file holds the printer's own control codes; the pages are
  // for the print system to convert.
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               pages ? "application/pdf" : "application/vnd.cups-raw");
  const std::string resource = "/printers/" + printer;
  const IppPtr response(link.Send(request, resource.c_str(), fd));
  // The document has been sent or has failed by now, so one close here serves all the returns
  // below.
  close(fd);
  if (response == nullptr) return DosError::kInvalidFunction;
  const DosError answer = SpoolerCodeForIpp(ippGetStatusCode(response.get()));
  if (answer != DosError::kNone) return answer;
  ipp_attribute_t* id = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
  // Without a job number there is nothing to watch, and the acceptance stands. The watch reuses
  // this link and so needs no second connection.
  return id == nullptr ? DosError::kNone : WatchJob(link, printer, ippGetInteger(id, 0));
}

// --- CupsPrinterPort -------------------------------------------------------------

bool CupsPrinterPort::OutputReady() {
  CupsLink link;
  const CupsPrinterState state = QueryDefaultPrinter(link);
  return !state.name.empty() && !state.stopped && state.acceptingJobs;
}

// The spooler keeps a reference to drives, which must therefore outlive it.
std::unique_ptr<PrintSpooler> MakeCupsSpooler(DosDrives& drives) { return std::make_unique<CupsSpooler>(drives); }

std::unique_ptr<PrinterPort> MakeCupsPrinterPort() { return std::make_unique<CupsPrinterPort>(); }

}  // namespace klv
