#ifndef DEFS_H
#define DEFS_H
#define LINE_MAX 80
#endif
