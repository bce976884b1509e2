/*
 * Performs one GET at a time on a reused libcurl handle and turns its outcome into an HttpAnswer
 * or an exception. get makes a Transfer, setUp points the callbacks at it, and while
 * curl_easy_perform runs, onHeader keeps the entity tag, onBody feeds the HttpBody and onProgress
 * watches the stop flag and the time limits. Exceptions must not pass through libcurl's C code, so
 * onBody and onProgress store theirs in the Transfer and return a value that ends the transfer.
 * get then throws what was stored, ahead of libcurl's own code.
 */
#include "platform/http/curl_http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <mutex>

#include "platform/text/ascii_case.h"

namespace wp {

namespace {

using Clock = std::chrono::steady_clock;

void initialiseCurlOnce() {
  static std::once_flag once;
  // When the initialisation throws, call_once leaves the flag unset, so the next client tries
  // again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw HttpError(HttpFailure::Broken, "libcurl cannot start");
  });
}

std::string seconds(long n) { return std::to_string(n) + " s"; }

// One transfer: what the callbacks learn and decide.
struct Transfer {
  Transfer(const HttpRequest& r, HttpBody& b, const std::atomic<bool>* s, CURL* c)
      : request(r), body(b), stop(s), curl(c) {}
  // Held by reference: request and body must outlive the transfer, which they do as parameters of
  // get.
  const HttpRequest& request;
  HttpBody& body;
  const std::atomic<bool>* stop;
  CURL* curl;
  Clock::time_point start = Clock::now();
  // Initialised from `start`, so it must stay declared after it.
  Clock::time_point windowStart = start;
  // The bytes received when the current low-speed window began.
  std::int64_t windowBytes = 0;
  std::int64_t received = 0;
  std::string etag;
  std::optional<HttpError> abort;  // why a callback ended the transfer
  std::exception_ptr bodyError;     // what the body threw
};

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
  return std::string(s);
}

extern "C" std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * n);
  // Without this, the tag of a redirecting answer would be reported for a final answer that has
  // none.
  if (line.rfind("HTTP/", 0) == 0) t.etag.clear();  // a new answer (after a redirection)
  if (line.size() > 5 && sameIgnoringAsciiCase(line.substr(0, 5), "etag:")) t.etag = trimmed(line.substr(5));
  // Any count other than the full one would make libcurl end the transfer.
  return size * n;
}

extern "C" std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  // Counted before the status is looked at, so the body of an error answer is bounded too. Exactly
  // maxBytes is accepted; one byte more is refused.
  t.received += static_cast<std::int64_t>(size * n);
  if (t.received > t.request.limits.maxBytes) {
    t.abort.emplace(HttpFailure::TooLarge,
                    "refused: larger than " + std::to_string(t.request.limits.maxBytes) + " bytes");
    return 0;
  }
  // Reported as taken, so the transfer runs to its end and get can return the status.
  if (status != 200) return size * n;
  try {
    t.body.write(std::string_view(data, size * n));
  } catch (...) {
    t.bodyError = std::current_exception();
    return 0;
  }
  return size * n;
}

// Called now and then during the transfer, also while nothing comes: the
// stop flag, the low-speed limit and the overall time-out.
extern "C" int onProgress(void* user, curl_off_t expected, curl_off_t now, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  const HttpLimits& limits = t.request.limits;
  const Clock::time_point at = Clock::now();
  if (t.stop && t.stop->load()) {
    t.abort.emplace(HttpFailure::Stopped, "stopped");
    return 1;
  }
  if (at - t.start >= std::chrono::seconds(limits.totalSeconds)) {
    t.abort.emplace(HttpFailure::TimedOut, "not done within " + seconds(limits.totalSeconds) + " (" +
                                               std::to_string(now) + " bytes received)");
    return 1;
  }
  if (at - t.windowStart >= std::chrono::seconds(limits.lowSpeedSeconds)) {
    // With the defaults, 1024 * 60 = 61440 bytes must come in each 60 s window. Windows follow one
    // another and do not slide, so a stall that begins just after a window got its share is
    // noticed at the end of the next one.
    if (now - t.windowBytes < static_cast<std::int64_t>(limits.lowSpeedBytes) * limits.lowSpeedSeconds) {
      t.abort.emplace(HttpFailure::TimedOut, "fewer than " + std::to_string(limits.lowSpeedBytes) +
                                                 " bytes a second for " + seconds(limits.lowSpeedSeconds) +
                                                 " (" + std::to_string(now) + " bytes received)");
      return 1;
    }
    t.windowStart = at;
    t.windowBytes = now;
  }
  try {
    t.body.progress(now, expected);
  } catch (...) {
    t.bodyError = std::current_exception();
    return 1;
  }
  return 0;
}

