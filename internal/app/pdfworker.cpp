// The PDF worker of a window: the job queue and its task, opening PDF assets, page texts and
// their trimming, and the housekeeping of every frame.
//
// Index: jobs and the worker · opening · page texts · housekeeping.
#include <algorithm>
#include <functional>

#include "internal/app/app.h"
#include "internal/cards/pictures.h"
#include "vexo/base/strings.h"
#include "vexo/base/task.h"

namespace plenith::app {

// The multiplication between the steps makes the order of the numbers count, so tile (1, 2) and
// tile (2, 1) of one page normally get different hashes.
size_t pageKeyHash::operator()(const pageKey& k) const noexcept {
  size_t h = std::hash<std::string_view>()(k.asset.str());
  for (int64_t v : {k.page, k.width, k.tileX, k.tileY})
    h = h * 1000003u ^ std::hash<int64_t>()(v);
  return h;
}

vexo::pdf::Size pdfDoc::pageSize(int64_t page) const {
  return doc ? doc->PageSize(page) : vexo::pdf::Size{};
}

// A text of 1000 runes with 1000 boxes counts 36000 bytes.
int64_t pageTextBytes(const vexo::pdf::Text& t) {
  return 32 * static_cast<int64_t>(t.Boxes.size()) + 4 * static_cast<int64_t>(t.Runes.size());
}

// Keeps byUse holding one entry, (textUsed[p], p), for each page whose text is held. A page
// without a text is stamped but gets no entry.
void pdfDoc::trimText(int64_t keep) {
  if (!hasPage(keep)) return;
  textClock++;
  // The old entry can only be found under the old stamp, so it goes before textUsed changes. An
  // entry left behind would later be chosen as a victim whose text is already null.
  if (texts[keep]) byUse.erase({textUsed[keep], keep});
  textUsed[keep] = textClock;
  if (texts[keep]) byUse.insert({textClock, keep});
  // The byte limit needs a second text to act on: a single page above 8 MiB stays, as the page
  // being read must be shown. With nine small texts only the oldest goes.
  while (read > kMaxTextPages || (textBytes > kMaxTextBytes && read > 1)) {
    auto victim = byUse.begin();
    if (victim != byUse.end() && victim->second == keep) ++victim;
    if (victim == byUse.end()) return;
    const int64_t page = victim->second;
    byUse.erase(victim);
    // The size is taken from the text itself, so it must be subtracted before the pointer is
    // reset.
    textBytes -= pageTextBytes(*texts[page]);
    texts[page] = nullptr;
    links[page].clear();
    read--;
  }
}

// ---- jobs and the worker ----

void App::pdfRun(pdfJob job) {
  if (closed.load()) return;
  // Without a host the work and its result run here, so a caller such as pdfOf finds its record
  // filled in when this returns.
  if (!host.lock()) {
    if (auto done = job.work()) done();
    return;
  }
  if (!pdf.queue) pdf.queue = std::make_shared<pdfQueue>();
  std::shared_ptr<pdfQueue> q = pdf.queue;
  bool start = false;
  {
    std::lock_guard l(q->mu);
    if (q->closed) return;
    (job.later ? q->later.emplace_back(std::move(job)) : q->now.emplace_back(std::move(job)));
    // Decided under the lock under which the worker clears started on finding nothing to do: a new
    // job is either seen by the running worker or starts a new one, and two never run together.
    start = !q->started;
    q->started = true;
  }
  // The worker's jobs and results use the App: it stays alive until the worker ends, however
  // soon its window lets it go (a job running past that used it freed).
  std::shared_ptr<App> self = weak_from_this().lock();
  if (start && !vexo::base::Go([self, this, q] { pdfThread(q); })) {
    std::lock_guard l(q->mu);
    // The job stays in its list; with started false again, the next pdfRun tries to start a worker
    // for both.
    q->started = false;
  }
}

void App::pdfThread(std::shared_ptr<pdfQueue> q) {
  for (;;) {
    pdfJob job;
    std::vector<std::function<void()>> closing;
    {
      std::unique_lock l(q->mu);
      // Taken out under the lock but run without it, so that pdfRun on the UI thread need not wait
      // for a close. Looking here before testing closed means that closings already handed over
      // run even on a closed queue, before done is completed.
      closing.swap(q->closing);
      if (closing.empty()) {
        if (q->closed || (q->now.empty() && q->later.empty())) {
          q->started = false;
          if (q->closed) q->donePromise.set_value();
          return;
        }
        if (!q->now.empty()) {
          // The newest job goes first, since it most likely serves what is on screen now; one
          // batch from later is taken only when this list is empty.
          job = std::move(q->now.back());
          q->now.pop_back();
        } else {
          job = std::move(q->later.front());
          q->later.pop_front();
        }
      }
    }
    if (!closing.empty()) {
      for (const auto& fn : closing) fn();
      continue;
    }
    std::function<void()> result = job.work();
    if (!result) continue;
    {
      std::lock_guard l(q->mu);
      // The queue may have closed while the job ran; its result is then dropped.
      if (q->closed) continue;
    }
    if (std::shared_ptr<Host> h = host.lock()) {
      // Run later on the UI thread: only while the App lives (when a shared pointer owns it)
      // and is open.
      std::weak_ptr<App> weak = weak_from_this();
      // owned is noted when the result is posted: later a failed lock alone could not tell an App
      // that has been destroyed from one that no shared pointer ever owned.
      h->Update([this, weak, owned = !weak.expired(), result = std::move(result)] {
        std::shared_ptr<App> a = weak.lock();
        if ((owned && !a) || closed.load()) return;
        result();
      });
    }
  }
}

// Drops renders that no recent frame asked for: one last wanted in frame 10 survives frames 11 and
// 12 and goes in frame 13. Jobs with an empty asset stay however old they are. The key leaves
// pending together with its job, or it would still count as queued.
void App::prunePDF() {
  if (!pdf.queue) return;
  std::lock_guard l(pdf.queue->mu);
  std::erase_if(pdf.queue->now, [&](const pdfJob& j) {
    if (j.key.asset.empty() || pdf.frame - j.wanted <= 2) return false;
    pdf.pending.erase(j.key);
    return true;
  });
}

void App::want(const pageKey& key) {
  if (!pdf.queue) return;
  std::lock_guard l(pdf.queue->mu);
  for (pdfJob& j : pdf.queue->now) {
    if (j.key == key) j.wanted = pdf.frame;
  }
}

// ---- opening ----

bool App::holds(const doc::ID& asset, const std::shared_ptr<pdfDoc>& d) const {
  // The record itself is compared, not just the asset: an asset that left and came back has a new
  // record, and results meant for the old one must not reach it.
  if (!pdf.docs) return false;
  auto it = pdf.docs->find(asset);
  return it != pdf.docs->end() && it->second == d;
}

std::shared_ptr<pdfDoc> App::pdfOf(const doc::ID& asset) {
  if (!pdf.docs) pdf.docs.emplace();
  auto& docs = *pdf.docs;
  if (auto it = docs.find(asset); it != docs.end()) return it->second;
  auto d = std::make_shared<pdfDoc>();
  d->gen = ++pdf.docGen;
  // Entered before the job is queued. A second call then finds the record instead of opening the
  // file again, and without a host the result runs inside pdfRun, where holds must already find
  // it.
  docs.emplace(asset, d);
  const doc::Asset* a = ed->Doc->Asset(asset);
  if (!a) {
    d->err = vexo::pdf::ErrNotPDF;
    return d;
  }
  struct opened {
    std::shared_ptr<vexo::pdf::Document> doc;
    std::optional<vexo::base::Error> err;
    std::shared_ptr<const std::string> bytes;
  };
  pdfRun({.work = [this, asset, d, src = a->Src]() -> std::function<void()> {
    opened o;
    if (auto bytes = cards::decodeDataURL(src); !bytes) {
      o.err = vexo::pdf::ErrNotPDF;
    } else {
      // Decoded once, and shared by the engine and the search index.
      o.bytes = std::make_shared<const std::string>(std::move(*bytes));
      if (auto doc = vexo::pdf::Open(o.bytes); !doc) {
        o.err = doc.error();
        o.bytes = nullptr;
      } else if (!trackPDF(*doc)) {
        o.err = vexo::pdf::ErrClosed;
        o.bytes = nullptr;
      } else {
        o.doc = std::move(*doc);
      }
    }
    return [this, asset, d, o = std::move(o)] {
      // The asset may have left the canvas while the file was opening. No map entry leads to this
      // document then, so syncPDFs would not release it and it is done here.
      if (!holds(asset, d)) {
        if (o.doc) releasePDF(o.doc);
        return;
      }
      d->doc = o.doc;
      d->err = o.err;
      if (!d->doc || Preview) return;
      d->searchData = o.bytes;
      const auto n = static_cast<size_t>(d->doc->Pages());
      d->texts.assign(n, nullptr);
      d->links.assign(n, {});
      d->loading.assign(n, 0);
      d->textUsed.assign(n, 0);
      d->searchText = {.open = true, .pages = std::vector<std::optional<std::string>>(n)};
      d->unreadable.assign(n, 0);
      // A search typed while the file was opening found no pages to index, so it runs again now.
      // Without a host this code runs inside pdfOf, and no search is started from there.
      if (host.lock() && searchesPDF(asset)) findAgain();
    };
  }});
  return d;
}

// ---- page texts ----

void App::readPage(const doc::ID& asset, const std::shared_ptr<pdfDoc>& d, int64_t page) {
  if (!d->doc || !d->hasPage(page) || d->texts[page] || d->loading[page]) return;
  // Set until the result arrives, so that asking in every frame queues the page once.
  d->loading[page] = 1;
  struct read {
    std::shared_ptr<const vexo::pdf::Text> text;
    std::vector<vexo::pdf::Link> links;
  };
  pdfRun({.work = [this, asset, d, doc = d->doc, page]() -> std::function<void()> {
    read r;
    auto t = doc->Text(page);
    // A failed read is stored as an empty text, not as null; otherwise textOf would queue the page
    // again each time it is asked.
    r.text = std::make_shared<const vexo::pdf::Text>(t ? std::move(*t) : vexo::pdf::Text{});
    if (auto l = doc->Links(page)) r.links = std::move(*l);
    return [this, asset, d, page, r = std::move(r)] {
      if (!holds(asset, d) || !d->hasPage(page)) return;
      d->loading[page] = 0;
      if (d->texts[page]) return;
      d->texts[page] = r.text;
      d->links[page] = r.links;
      d->textBytes += pageTextBytes(*r.text);
      // Entered under the present stamp because trimText, called below, removes exactly that entry
      // before stamping anew. The counters must include this text by then too, or the limits would
      // be checked without it.
      d->byUse.insert({d->textUsed[page], page});
      d->read++;
      d->trimText(page);
    };
  }});
}

// Returns nothing while the text is still being read; the caller asks again in a later frame.
// Without a host readPage has filled the text in by the second test.
App::pageText App::textOf(const doc::Node& n) {
  std::shared_ptr<pdfDoc> d = pdfOf(n.AssetID());
  const int64_t page = n.Page();
  if (!d->doc || !d->hasPage(page)) return {};
  if (!d->texts[page]) readPage(n.AssetID(), d, page);
  d->textClock++;
  if (d->texts[page]) d->byUse.erase({d->textUsed[page], page});
  d->textUsed[page] = d->textClock;
  if (!d->texts[page]) return {};
  d->byUse.insert({d->textClock, page});
  return {d->texts[page], d->links[page]};
}

// With the full reader open only its own PDF is searched, otherwise any PDF. A query of spaces
// alone counts as none.
bool App::searchesPDF(const doc::ID& asset) {
  if (Preview) return false;
  if (vexo::base::TrimSpace(activeSearch().query).empty()) return false;
  if (!pdfFullOpen()) return true;
  const doc::Node* n = pdfNode(pdf.full.id);
  return n && n->AssetID() == asset;
}

// ---- housekeeping ----

doc::Node* App::pdfNode(const doc::ID& id) {
  if (id.empty()) return nullptr;
  if (doc::Node* n = ed->Node(id)) return n;
  if (doc::Node* n = ed->Doc->Node(id)) return n;
  return excerpts.reader && excerpts.reader->ID == id ? excerpts.reader.get() : nullptr;
}

void App::syncPDFs() {
  if (!pdf.docs) return;
  // Clearing painted makes several calls between two paints advance frame once, so the age
  // prunePDF measures is in painted frames.
  if (pdf.painted) {
    pdf.painted = false;
    pdf.frame++;
    prunePDF();
  }
  for (auto it = pdf.docs->begin(); it != pdf.docs->end();) {
    if (ed->Doc->Asset(it->first)) {
      ++it;
      continue;
    }
    if (it->second->doc) releasePDF(it->second->doc);
    pdf.images.eraseAsset(it->first);
    // Queued jobs may still share the record after this; holds then turns their results away.
    it = pdf.docs->erase(it);
  }
  if (!pdf.reading.empty()) {
    const doc::Node* n = pdfNode(pdf.reading);
    if (!n || n->Kind != doc::Kind::PDF) {
      // The card being read is gone or no longer a PDF. If the full reader shows that same card
      // the reader has to close; otherwise only reading on the canvas ends.
      if (pdf.full.id == pdf.reading) {
        closeFullViews();
      } else {
        stopReading();
      }
    }
  }
}

}  // namespace plenith::app
