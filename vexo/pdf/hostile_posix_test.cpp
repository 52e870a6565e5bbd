// Hostile files through the stand-in, each in a child process under a memory limit: opening,
// every call on its first page, and the outcome, the time and the peak memory of each. A file
// may be refused; none may crash the engine, pass the limit or outlast the deadline.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "vexo/base/sanitizers.h"
#include "vexo/pdf/pdf.h"
#include "vexo/pdf/testpdf_test.h"

namespace vexo::pdf {
namespace {

using testing::makePDF;
using testing::testPage;
using testing::textAt;

// A whole file from its objects' bodies (object 1 the catalog), with a correct table.
std::string fileOf(const std::vector<std::string>& objs) {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> at;
  for (size_t i = 0; i < objs.size(); i++) {
    // Taken before the object is appended, as the table needs the offset of its first byte: object
    // 1 follows the 9 bytes of the header, so its entry reads 0000000009.
    at.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objs[i]);
  }
  const size_t xref = out.size();
  // Entry 0 heads the list of free objects, hence the count of one more than the bodies. Each
  // entry must be exactly 20 bytes, so the space before the newline has to stay.
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objs.size() + 1);
  for (size_t o : at) out += fmt::format("{:010} 00000 n \n", o);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                     objs.size() + 1, xref);
  return out;
}

std::string stream(const std::string& dict, const std::string& data) {
  // /Length counts the data alone, not the newline put before endstream.
  return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict, data.size(), data);
}

std::string deflate(const std::string& s) {
  // compressBound is the worst case; compress2 then sets n to the length really used, and the
  // resize cuts the rest off.
  uLongf n = compressBound(s.size());
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()),
            s.size(), 9);
  out.resize(n);
  return out;
}

struct hostile {
  const char* name;
  // A function rather than the bytes, so that a large file is built only when its turn comes.
  std::function<std::string()> make;
  double scale = 1;
};