extern "C" curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  const auto& sys = *static_cast<const SystemCalls*>(user);
  return sys.stepOr("socket", "", CURL_SOCKET_BAD, [&](Sys s) {
    // SOCK_CLOEXEC keeps the connection from being inherited by a program this process executes.
    return s.socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  });
}

extern "C" int onCloseSocket(void* user, curl_socket_t fd) {
  const auto& sys = *static_cast<const SystemCalls*>(user);
  sys.bestEffort("close", "", "a connection done with: nothing is still to be sent on it",
                 [&](Sys s) { return s.close(fd); });
  return 0;
}

// The failure of a transfer that ended with `code`, in words.
HttpError failureOf(CURLcode code, const Transfer& t, const char* detail) {
  // libcurl may leave the detail empty; the message then goes without brackets.
  const std::string more = detail[0] ? std::string(" (") + trimmed(detail) + ")" : "";
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return {HttpFailure::Unreachable, "the host name could not be resolved" + more};
    case CURLE_COULDNT_CONNECT:
      return {HttpFailure::Refused, "the server could not be reached" + more};
    // Worded as a connect time-out because onProgress normally ends an overdue transfer before
    // CURLOPT_TIMEOUT does.
    case CURLE_OPERATION_TIMEDOUT:
      return {HttpFailure::TimedOut, "connection timed out after " + seconds(t.request.limits.connectSeconds)};
    // Comes from the announced length, through CURLOPT_MAXFILESIZE_LARGE; a body that outgrows the
    // bound without announcing it is ended by onBody.
    case CURLE_FILESIZE_EXCEEDED:
      return {HttpFailure::TooLarge, "refused: larger than " + std::to_string(t.request.limits.maxBytes) + " bytes"};
    case CURLE_PARTIAL_FILE:
      return {HttpFailure::Broken, "the body was cut short" + more};
    case CURLE_GOT_NOTHING:
      return {HttpFailure::Broken, "the server answered nothing"};
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return {HttpFailure::Broken, "the connection broke off" + more};
    case CURLE_UNSUPPORTED_PROTOCOL:
      return {HttpFailure::Refused, "refused: only https is spoken" + more};
    case CURLE_TOO_MANY_REDIRECTS:
      return {HttpFailure::Refused, "too many redirections"};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return {HttpFailure::Refused, "the secure connection could not be made" + more};
    default:
      return {HttpFailure::Broken, std::string(curl_easy_strerror(code)) + more};
  }
}

class CurlHttpClient : public HttpClient {
 public:
  CurlHttpClient(bool loopbackHttp, const std::atomic<bool>* stop, SystemFaults* faults)
      : loopbackHttp_(loopbackHttp), stop_(stop), sys_(faults) {
    // Must come before the first curl_easy_init.
    initialiseCurlOnce();
    curl_ = curl_easy_init();
    if (!curl_) throw HttpError(HttpFailure::Broken, "libcurl cannot start");
  }
  // Connections kept for reuse are closed here through onCloseSocket, which needs sys_; members
  // are destroyed only after this body.
  ~CurlHttpClient() override { curl_easy_cleanup(curl_); }

  HttpAnswer get(const HttpRequest& request, HttpBody& body) override;

 private:
  void setUp(const HttpRequest& request, Transfer& t, curl_slist* headers, char* errors);

  bool loopbackHttp_;
  const std::atomic<bool>* stop_;
  SystemCalls sys_;
  CURL* curl_;
};

