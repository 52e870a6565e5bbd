// The tree builder: insertion modes up to the body, the in-body rules with scopes, implied end
// tags and the adoption agency, raw-text elements, and foreign content.
//
// Index: element sets · the builder's state · scopes and stacks · formatting elements ·
// the adoption agency · modes before the body · in body · foreign content · Parse
#include <algorithm>
#include <array>
#include <initializer_list>

#include "vexo/base/utf8.h"
#include "vexo/internal/html/tokenizer.h"
#include "vexo/internal/html/tree.h"

namespace vexo::html {

namespace {

using detail::Token;
using detail::TokenKind;

// ---- element sets ----

bool in(std::string_view tag, std::initializer_list<std::string_view> set) {
  // A linear scan by exact, case-sensitive comparison. The sets are written in lower case,
  // "foreignobject" included, so a name with capitals would match nothing.
  return std::find(set.begin(), set.end(), tag) != set.end();
}

// The range check on the second character keeps "hr" out, which has the same length and first
// letter.
bool isHeading(std::string_view t) {
  return t.size() == 2 && t[0] == 'h' && t[1] >= '1' && t[1] <= '6';
}

// Special elements bound the searches up the stack: the li, dd and dt start tags and anyOtherEnd
// stop at them, and the adoption agency picks its block by them. The namespace is asked first
// because names repeat: title is special in SVG and in HTML, but by different lists.
bool isSpecial(const Node* n) {
  if (n->NS == Namespace::SVG) return in(n->Tag(), {"foreignobject", "desc", "title"});
  if (n->NS == Namespace::MathML) return in(n->Tag(), {"mi", "mo", "mn", "ms", "mtext", "annotation-xml"});
  return isHeading(n->Tag()) ||
         in(n->Tag(), {"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound",
                     "blockquote", "body", "br", "button", "caption", "center", "col", "colgroup",
                     "dd", "details", "dir", "div", "dl", "dt", "embed", "fieldset", "figcaption",
                     "figure", "footer", "form", "frame", "frameset", "head", "header", "hgroup",
                     "hr", "html", "iframe", "img", "input", "keygen", "li", "link", "listing",
                     "main", "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript",
                     "object", "ol", "p", "param", "plaintext", "pre", "script", "search",
                     "section", "select", "source", "style", "summary", "table", "tbody", "td",
                     "template", "textarea", "tfoot", "th", "thead", "title", "tr", "track", "ul",
                     "wbr", "xmp"});
}

// These names go on the active list and are reopened by reconstruct() after something else closed
// them. Their end tags go through adoption().
bool isFormatting(std::string_view t) {
  return in(t, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike",
                "strong", "tt", "u"});
}

// Void elements take no content. startTag inserts them and pops them at once, so they do not
// become the parent of what follows.
bool isVoid(std::string_view t) {
  return in(t, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "hr", "img", "input",
                "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// Elements whose end tag may be left out. generateImpliedEnd pops a run of them from the top of
// the stack.
bool impliedEnd(std::string_view t) {
  return in(t, {"dd", "dt", "li", "optgroup", "option", "p", "rb", "rp", "rt", "rtc"});
}


// Selects what stops a search for an open element. Default is the base set, ListItem adds ol and
// ul, Button adds button, and Table stops at html, table and template alone.
enum class Scope : uint8_t { Default, ListItem, Button, Table };

enum class Mode : uint8_t { BeforeHTML, BeforeHead, InHead, AfterHead, InBody, AfterBody, AfterAfterBody };

// ---- the builder's state ----

struct failure {};

// run() takes tokens one at a time and process() routes them by mode, with the stack saying where
// new nodes go. The tree and the limits are references and must outlive the builder. Nodes belong
// to the tree, so taking one off a list here does not destroy it.
struct Builder {
  Tree& tree;
  const Limits& limits;
  detail::Tokenizer tok;
  Mode mode = Mode::BeforeHTML;
  // The open elements, the innermost at the back. It is empty until the html element is made; from
  // then on stack[0] is html and the popping code leaves it there.
  std::vector<Node*> stack;
  std::vector<Node*> active;  // formatting elements; nullptr is a marker
  Node* head = nullptr;
  // Stays set after the body is closed, because a later body start tag still merges its attributes
  // into it.
  Node* body = nullptr;
  Node* form = nullptr;  // the open form; another form start tag is ignored while it is set
  // While this is set, process() ignores the mode and takes text for this element until another
  // kind of token ends it.
  Node* rawElement = nullptr;  // a text-only element being read
  // Set after pre, listing and textarea. It drops one newline at the start of the following text,
  // so "<pre>\nx" holds "x".
  bool skipNewline = false;
  bool tooDeep = false;
  const std::function<void(Tree&)>* read = nullptr;
  uint64_t every = 0;
  uint64_t readAt = 0;  // nodes made at the last read

  Builder(Tree& t, const Limits& l, std::string_view src) : tree(t), limits(l), tok(src) {}

  // Marks what the parser holds, then lets the reader take what is settled. An element above
  // an open formatting element may still be moved by the adoption agency, and so may the
  // children of one above it; below the lowest, nothing moves.
  void offer() {
    // Restarts the count of new nodes, which run() compares with `every` to decide on the next
    // offer.
    readAt = tree.Made();
    tree.clearMarks();
    for (Node* n : active) {
      // Entries on the active list may already be off the stack, but reconstruct() still clones
      // them, so their tag and attributes must remain.
      if (n) tree.keep(n);
    }
    size_t floor = stack.size();
    // Finds the lowest stack entry that is also on the active list; without one, floor stays at
    // the stack size. For html, body, b, i with b and i active, floor is 2, so html, body and b
    // are passed as true below and i as false.
    for (size_t i = 0; i < stack.size() && floor == stack.size(); i++) {
      if (std::find(active.begin(), active.end(), stack[i]) != active.end()) floor = i;
    }
    for (size_t i = 0; i < stack.size(); i++) tree.open(stack[i], i <= floor);
    // The head can return to the stack while the mode is AfterHead, and the open form is compared
    // with the stack at its end tag.
    for (Node* n : {head, form}) {
      if (n) tree.keep(n);
    }
    // A later body tag may add attributes to the body, and the raw element is still receiving its
    // text.
    for (Node* n : {body, rawElement}) {
      if (n) tree.pin(n);
    }
    (*read)(tree);
  }

  // Before the html element exists the root stands in, so that callers have a parent to append to.
  Node* current() { return stack.empty() ? tree.Root() : stack.back(); }

  // ---- scopes and stacks ----

  void append(Node* parent, Node* child) { tree.append(parent, child); }
  void detach(Node* n) { tree.detach(n); }

  // Makes a node that is not yet in the tree or on the stack; insert() does both.
  Node* element(std::string_view tag, std::span<const Attribute> attrs, Namespace ns) {
    Node* n = tree.make(Kind::Element);
    tree.setTag(n, tag);
    tree.setAttrs(n, attrs);
    n->NS = ns;
    return n;
  }

  // A copy of an element without its children; the attributes are shared.
  Node* clone(const Node* old) {
    Node* n = tree.make(Kind::Element);
    tree.setLike(n, old);
    n->NS = old->NS;
    return n;
  }

  Node* insert(Node* n) {
    // Append first, push second: once the node is on the stack, current() would be the node
    // itself.
    append(current(), n);
    stack.push_back(n);
    // The depth is the stack size, html included. With MaxDepth 3, html, body and div fit and a p
    // inside the div fails. Void elements count too, as they are on the stack for a moment. The
    // throw unwinds out of run() and Parse turns it into ErrTooDeep.
    if (static_cast<int64_t>(stack.size()) > limits.MaxDepth) {
      tooDeep = true;
      throw failure{};
    }
    return n;
  }

  Node* insertHTML(const Token& t) { return insert(element(t.name, t.attrs, Namespace::HTML)); }

  void text(std::string_view s) {
    if (s.empty()) return;
    Node* parent = current();
    // Text arriving in pieces grows the last text node, so "a" followed by "b" in one parent is a
    // single node "ab" and neighbouring text nodes do not arise here.
    if (Node* last = tree.Last(parent); last && last->Kind == Kind::Text) {
      tree.appendData(last, s);
      return;
    }
    Node* n = tree.make(Kind::Text);
    tree.setData(n, s);
    append(parent, n);
  }

  // The parent is a parameter because comments after the body go to the html element or the
  // document, not to the current node. A comment has no children and stays off the stack.
  void comment(Node* parent, const Token& t) {
    Node* n = tree.make(Kind::Comment);
    tree.setData(n, t.data);
    append(parent, n);
  }

  // Walks from the innermost element outwards. With html, body, p, button open, p is in Default
  // scope but not in Button scope, where the button stops the walk.
  bool inScope(std::string_view tag, Scope scope) {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      tree.Steps++;
      Node* n = *it;
      // The match is tested before the boundary, so an element that is itself a boundary, such as
      // table, can still be found.
      if (n->NS == Namespace::HTML && n->Tag() == tag) return true;
      if (boundary(n, scope)) return false;
    }
    return false;
  }

  bool anyHeadingInScope() {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      tree.Steps++;
      if ((*it)->NS == Namespace::HTML && isHeading((*it)->Tag())) return true;
      if (boundary(*it, Scope::Default)) return false;
    }
    return false;
  }

  static bool boundary(const Node* n, Scope scope) {
    // Foreign elements that hold HTML close off the other scopes, but a Table search passes
    // through them.
    if (n->NS == Namespace::SVG) return in(n->Tag(), {"foreignobject", "desc", "title"}) && scope != Scope::Table;
    if (n->NS == Namespace::MathML) {
      return in(n->Tag(), {"mi", "mo", "mn", "ms", "mtext", "annotation-xml"}) && scope != Scope::Table;
    }
    if (in(n->Tag(), {"html", "table", "template"})) return true;
    // A Table search must get past cells and captions to reach the row or section around them, so
    // the larger set below does not apply to it.
    if (scope == Scope::Table) return false;
    if (in(n->Tag(), {"applet", "caption", "td", "th", "marquee", "object"})) return true;
    if (scope == Scope::ListItem) return in(n->Tag(), {"ol", "ul"});
    if (scope == Scope::Button) return n->Tag() == "button";
    return false;
  }

  void pop() {
    // Drops no formatting entries, unlike popMarked, so it suits elements that put no marker on
    // the active list.
    if (stack.size() > 1) stack.pop_back();  // the html element stays
  }

  // Cells, captions and the applet-like elements put a marker on the list of formatting
  // elements; whatever was opened inside them ends with them.
  static bool marks(const Node* n) {
    // These names must stay the same as the start tags that push nullptr on active: td, th,
    // caption, applet, object and marquee. A name here without its marker would clear entries that
    // belong to an outer element.
    if (n->NS != Namespace::HTML) return false;
    std::string_view t = n->Tag();
    switch (t.size()) {  // every element popped is asked: by length first
      case 2: return t == "td" || t == "th";
      case 6: return t == "applet" || t == "object";
      case 7: return t == "caption" || t == "marquee";
      default: return false;
    }
  }

  // Popping a cell, caption or applet-like element also forgets the formatting opened inside it,
  // so a <b> left open in one cell is not reopened in the next.
  void popMarked() {
    Node* n = stack.back();
    stack.pop_back();
    if (marks(n)) clearToMarker();
  }

  // Pops up to and including the nearest HTML element of that name. Without a match it would empty
  // the stack down to html, so callers first make sure that such an element is open.
  void popUntil(std::string_view tag) {
    while (stack.size() > 1) {
      tree.Steps++;
      Node* n = stack.back();
      popMarked();
      if (n->NS == Namespace::HTML && n->Tag() == tag) return;
    }
  }

  // Whether that very element is open within the default scope.
  bool nodeInScope(const Node* node) {
    // Compares the node and not its name, so another element with the same tag does not count as
    // the one asked for.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      tree.Steps++;
      if (*it == node) return true;
      if (boundary(*it, Scope::Default)) return false;
    }
    return false;
  }

