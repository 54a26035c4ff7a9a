MAKEFILE = x
A = $(DIR)
