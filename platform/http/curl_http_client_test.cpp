// The libcurl client's own rules, without a server: plain http only where
// it was allowed and only to this machine, and its sockets made in a step
// of the fault seam.
#include "platform/http/curl_http_client.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "testing/fault_plan.h"

namespace wp {
namespace {

// For requests that must fail before a body comes: any piece written fails the test.
class NoBody : public HttpBody {
 public:
  void write(std::string_view) override { ADD_FAILURE() << "no body was expected"; }
};

// Expects get to throw and returns the kind of failure, with the reason in `why` when given. An
// answer fails the test, and Broken is returned only to end the function.
HttpFailure failureOf(HttpClient& client, const std::string& url, std::string* why = nullptr) {
  NoBody body;
  HttpRequest request;
  request.url = url;
  request.limits.connectSeconds = 5;
  try {
    client.get(request, body);
  } catch (const HttpError& e) {
    if (why) *why = e.reason();
    return e.failure();
  }
  ADD_FAILURE() << url << " was answered";
  return HttpFailure::Broken;
}

TEST(CurlHttpClient, PlainHttpOnlyToThisMachineAndOnlyWhenAllowed) {
  const std::unique_ptr<HttpClient> httpsOnly = makeCurlHttpClient(false, nullptr);
  std::string why;
  // The scheme is refused before a connection is tried, so no server has to listen on the port.
  EXPECT_EQ(failureOf(*httpsOnly, "http://127.0.0.1:9/x.zip", &why), HttpFailure::Refused);
  EXPECT_EQ(why.rfind("refused: only https is spoken", 0), 0u) << why;
  const std::unique_ptr<HttpClient> loopback = makeCurlHttpClient(true, nullptr);
  // The flag alone is not enough: this host is no loopback address.
  EXPECT_EQ(failureOf(*loopback, "http://192.0.2.1:9/x.zip", &why), HttpFailure::Refused);
  EXPECT_EQ(why.rfind("refused: only https is spoken", 0), 0u) << why;

  for (const char* url : {"http://127.0.0.1/", "http://127.1.2.3:8080/a", "http://localhost:80/", "http://[::1]:8/"})
    EXPECT_TRUE(isLoopbackUrl(url)) << url;
  // Longer names that begin like a loopback one, a first number other than 127, a user part, a
  // hexadecimal form, another IPv6 address and a missing scheme.
  for (const char* url : {"http://127.0.0.1.example.org/", "http://localhost.example.org/", "http://128.0.0.1/",
                          "http://127.0.0.1@example.org/", "http://0x7f000001/", "http://[::2]/", "127.0.0.1"})
    EXPECT_FALSE(isLoopbackUrl(url)) << url;
}

TEST(CurlHttpClient, ItsSocketsAreMadeInAStepOfTheSeam) {
  FaultPlan plan;
  const std::unique_ptr<HttpClient> client = makeCurlHttpClient(true, nullptr, &plan);
  // The first step is the making of the socket. Its failure gives libcurl CURL_SOCKET_BAD, which
  // it reports as a failed connection.
  plan.failAt(1, EMFILE);
  std::string why;
  EXPECT_EQ(failureOf(*client, "http://127.0.0.1:9/x.zip", &why), HttpFailure::Refused);
  EXPECT_EQ(why.rfind("the server could not be reached", 0), 0u) << why;
  EXPECT_EQ(plan.steps(), 1u) << "the socket's step failed, and nothing was tried past it";
}

}  // namespace
}  // namespace wp