  // Closes cells, captions and rows until the table is the current node.
  void toTableContext() {
    // Callers have checked that a table is in scope, so the loop below ends at it. In table,
    // tbody, tr, td the cell goes first, together with its marker, and the loop then takes tr and
    // tbody.
    closeCell();
    if (inScope("caption", Scope::Table)) {
      generateImpliedEnd();
      popUntil("caption");
    }
    while (stack.size() > 1 && !(current()->NS == Namespace::HTML && current()->Tag() == "table")) {
      tree.Steps++;
      popMarked();
    }
  }

  void popUntilHeading() {
    while (stack.size() > 1) {
      tree.Steps++;
      Node* n = stack.back();
      // A plain pop is enough: anyHeadingInScope stops at cells, captions and applet-like
      // elements, so no element with a marker lies above the heading found.
      stack.pop_back();
      if (n->NS == Namespace::HTML && isHeading(n->Tag())) return;
    }
  }

  void generateImpliedEnd(std::string_view except = {}) {
    // Stops at the first element that needs an explicit end tag. With ul, li, p open and "li" as
    // the exception, p is popped and li stays for the caller to close.
    while (stack.size() > 1 && current()->NS == Namespace::HTML && impliedEnd(current()->Tag()) &&
           current()->Tag() != except) {
      stack.pop_back();
    }
  }

