/*
 * Drives one QScintilla editor widget directly, so that a benchmark can type, jump, search and
 * paint without running an event loop. Open creates the application if needed, sets the widget up,
 * reads the file and hands the peer out only after a first paint has been counted. Paint later
 * delivers the pending updates and tells by the same counter whether anything was drawn. Without
 * VEXO_HAVE_QSCI the two static functions are stubs returning false and null, so callers link
 * either way.
 */
#include "bench/qsci_peer.h"

#ifdef VEXO_HAVE_QSCI

#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace benchpeers {
namespace {

// Counts the viewport's paints, so that a frame is known to have been drawn.
class widget final : public QsciScintilla {
 public:
  int64_t paints = 0;

 protected:
  bool viewportEvent(QEvent* e) override {
    if (e->type() == QEvent::Paint) paints++;
    return QsciScintilla::viewportEvent(e);
  }
};

class peer final : public qsciPeer {
 public:
  QsciLexerJavaScript lexer;  // outlives the widget that uses it
  widget w;

  bool Paint() override {
    int64_t before = w.paints;
    // The repaint the event loop would make next: only what the change invalidated.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    return w.paints > before;
  }
  void GoTo(int64_t pos) override { w.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(pos)); }
  void Type(char c) override {
    // Qt's key codes of printable ASCII are the upper-case characters.
    QKeyEvent ev(QEvent::KeyPress, std::toupper(static_cast<unsigned char>(c)), Qt::NoModifier, QString(QChar(c)));
    // Delivered synchronously: the widget has handled the key press by the time Type returns.
    QApplication::sendEvent(&w, &ev);
  }
  int64_t Length() override { return w.SendScintilla(QsciScintillaBase::SCI_GETLENGTH); }
  std::string Range(int64_t start, int64_t end) override {
    // One byte more than the text, as SCI_GETTEXTRANGE ends its copy with a NUL: Range(10, 14)
    // allocates 5 bytes and returns 4. The start must not exceed the end.
    std::vector<char> buf(static_cast<size_t>(end - start) + 1);
    w.SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, static_cast<long>(start), static_cast<long>(end), buf.data());
    return std::string(buf.data(), static_cast<size_t>(end - start));
  }
  std::pair<int64_t, int64_t> Selection() override {
    return {w.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
            w.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)};
  }
  std::pair<int64_t, int64_t> FindFirst(const std::string& query, bool re, bool cs, bool wo) override {
    // posix: bare parentheses group, as in the editor's syntax.
    if (!w.findFirst(QString::fromStdString(query), re, cs, wo, true, true, -1, -1, true, true)) return {-1, -1};
    return Selection();
  }
  std::pair<int64_t, int64_t> FindNext() override {
    // Continues with the query and options of the last FindFirst, so that has to come first.
    if (!w.findNext()) return {-1, -1};
    return Selection();
  }
  bool CaretShown() override {
    long pos = w.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    // The y of the row's top in the viewport. In a 600 px view a row at 595 counts as shown,
    // though its lower part is cut off.
    long y = w.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos);
    return y >= 0 && y < w.viewport()->height();
  }
};

QApplication& app() {
  // Static because QApplication keeps references to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    // Must precede the constructor, which reads the variable; the 0 keeps a platform already set
    // in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *a;
}

}  // namespace

bool qsciPeer::Start() {
  app();
  return true;
}

std::unique_ptr<qsciPeer> qsciPeer::Open(const std::string& path, bool wrap, int w, int h) {
  app();
  auto p = std::make_unique<peer>();
  QFont font("DejaVu Sans Mono");
  font.setPixelSize(13);
  p->lexer.setFont(font);
  p->w.setUtf8(true);
  p->w.setLexer(&p->lexer);
  p->w.setWrapMode(wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
  p->w.setMarginLineNumbers(0, true);
  p->w.setMarginWidth(0, QString("00000000"));
  p->w.setFolding(QsciScintilla::BoxedTreeFoldStyle);
  p->w.setCaretLineVisible(true);
  p->w.setBraceMatching(QsciScintilla::SloppyBraceMatch);
  p->w.resize(w, h);
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly) || !p->w.read(&f)) return nullptr;
  // A hidden widget gets no paint events, so it is shown before the repaint that the count below
  // relies on.
  p->w.show();
  QCoreApplication::processEvents();  // the window is exposed
  p->w.repaint();
  if (p->w.paints == 0) return nullptr;
  return p;
}

}  // namespace benchpeers

#else

namespace benchpeers {

bool qsciPeer::Start() { return false; }
std::unique_ptr<qsciPeer> qsciPeer::Open(const std::string&, bool, int, int) { return nullptr; }

}  // namespace benchpeers

#endif
