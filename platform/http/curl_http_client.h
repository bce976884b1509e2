#pragma once
// The HttpClient of the programs: libcurl's easy interface, one handle
// reused for the connections of a run.
//
// Only https is spoken, also after a redirection; plain http only when
// `loopbackHttp` is set (a test server on this machine: the caller checks
// that its address is a loopback one). No ~/.curlrc or proxy setting of the
// environment is read beyond what libcurl itself takes from the
// environment (the *_proxy variables, as every client does).
//
// `stop`, when given, is looked at during every transfer (at least about
// once a second, also while nothing comes): when it turns true the
// transfer ends with HttpFailure::Stopped. The sockets are made in the step
// "socket" of the fault seam; what libcurl does on them is libcurl's.

#include <atomic>
#include <memory>

#include "platform/http/http_client.h"
#include "platform/system/system_calls.h"

namespace wp {

std::unique_ptr<HttpClient> makeCurlHttpClient(bool loopbackHttp, const std::atomic<bool>* stop,
                                               SystemFaults* faults = nullptr);

// Whether the URL's host is a loopback address (127.0.0.0/8, ::1 or
// localhost), the only place plain http is spoken to.
bool isLoopbackUrl(const std::string& url);

}  // namespace wp