  void closeP() {
    // Button scope keeps a paragraph around a button open when a block starts inside the button.
    // Otherwise "<p>a<div>b" closes the paragraph and makes the two siblings.
    if (inScope("p", Scope::Button)) {
      generateImpliedEnd("p");
      popUntil("p");
    }
  }

  bool onStack(const Node* n) { return std::find(stack.begin(), stack.end(), n) != stack.end(); }

  // ---- formatting elements ----

  void pushActive(Node* n) {
    // At most three equal entries after the last marker.
    int same = 0;
    // Overwritten at each match while the walk goes backwards, so it ends as the index of the
    // oldest equal entry.
    size_t earliest = active.size();
    for (size_t i = active.size(); i-- > 0;) {
      tree.Steps++;
      Node* a = active[i];
      if (!a) break;
      // Equal sizes plus every attribute of n found in a with the same value make the sets equal,
      // whatever their order in the source.
      if (a->Tag() == n->Tag() && a->NS == n->NS && a->Attrs().size() == n->Attrs().size() &&
          std::all_of(n->Attrs().begin(), n->Attrs().end(), [&](const AttrView& x) {
            return a->Has(x.Name) && a->Attr(x.Name) == x.Value;
          })) {
        same++;
        earliest = i;
      }
    }
    // On the fourth <b> in a row three equal entries are found, and the oldest leaves before the
    // new one joins. Its element stays on the stack and in the tree. This bounds how much
    // reconstruct() can reopen.
    if (same >= 3) active.erase(active.begin() + static_cast<ptrdiff_t>(earliest));
    active.push_back(n);
  }

  void reconstruct() {
    // If the last entry is a marker or still open, there is nothing to reopen. This is the usual
    // case for text, so it comes before the walk.
    if (active.empty() || !active.back() || onStack(active.back())) return;
    size_t i = active.size() - 1;
    // Goes back to the oldest entry of the run that is closed, stopping after a marker or an open
    // element. Reopening from there keeps the nesting: b before i if they were opened so.
    while (i > 0 && active[i - 1] && !onStack(active[i - 1])) {
      tree.Steps++;
      i--;
    }
    for (; i < active.size(); i++) {
      Node* old = active[i];
      // The clone takes the old entry's place, so a later end tag finds the element that is really
      // open. In "<p><b>x</p>y" the b is closed along with p, and a copy of it receives "y".
      active[i] = insert(clone(old));
    }
  }

  void clearToMarker() {
    // The marker goes as well. Without a marker the whole list is emptied.
    while (!active.empty()) {
      Node* n = active.back();
      active.pop_back();
      if (!n) return;
    }
  }

  // The last formatting element of that name after the last marker.
  Node* lastActive(std::string_view tag) {
    for (size_t i = active.size(); i-- > 0;) {
      tree.Steps++;
      // Formatting opened outside the current cell, caption or applet-like element is out of reach
      // for end tags inside it.
      if (!active[i]) return nullptr;
      if (active[i]->Tag() == tag) return active[i];
    }
    return nullptr;
  }

  void removeActive(Node* n) {
    auto it = std::find(active.begin(), active.end(), n);
    if (it != active.end()) active.erase(it);
  }

  // ---- the adoption agency ----

  // False when the end tag is to be handled as any other end tag.
  bool adoption(std::string_view subject) {
    // An element can be open without being on the active list, for instance after pushActive
    // dropped the oldest of four equal ones. Its end tag then simply closes it.
    Node* cur = current();
    if (cur->NS == Namespace::HTML && cur->Tag() == subject &&
        std::find(active.begin(), active.end(), cur) == active.end()) {
      pop();
      return true;
    }
    // Each round handles one special element inside the formatting element; the limit bounds the
    // work on deep nesting. For "<b>1<p>2</b>3" round one gives <b>1</b><p><b>2</b></p>, round two
    // finds the new b with nothing special inside and closes it, and "3" lands in p.
    for (int outer = 0; outer < 8; outer++) {
      Node* fe = lastActive(subject);
      if (!fe) return false;
      auto feAt = std::find(stack.begin(), stack.end(), fe);
      // Still listed but already closed by other means: the entry is dropped so that it is not
      // reopened later, and the end tag is used up.
      if (feAt == stack.end()) {
        removeActive(fe);
        return true;
      }
      // The element is open, but behind a boundary such as a table cell; the end tag is ignored.
      if (!inScope(fe->Tag(), Scope::Default)) return true;
      Node* furthest = nullptr;
      // The first special element above fe on the stack, that is the outermost one inside it. In
      // the example this is p.
      for (auto it = feAt + 1; it != stack.end(); ++it) {
        tree.Steps++;
        if (isSpecial(*it)) {
          furthest = *it;
          break;
        }
      }
      // No block lies inside, as in "<b><i>x</b>": everything down to and including fe is closed.
      // The i stays on the active list, so following text reopens it.
      if (!furthest) {
        while (stack.back() != fe) stack.pop_back();
        stack.pop_back();
        removeActive(fe);
        return true;
      }
      // The element fe sits in, where the block moves to. feAt - 1 exists because html is below
      // fe, and it is read here before the stack changes, as an erase would invalidate feAt.
      Node* common = *(feAt - 1);
      // Remembers where on the active list the copy of fe belongs. Erasing an entry in front of it
      // shifts it by one, hence the decrements below.
      size_t bookmark = static_cast<size_t>(std::find(active.begin(), active.end(), fe) - active.begin());
      Node* node = furthest;
      Node* last = furthest;
      size_t nodeAt = static_cast<size_t>(std::find(stack.begin(), stack.end(), furthest) - stack.begin());
      for (int inner = 1;; inner++) {
        tree.Steps++;
        // Steps towards html by index. Erasing at nodeAt moves just the entries above it, so the
        // next decrement still reaches the next outer element.
        node = stack[--nodeAt];
        if (node == fe) break;
        auto inActive = std::find(active.begin(), active.end(), node);
        // From the fourth element on, formatting entries are dropped instead of copied, which
        // limits how many clones one end tag can make.
        if (inner > 3 && inActive != active.end()) {
          size_t k = static_cast<size_t>(inActive - active.begin());
          if (k < bookmark) bookmark--;
          active.erase(inActive);
          inActive = active.end();
        }
        // An element that is not on the active list leaves the stack but stays in the tree; only
        // formatting elements are copied around the moved block.
        if (inActive == active.end()) {
          stack.erase(stack.begin() + static_cast<ptrdiff_t>(nodeAt));
          continue;
        }
        Node* fresh = clone(node);
        *inActive = fresh;
        // The clone replaces the old element on both lists, so later end tags and insertions act
        // on the copy that holds the moved content.
        stack[nodeAt] = fresh;
        node = fresh;
        // After the first clone the copy of fe has to come right behind that entry, since it ends
        // up nested deeper than the clone.
        if (last == furthest) bookmark = static_cast<size_t>(inActive - active.begin()) + 1;
        detach(last);
        append(node, last);
        last = node;
      }
      // `last` is now the top of the rebuilt chain, or the block itself when nothing lay between.
      // It leaves its place inside fe and becomes a child of the element around fe.
      detach(last);
      append(common, last);
      Node* fresh = clone(fe);
      // The block's children move into a copy of fe, which then becomes the block's one child: the
      // formatting now sits inside the block instead of around it.
      while (Node* k = tree.First(furthest)) {
        tree.Steps++;
        detach(k);
        append(fresh, k);
      }
      append(furthest, fresh);
      size_t feActive = static_cast<size_t>(std::find(active.begin(), active.end(), fe) - active.begin());
      // fe is looked up again because the inner loop may have erased entries, and its own removal
      // shifts the bookmark once more if it stood in front.
      active.erase(active.begin() + static_cast<ptrdiff_t>(feActive));
      if (feActive < bookmark) bookmark--;
      active.insert(active.begin() + static_cast<ptrdiff_t>(std::min(bookmark, active.size())), fresh);
      stack.erase(std::find(stack.begin(), stack.end(), fe));
      // The copy goes directly above the block, so it is inside it for whatever comes next, and
      // the following round can find it by name.
      stack.insert(std::find(stack.begin(), stack.end(), furthest) + 1, fresh);
    }
    return true;
  }

