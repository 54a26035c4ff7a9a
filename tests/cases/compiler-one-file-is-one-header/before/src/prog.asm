	INCLUDE DOSSYM.INC
	include dossym.inc
	INCLUDE ./DosSym.inc
