MAKEFILE = prog.v2.mak
A = 1
###