  // ---- modes before the body ----

  void startRaw(const Token& t, detail::State st) {
    // The element is inserted first and the tokenizer is switched before the next token is read,
    // so the content comes as text. The name tells the tokenizer which end tag finishes it.
    rawElement = insertHTML(t);
    tok.setState(st, t.name);
  }

  // Head elements, wherever they are read; false when the token is no head element.
  bool headElement(const Token& t) {
    if (t.kind != TokenKind::StartTag) return false;
    // These have no content: inserted at the current node and popped in the same step.
    if (in(t.name, {"base", "basefont", "bgsound", "link", "meta"})) {
      insertHTML(t);
      pop();
      return true;
    }
    if (t.name == "title") {
      startRaw(t, detail::State::RCDATA);
      return true;
    }
    if (in(t.name, {"noscript", "noframes", "style"})) {
      startRaw(t, detail::State::RawText);
      return true;
    }
    if (t.name == "script") {
      startRaw(t, detail::State::ScriptData);
      return true;
    }
    return false;
  }

  void mergeAttrs(Node* n, const Token& t) { tree.mergeAttrs(n, t.attrs); }

  void process(Token& t) {
    // `continue` hands the same token to the next mode, `return` uses it up. For a document that
    // starts with <p>, one call makes html, head and body on the way and then inserts the p.
    for (;;) {
      tree.Steps++;
      if (rawElement) {
        if (t.kind == TokenKind::Text) {
          if (skipNewline && t.data[0] == '\n') t.data.erase(0, 1);
          skipNewline = false;
          text(t.data);
        } else {  // the end tag, or the end of the input
          // Usually the raw element is the current node. When it was read into the head after
          // </head>, the head itself has already been taken off from beneath it.
          if (current() == rawElement) pop();
          rawElement = nullptr;
        }
        return;
      }
      switch (mode) {
        case Mode::BeforeHTML:
          if (t.kind == TokenKind::Doctype) {
            Node* d = tree.make(Kind::Doctype);
            tree.setTag(d, t.name);
            append(tree.Root(), d);
            return;
          }
          if (t.kind == TokenKind::Comment) return comment(tree.Root(), t);
          if (t.kind == TokenKind::Text) {
            stripLeadingSpace(t);
            if (t.data.empty()) return;
          }
          // Other end tags cannot open the document and are dropped; these four create the missing
          // html element and go on to the next mode.
          if (t.kind == TokenKind::EndTag && !in(t.name, {"head", "body", "html", "br"})) return;
          // The attributes are used when the token is the html tag itself. An implied html element
          // gets none, and the token is processed again.
          insert(element("html", t.kind == TokenKind::StartTag && t.name == "html" ? t.attrs
                                                                                 : std::vector<Attribute>{},
                         Namespace::HTML));
          mode = Mode::BeforeHead;
          if (t.kind == TokenKind::StartTag && t.name == "html") return;
          continue;
        case Mode::BeforeHead:
          if (t.kind == TokenKind::Text) {
            stripLeadingSpace(t);
            if (t.data.empty()) return;
          }
          if (t.kind == TokenKind::Comment) return comment(current(), t);
          if (t.kind == TokenKind::Doctype) return;
          if (t.kind == TokenKind::StartTag && t.name == "html") return mergeAttrs(stack[0], t);
          if (t.kind == TokenKind::EndTag && !in(t.name, {"head", "body", "html", "br"})) return;
          head = insert(element("head", t.kind == TokenKind::StartTag && t.name == "head" ? t.attrs
                                                                                       : std::vector<Attribute>{},
                                Namespace::HTML));
          mode = Mode::InHead;
          if (t.kind == TokenKind::StartTag && t.name == "head") return;
          continue;
        case Mode::InHead: {
          // White space before other text stays in the head; the rest of the token goes on and
          // closes it.
          if (t.kind == TokenKind::Text && !keepLeadingSpace(t)) return;
          if (t.kind == TokenKind::Comment) return comment(current(), t);
          if (t.kind == TokenKind::Doctype) return;
          if (t.kind == TokenKind::StartTag && t.name == "html") return mergeAttrs(stack[0], t);
          if (t.kind == TokenKind::StartTag && t.name == "head") return;
          if (headElement(t)) return;
          if (t.kind == TokenKind::EndTag && !in(t.name, {"head", "body", "html", "br"})) return;
          pop();  // the head
          mode = Mode::AfterHead;
          if (t.kind == TokenKind::EndTag && t.name == "head") return;
          continue;
        }
        case Mode::AfterHead: {
          if (t.kind == TokenKind::Text && !keepLeadingSpace(t)) return;
          if (t.kind == TokenKind::Comment) return comment(current(), t);
          if (t.kind == TokenKind::Doctype) return;
          if (t.kind == TokenKind::StartTag && t.name == "html") return mergeAttrs(stack[0], t);
          if (t.kind == TokenKind::StartTag && in(t.name, {"frameset", "frame"})) return;
          if (t.kind == TokenKind::StartTag && t.name != "body" && t.name != "noscript" &&
              in(t.name, {"base", "basefont", "bgsound", "link", "meta", "noframes", "script",
                          "style", "title"})) {
            // A head element after </head> still belongs in the head, so the head becomes the
            // current node for this one insertion.
            stack.push_back(head);
            headElement(t);
            // A raw element read into the head stays open on the stack above it.
            stack.erase(std::find(stack.begin(), stack.end(), head));
            return;
          }
          if (t.kind == TokenKind::EndTag && !in(t.name, {"body", "html", "br"})) return;
          body = insert(element("body", t.kind == TokenKind::StartTag && t.name == "body" ? t.attrs
                                                                                       : std::vector<Attribute>{},
                                Namespace::HTML));
          mode = Mode::InBody;
          if (t.kind == TokenKind::StartTag && t.name == "body") return;
          continue;
        }
        case Mode::InBody:
          // foreign() returns false after a tag that ends the foreign content, and the body rules
          // then handle the same token.
          if (foreignToken(t) && foreign(t)) return;
          return inBody(t);
        case Mode::AfterBody:
        case Mode::AfterAfterBody:
          // After "</body>" comments go to the html element, after "</html>" to the
          // document; white space stays in the body, and anything else reopens it.
          if (t.kind == TokenKind::Comment) return comment(mode == Mode::AfterBody ? stack[0] : tree.Root(), t);
          // At the end of the input nothing needs closing: the stack is simply dropped with the
          // builder.
          if (t.kind == TokenKind::Doctype || t.kind == TokenKind::End) return;
          if (t.kind == TokenKind::EndTag && t.name == "html") {
            mode = Mode::AfterAfterBody;
            return;
          }
          if ((t.kind == TokenKind::Text && leadingSpace(t.data) == t.data.size()) ||
              (t.kind == TokenKind::StartTag && t.name == "html")) {
            return inBody(t);
          }
          mode = Mode::InBody;
          continue;
      }
    }
  }

