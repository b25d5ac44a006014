#include "platform/spooler/cups_spooler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/drives/dos_drives.h"
#include "platform/spooler/cups_link.h"

namespace klv {

namespace {

// A local scheduler that is not running refuses the connection at once; the
// timeout only bounds a remote or hung one.
constexpr int kConnectTimeoutMs = 100;
constexpr double kRequestTimeoutSeconds = 2.0;
constexpr double kSubmitTimeoutSeconds = 10.0;
constexpr std::size_t kMaxQueueName = 64;
constexpr std::size_t kMaxDosPath = 79;
constexpr int kQueueLimit = 32;

// The spooler's codes that have no DOS file error of their own.
constexpr DosError kQueueFull = DosError::kInsufficientMemory;  // 8
constexpr DosError kSpoolerBusy = static_cast<DosError>(9);
constexpr DosError kNameTooLong = DosError::kInvalidAccess;     // 12

bool Succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

std::string PrinterUri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", name.c_str());
  return uri;
}

ipp_t* NewPrinterRequest(ipp_op_t op, const std::string& printer) {
  ipp_t* request = ippNewRequest(op);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(printer).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

std::string JobTitle(ipp_attribute_t* name) {
  const char* text = name == nullptr ? nullptr : ippGetString(name, 0, nullptr);
  std::string title = text == nullptr ? std::string() : std::string(text);
  if (title.empty()) title = "(untitled)";  // an empty entry would end the queue
  if (title.size() > kMaxQueueName) title.resize(kMaxQueueName);
  return title;
}

}  // namespace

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
    tried_ = true;
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         kConnectTimeoutMs, nullptr);
    if (http_ != nullptr) httpSetTimeout(http_, kRequestTimeoutSeconds, nullptr, nullptr);
  }
  return http_;
}

ipp_t* CupsLink::Send(ipp_t* request, const char* resource, int fileDescriptor) {
  http_t* http = Connection();
  if (http == nullptr) {
    ippDelete(request);
    return nullptr;
  }
  if (fileDescriptor >= 0) httpSetTimeout(http, kSubmitTimeoutSeconds, nullptr, nullptr);
  return cupsDoIORequest(http, request, resource, fileDescriptor, -1);
}

std::string UserDefaultDestination() {
  const char* env = std::getenv("LPDEST");
  if (env == nullptr) {
    env = std::getenv("PRINTER");
    if (env != nullptr && std::strcmp(env, "lp") == 0) env = nullptr;
  }
  std::string name = env == nullptr ? std::string() : std::string(env);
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
  if (response != nullptr && !Succeeded(ippGetStatusCode(response.get()))) response.reset();
  return response;
}

std::string PrinterName(ipp_t* response, const std::string& asked) {
  if (!asked.empty()) return asked;
  ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME);
  const char* text = a == nullptr ? nullptr : ippGetString(a, 0, nullptr);
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace

std::string DefaultDestinationName(CupsLink& link) {
  const std::string user = UserDefaultDestination();
  if (!user.empty()) return user;
  const IppPtr response = AskForPrinter(link, user, {"printer-name"});
  return response == nullptr ? std::string() : PrinterName(response.get(), user);
}

CupsPrinterState QueryDefaultPrinter(CupsLink& link) {
  CupsPrinterState state;
  const std::string user = UserDefaultDestination();
  const IppPtr response = AskForPrinter(link, user, {"printer-name", "printer-state", "printer-is-accepting-jobs"});
  if (response == nullptr) return state;
  state.name = PrinterName(response.get(), user);
  if (ipp_attribute_t* s = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM)) {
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
  if ((attributes & (attr::kDirectory | attr::kVolume)) != 0) return DosError::kAccessDenied;
  const auto host = drives_.HostPath(dosPath);
  if (!host) return DosError::kFileNotFound;
  hostPath = host->string();
  return DosError::kNone;
}

DosError CupsSpooler::Submit(std::string_view dosPath) {
  // A missing file would otherwise leave a cancelled job behind.
  std::string hostPath;
  if (const DosError e = CheckPrintFile(dosPath, hostPath); e != DosError::kNone) return e;
  const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SpoolerCodeForErrno(errno);

  CupsLink link;
  const std::string printer = DefaultDestinationName(link);
  if (printer.empty()) {
    close(fd);
    return DosError::kInvalidFunction;
  }
  const std::string title(dosPath);
  ipp_t* request = NewPrinterRequest(IPP_OP_PRINT_JOB, printer);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  // The print file already holds the printer's own control codes.
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "application/vnd.cups-raw");
  const std::string resource = "/printers/" + printer;
  const IppPtr response(link.Send(request, resource.c_str(), fd));
  close(fd);
  if (response == nullptr) return DosError::kInvalidFunction;
  return SpoolerCodeForIpp(ippGetStatusCode(response.get()));
}

// --- CupsPrinterPort -------------------------------------------------------------

bool CupsPrinterPort::OutputReady() {
  CupsLink link;
  const CupsPrinterState state = QueryDefaultPrinter(link);
  return !state.name.empty() && !state.stopped && state.acceptingJobs;
}

std::unique_ptr<PrintSpooler> MakeCupsSpooler(DosDrives& drives) { return std::make_unique<CupsSpooler>(drives); }

std::unique_ptr<PrinterPort> MakeCupsPrinterPort() { return std::make_unique<CupsPrinterPort>(); }

}  // namespace klv
