DEST          = .

EXTHDRS       = 

HDRS          = 

SRCS          = 

OBJS          = 

CC            = cl

MAKEFILE      = lib.mak

LIBRARY       = a.lib

$(LIBRARY):	$(OBJS)
		del $(LIBRARY) >nul
		lib $(LIBRARY) $(OBJS);

install:	$(LIBRARY)
		copy $(LIBRARY) $(DEST) >nul

###
