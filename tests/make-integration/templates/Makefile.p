# A program built by make with gcc; vesk fills in the lists and the
# dependency section.
SUFFIX   = .o:oC
DEPMODE  = gcc
CC       = gcc
CFLAGS   = -O -Iinc
PROGRAM  = calc
SRCS     =
OBJS     =
HDRS     =
EXTHDRS  =

$(PROGRAM): $(OBJS)
	$(CC) -o $@ $(OBJS)

%.o: %.c
	$(CC) $(CFLAGS) -c -o $@ $<

###
