// The SUFFIX items and the kinds and object names they give, and the SRCS
// source list.
#include "sources/sources.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Runs SUFFIX values through the parser and checks what they do to one file name. Each row parses
// its value into a table that starts from the defaults, then asks for the name's kind and its
// object name. A second test cuts an SRCS value into entries and checks their paths and kinds.
struct SuffixCase {
  const char* suffix_value;
  const char* name;
  int kind;
  const char* object;
};

TEST(LanguageTable, SuffixItemsChangeKindsAndObjects) {
  // The row ".c:sC:oC" shows that a suffix outlives its first command: the second ':' has no new
  // '.' before it, so ".c" also becomes the object suffix and m.c gives "m.c".
  const SuffixCase cases[] = {
      {"", "prog.for", KIND_FORTRAN, "prog.obj"},
      {"", "prog.f77", KIND_F77, "prog.bin"},
      {"", "PROG.C", KIND_NONE, "PROG"},
      {"", "a.b.c", KIND_NONE, "a"},
      {"", "sub/prog.f77", KIND_F77, "sub/prog.bin"},
      {"", "x.txt", KIND_NONE, "x"},
      {".cc:sC", "x.cc", KIND_C, "x.obj"},
      {".cc:sC", "y.c", KIND_NONE, "y"},
      {".for:sf", "a.for", KIND_FORTRAN, "a.obj"},
      {".x:s", "a.x", KIND_C, "a.obj"},
      {".obj:", "main.c", KIND_C, "main"},
      {".obj:", "p.f77", KIND_F77, "p.bin"},
      {".c:sCA", "u.asm", KIND_ASM, "u.obj"},
      {".c:xC", "m.c", KIND_C, "m.obj"},
      {".c:S", "m.c", KIND_C, "m.obj"},
      {".c:sC:oC", "m.c", KIND_C, "m.c"},
      {".tar.c:sC", "x.tar.c", KIND_NONE, "x"},
      {".tar.c:sC", "x.c", KIND_C, "x.obj"},
      {".cpp:sC .o:oC .f:sf .for:", "a.cpp", KIND_C, "a.o"},
      {".cpp:sC .o:oC .f:sf .for:", "b.f", KIND_F77, "b.bin"},
      {".cpp:sC .o:oC .f:sf .for:", "c.for", KIND_NONE, "c"},
      {":sC", "d.c", KIND_C, "d.obj"},
      {".for:", "makefile", KIND_NONE, "makefile"},
      {"   ", "e.c", KIND_C, "e.obj"},
      {".h:hC", "f.h", KIND_NONE, "f"},
  };
  for (const SuffixCase& c : cases) {
    SCOPED_TRACE(std::string(c.suffix_value) + " / " + c.name);
    // Made anew for each row, since parsing changes the table in place.
    LanguageTable languages;
    parse_suffix_spec(languages, c.suffix_value);
    EXPECT_EQ(source_kind(languages, c.name), c.kind);
    EXPECT_EQ(object_name(languages, c.name), c.object);
  }
}

TEST(SourceList, SrcsValueIsCutAtWhiteSpace) {
  LanguageTable languages;
  std::vector<SourceEntry> sources =
      split_source_list(languages, "  main.c \t util.asm   notes.txt  ");
  // ASSERT leaves the test on a wrong count, so the indexing below stays in range.
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].path, "main.c");
  EXPECT_EQ(sources[1].kind, KIND_ASM);
  EXPECT_EQ(sources[2].kind, KIND_NONE);
  EXPECT_TRUE(split_source_list(languages, "").empty());
}

} // namespace
} // namespace vesk