  static size_t leadingSpace(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && (s[n] == ' ' || s[n] == '\t' || s[n] == '\n' || s[n] == '\f' || s[n] == '\r')) n++;
    return n;
  }

  // Discards the white space, unlike keepLeadingSpace. Before the head it makes no text node.
  static void stripLeadingSpace(Token& t) { t.data.erase(0, leadingSpace(t.data)); }

  // Inserts the text's leading white space; false when nothing else is left.
  bool keepLeadingSpace(Token& t) {
    size_t n = leadingSpace(t.data);
    // Inserted before the erase, because the view points into the string that the erase shifts.
    // For " x" the space goes into the tree, "x" remains and the result is true.
    text(std::string_view(t.data).substr(0, n));
    t.data.erase(0, n);
    return !t.data.empty();
  }

  // ---- in body ----

  void inBody(Token& t) {
    // Comparing the length first spares most tokens the string comparison.
    if (current()->NS == Namespace::HTML && current()->Tag().size() == 8 && current()->Tag() == "colgroup" &&
        !inColgroup(t)) {
      return;
    }
    switch (t.kind) {
      case TokenKind::Text:
        if (skipNewline && !t.data.empty() && t.data[0] == '\n') t.data.erase(0, 1);
        skipNewline = false;
        if (t.data.empty()) return;
        // Text, white space included, reopens formatting that an earlier end tag closed, before
        // the text itself is placed.
        reconstruct();
        text(t.data);
        return;
      case TokenKind::Comment: return comment(current(), t);
      case TokenKind::Doctype:
      case TokenKind::End: return;
      case TokenKind::StartTag:
        skipNewline = false;
        return startTag(t);
      case TokenKind::EndTag:
        skipNewline = false;
        return endTag(t);
    }
  }

  // A column group holds columns and white space; anything else closes it. False when the
  // token was used up here.
  bool inColgroup(Token& t) {
    switch (t.kind) {
      case TokenKind::Text:
        if (!keepLeadingSpace(t)) return false;
        break;
      case TokenKind::StartTag:
        if (t.name == "col") return true;
        break;
      case TokenKind::EndTag:
        if (t.name == "col") return false;
        if (t.name == "colgroup") {
          pop();
          return false;
        }
        break;
      default: return true;
    }
    // The group is closed, and true sends the token on to the normal body rules, now with the
    // table as the current node.
    pop();
    return true;
  }

  void startTag(Token& t) {
    // A reference, so the change of t.name further down is seen through n as well. The branches
    // are tried in order: head elements are taken before the general rules.
    const std::string& n = t.name;
    if (n == "html") return mergeAttrs(stack[0], t);
    if (n == "body") {
      // A second body tag adds to the first body; it makes no element of its own.
      if (body) mergeAttrs(body, t);
      return;
    }
    if (in(n, {"frameset", "frame", "head"})) return;
    if (headElement(t)) return;
    if (in(n, {"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir",
               "div", "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup",
               "main", "menu", "nav", "ol", "p", "search", "section", "summary", "ul"})) {
      closeP();
      insertHTML(t);
      return;
    }
    if (isHeading(n)) {
      closeP();
      // Headings do not nest directly: "<h1>a<h2>b" gives two siblings.
      if (current()->NS == Namespace::HTML && isHeading(current()->Tag())) pop();
      insertHTML(t);
      return;
    }
    if (in(n, {"pre", "listing"})) {
      closeP();
      insertHTML(t);
      // inBody clears the flag before it calls startTag, so setting it here lasts until the next
      // text or tag.
      skipNewline = true;
      return;
    }
    if (n == "form") {
      if (form) return;  // forms do not nest
      closeP();
      form = insertHTML(t);
      return;
    }
    if (n == "li" || n == "dd" || n == "dt") {
      // Looks outwards for an open item to close. "<ul><li>a<li>b" closes the first li, whereas in
      // "<li><ul><li>" the ul stops the search and the new item nests.
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        tree.Steps++;
        Node* node = *it;
        bool match = n == "li" ? node->Tag() == "li" : (node->Tag() == "dd" || node->Tag() == "dt");
        if (match && node->NS == Namespace::HTML) {
          std::string_view tag = node->Tag();
          generateImpliedEnd(tag);
          popUntil(tag);
          // The loop has to end here: popUntil changed the stack and the iterator is no longer
          // valid.
          break;
        }
        if (isSpecial(node) && !in(node->Tag(), {"address", "div", "p"})) break;
      }
      closeP();
      insertHTML(t);
      return;
    }
    if (n == "plaintext") {
      closeP();
      insertHTML(t);
      // There is no end tag to look for, so the rest of the input becomes text of this element.
      tok.setState(detail::State::PlainText, "");
      return;
    }
    if (n == "button") {
      // Buttons do not nest; a new one closes the open one along with what is inside it.
      if (inScope("button", Scope::Default)) {
        generateImpliedEnd();
        popUntil("button");
      }
      reconstruct();
      insertHTML(t);
      return;
    }
    if (n == "a") {
      if (Node* a = lastActive("a")) {
        adoption("a");
        // adoption() may return with the old link still listed or open, for example when it is out
        // of scope, so both lists are cleaned here. "<a>1<a>2" thus gives two links side by side.
        removeActive(a);
        auto it = std::find(stack.begin(), stack.end(), a);
        if (it != stack.end()) stack.erase(it);
      }
      reconstruct();
      pushActive(insertHTML(t));
      return;
    }
    if (n == "nobr") {
      reconstruct();
      // Asked after reconstruct(), which may just have reopened a nobr. The old one is ended, and
      // other formatting it enclosed is reopened before the new one goes in.
      if (inScope("nobr", Scope::Default)) {
        adoption("nobr");
        reconstruct();
      }
      pushActive(insertHTML(t));
      return;
    }
    if (isFormatting(n)) {
      reconstruct();
      pushActive(insertHTML(t));
      return;
    }
    if (in(n, {"applet", "marquee", "object"})) {
      reconstruct();
      insertHTML(t);
      // The marker keeps formatting inside the element apart from that outside: end tags in it do
      // not reach outer entries, and popMarked clears back to here.
      active.push_back(nullptr);
      return;
    }
    if (n == "table") {
      closeP();
      insertHTML(t);
      return;
    }
    // Rows and cells directly in a table imply its body and row.
    if (in(n, {"td", "th", "tr"}) && current()->Tag() == "table") {
      insertHTML(Token{TokenKind::StartTag, "tbody", {}, {}, false});
    }
    if (in(n, {"td", "th"}) && in(current()->Tag(), {"tbody", "thead", "tfoot"})) {
      insertHTML(Token{TokenKind::StartTag, "tr", {}, {}, false});
    }
    if (in(n, {"td", "th"})) {
      // Closes the previous cell when its end tag was left out, so "<td>a<td>b" makes two cells of
      // one row.
      closeCell();
      insertHTML(t);
      active.push_back(nullptr);
      return;
    }
    if (n == "tr") {
      closeCell();
      // Table scope stops at the nearest table, so a row in a nested table leaves the outer row
      // open.
      if (inScope("tr", Scope::Table)) popUntil("tr");
      insertHTML(t);
      return;
    }
    if (in(n, {"tbody", "thead", "tfoot"})) {
      // Inner parts first: the cell, then the row, then the section that is still open.
      closeCell();
      if (inScope("tr", Scope::Table)) popUntil("tr");
      for (std::string_view g : {"tbody", "thead", "tfoot"}) {
        if (inScope(g, Scope::Table)) popUntil(g);
      }
      insertHTML(t);
      return;
    }
    if (n == "caption") {
      insertHTML(t);
      active.push_back(nullptr);
      return;
    }
    // Columns live in a column group of the table; a column outside a table is ignored.
    if (n == "col" || n == "colgroup") {
      bool inGroup = current()->NS == Namespace::HTML && current()->Tag() == "colgroup";
      if (!(n == "col" && inGroup)) {
        if (!inScope("table", Scope::Table)) return;
        toTableContext();
        if (n == "colgroup") {
          insertHTML(t);
          return;
        }
        // The implied group stays open after its column, so further col tags join it without
        // making another.
        insertHTML(Token{TokenKind::StartTag, "colgroup", {}, {}, false});
      }
      insertHTML(t);
      pop();
      return;
    }
    // From here on the token is an ordinary img. Without the rename isVoid would fail and "image"
    // would stay open as a container.
    if (n == "image") t.name = "img";
    if (n == "hr") closeP();
    if (isVoid(t.name)) {
      // A rule breaks the text and is placed outside the formatting; the other void elements, such
      // as img and br, go inside it.
      if (t.name != "hr") reconstruct();
      insertHTML(t);
      pop();
      return;
    }
    if (n == "textarea") {
      startRaw(t, detail::State::RCDATA);
      // startRaw leaves the flag alone; the raw-text branch of process() uses it for the first
      // newline.
      skipNewline = true;
      return;
    }
    if (in(n, {"xmp", "iframe", "noembed"})) {
      if (n == "xmp") closeP();
      reconstruct();
      startRaw(t, detail::State::RawText);
      return;
    }
    if (in(n, {"optgroup", "option"})) {
      if (current()->Tag() == "option") pop();
      reconstruct();
      insertHTML(t);
      return;
    }
    if (in(n, {"rb", "rtc", "rp", "rt"})) {
      // rt and rp may sit inside an open rtc, so it is spared for them; rb and rtc close it.
      if (inScope("ruby", Scope::Default)) generateImpliedEnd(n == "rt" || n == "rp" ? "rtc" : "");
      insertHTML(t);
      return;
    }
    if (n == "svg" || n == "math") {
      reconstruct();
      insert(element(n, t.attrs, n == "svg" ? Namespace::SVG : Namespace::MathML));
      // The closing slash counts for foreign elements. On HTML elements such as <div/> it has no
      // effect here.
      if (t.selfClosing) pop();
      return;
    }
    reconstruct();
    insertHTML(t);
  }

  void closeCell() {
    // Table scope keeps a cell around a nested table open while the nested table's own cell is
    // closed.
    for (std::string_view c : {"td", "th"}) {
      if (inScope(c, Scope::Table)) {
        generateImpliedEnd();
        popUntil(c);
      }
    }
  }

  void endTag(Token& t) {
    const std::string& n = t.name;
    if (n == "body" || n == "html") {
      // Nothing is popped: the mode alone changes, so content after </body> can go back into
      // elements that are still open.
      if (inScope("body", Scope::Default)) mode = n == "body" ? Mode::AfterBody : Mode::AfterAfterBody;
      return;
    }
    if (n == "form") {
      // The form ends here even when elements opened inside it stay open.
      Node* f = form;
      // Cleared before the scope check, so that a new form can start even when the old one cannot
      // be closed here.
      form = nullptr;
      if (!f || !nodeInScope(f)) return;
      generateImpliedEnd();
      stack.erase(std::find(stack.begin(), stack.end(), f));
      return;
    }
    if (in(n, {"address", "article", "aside", "blockquote", "button", "center", "details",
               "dialog", "dir", "div", "dl", "fieldset", "figcaption", "figure", "footer",
               "header", "hgroup", "listing", "main", "menu", "nav", "ol", "pre", "search",
               "section", "summary", "ul", "table", "caption", "colgroup", "tbody",
               "thead", "tfoot", "tr"})) {
      // Table parts need Table scope, since a cell or caption would stop a Default search before
      // it reached the row or table around it.
      Scope scope = in(n, {"table", "caption", "colgroup", "tbody", "thead", "tfoot", "tr"})
                        ? Scope::Table : Scope::Default;
      if (!inScope(n, scope)) return;
      generateImpliedEnd();
      popUntil(n);
      return;
    }
    if (n == "p") {
      // An end tag without an open paragraph makes an empty one: "a</p>b" puts a p between the two
      // texts.
      if (!inScope("p", Scope::Button)) insertHTML(Token{TokenKind::StartTag, "p", {}, {}, false});
      generateImpliedEnd("p");
      popUntil("p");
      return;
    }
    if (n == "li") {
      if (!inScope("li", Scope::ListItem)) return;
      generateImpliedEnd("li");
      popUntil("li");
      return;
    }
    if (n == "dd" || n == "dt") {
      if (!inScope(n, Scope::Default)) return;
      generateImpliedEnd(n);
      popUntil(n);
      return;
    }
    if (isHeading(n)) {
      // Heading levels need not agree: </h2> closes an open h1.
      if (!anyHeadingInScope()) return;
      generateImpliedEnd();
      popUntilHeading();
      return;
    }
    if (in(n, {"td", "th"})) {
      if (!inScope(n, Scope::Table)) return;
      generateImpliedEnd();
      popUntil(n);
      return;
    }
    if (isFormatting(n)) {
      if (adoption(n)) return;
    }
    if (in(n, {"applet", "marquee", "object"})) {
      if (!inScope(n, Scope::Default)) return;
      generateImpliedEnd();
      popUntil(n);
      return;
    }
    if (n == "br") {
      // "</br>" acts as a line break start tag, without the attributes the end tag may have had.
      Token br{TokenKind::StartTag, "br", {}, {}, false};
      return startTag(br);
    }
    anyOtherEnd(n);
  }

  void anyOtherEnd(std::string_view n) {
    // Finds the nearest HTML element of that name and closes it with what is inside it. A special
    // element on the way ends the search, so a stray </span> cannot close the div around it.
    for (size_t i = stack.size(); i-- > 1;) {
      tree.Steps++;
      Node* node = stack[i];
      if (node->NS == Namespace::HTML && node->Tag() == n) {
        generateImpliedEnd(n);
        // The implied ends stop at `node` at the latest, as it has the excepted name, so the stack
        // still holds more than i entries and this can only shrink it.
        stack.resize(i);
        return;
      }
      if (isSpecial(node)) return;
    }
  }

  // ---- foreign content ----

  // MathML's token elements hold HTML text and elements (but mglyph and malignmark).
  static bool mathText(const Node* n) {
    return n->NS == Namespace::MathML && in(n->Tag(), {"mi", "mo", "mn", "ms", "mtext"});
  }

  // Foreign elements whose content is HTML again: three in SVG, and MathML's annotation-xml when
  // its encoding names an HTML type.
  static bool htmlPoint(const Node* n) {
    if (n->NS == Namespace::SVG) return in(n->Tag(), {"foreignobject", "desc", "title"});
    if (n->NS != Namespace::MathML || n->Tag() != "annotation-xml") return false;
    std::string enc(n->Attr("encoding"));
    // Lowers ASCII letters by hand, so "Text/HTML" matches and the locale plays no part.
    for (char& c : enc) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return enc == "text/html" || enc == "application/xhtml+xml";
  }

  // Whether text in the current node goes by the rules of foreign content.
  bool foreignText() {
    const Node* c = current();
    return c->NS != Namespace::HTML && !mathText(c) && !htmlPoint(c);
  }

  // Whether the token goes by the rules of foreign content rather than those of the body.
  bool foreignToken(const Token& t) {
    const Node* c = current();
    // The end of the input goes to the body rules even when foreign elements are open.
    if (c->NS == Namespace::HTML || t.kind == TokenKind::End) return false;
    bool start = t.kind == TokenKind::StartTag;
    if (mathText(c) && ((start && t.name != "mglyph" && t.name != "malignmark") || t.kind == TokenKind::Text)) {
      return false;
    }
    if (c->NS == Namespace::MathML && c->Tag() == "annotation-xml" && start && t.name == "svg") return false;
    // Inside such an element start tags and text are HTML, but end tags and comments still follow
    // the foreign rules.
    return !(htmlPoint(c) && (start || t.kind == TokenKind::Text));
  }

  // True when the token was handled as foreign content.
  bool foreign(Token& t) {
    switch (t.kind) {
      case TokenKind::Text:
        text(t.data);
        return true;
      case TokenKind::Comment:
        comment(current(), t);
        return true;
      case TokenKind::Doctype: return true;
      case TokenKind::StartTag: {
        // HTML tags that end foreign content: "<svg><g><p>" closes g and svg and puts the p beside
        // the svg. font does so only with a color, face or size attribute.
        bool breakout = isHeading(t.name) ||
                        in(t.name, {"b", "big", "blockquote", "body", "br", "center", "code", "dd",
                                    "div", "dl", "dt", "em", "embed", "head", "hr", "i", "img",
                                    "li", "listing", "menu", "meta", "nobr", "ol", "p", "pre",
                                    "ruby", "s", "small", "span", "strong", "strike", "sub", "sup",
                                    "table", "tt", "u", "ul", "var"}) ||
                        (t.name == "font" && (t.attrs.size() > 0 && std::any_of(t.attrs.begin(), t.attrs.end(), [](const Attribute& a) {
                           return a.Name == "color" || a.Name == "face" || a.Name == "size";
                         })));
        if (breakout) {
          while (stack.size() > 1 && foreignText()) stack.pop_back();
          return false;
        }
        // The child takes the namespace of its parent, so elements under svg are SVG without being
        // told so.
        insert(element(t.name, t.attrs, current()->NS));
        if (t.selfClosing) pop();
        return true;
      }
      case TokenKind::EndTag:
        for (size_t i = stack.size(); i-- > 1;) {
          tree.Steps++;
          Node* node = stack[i];
          // The search reached HTML, so the end tag may belong to an HTML element further out; the
          // body rules decide.
          if (node->NS == Namespace::HTML) return false;
          if (node->Tag() == t.name) {
            stack.resize(i);
            return true;
          }
        }
        return true;
      case TokenKind::End: return false;
    }
    return false;
  }

  void run() {
    Token t;
    for (;;) {
      // Set anew for each token, because the previous one may have entered or left foreign
      // content.
      tok.foreign = current()->NS != Namespace::HTML;
      tok.foreignText = foreignText();
      tok.next(t);
      // Read before process(), which clears rawElement when the input ends inside a title or
      // script.
      bool raw = rawElement != nullptr;
      process(t);
      if (t.kind == TokenKind::End) {
        if (raw) process(t);  // the raw element is closed; the end still implies the body
        break;
      }
      // Between two tokens the stack and the tree agree; in the middle of process() nodes may be
      // detached or not yet listed.
      if (read && tree.Made() - readAt >= every) offer();
    }
    tree.Steps += tok.steps;
  }
};

