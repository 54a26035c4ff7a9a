/* G is read before its definition, D defined again after its branch. */
#define A 1
#ifdef G
#define E 1
#endif
#define G 1
#ifdef X
#define D 4
#endif
#define D 2
#ifndef X
#define F 0
#else
#define H 1
#endif
#define F 1
