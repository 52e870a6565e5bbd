/*
 * Checks importing files into a library folder and exporting canvases and annotated PDFs out of
 * it, against real files in scratch folders. The first two tests call the import and save
 * functions directly and compare the resulting file name or the error text. The last two run a
 * whole application with headless dialogs: answers are queued first, and a driver thread then
 * makes the export calls that use them up. The UI loop meanwhile runs on the test's own thread
 * until the driver posts Quit. What the driver gathered is compared after it has been joined.
 */
#include "shell/import_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "internal/doc/file.h"
#include "shell/library_host.h"
#include "shell/shell_fixture_test.h"
#include "vexo/base/file.h"
#include "vexo/base/fspath.h"
#include "vexo/base/source_path.h"

namespace plenith {
namespace {

using testing::appFixture;
using testing::await;
using testing::scratch;

// An unreadable file gives a marker instead of ending the test, so a failed comparison shows that
// the file is absent.
std::string read(const std::string& path) { return vexo::base::ReadFile(path).value_or("<missing>"); }

// The writer keeps its own copy of data, so it may be called after the argument is gone; it hands
// everything to the sink in one call and passes on the sink's result.
library::WriteFn bytes(std::string data) {
  return [data](const library::Sink& sink) { return sink(data); };
}

// Folds both outcomes into one comparable string. Only the base name is kept on success, because
// the scratch folder's path differs between runs.
std::string message(const vexo::base::Result<std::string>& r) {
  return r ? "ok: " + std::string(library::baseOf(*r)) : r.error().Message();
}

// The names in dir other than the given ones.
std::vector<std::string> others(const std::string& dir, std::vector<std::string> known) {
  std::vector<std::string> out, names = vexo::base::ReadDir(dir).value();
  for (auto& n : names) {
    if (std::find(known.begin(), known.end(), n) == known.end()) out.push_back(n);
  }
  return out;
}

TEST(ImportExportTest, ImportByKind) {
  scratch s;
  std::string lib = s.path("lib");
  ASSERT_TRUE(vexo::base::MkdirAll(lib));
  // The text starts with the three bytes of a UTF-8 byte order mark; the imported node is expected
  // to hold "# Notes" without them.
  ASSERT_TRUE(vexo::base::WriteFileAtomic(s.path("notes.md"), "\xEF\xBB\xBF# Notes"));
  // A real PDF: the engine reads its page sizes.
  ASSERT_TRUE(vexo::base::WriteFileAtomic(
      s.path("paper.pdf"),
      vexo::base::ReadFile(vexo::base::SourcePath("vexo/pdf/testdata/cairo.pdf")).value()));
  ASSERT_TRUE(vexo::base::WriteFileAtomic(s.path("fake.pdf"), "<html>"));
  std::string canvas = doc::Write(doc::New()).value() + "\n  ";  // not in the writer's form
  ASSERT_TRUE(vexo::base::WriteFileAtomic(s.path("Board.VELLUMOR"), canvas));
  ASSERT_TRUE(vexo::base::WriteFileAtomic(s.path("bad.vellumor"), "{"));

  EXPECT_EQ(message(importLibraryDocument(lib, s.path("notes.md"), "markdown")),
            "ok: notes.vellumor");
  // Importing the same source again takes the next numbered name and leaves the first import in
  // place.
  EXPECT_EQ(message(importLibraryDocument(lib, s.path("notes.md"), "markdown")),
            "ok: notes 2.vellumor");
  auto md = doc::Read(read(vexo::base::JoinPath(lib, "notes.vellumor"))).value();
  ASSERT_EQ(md.Nodes.size(), 1u);
  EXPECT_EQ(md.Nodes[0]->Text, "# Notes");

  EXPECT_EQ(message(importLibraryDocument(lib, s.path("paper.pdf"), "pdf")), "ok: paper.vellumor");
  auto pdf = doc::Read(read(vexo::base::JoinPath(lib, "paper.vellumor"))).value();
  ASSERT_EQ(pdf.Assets.size(), 1u);
  EXPECT_EQ(pdf.Assets.begin()->second->Name, "paper.pdf");
  ASSERT_EQ(pdf.Nodes.size(), 1u);
  EXPECT_EQ(pdf.Nodes[0]->Kind, doc::Kind::PDF);
  // The extension says PDF but the content is HTML, so the refusal has to come from looking at the
  // bytes.
  EXPECT_EQ(message(importLibraryDocument(lib, s.path("fake.pdf"), "pdf")),
            "open fake.pdf: not a PDF file");

  EXPECT_EQ(message(importLibraryDocument(lib, s.path("Board.VELLUMOR"), "")), "ok: Board.vellumor");
  // A canvas is copied byte for byte: the trailing newline and spaces added above would not
  // survive a read and rewrite. Only the extension changes, from .VELLUMOR to .vellumor.
  EXPECT_EQ(read(vexo::base::JoinPath(lib, "Board.vellumor")), canvas);
  EXPECT_FALSE(importLibraryDocument(lib, s.path("bad.vellumor"), ""));
  EXPECT_EQ(message(importLibraryDocument(lib, s.path("notes.md"), "")),
            "expected a .vellumor document");
  // Four imports succeeded and three failed, so exactly four names show that a refused import
  // leaves no file behind. "notes 2" precedes "notes.vellumor" because a space sorts before a dot.
  EXPECT_EQ(vexo::base::ReadDir(lib).value(),
            (std::vector<std::string>{"Board.vellumor", "notes 2.vellumor", "notes.vellumor",
                                      "paper.vellumor"}));

  // A source past what a canvas may hold is refused before it is read (a sparse file).
  std::string huge = s.path("huge.vellumor");
  ASSERT_TRUE(vexo::base::WriteFileAtomic(huge, ""));
  // One byte past the budget is the smallest size to be refused, and resize_file reaches it
  // without writing the content.
  std::filesystem::resize_file(vexo::base::FSPath(huge), doc::ReadBudget() + 1);
  EXPECT_EQ(message(importLibraryDocument(lib, huge, "")),
            fmt::format("huge.vellumor is too large to import: more than {} bytes",
                        doc::ReadBudget()));
}

// Takes the name of the first exclusive creation just before it runs.
struct squatter final : vexo::base::FileSystem {
  vexo::base::Result<Handle> CreateExclusive(const std::string& path, uint32_t mode) override {
    if (!done) {
      // Set before the write below, so that an exclusive creation made by WriteFileAtomic itself
      // would pass straight through instead of recursing.
      done = true;
      taken = path;
      EXPECT_TRUE(vexo::base::WriteFileAtomic(path, "theirs"));
    }
    // On the first call the name is now occupied, so this fails and the caller has to find another
    // one; later calls behave normally.
    return FileSystem::CreateExclusive(path, mode);
  }
  bool done = false;
  std::string taken;
};

TEST(ImportExportTest, StagingNeverWritesIntoAnotherFileAndFailuresLeaveNothing) {
  scratch s;
  std::string dest = s.path("out.vellumor");
  ASSERT_TRUE(vexo::base::WriteFileAtomic(dest, "old"));
  squatter fs;
  {
    vexo::base::ScopedFileSystem use(fs);
    ASSERT_TRUE(saveExport(dest, bytes("new")));
  }
  EXPECT_EQ(read(dest), "new");
  // The prefix shows that the first file created was a staging file and not dest itself.
  EXPECT_TRUE(library::baseOf(fs.taken).starts_with(kExportPrefix));
  EXPECT_EQ(read(fs.taken), "theirs");

  auto failing = [](const library::Sink& sink) -> vexo::base::Result<> {
    // Half the content is already written when the error comes, which is the case where a staging
    // file could be left over.
    TRY(sink("half"));
    return vexo::base::Fail(vexo::base::NewError("no space left"));
  };
  auto r = saveExport(dest, failing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "no space left");
  EXPECT_EQ(read(dest), "new");
  // Apart from the destination and the squatted file the folder must be empty; any further name
  // would be an abandoned staging file.
  EXPECT_EQ(others(s.dir, {"out.vellumor", std::string(library::baseOf(fs.taken))}),
            std::vector<std::string>{});

  // An annotated PDF never lands on a file of its extended name.
  ASSERT_TRUE(vexo::base::WriteFileAtomic(s.path("scan.pdf"), "mine"));
  EXPECT_EQ(saveAnnotatedPDF(s.path("scan"), bytes("%PDF-")).error().Message(),
            "scan.pdf: a file with that name already exists");
  EXPECT_EQ(read(s.path("scan.pdf")), "mine");
  // A name that already ends in .pdf, in any letter case, is used as chosen. The check of "mine"
  // comes first because on a file system that ignores case this call replaces scan.pdf.
  ASSERT_TRUE(saveAnnotatedPDF(s.path("Scan.PDF"), bytes("%PDF-new")));
  EXPECT_EQ(annotatedPDFName("papers/Scan.pdf"), "Scan-annotated.pdf");
  EXPECT_EQ(annotatedPDFName(""), "Document-annotated.pdf");
  // A path that leaves no usable stem falls back to "Document", as the empty one does.
  EXPECT_EQ(annotatedPDFName("a/."), "Document-annotated.pdf");
}

// The export dialog's choice: a bare name gets the extension and never replaces a file of the
// extended name; a chosen canvas file is replaced; the open document's unsaved content is what
// goes out; a cancelled dialog does nothing.
TEST(ImportExportTest, ExportChoosesAndWrites) {
  appFixture f(true);
  shell().libraryDir = f.files.dir;
  std::string plan = f.files.path("Plan.vellumor");
  ASSERT_TRUE(vexo::base::WriteFileAtomic(plan, doc::Write(doc::New()).value()));
  std::string out = f.files.path("out");
  ASSERT_TRUE(vexo::base::MkdirAll(out));
  ASSERT_TRUE(vexo::base::WriteFileAtomic(vexo::base::JoinPath(out, "Taken.vellumor"), "taken"));
  ASSERT_TRUE(vexo::base::WriteFileAtomic(vexo::base::JoinPath(out, "Old.vellumor"), "old"));
  auto& dialogs = f.backend->HeadlessDialogs();
  std::vector<std::string> errs;
  size_t cardsExported = 0;
  bool stillEdited = false;
  std::thread driver;
  f.a->WhenReady([&] {
    driver = std::thread([&] {
      // With the library window open, closing the document further down does not end the program
      // before the driver is done.
      f.a->Loop().OnMain([] { showLibrary(); });
      auto d = f.docs().Open(plan).value();
      f.a->Loop().OnMain([&] {
        doc::Canvas c = doc::New();
        auto card = std::make_shared<doc::Node>();
        card->ID = doc::NewID();
        card->Kind = doc::Kind::Sticky;
        card->W = card->H = 200;
        c.Add(card);
        // The card exists only in memory; the file at plan still holds an empty canvas, so a count
        // of one card in the export proves where it came from.
        d->Set(c);
        // One answer for each export call below, in order: new name, taken name, chosen existing
        // file, cancel, and the source itself.
        for (std::string answer : {vexo::base::JoinPath(out, "Fresh"),
                                   vexo::base::JoinPath(out, "Taken"),
                                   vexo::base::JoinPath(out, "Old.vellumor"), std::string(),
                                   plan}) {
          dialogs.AnswerSaveDialog(answer);
        }
      });
      for (int i = 0; i < 5; ++i) {
        auto r = exportLibraryCanvas(nullptr, plan);
        errs.push_back(r ? "" : r.error().Message());
      }
      f.a->Loop().OnMain([&] {
        stillEdited = d->IsEdited();
        // A missing or unreadable export counts as zero cards, so it shows up as a failed
        // comparison after the run.
        cardsExported = doc::Read(read(vexo::base::JoinPath(out, "Fresh.vellumor")))
                            .value_or(doc::New())
                            .Nodes.size();
      });
      d->Close();
      EXPECT_TRUE(await(f, [&] { return f.docs().List().empty(); }));
      f.a->Loop().Post([&] { f.a->Quit(); });
    });
  });
  ASSERT_TRUE(f.a->Run());
  driver.join();
  EXPECT_EQ(errs, (std::vector<std::string>{
                      "", "Taken.vellumor: a canvas with that name already exists", "", "",
                      "choose a different destination for Plan.vellumor"}));
  EXPECT_EQ(cardsExported, 1u);
  EXPECT_TRUE(stillEdited);
  EXPECT_EQ(read(vexo::base::JoinPath(out, "Taken.vellumor")), "taken");
  EXPECT_EQ(read(vexo::base::JoinPath(out, "Old.vellumor")),
            read(vexo::base::JoinPath(out, "Fresh.vellumor")));
  ASSERT_GE(dialogs.SaveDialogs.size(), 1u);
  EXPECT_EQ(dialogs.SaveDialogs[0].Title, "Export Canvas");
  EXPECT_TRUE(dialogs.SaveDialogs[0].DefaultPath.ends_with("Plan.vellumor"));
  EXPECT_EQ(vexo::base::ReadDir(out).value(),
            (std::vector<std::string>{"Fresh.vellumor", "Old.vellumor", "Taken.vellumor"}));
}

// The annotated PDF's dialog suggests the asset's name; a clash shows in an error box.
TEST(ImportExportTest, AnnotatedPDFExport) {
  appFixture f;
  std::string taken = f.files.path("scan.pdf");
  ASSERT_TRUE(vexo::base::WriteFileAtomic(taken, "mine"));
  auto& dialogs = f.backend->HeadlessDialogs();
  std::thread driver;
  f.a->WhenReady([&] {
    driver = std::thread([&] {
      f.a->Loop().OnMain([&] {
        dialogs.AnswerSaveDialog(f.files.path("scan"));
        dialogs.AnswerSaveDialog(f.files.path("out.pdf"));
      });
      for (int i = 0; i < 2; ++i) exportAnnotatedPDF(nullptr, "papers/Scan.pdf", bytes("%PDF-x"));
      // The calls' outcome is seen only through their effects, so this waits for both: the box
      // caused by "scan" and the file written for "out.pdf".
      EXPECT_TRUE(await(f, [&] {
        return dialogs.MessageBoxes.size() == 1 && vexo::base::Exists(f.files.path("out.pdf")).value();
      }));
      f.a->Loop().Post([&] { f.a->Quit(); });
    });
  });
  ASSERT_TRUE(f.a->Run());
  driver.join();
  ASSERT_EQ(dialogs.SaveDialogs.size(), 2u);
  EXPECT_EQ(dialogs.SaveDialogs[0].Title, "Export Annotated PDF…");
  EXPECT_TRUE(dialogs.SaveDialogs[0].DefaultPath.ends_with("Scan-annotated.pdf"));
  ASSERT_EQ(dialogs.MessageBoxes.size(), 1u);
  EXPECT_EQ(dialogs.MessageBoxes[0].Detail, "scan.pdf: a file with that name already exists");
  EXPECT_EQ(read(taken), "mine");
  EXPECT_EQ(read(f.files.path("out.pdf")), "%PDF-x");
}

}  // namespace
}  // namespace plenith
