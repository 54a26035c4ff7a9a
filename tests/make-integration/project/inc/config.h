/* Must be a string literal, because util.c joins it to its neighbours at compile time. */
#define GREETING "hello"