void dumpNode(const Node* n, int depth, std::string& out) {
  // Two spaces for each level after the bar, so a node at depth 2 starts four columns further in
  // than one at depth 0.
  std::string pad = "| " + std::string(static_cast<size_t>(depth) * 2, ' ');
  switch (n->Kind) {
    case Kind::Document: break;
    case Kind::Doctype: out += pad + "<!DOCTYPE " + std::string(n->Tag()) + ">\n"; break;
    case Kind::Comment: out += pad + "<!-- " + std::string(n->Data()) + " -->\n"; break;
    case Kind::Text: out += pad + "\"" + std::string(n->Data()) + "\"\n"; break;
    case Kind::Element: {
      std::string prefix = n->NS == Namespace::SVG ? "svg " : n->NS == Namespace::MathML ? "math " : "";
      out += pad + "<" + prefix + std::string(n->Tag()) + ">\n";
      std::vector<AttrView> attrs(n->Attrs().begin(), n->Attrs().end());
      // Sorted by name in a copy, so the dump does not depend on the order in the source and the
      // tree stays untouched.
      std::sort(attrs.begin(), attrs.end(),
                [](const AttrView& a, const AttrView& b) { return a.Name < b.Name; });
      for (const AttrView& a : attrs) {
        out += pad + "  " + std::string(a.Name) + "=\"" + std::string(a.Value) + "\"\n";
      }
      break;
    }
  }
}

