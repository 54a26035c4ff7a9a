000100 IDENTIFICATION DIVISION.
000200 COPY custrec.
000300*COPY starred.
000400COPY column7.
  COPY
COPY A COPY seqarea.
000500 copy Lower.
000600	COPY tabbed.
000700 COPY
000800     nextline.
000900                                                           COPY LONGCOPYBOOK1.
001000 COPY missing.
