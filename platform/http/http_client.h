#pragma once
// HTTP GET of one file, behind a face of our own so that tests can stand in
// for the network (curl_http_client.h is the real one, on libcurl).
//
// A request may be conditional: If-Modified-Since a time, If-None-Match an
// entity tag. The answer carries the status, the server's Last-Modified and
// ETag; the body of a 200 answer goes to the HttpBody piece by piece as it
// comes (the body of any other answer is read and dropped).
//
// Limits, each per file: a connect time-out, a low-speed limit (fewer than
// `lowSpeedBytes` a second for `lowSpeedSeconds` on end ends the transfer,
// so a server that stalls or trickles is given up), an overall time-out,
// and a bound on the body's size (refused from the announced length
// already, or as soon as the bytes pass it).
//
// A failure to get an answer at all throws HttpError, whose what() says why
// in words with the address ("connection timed out after 60 s"); a status
// is no failure here: the caller judges it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/dos_error.h"

namespace wp {

struct HttpLimits {
  long connectSeconds = 60;
  long lowSpeedBytes = 1024;
  long lowSpeedSeconds = 60;
  long totalSeconds = 3600;
  std::int64_t maxBytes = std::int64_t{1} << 30;
};

struct HttpRequest {
  std::string url;
  std::optional<std::int64_t> ifModifiedSince;  // seconds since the epoch
  std::string ifNoneMatch;                      // an entity tag as the server gave it
  HttpLimits limits;
};

struct HttpAnswer {
  long status = 0;
  std::optional<std::int64_t> lastModified;  // seconds since the epoch
  std::string etag;
};

// Why no answer came: the kinds a caller acts on (a time-out is worth
// another try; a stop asked for ends the run).
enum class HttpFailure { TimedOut, TooLarge, Stopped, Unreachable, Refused, Broken };

// Error 57 (device I/O error) with the reason in words.
class HttpError : public DosError {
 public:
  HttpError(HttpFailure failure, const std::string& why)
      : DosError(err::kDeviceIoError, why), failure_(failure), reason_(why) {}
  HttpFailure failure() const { return failure_; }
  // The reason alone, in words.
  const std::string& reason() const { return reason_; }

 private:
  HttpFailure failure_;
  std::string reason_;
};

// Where the body of a 200 answer goes. `progress` is told the bytes so far
// and the announced size (0 when unknown) now and then.
class HttpBody {
 public:
  virtual ~HttpBody() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void progress(std::int64_t /*received*/, std::int64_t /*expected*/) {}
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // An exception thrown by the body ends the transfer and leaves here.
  virtual HttpAnswer get(const HttpRequest& request, HttpBody& body) = 0;
};

}  // namespace wp
