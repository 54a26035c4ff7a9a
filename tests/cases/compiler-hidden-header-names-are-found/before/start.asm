	INCLUDE .macros.inc