std::vector<hostile> hostileSet() {
  const std::string good = makePDF({{.content = textAt(72, 700, 12, "hostile")}});
  const std::string catalogPage = "<< /Type /Catalog /Pages 2 0 R >>";
  // The content becomes object 4 and the first of `more` object 5, the number the image and form
  // cases refer to. Captures are by value here and below, because the functions run after
  // hostileSet has returned.
  auto onePage = [=](const std::string& content, const std::string& extra,
                     std::vector<std::string> more) {
    std::vector<std::string> objs = {
        catalogPage, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " + extra + " >>",
        content};
    for (auto& m : more) objs.push_back(std::move(m));
    return fileOf(objs);
  };
  // The scales of the last cases: 0.1 pt at 100 is 10 pixels, and 14,400 pt at 4096/14400 is 4096.
  // At full scale 14,400 squared is about 207 million pixels, past kMaxRenderPixels.
  return {
      {"truncated to a tenth", [=] { return good.substr(0, good.size() / 10); }},
      {"truncated to a half", [=] { return good.substr(0, good.size() / 2); }},
      {"truncated before its trailer", [=] { return good.substr(0, good.rfind("trailer")); }},
      {"broken cross-reference table",
       [=] {
         std::string s = good;
         // The same length as before, so every offset stays right and only the keyword is broken.
         s.replace(s.find("xref\n"), 5, "xre?\n");
         return s;
       }},
      {"page tree cycle",
       [=] {
         // Each of the two nodes lists both itself and the other as its kids.
         return fileOf({catalogPage, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
                        "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 2 0 R] /Count 2 >>"});
       }},
      {"huge /Count",
       [=] {
         return fileOf({catalogPage, "<< /Type /Pages /Kids [3 0 R] /Count 2000000000 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
       }},
      {"deep arrays",
       [=] {
         // A parser that recurses for each bracket would go 200,000 levels deep in the content and
         // 100,000 in the page's dictionary.
         std::string deep(200000, '[');
         return onePage(stream("", deep + " 0 0 m"), "/Deep " + std::string(100000, '[') + "]",
                        {});
       }},
      {"Flate bomb",
       [=] {
         return onePage(stream("/Filter /FlateDecode", deflate(std::string(64 << 20, ' '))), "",
                        {});
       }},
      {"100k x 100k image",
       [=] {
         // The image claims 100,000 x 100,000 x 3 bytes, some 30 GB, while its data inflates to 1
         // MiB.
         return onePage(stream("", "q 612 0 0 792 0 0 cm /Im0 Do Q"),
                        "/Resources << /XObject << /Im0 5 0 R >> >>",
                        {stream("/Type /XObject /Subtype /Image /Width 100000 /Height 100000 "
                                "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
                                deflate(std::string(1 << 20, '\x80')))});
       }},
      {"self-drawing form",
       [=] {
         return onePage(stream("", "/X0 Do"), "/Resources << /XObject << /X0 5 0 R >> >>",
                        {stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                "/Resources << /XObject << /X0 5 0 R >> >>",
                                "0 0 m 612 792 l S /X0 Do")});
       }},
      {"a page of 0.1 pt",
       [] { return makePDF({{.mediaBox = "0 0 0.1 0.1", .content = "0 0 m 1 1 l S"}}); }, 100},
      {"a page of 14,400 pt",
       [] { return makePDF({{.mediaBox = "0 0 14400 14400", .content = textAt(0, 0, 900, "big")}}); },
       4096.0 / 14400},
      {"a page of 14,400 pt at full scale",
       [] { return makePDF({{.mediaBox = "0 0 14400 14400", .content = "0 0 m 1 1 l S"}}); }, 1},
      {"a zero page", [] { return makePDF({{.mediaBox = "0 0 0 792"}}); }},
  };
}

// An error becomes part of the line instead of a test failure, since a refusal is allowed; a
// failed call does not stop the ones after it.
std::string outcome(const base::Result<std::shared_ptr<Document>>& d, const hostile& h) {
  if (!d) return "open: " + d.error().Message();
  std::string out = fmt::format("{} pages", (*d)->Pages());
  auto t = (*d)->Text(0);
  out += t ? fmt::format(", {} runes", t->Runes.size()) : ", text: " + t.error().Message();
  auto l = (*d)->Links(0);
  out += l ? fmt::format(", {} links", l->size()) : ", links: " + l.error().Message();
  auto img = (*d)->Render(0, h.scale, {});
  out += img ? fmt::format(", {}x{} px", img->Width, img->Height)
             : ", render: " + img.error().Message();
  return out;
}

constexpr rlim_t kMemoryLimit = rlim_t{3} << 30;

TEST(Hostile, EveryFileEndsInTimeWithinTheMemoryLimit) {
  if (base::AddressSanitized || base::ThreadSanitized) {
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit a memory limit";
  }
  for (const hostile& h : hostileSet()) {
    SCOPED_TRACE(h.name);
    // Built in the parent before the clock starts, so neither the time nor the child's limit
    // covers it; fork hands the child its copy.
    const std::string pdf = h.make();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      // Set after the fork, so it binds the child alone. RLIMIT_AS bounds address space, not the
      // resident memory printed below.
      rlimit lim{kMemoryLimit, kMemoryLimit};
      setrlimit(RLIMIT_AS, &lim);
      std::string out = outcome(Open(pdf), h);
      (void)!write(fds[1], out.data(), out.size());
      // _exit skips exit handlers and the flushing of stdio buffers inherited from the parent,
      // whose output would otherwise appear twice.
      _exit(0);
    }
    // While the parent held its own write end, the read loop below would never see the end of the
    // pipe.
    close(fds[1]);
    std::string out;
    char buf[512];
    // Ends when the child is gone, by exit or by crash. Reading before waiting keeps a child with
    // much output from blocking on a full pipe.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    close(fds[0]);
    int status = 0;
    rusage use{};
    ASSERT_EQ(wait4(pid, &status, 0, &use), pid);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ HOSTILE  ] %-34s %6.2f s %7.1f MiB  %s\n", h.name, secs,
                use.ru_maxrss / 1024.0, out.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // None of these reaches the deadline of 10 s; a call that did would end by it.
    EXPECT_LT(secs, 15);
  }
}

}  // namespace
}  // namespace vexo::pdf
