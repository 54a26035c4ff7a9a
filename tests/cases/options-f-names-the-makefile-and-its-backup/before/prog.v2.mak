MAKEFILE = Makefile
A = 1
