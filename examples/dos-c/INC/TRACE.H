#define TRACE(text) printf("trace: %s\n", (text))