// The input as valid UTF-8, as the standard's decoder reads it: each maximal part of an
// invalid sequence (a lead byte and the continuation bytes that may still follow it) is one
// U+FFFD, and a byte that cannot continue the sequence starts the next one.
std::string decodeUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      i++;
      continue;
    }
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the bounds of the next continuation byte
    // Lead bytes outside the three ranges, stray continuation bytes and C0, C1 or F5 and above
    // leave need at 0 and become one U+FFFD each.
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    }
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < s.size()) {
      auto d = static_cast<unsigned char>(s[j]);
      if (d < lo || d > hi) break;
      // The narrower bounds apply to the first continuation byte; the later ones have the full
      // range.
      lo = 0x80;
      hi = 0xBF;
      j++;
      got++;
    }
    if (need > 0 && got == need) {
      out.append(s.substr(i, j - i));
    } else {
      // One replacement for the lead byte and what fitted after it: E2 82 41 gives U+FFFD and then
      // "A". E0 80 gives two, since 80 is below the A0 that E0 demands and is read again by
      // itself.
      out += "\xEF\xBF\xBD";
    }
    // Goes on at the byte that did not fit. j is at least i + 1, so the loop advances on bad input
    // too.
    i = j;
  }
  return out;
}

}  // namespace

base::Result<std::unique_ptr<Tree>> Parse(std::string_view src, const Limits& limits) {
  // nullptr becomes an empty std::function, so the tree is not offered while it grows and `every`
  // has no effect.
  return Parse(src, limits, nullptr, 0);
}

