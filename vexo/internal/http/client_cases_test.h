// The client's cases, run against libcurl natively and WinHTTP under Wine: the file that
// includes this one first includes its platform's LoopbackServer and blockedReadsCancel.
#pragma once

#include <gtest/gtest.h>

#include "vexo/base/cancel.h"
#include "vexo/internal/http/http.h"

namespace vexo::http {
namespace {

using testing::LoopbackServer;

// Takes the request target between the first two spaces of a request head, query included: "GET
// /ok?x=1 HTTP/1.1" gives "/ok?x=1". Both spaces must be there.
std::string path(const std::string& head) {
  size_t sp = head.find(' ');
  return head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
}

// The format's blank line ends the head, so each line in extra must bring its own line end. The
// length is counted from body, so an answer with a false length has to be written out by hand, as
// for /short.
std::string reply(int status, std::string_view reason, std::string_view body, std::string extra = {}) {
  return fmt::format("HTTP/1.1 {} {}\r\nContent-Length: {}\r\nConnection: close\r\n{}\r\n{}", status, reason,
                     body.size(), extra, body);
}

// Answers by path: /big (3 MB), /missing, /hop (to /ok), /ok, /loop, /away (to plain http
// elsewhere), /short (a body cut off), /hang (headers, a few bytes, then nothing).
void handle(const std::string& head, int fd, LoopbackServer& server) {
  std::string p = path(head);
  if (p == "/big") {
    std::string body(3 << 20, '\0');
    // The pattern repeats every 251 bytes, which divides no power of two: a lost block of 65536
    // bytes would shift it by 25 places and show in the comparison.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 % 251);
    LoopbackServer::Send(fd, reply(200, "OK", body));
  } else if (p == "/missing") {
    LoopbackServer::Send(fd, reply(404, "Not Found", "no"));
  } else if (p == "/hop") {
    // The target is relative, so the client has to resolve it against /hop to arrive at /ok?x=1.
    LoopbackServer::Send(fd, reply(302, "Found", "", "Location: ok?x=1\r\n"));
  } else if (p == "/ok?x=1") {
    LoopbackServer::Send(fd, reply(200, "OK", "landed"));
  } else if (p == "/loop") {
    LoopbackServer::Send(fd, reply(301, "Moved Permanently", "", "Location: /loop\r\n"));
  } else if (p == "/away") {
    LoopbackServer::Send(fd, reply(302, "Found", "", "Location: http://updates.example.com/x\r\n"));
  } else if (p == "/short") {
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nhalf");
  } else if (p == "/hang") {
    // The five bytes of "start" are exactly what StopEndsABlockedRead takes first, so its next
    // read has to wait.
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nstart");
    server.Hang();
  } else if (p.starts_with("/echo")) {
    // The method, then the body as received (by its Content-Length), with an ETag.
    size_t length = 0;
    if (size_t at = head.find("\r\nContent-Length: "); at != std::string::npos) {
      // 18 is the length of the searched text, line break and trailing space included; stoul then
      // stops at the end of the number.
      length = std::stoul(head.substr(at + 18));
    }
    std::string body;
    char buf[1 << 16];
    // One receive may bring just part of the body. Asking for no more than is missing stops at the
    // declared length, and a closed or failed connection ends the loop with what came so far.
    while (body.size() < length) {
      long n = testing::detail::recvSome(fd, buf, std::min(sizeof buf, length - body.size()));
      if (n <= 0) break;
      body.append(buf, static_cast<size_t>(n));
    }
    std::string method = head.substr(0, head.find(' '));
    // The spaces around the ETag value are there for the client to trim: the test expects W/"e1"
    // alone.
    LoopbackServer::Send(fd, reply(201, "Created", method == "HEAD" ? "" : method + " " + body,
                                   "ETag:  W/\"e1\" \r\nX-Empty:\r\n"));
  } else if (p.starts_with("http://")) {  // asked as a proxy
    LoopbackServer::Send(fd, reply(200, "OK", "via proxy"));
  } else {
    LoopbackServer::Send(fd, reply(500, "Internal Server Error", p));
  }
}

std::shared_ptr<Client> client(Options o = {}) { return NewClient(std::move(o)).value(); }

TEST(Client, StreamsABodyLargerThanItsBuffer) {
  LoopbackServer server(handle);
  // The client is a temporary that is gone after this statement, so the body read below has to
  // keep alive whatever it needs.
  auto r = client()->Get({}, {server.URL("/big"), {{"User-Agent", "vexo-updater"}}});
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->statusLine, "200 OK");
  std::string body = base::ReadAll(*r->body).value();
  ASSERT_EQ(body.size(), size_t{3} << 20);
  // A sample at each 4099th byte, 768 in all, keeps the check short. The size was asserted first,
  // so no index runs past the end.
  for (size_t i = 0; i < body.size(); i += 4099) ASSERT_EQ(body[i], static_cast<char>(i * 131 % 251));
  std::string head = server.Heads().at(0);
  EXPECT_NE(head.find("\r\nUser-Agent: vexo-updater\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Accept"), std::string::npos) << head;
}

TEST(Client, StatusesAndRedirects) {
  LoopbackServer server(handle);
  auto c = client();
  auto missing = c->Get({}, {server.URL("/missing"), {}});
  ASSERT_TRUE(missing);
  // An error status is still an answer: Get fails only when no usable response arrives.
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->statusLine, "404 Not Found");

