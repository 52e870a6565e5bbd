/*
 * Checks how a scheme answer becomes calls on its hooks, and the helpers around it: download
 * detection, header names, reason phrases and capped body reads. The responder runs against hooks
 * that append text to one list, so a case compares the whole order of effects and not just an end
 * state. The helpers are checked with inputs beside their expected outputs, and the body reader is
 * fed from a string in memory. Nothing here needs a window or a running engine.
 */
#include "vexo/internal/webview2/scheme.h"

#include <gtest/gtest.h>

namespace vexo::webview2 {
namespace {

// What a responder did, in order, as text.
struct SchemeTrace {
  // One entry per hook call, in call order. WindowOpen leaves none, because it only answers a
  // question.
  std::vector<std::string> calls;
  bool open = true;
  // The hooks capture this, so the trace must stay at its address for as long as a responder built
  // from them can call back.
  SchemeResponse::Hooks hooks() {
    return {.WindowOpen = [this] { return open; },
            .Respond =
                [this](int64_t status, const platform::Header& h, const std::string& body) {
                  // The bar separates the header block from the body, so an answer with neither
                  // still reads "respond 200 |".
                  calls.push_back("respond " + std::to_string(status) + " " + headerText(h) + "|" +
                                  body);
                },
            .CompleteDeferral = [this] { calls.push_back("complete"); },
            .Download = [this](const std::string& url) { calls.push_back("download " + url); },
            .Release = [this] { calls.push_back("release"); }};
  }
};

// Each case drives a fresh responder to its end and expects "release" exactly once and last,
// whichever way the answer went.
TEST(SchemeResponse, Answers) {
  // The leading space and the capital A are there to be ignored by the download test. The fetch
  // case shows the value is passed on unchanged, hence the two spaces after its colon.
  const platform::Header attachment = {{"Content-Disposition", {" Attachment; filename=a.pdf"}}};
  struct Case {
    std::string name;
    bool document, open;
    std::function<void(SchemeResponse&)> answer;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"an answer with two values of a header",
       false, true,
       [](SchemeResponse& r) {
         // Two values of one header become two header lines, and the pieces "ab" and "c" reach the
         // hook joined, in a single respond call.
         r.Respond(201, {{"Set-Cookie", {"a=1", "b=2"}}});
         r.Write("ab");
         r.Write("c");
         r.Finish();
       },
       {"respond 201 Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n|abc", "release"}},
      {"no Respond: 200 without headers", false, true, [](SchemeResponse& r) { r.Finish(); },
       {"respond 200 |", "release"}},
      {"a document marked as a download: 204 and the handler's download", true, true,
       [&](SchemeResponse& r) {
         // For a document, the answer is swapped for an empty 204: the written bytes do not
         // appear, and the URL goes to Download after the respond call.
         r.Respond(200, attachment);
         r.Write("%PDF");
         r.Finish();
       },
       {"respond 204 |", "download vexo://localhost/a.pdf", "release"}},
      {"a fetch of the same file gets it", false, true,
       [&](SchemeResponse& r) {
         r.Respond(200, attachment);
         r.Write("%PDF");
         r.Finish();
       },
       {"respond 200 Content-Disposition:  Attachment; filename=a.pdf\r\n|%PDF", "release"}},
      {"a failed document answer is no download", true, true,
       [&](SchemeResponse& r) {
         // The header is the same as in the download case; the 404 alone keeps it from becoming
         // one.
         r.Respond(404, attachment);
         r.Finish();
       },
       {"respond 404 Content-Disposition:  Attachment; filename=a.pdf\r\n|", "release"}},
      {"the window closed: the deferral only", true, false,
       [&](SchemeResponse& r) {
         r.Respond(200, attachment);
         r.Finish();
       },
       {"complete", "release"}},
      {"Fail: a 502 page; later answers do nothing", false, true,
       [](SchemeResponse& r) {
         // Fail ends the answer without a Finish, and the first outcome wins: the three calls
         // after it add no entry.
         r.Fail(base::NewError("notes: no such card"));
         r.Respond(200, {});
         r.Finish();
         r.Fail(base::NewError("again"));
       },
       {"respond 502 Content-Type: text/plain; charset=utf-8\r\n|notes: no such card", "release"}},
      {"Fail after Finish does nothing", false, true,
       [](SchemeResponse& r) {
         r.Finish();
         r.Fail(base::NewError("late"));
       },
       {"respond 200 |", "release"}},
      {"Fail with the window closed", false, false,
       [](SchemeResponse& r) { r.Fail(base::NewError("x")); }, {"complete", "release"}},
  };
  for (const Case& c : cases) {
    SchemeTrace t;
    t.open = c.open;
    // t is declared first and so outlives r. The comparison below runs while r is still alive, so
    // "release" has to come from the answer and not from r's destructor.
    SchemeResponse r(t.hooks(), "vexo://localhost/a.pdf", c.document);
    c.answer(r);
    EXPECT_EQ(t.calls, c.want) << c.name;
  }
}

// A disposition is matched at its start, without regard to case or leading blanks; a content type
// counts only in its exact lower-case spelling, and even beside "inline".
TEST(IsDownload, Table) {
  const std::vector<std::pair<platform::Header, bool>> cases = {
      {{}, false},
      {{{"Content-Disposition", {"attachment"}}}, true},
      {{{"Content-Disposition", {"\tATTACHMENT; filename=\"x\""}}}, true},
      {{{"Content-Disposition", {"inline"}}, {"Content-Type", {"application/octet-stream"}}}, true},
      {{{"Content-Disposition", {"inline", "attachment"}}}, false},  // the first value counts
      {{{"Content-Type", {"Application/Octet-Stream"}}}, false},     // as written
      {{{"Content-Type", {"application/pdf"}}}, false},
  };
  for (const auto& [h, want] : cases) EXPECT_EQ(isDownload(h), want) << headerText(h);
}

// Each part between hyphens gets a capital and the rest lower case, so "ETAG" turns into "Etag";
// an empty part, as in "a--b", stays empty.
TEST(CanonicalHeaderName, Table) {
  EXPECT_EQ(canonicalHeaderName("content-type"), "Content-Type");
  EXPECT_EQ(canonicalHeaderName("X-CUSTOM-header"), "X-Custom-Header");
  EXPECT_EQ(canonicalHeaderName("ETAG"), "Etag");
  EXPECT_EQ(canonicalHeaderName("a--b"), "A--B");
  EXPECT_EQ(canonicalHeaderName(""), "");
}

TEST(ReasonPhrase, Codes) {
  EXPECT_EQ(reasonPhrase(200), "OK");
  EXPECT_EQ(reasonPhrase(204), "No Content");
  EXPECT_EQ(reasonPhrase(413), "Content Too Large");
  EXPECT_EQ(reasonPhrase(502), "Bad Gateway");
  EXPECT_EQ(reasonPhrase(299), "");
}

// The body read piece by piece: whole up to the cap, none past it, the read's error as is.
TEST(ReadBody, Cap) {
  // A reader that hands out at most max bytes a call and an empty piece at the end. The position
  // is shared through a pointer, so copies of the reader advance together and the lambda needs no
  // mutable state.
  auto source = [](std::string data, std::vector<size_t>* asked = nullptr) {
    auto pos = std::make_shared<size_t>(0);
    return [data, pos, asked](size_t max) -> base::Result<std::string> {
      if (asked) asked->push_back(max);
      std::string piece = data.substr(*pos, std::min(max, data.size() - *pos));
      *pos += piece.size();
      return piece;
    };
  };
  // Every read asks for a full chunk, the last one too, whatever is left of the 600 KiB.
  std::vector<size_t> asked;
  auto got = readBody(source(std::string(600 << 10, 'x'), &asked));
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->size(), size_t{600} << 10);
  EXPECT_EQ(asked, (std::vector<size_t>{kBodyChunk, kBodyChunk, kBodyChunk, kBodyChunk}));

  // Five bytes under a cap of 5 come back whole. One byte more is still a success, but one that
  // holds no body, which keeps "too large" apart from a failed read.
  got = readBody(source("12345"), 5);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, "12345");
  got = readBody(source("123456"), 5);
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);  // answered 413, the handler never sees it
  got = readBody(source(""), 5);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, "");

  got = readBody([](size_t) -> base::Result<std::string> {
    return base::Fail(base::NewError("vexo: reading the request body failed (HRESULT 0x80004005)"));
  });
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "vexo: reading the request body failed (HRESULT 0x80004005)");
}

}  // namespace
}  // namespace vexo::webview2