base::Result<std::unique_ptr<Tree>> Parse(std::string_view src, const Limits& limits,
                                          const std::function<void(Tree&)>& read, int64_t every) {
  // Node strings hold 32-bit lengths: 1 GiB, at most three times that once decoded, fits.
  if (static_cast<int64_t>(src.size()) > std::min(limits.MaxBytes, int64_t{1} << 30)) {
    return base::Fail(ErrTooLarge);
  }
  // Decoding and line breaks first, so that the tokenizer sees valid UTF-8 and "\n" only; a
  // source that is both already is read where it is.
  std::string valid = base::ValidUTF8(src) ? std::string() : decodeUTF8(src);
  // An empty `valid` means the source was used as it is: a source that needs decoding has at least
  // one byte, which yields output. s may point into `valid` or `input`, so both live until the end
  // of the function.
  std::string_view s = valid.empty() ? src : std::string_view(valid);
  std::string input;
  if (s.find('\r') != std::string_view::npos) {
    input.reserve(s.size());
    for (size_t i = 0; i < s.size(); i++) {
      if (s[i] == '\r') {
        input += '\n';
        // Skips the second half of "\r\n", so "a\r\nb\rc" becomes "a\nb\nc".
        if (i + 1 < s.size() && s[i + 1] == '\n') i++;
      } else {
        input += s[i];
      }
    }
    s = input;
  }
  auto tree = std::make_unique<Tree>();
  // The document node has to exist before the builder runs, since current() falls back on the root
  // while no element is open.
  tree->make(Kind::Document);
  Builder b(*tree, limits, s);
  if (read) {
    b.read = &read;
    // At least 1: a negative count would become a huge unsigned one and put the offers off for
    // good, and 0 would offer after tokens that made no node.
    b.every = static_cast<uint64_t>(std::max<int64_t>(every, 1));
  }
  // insert() throws when the nesting is too deep. The partly built tree is freed on the way out
  // and the caller gets the error alone.
  try {
    b.run();
  } catch (const failure&) {
    return base::Fail(ErrTooDeep);
  }
  return tree;
}

std::string Dump(const Tree& t) {
  std::string out;
  // Depth-first without recursion: (node, depth), children pushed in reverse.
  std::vector<std::pair<const Node*, int>> todo;
  std::vector<const Node*> kids;
  auto pushChildren = [&](const Node* n, int d) {
    kids.clear();
    for (const Node* c = t.First(n); c; c = t.Next(c)) kids.push_back(c);
    // The stack returns the last one pushed, so reversing the children brings the first child out
    // first and the dump follows document order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.push_back({*it, d});
  };
  // Starts with the children, so the document node has no line and the doctype and html element
  // stand at depth 0.
  pushChildren(t.Root(), 0);
  while (!todo.empty()) {
    // Copies the pair, so the values remain good after the pop and while pushChildren grows the
    // vector.
    auto [n, d] = todo.back();
    todo.pop_back();
    dumpNode(n, d, out);
    pushChildren(n, d + 1);
  }
  return out;
}

}  // namespace vexo::html
