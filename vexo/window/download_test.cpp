/*
 * Covers downloads from the suggested name to the final report, and then the defaults for
 * permissions, logins and certificate errors. File checks use real folders under the system's
 * temporary directory, while the headless platform stands in for native windows and save dialogs.
 * The tests call the native handler's methods as a platform would, and watch the results through
 * page listeners. Scheme downloads finish on another task, so their results are awaited through a
 * channel.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "vexo/base/env.h"
#include "vexo/base/fspath.h"
#include "vexo/loop/loop.h"
#include "vexo/window/internal_scheme.h"
#include "vexo/window/page.h"
#include "vexo/window/scheme.h"
#include "vexo/window/window_test_util.h"

namespace vexo::window {
namespace {

namespace fs = std::filesystem;
using testing::Fixture;

// Binary mode keeps line ends as written, so contents compare byte for byte. A missing file reads
// as an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The table checks text rules alone; the second half needs real files because uniquePath looks at
// the disk.
TEST(DownloadTest, NamesStayInTheFolder) {
  struct Case {
    std::string in, want;
  };
  std::vector<Case> cases = {
      {"a/b/c.txt", "c.txt"},
      {"..\\x.txt", "x.txt"},
      {"", "download"},
      {"..", "download"},
      {"/", "download"},
      {"dir/", "download"},
      {"C:evil.txt", "C_evil.txt"},
      {"C:\\Windows\\evil.dll", "evil.dll"},
      {"a<b>c|d?.txt", "a_b_c_d_.txt"},
      {"report.pdf. . ", "report.pdf"},
      {"CON", "_CON"},
      {"lpt1.txt", "_lpt1.txt"},
      {"notes", "notes"},
      {"x\ny.txt", "x_y.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(detail::downloadName(c.in), c.want);
  }
  auto dir = fs::temp_directory_path() / "vexo_download_unique";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // With number 2 already present the search has to go on to 3; "notes" covers a name with no
  // extension.
  for (auto n : {"report.pdf", "report (2).pdf", "notes"}) std::ofstream(dir / n) << "x";
  auto at = [&](const char* n) { return base::PathUTF8(dir / n); };
  EXPECT_EQ(detail::uniquePath(at("report.pdf")), at("report (3).pdf"));
  EXPECT_EQ(detail::uniquePath(at("notes")), at("notes (2)"));
  EXPECT_EQ(detail::uniquePath(at("new.txt")), at("new.txt"));
  fs::remove_all(dir);
}

#ifdef _WIN32
// The downloads folder is found through the home folder, so changing this variable moves it into
// the test's own directory.
constexpr const char* kHomeVar = "USERPROFILE";
#else
constexpr const char* kHomeVar = "HOME";
#endif

// One dialog list and one folder serve the whole sequence, so the expected names and dialog counts
// depend on the order of the calls.
TEST(DownloadTest, WhereDownloadsGo) {
  auto home = fs::temp_directory_path() / "vexo_download_home";
  fs::remove_all(home);
  fs::create_directories(home);
  std::string oldHome = base::Getenv(kHomeVar);
  // Set before the fixture starts, so that the calls below see the temporary home and leave the
  // user's own downloads alone.
  ASSERT_TRUE(base::Setenv(kHomeVar, base::PathUTF8(home)));
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto h = f.Native(w)->Handler();
    auto& dialogs = f.backend->HeadlessDialogs();
    // No listener: the user is asked, with a free name in the downloads folder offered.
    auto downloads = home / "Downloads";
    fs::create_directories(downloads);
    // Occupies the plain name, which is why the dialog is offered "r (2).pdf".
    std::ofstream(downloads / "r.pdf") << "old";
    dialogs.AnswerSaveDialog(std::string("/chosen/r.pdf"));
    EXPECT_EQ(h->DownloadStarted("https://x/r.pdf", "sub/r.pdf"), "/chosen/r.pdf");
    ASSERT_EQ(dialogs.SaveDialogs.size(), 1u);
    EXPECT_EQ(dialogs.SaveDialogs[0].DefaultPath, base::PathUTF8(downloads / "r (2).pdf"));
    dialogs.AnswerSaveDialog(std::string());  // cancelled
    EXPECT_EQ(h->DownloadStarted("https://x/r.pdf", "r.pdf"), "");
    // Listeners decide: the default path, one of their own, or nothing.
    std::vector<events::DownloadEvent> seen;
    std::string choose;
    bool prevent = false;
    // The listener reads choose and prevent by reference, so the steps below change its answer
    // without registering it again.
    auto remove = w->Page()->OnWillDownload([&](events::DownloadEvent& ev) {
      seen.push_back(ev);
      if (!choose.empty()) ev.Path = choose;
      if (prevent) ev.PreventDefault();
    });
    EXPECT_EQ(h->DownloadStarted("https://x/a", "..\\a.txt"), base::PathUTF8(downloads / "a.txt"));
    // The default path is taken at once: the same name again gets the next one.
    EXPECT_TRUE(fs::exists(downloads / "a.txt"));
    EXPECT_EQ(h->DownloadStarted("https://x/a", "a.txt"), base::PathUTF8(downloads / "a (2).txt"));
    // Drops the event of the repeated call, leaving the first one for the checks that follow.
    seen.pop_back();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].SuggestedName, "a.txt");
    EXPECT_EQ(seen[0].URL, "https://x/a");
    choose = "/elsewhere/a.txt";
    // A path of the listener's own comes back unchanged and nothing is created there, so the
    // folder need not exist.
    EXPECT_EQ(h->DownloadStarted("https://x/a", "a.txt"), "/elsewhere/a.txt");
    prevent = true;
    // Preventing wins even though the listener also sets a path.
    EXPECT_EQ(h->DownloadStarted("https://x/a", "a.txt"), "");
    // Still the two dialogs from before the listener was added: none of the listened downloads
    // asked the user.
    EXPECT_EQ(dialogs.SaveDialogs.size(), 2u);
    remove();
    std::vector<events::Download> done;
    w->Page()->OnDownloadDone([&](const events::Download& d) { done.push_back(d); });
    h->DownloadFinished("https://x/a", "/p", std::nullopt);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].Path, "/p");
    EXPECT_FALSE(done[0].Err);

    // A page that is not trusted cannot download without a listener.
    auto u = NewWindow({.Hidden = true, .Page = {.Untrusted = true}});
    // The unchanged dialog count shows that the refusal came without asking the user.
    EXPECT_EQ(f.Native(u)->Handler()->DownloadStarted("https://x/a", "a.txt"), "");
    EXPECT_EQ(dialogs.SaveDialogs.size(), 2u);
  });
  // Reached even after a failed ASSERT in the lambda, since that returns from the lambda alone;
  // later tests get the real home back.
  ASSERT_TRUE(base::Setenv(kHomeVar, oldHome));
  fs::remove_all(home);
}

// Each download runs a handler on a background task, and its single report is awaited before the
// next starts, so the results cannot mix in the channel.
TEST(DownloadTest, SchemeDownloads) {
  auto dir = fs::temp_directory_path() / "vexo_scheme_download";
  fs::remove_all(dir);
  fs::create_directories(dir);
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto h = f.Native(w)->Handler();
    // Three outcomes by path: a complete file written in two parts, a failure after the first
    // bytes, and an error status.
    auto remove = HandleScheme("app", [](ResponseWriter& rw, const Request& r) {
      if (r.Path == "/export") {
        HeaderSet(rw.Header(), "Content-Disposition", "attachment; filename=\"x.csv\"");
        (void)rw.Write("a,b\n");
        (void)rw.Write("1,2\n");
      } else if (r.Path == "/broken") {
        (void)rw.Write("half");
        // Thrown once the file exists on disk, so this path tests the removal of a partial file as
        // well as the report.
        throw std::runtime_error("broken");
      } else {
        rw.WriteHeader(404);
      }
    });
    std::vector<events::DownloadEvent> asked;
    w->Page()->OnWillDownload([&](events::DownloadEvent& ev) {
      asked.push_back(ev);
      ev.Path = base::PathUTF8(dir / ev.SuggestedName);
    });
    loop::ResultChannel<events::Download> ch;
    w->Page()->OnDownloadDone([&](const events::Download& d) { detail::Loop().Deliver(ch, d); });

    h->SchemeDownload("app://localhost/export");
    // The task needs the main thread to choose the path, so this wait has to let the loop go on
    // serving it.
    auto d = detail::Loop().Await(ch);
    ASSERT_FALSE(d.Err) << d.Err->Message();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].SuggestedName, "x.csv");
    EXPECT_EQ(d.Path, base::PathUTF8(dir / "x.csv"));
    EXPECT_EQ(slurp(dir / "x.csv"), "a,b\n1,2\n");

    h->SchemeDownload("app://localhost/missing.txt");
    d = detail::Loop().Await(ch);
    ASSERT_TRUE(d.Err);
    // The status is known before a path is chosen, so the error comes with an empty path and no
    // file is made.
    EXPECT_EQ(d.Err->Message(), "vexo: downloading app://localhost/missing.txt: 404 Not Found");
    EXPECT_EQ(d.Path, "");
    EXPECT_FALSE(fs::exists(dir / "missing.txt"));

    h->SchemeDownload("app://localhost/broken");
    d = detail::Loop().Await(ch);
    ASSERT_TRUE(d.Err);
    EXPECT_FALSE(fs::exists(dir / "broken"));

    // No handler is registered for this scheme, yet a report still arrives.
    h->SchemeDownload("nothing://localhost/x");
    d = detail::Loop().Await(ch);
    ASSERT_TRUE(d.Err);
    EXPECT_EQ(d.Err->Message(), "vexo: cannot download nothing://localhost/x");
    remove();
  });
  fs::remove_all(dir);
}

TEST(DownloadTest, PermissionAuthAndCertificateDefaults) {
  Fixture f;
  f.Run([&] {
    auto w = NewWindow({.Hidden = true});
    auto h = f.Native(w)->Handler();
    w->Page()->LoadHTML("<p/>", "");
    h->NavigationCommitted("about:blank");
    // Makes the refusal below meaningful: the page is trusted and is still denied.
    ASSERT_TRUE(detail::Of(*w).trusted);
    // Denied without a handler, even for the application's own page.
    EXPECT_FALSE(h->PermissionRequested({"camera"}, "vexo://localhost"));
    PermissionRequest seen;
    w->Page()->SetPermissionHandler([&](const PermissionRequest& r) {
      seen = r;
      return r.Origin == "vexo://localhost";
    });
    EXPECT_TRUE(h->PermissionRequested({"camera", "microphone"}, "vexo://localhost"));
    // The platform's strings reach the handler as enum values, in the order given.
    EXPECT_EQ(seen.Permissions, (std::vector<Permission>{Permission::Camera, Permission::Microphone}));
    EXPECT_FALSE(h->PermissionRequested({"geolocation"}, "https://other.example"));

    // Default tells the platform that the application gave no answer.
    EXPECT_TRUE(h->AuthRequested({.Host = "h"}).Default);
    w->Page()->SetAuthHandler([](const AuthRequest& r) {
      return r.Realm == "none" ? AuthResponse{} : AuthResponse{.Password = "pw"};
    });
    auto a = h->AuthRequested({.Host = "h", .Realm = "r"});
    EXPECT_FALSE(a.Default);
    EXPECT_EQ(a.Username, "");
    EXPECT_EQ(a.Password, "pw");
    // Empty credentials returned by a handler are still an answer, so Default stays false, unlike
    // the case with no handler.
    a = h->AuthRequested({.Host = "h", .Realm = "none"});
    EXPECT_FALSE(a.Default);
    EXPECT_TRUE(a.Username.empty() && a.Password.empty());

    EXPECT_FALSE(h->HandlesCertificateErrors());
    EXPECT_FALSE(h->CertificateError({.URL = "https://h/x", .Host = "h"}));
    CertificateError got;
    w->Page()->SetCertificateErrorHandler([&](const CertificateError& e) {
      got = e;
      return true;
    });
    // The platform can ask whether a handler is set without raising an error, and the answer
    // follows the registration.
    EXPECT_TRUE(h->HandlesCertificateErrors());
    EXPECT_TRUE(h->CertificateError({.URL = "https://h:8443/x?y", .Host = "h", .Error = "e"}));
    EXPECT_EQ(got.URL, "https://h:8443/x?y");
    EXPECT_EQ(got.Host, "h");
  });
}

}  // namespace
}  // namespace vexo::window
