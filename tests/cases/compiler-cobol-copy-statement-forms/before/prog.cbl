000100 IDENTIFICATION DIVISION.
000200 PROGRAM-ID. PROG.
000300 DATA DIVISION.
000400 WORKING-STORAGE SECTION.
000500 COPY custrec.                                                    PROG0005
000600 COPY 'acct-rec'.
000700 COPY
000800* the name stands on a later line

001000     nextline.
001100 COPY repl REPLACING ==:PFX:== BY ==WS==
001200                    ==A. B== BY ==C==.
001300 01  WS-A PIC X. COPY midline.
001400 COPY                                                             SEQNO014
001500     aftercut.
	COPY tabbed.
001700 copy rec of lib.
001800 DISPLAY "COPY literal". *> COPY comment.
001900 COPY missing.