  auto hop = c->Get({}, {server.URL("/hop"), {}});
  ASSERT_TRUE(hop) << hop.error().Message();
  EXPECT_EQ(hop->url, server.URL("/ok?x=1"));
  EXPECT_EQ(base::ReadAll(*hop->body).value(), "landed");

  auto loop = c->Get({}, {server.URL("/loop"), {}});
  ASSERT_FALSE(loop);
  EXPECT_TRUE(base::Is(loop.error(), ErrTooManyRedirects)) << loop.error().Message();
}

TEST(Client, RedirectToPlainHTTPElsewhereIsRefused) {
  LoopbackServer server(handle);
  auto away = client()->Get({}, {server.URL("/away"), {}});
  ASSERT_FALSE(away);
  EXPECT_EQ(away.error().Message(), "http: refusing http://updates.example.com/x: not https");
  // The redirect's target is refused before it is asked, so the first request is the only one the
  // server sees.
  EXPECT_EQ(server.Heads().size(), 1u);
}

TEST(Client, CutBodies) {
  LoopbackServer server(handle);
  auto c = client();
  auto cut = c->Get({}, {server.URL("/short"), {}});
  // The headers arrive whole, so Get succeeds; the six missing bytes can only show as an error
  // while the body is read.
  ASSERT_TRUE(cut);
  auto body = base::ReadAll(*cut->body);
  EXPECT_FALSE(body) << *body;

}

TEST(Client, MethodsBodiesAndAnswerHeaders) {
  LoopbackServer server(handle);
  auto c = client();
  std::string big(3 << 19, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 253);
  // The source is longer than the declared bodySize, which proves that the size and not the end of
  // the source decides what is sent.
  base::StringReader source(big + "tail that is not sent");
  Request put{server.URL("/echo"), {{"Content-Type", "application/octet-stream"}, {"X-Blank", ""}}, "PUT", &source,
              static_cast<int64_t>(big.size())};
  auto r = c->Send({}, put);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->Header("etag"), "W/\"e1\"");
  EXPECT_EQ(r->Header("X-Empty"), "");
  std::string back = base::ReadAll(*r->body).value();
  // Compared inside EXPECT_TRUE so that a failure prints the size and not two bodies of 1.5 MiB.
  EXPECT_TRUE(back == "PUT " + big) << back.size();
  std::string head = server.Heads().at(0);
  EXPECT_NE(head.find("\r\nContent-Length: 1572864\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Blank:"), std::string::npos) << head;
  EXPECT_EQ(head.find("Expect"), std::string::npos) << head;

  // Without a body: POST and PUT still say how long it is, DELETE and HEAD as they are.
  for (std::string method : {"POST", "PUT", "DELETE", "HEAD"}) {
    auto e = c->Send({}, {server.URL("/echo?uploads="), {}, method});
    ASSERT_TRUE(e) << method << ": " << e.error().Message();
    EXPECT_EQ(base::ReadAll(*e->body).value(), method == "HEAD" ? "" : method + " ") << method;
    std::string h = server.Heads().back();
    EXPECT_TRUE(h.starts_with(method + " /echo?uploads= HTTP/1.1\r\n")) << h;
    if (method == "POST" || method == "PUT") {
      EXPECT_NE(h.find("\r\nContent-Length: 0\r\n"), std::string::npos) << h;
    }
  }
  EXPECT_FALSE(c->Send({}, {server.URL("/echo"), {}, "GE T"}));
}

