MAKEFILE = $(DIR)/x.mak
A = $(DIR)
###