void CurlHttpClient::setUp(const HttpRequest& request, Transfer& t, curl_slist* headers, char* errors) {
  CURL* c = curl_;
  // Clears the options of the last request, such as a time condition this one may not have, but
  // keeps live connections for reuse.
  curl_easy_reset(c);
  // Both the client's flag and a loopback address are needed for plain http. A redirection gets
  // https alone, even from a loopback server.
  const char* protocols = loopbackHttp_ && isLoopbackUrl(request.url) ? "http,https" : "https";
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "callbookd-update (libcurl)");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.limits.connectSeconds);
  // A backstop only: the overall time-out is kept by onProgress, in words.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, request.limits.totalSeconds + 30);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.limits.maxBytes));
  // Without it CURLINFO_FILETIME_T stays -1 and the answer carries no lastModified.
  curl_easy_setopt(c, CURLOPT_FILETIME, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // Progress calls are off by default; without this neither the stop flag nor the time limits in
  // onProgress would be looked at.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &sys_);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &sys_);
  if (request.ifModifiedSince) {
    curl_easy_setopt(c, CURLOPT_TIMECONDITION, static_cast<long>(CURL_TIMECOND_IFMODSINCE));
    curl_easy_setopt(c, CURLOPT_TIMEVALUE_LARGE, static_cast<curl_off_t>(*request.ifModifiedSince));
  }
  // Null when there is no entity tag to send. libcurl does not copy the list, so get frees it only
  // after the transfer.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
}

HttpAnswer CurlHttpClient::get(const HttpRequest& request, HttpBody& body) {
  Transfer t(request, body, stop_, curl_);
  curl_slist* headers = nullptr;
  if (!request.ifNoneMatch.empty())
    headers = curl_slist_append(headers, ("If-None-Match: " + request.ifNoneMatch).c_str());
  // Empty from the start, since libcurl may fail without writing a detail. It has to live until
  // curl_easy_perform returns.
  char errors[CURL_ERROR_SIZE] = "";
  setUp(request, t, headers, errors);
  const CURLcode code = curl_easy_perform(curl_);
  curl_slist_free_all(headers);
  // A callback's own reason goes first: `code` would only say that a write failed or a callback
  // aborted.
  if (t.bodyError) std::rethrow_exception(t.bodyError);
  if (t.abort) throw *t.abort;
  if (code != CURLE_OK) throw failureOf(code, t, errors);
  HttpAnswer answer;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &answer.status);
  // A server that ignores If-Modified-Since sends the file whole; libcurl
  // then drops the body of one not newer and says so: that is a 304.
  long unmet = 0;
  curl_easy_getinfo(curl_, CURLINFO_CONDITION_UNMET, &unmet);
  if (unmet) answer.status = 304;
  curl_off_t modified = -1;
  curl_easy_getinfo(curl_, CURLINFO_FILETIME_T, &modified);
  // -1 means the server gave no time; 0 is a real one, the epoch itself.
  if (modified >= 0) answer.lastModified = modified;
  answer.etag = t.etag;
  return answer;
}

}  // namespace

bool isLoopbackUrl(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return false;
  std::string host = url.substr(scheme + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (host.find('@') != std::string::npos) return false;
  // "[::1]" has five characters; after them may come the end or a port, as in "[::1]:8".
  if (host.rfind("[::1]", 0) == 0) return host.size() == 5 || host[5] == ':';
  host = host.substr(0, host.find(':'));
  if (sameIgnoringAsciiCase(host, "localhost")) return true;
  // 127.x.y.z, written as four numbers.
  int parts = 0, value = -1;
  for (const char ch : host + ".") {
    if (ch >= '0' && ch <= '9') {
      // -1 means no digit yet, which is how an empty part, as in "127..0.1", is refused. The bound
      // of 255 also keeps a long run of digits from overflowing.
      value = (value < 0 ? 0 : value * 10) + (ch - '0');
      if (value > 255) return false;
    } else if (ch == '.' && value >= 0) {
      if (parts == 0 && value != 127) return false;
      ++parts;
      value = -1;
    } else {
      return false;
    }
  }
  // Short forms such as "127.1" end with fewer parts and are refused.
  return parts == 4;
}

std::unique_ptr<HttpClient> makeCurlHttpClient(bool loopbackHttp, const std::atomic<bool>* stop, SystemFaults* faults) {
  return std::make_unique<CurlHttpClient>(loopbackHttp, stop, faults);
}

}  // namespace wp