TEST(Client, RedirectsCanBeTheAnswer) {
  LoopbackServer server(handle);
  Request hop{server.URL("/hop"), {}};
  hop.followRedirects = false;
  auto r = client()->Send({}, hop);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->Header("Location"), "ok?x=1");
  EXPECT_EQ(server.Heads().size(), 1u);
}

TEST(Client, TimeOutCoversTheBody) {
  LoopbackServer server(handle);
  Request hang{server.URL("/hang"), {}};
  hang.timeout = std::chrono::milliseconds(300);
  auto r = client()->Send({}, hang);
  // The headers come at once, so Send succeeds within the 300 ms; the same clock keeps running and
  // ends the read that waits for the other 95 bytes.
  ASSERT_TRUE(r) << r.error().Message();
  auto rest = base::ReadAll(*r->body);
  ASSERT_FALSE(rest);
  EXPECT_TRUE(base::Is(rest.error(), ErrTimeout)) << rest.error().Message();
}

TEST(Client, StopEndsABlockedRead) {
  if (!testing::blockedReadsCancel()) GTEST_SKIP() << "this platform ends a blocked read only at its receive time-out";
  LoopbackServer server(handle);
  auto c = client();
  std::stop_source stop;
  auto hang = c->Get(stop.get_token(), {server.URL("/hang"), {}});
  ASSERT_TRUE(hang) << hang.error().Message();
  char buf[5];
  ASSERT_TRUE(base::ReadFull(*hang->body, buf));
  // The stop may come before the read below blocks or while it is blocked; both must end in
  // ErrCanceled. The jthread joins at the end of the test, while stop still exists.
  std::jthread stopper([&] { stop.request_stop(); });
  auto rest = base::ReadAll(*hang->body);
  ASSERT_FALSE(rest);
  EXPECT_TRUE(base::Is(rest.error(), base::ErrCanceled)) << rest.error().Message();
}

TEST(Client, ProxyHookChoosesTheRoute) {
  LoopbackServer proxy(handle);
  std::vector<std::string> asked;
  Options o;
  // Plain http to another host is refused by default, as the redirect test shows, so this check
  // lets each address through.
  o.check = [](std::string_view) -> base::Result<> { return {}; };
  o.proxy = [&](std::string_view url) -> base::Result<std::optional<std::string>> {
    asked.emplace_back(url);
    return std::optional<std::string>("http://127.0.0.1:" + std::to_string(proxy.Port()));
  };
  auto r = client(o)->Get({}, {"http://updates.example.com/feed.json", {}});
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(base::ReadAll(*r->body).value(), "via proxy");
  EXPECT_EQ(asked, std::vector<std::string>{"http://updates.example.com/feed.json"});
  // As a proxy is asked: the whole address (WinHTTP names the port).
  std::string target = path(proxy.Heads().at(0));
  EXPECT_TRUE(target == "http://updates.example.com/feed.json" || target == "http://updates.example.com:80/feed.json")
      << target;
}

}  // namespace
}  // namespace vexo::http
