/* Prints the block structure cmark gives each file named on the command line, as
   "name<TAB>(p)(ul(li(p)))..." with paragraphs p, headings h1 to h6, lists ul and ol, items
   li, block quotes blockquote, code blocks code and rules hr. Test-only; built and run by
   make_blocks.sh. */
#include <cmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void walk(cmark_node *n) {
  for (cmark_node *c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
    switch (cmark_node_get_type(c)) {
      case CMARK_NODE_PARAGRAPH: printf("(p)"); break;
      case CMARK_NODE_HEADING: printf("(h%d)", cmark_node_get_heading_level(c)); break;
      case CMARK_NODE_THEMATIC_BREAK: printf("(hr)"); break;
      case CMARK_NODE_CODE_BLOCK: printf("(code)"); break;
      case CMARK_NODE_HTML_BLOCK: printf("(html)"); break;
      case CMARK_NODE_BLOCK_QUOTE: printf("(blockquote"); walk(c); printf(")"); break;
      case CMARK_NODE_LIST:
        printf(cmark_node_get_list_type(c) == CMARK_ORDERED_LIST ? "(ol" : "(ul");
        walk(c);
        printf(")");
        break;
      case CMARK_NODE_ITEM: printf("(li"); walk(c); printf(")"); break;
      default: break;
    }
  }
}

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    FILE *f = fopen(argv[i], "rb");
    if (!f) return 1;
    cmark_node *doc = cmark_parse_file(f, CMARK_OPT_DEFAULT);
    fclose(f);
    const char *name = strrchr(argv[i], '/');
    printf("%s\t", name ? name + 1 : argv[i]);
    walk(doc);
    printf("\n");
    cmark_node_free(doc);
  }
  return 0;
}
