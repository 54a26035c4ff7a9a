PROGRAM = prog.exe
SRCS = main.c util.c
OBJS = main.obj util.obj
HDRS = util.h

all:
	echo all

install:
	echo install

clean:
	echo clean

tags:
	echo tags

lint:
	echo lint

docs:
	echo docs

$(PROGRAM): $(OBJS)
	link $(OBJS)
###
util.obj: util.h
