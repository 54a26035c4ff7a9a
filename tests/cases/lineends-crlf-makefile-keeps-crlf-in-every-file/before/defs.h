/* One macro and no includes, so a source naming this header gains a single dependency. */
#define N 0
