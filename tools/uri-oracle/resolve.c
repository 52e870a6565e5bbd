/* Resolves generated URI references against the base of RFC 3986's examples with uriparser, and
   prints one "reference<TAB>result" line per reference that uriparser accepts. Test-only: the
   answers are committed, so the build needs no uriparser. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uriparser/Uri.h>

static uint64_t seed = 0x9E3779B97F4A7C15ull;
static uint32_t next(void) {
  seed ^= seed << 13;
  seed ^= seed >> 7;
  seed ^= seed << 17;
  return (uint32_t)(seed >> 11);
}

static const char* tokens[] = {
    "g",  "h",  ".",   "..", "/",  "./", "../", "?q", "?",   "#f",  "#",  ";p",
    "//x", "x:", "%41", "=",  "a", "b/", "..;", "g.", ".g", "//", "?./", "#../",
};

int main(void) {
  const char* base = "http://a/b/c/d;p?q";
  const char* err = NULL;
  UriUriA b;
  if (uriParseSingleUriA(&b, base, &err) != URI_SUCCESS) return 1;
  int written = 0;
  for (int round = 0; written < 3000 && round < 100000; ++round) {
    char ref[256] = "";
    int parts = 1 + (int)(next() % 6);
    for (int i = 0; i < parts; ++i) strcat(ref, tokens[next() % (sizeof tokens / sizeof *tokens)]);
    if (round % 7 == 0) {  /* now and then an absolute one */
      char tmp[256];
      snprintf(tmp, sizeof tmp, "%s%s", next() % 2 ? "http:" : "http://h", ref);
      strcpy(ref, tmp);
    }
    UriUriA r, t;
    if (uriParseSingleUriA(&r, ref, &err) != URI_SUCCESS) continue;
    if (uriAddBaseUriExA(&t, &r, &b, URI_RESOLVE_STRICTLY) != URI_SUCCESS) {
      uriFreeUriMembersA(&r);
      continue;
    }
    int chars = 0;
    uriToStringCharsRequiredA(&t, &chars);
    char* out = malloc((size_t)chars + 1);
    uriToStringA(out, &t, chars + 1, NULL);
    printf("%s\t%s\n", ref, out);
    free(out);
    uriFreeUriMembersA(&t);
    uriFreeUriMembersA(&r);
    ++written;
  }
  uriFreeUriMembersA(&b);
  return 0;
}
